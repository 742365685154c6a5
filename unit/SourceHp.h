#pragma once

namespace kestrune {

// First-order high-pass: y = b·y + a·(x - previous x).
struct SourceHp
{
    float a = 1.0282556f;
    float b = 0.85728663f;
    float y = 0.0f;
    float prev = 0.0f;

    float process(float x) noexcept
    {
        y = b * y + a * (x - prev);
        prev = x;
        return y;
    }

    void clear() noexcept
    {
        y = 0.0f;
        prev = 0.0f;
    }
};

} // namespace kestrune
