#include "unit/Waveshaper.h"

#include "unit/bass/Lanes.h"

#include <cmath>

namespace kestrune {

float Waveshaper::process(float x) const noexcept
{
    if (!std::isfinite(x))
        return 0.0f;
    float e = x > kLow ? x : kLow;
    e = e < kHigh ? e : kHigh;
    return (e * e * 0.0013592149f + kSlope * e) - e * (e * e) * 0.00018474652f;
}

namespace {

// e clamped to the cubic's turning points (x > kLow ? x : kLow, then
// e < kHigh ? e : kHigh), through the cubic: process() for a finite x, four
// lanes at a time.
inline F4 shape4(F4 x) noexcept
{
    const F4 e = F4::minOr(F4::maxOr(x, F4::all(Waveshaper::kLow)), F4::all(Waveshaper::kHigh));
    return (e * e * F4::all(0.0013592149f) + F4::all(Waveshaper::kSlope) * e)
           - e * (e * e) * F4::all(0.00018474652f);
}

} // namespace

void Waveshaper::processBlock(float* x, int n, float gain) const noexcept
{
    const F4 g = F4::all(gain);
    int i = 0;
    for (; i + 4 <= n; i += 4)
        (shape4(F4::load(x + i)) * g).store(x + i);
    for (; i < n; ++i)
        x[i] = process(x[i]) * gain;
}

void Waveshaper::processBlock(float* x, int n, const float* gains) const noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        (shape4(F4::load(x + i)) * F4::load(gains + i)).store(x + i);
    for (; i < n; ++i)
        x[i] = process(x[i]) * gains[i];
}

} // namespace kestrune
