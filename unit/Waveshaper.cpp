#include "unit/Waveshaper.h"

#include <cmath>

namespace kestrune {

float Waveshaper::process(float x) const noexcept
{
    if (! std::isfinite(x))
        return 0.0f;
    float e = x > kLow ? x : kLow;
    e = e < kHigh ? e : kHigh;
    return (e * e * 0.0013592149f + kSlope * e) - e * (e * e) * 0.00018474652f;
}

} // namespace kestrune
