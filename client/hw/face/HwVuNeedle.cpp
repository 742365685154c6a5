#include "client/hw/face/HwVuNeedle.h"

#include <algorithm>
#include <cmath>

namespace quarnel::hw
{

float vuDeflection (float db) noexcept
{
    return (std::pow (10.0f, db / 20.0f) - 0.1f) / 1.3125f;
}

void VuNeedle::advance (float target, float dt) noexcept
{
    // A target that is not a number (a meter frame of a broken signal) leaves the
    // needle as it is rather than poisoning it for good. NaN and negative ticks count as 0.
    if (! std::isfinite (target))
        return;

    const float tick = dt > 0.0f ? std::min (dt, maxTick) : 0.0f;
    const int steps = std::max (1, (int) std::ceil (tick / maxStep));
    const float h = tick / (float) steps;
    float x = deflection, v = velocity;

    for (int i = 0; i < steps; ++i)
    {
        const float a = (target - x) * stiffness - v * damping;
        v += a * h;
        x += h * v; // the new velocity moves the needle

        if (x < lowStop)
        {
            x = lowStop;
            v = std::max (v, 0.0f);
        }
        else if (x > highStop)
        {
            x = highStop;
            v = std::min (v, 0.0f);
        }
    }

    deflection = x;
    velocity = v;
}

} // namespace quarnel::hw
