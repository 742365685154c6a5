/*
 * Takes every fourth decimator coefficient, entries 3 to 127, as the default taps, scaled by 4.
 */
#include "unit/Fir.h"

#include "unit/Decimators.h"

namespace kestrune {

std::array<float, Fir::kTaps> Fir::makeTaps() noexcept
{
    std::array<float, kTaps> t {};
    for (int i = 0; i < kTaps; ++i)
        t[static_cast<unsigned>(i)] = 4.0f * kDecTapsHex[static_cast<unsigned>(4 * i + 3)];
    return t;
}

} // namespace kestrune
