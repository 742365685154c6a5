#include "unit/Waveshaper.h"

#include "unit/Lanes.h"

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

void Waveshaper::processBlock(float* x, int n, float gain) const noexcept
{
    const F4 low = F4::all(kLow), high = F4::all(kHigh), slope = F4::all(kSlope);
    const F4 c2 = F4::all(0.0013592149f), c3 = F4::all(0.00018474652f), g = F4::all(gain);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        // x > kLow ? x : kLow, then e < kHigh ? e : kHigh, as in process().
        const F4 e = F4::minOr(F4::maxOr(F4::load(x + i), low), high);
        const F4 y = (e * e * c2 + slope * e) - e * (e * e) * c3;
        (y * g).store(x + i);
    }
    for (; i < n; ++i)
        x[i] = process(x[i]) * gain;
}

} // namespace kestrune
