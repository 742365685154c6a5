#pragma once

#include <array>

namespace kestrune {

// A 32-tap FIR (the drive filter). Its default taps are phase 3 of the
// four-phase decomposition of the 192 kHz-class decimator, scaled by 4:
// a fractional-delay low-pass with DC gain 1.00029.
struct Fir
{
    static constexpr int kTaps = 32;

    std::array<float, kTaps> taps = makeTaps();
    std::array<float, kTaps> history {};
    int pos = 0;

    static std::array<float, kTaps> makeTaps() noexcept;

    float process(float x) noexcept
    {
        history[static_cast<unsigned>(pos)] = x;
        float y = 0.0f;
        for (int k = 0; k < kTaps; ++k)
            y += taps[static_cast<unsigned>(k)] * history[static_cast<unsigned>((pos - k) & (kTaps - 1))];
        pos = (pos + 1) & (kTaps - 1);
        return y;
    }

    void clear() noexcept
    {
        history.fill(0.0f);
        pos = 0;
    }
};

} // namespace kestrune
