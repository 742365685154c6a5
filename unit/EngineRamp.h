#pragma once

#include <array>
#include <cstdint>

// The engine's parameter ramps.
//
// Every ramp is driven by the engine's clock, the index of the sample being
// processed since the last reset (0 for the first sample). A change made when
// the clock reads c starts on the next grid point, the smallest multiple of
// the ramp length L that is at least c: the value holds until then, takes L
// equal steps on the samples g .. g + L - 1 and lands exactly on its target on
// sample g + L. A change recorded before the engine has run since its last
// reset is pending; the next block arms it to step on L .. 2L - 1.

namespace kestrune {

// Smallest multiple of L that is at least c (c >= 0, L >= 1).
constexpr std::int64_t nextGridPoint(std::int64_t c, std::int64_t L) noexcept
{
    return ((c + L - 1) / L) * L;
}

// A ramp of N values moving together (one for gains, five for the LC
// coefficients). The step is (target - start) / divisor; the divisor is the
// ramp length for every ramp but the LC one, whose steps are
// (target - start)·(1/divisor) with the divisor L times the oversampling
// factor.
template <int N>
struct RampN
{
    static constexpr std::size_t kCount = static_cast<std::size_t>(N);
    using Values = std::array<float, kCount>;

    Values current {};
    Values start {};
    Values target {};
    Values step {};
    std::int64_t begin = 0;    // clock of the first step
    std::int64_t length = 0;   // number of steps
    bool byReciprocal = false; // steps are (target - start)·(1/divisor)
    bool armed = false;
    bool pending = false;

    void computeSteps(float div) noexcept
    {
        const float r = 1.0f / div;
        for (std::size_t i = 0; i < kCount; ++i)
            step[i] = byReciprocal ? (target[i] - start[i]) * r : (target[i] - start[i]) / div;
    }

    // Sets the value at once and drops whatever was running or pending.
    void jumpTo(const Values& v) noexcept
    {
        current = start = target = v;
        step = {};
        armed = pending = false;
    }

    bool running() const noexcept { return armed || pending; }

    // A change while the engine runs: steps from the value reached so far,
    // beginning at clock `first` (a grid point, plus an offset for the ramps
    // that start one sample later).
    void arm(const Values& to, std::int64_t first, std::int64_t L, float div) noexcept
    {
        start = current;
        target = to;
        computeSteps(div);
        begin = first;
        length = L;
        armed = true;
        pending = false;
    }

    // A change before the engine has run since its last reset: records the
    // first start value and the last target.
    void record(const Values& to) noexcept
    {
        if (!pending)
            start = current;
        target = to;
        armed = false;
        pending = true;
    }

    // Arms a pending change at the start of a block: steps on
    // L + offset .. 2L + offset - 1. The divisor comes only now, since it
    // follows the ramp length, which the arming block's length sets.
    void armPending(std::int64_t L, std::int64_t offset, float div) noexcept
    {
        if (!pending)
            return;
        computeSteps(div);
        begin = L + offset;
        length = L;
        armed = true;
        pending = false;
    }

    // After a reset the clock restarts at 0: a ramp still on its way becomes
    // pending again from the value it has reached, so it glides in on the
    // first window of the new clock instead of waiting for a grid point of
    // the old one.
    void restartClock() noexcept
    {
        if (!armed)
            return;
        start = current;
        armed = false;
        pending = true;
    }

    // One sample at clock c.
    void tick(std::int64_t c) noexcept
    {
        if (!armed || c < begin)
            return;
        if (c < begin + length)
        {
            for (std::size_t i = 0; i < kCount; ++i)
                current[i] += step[i];
        }
        else
        {
            current = target;
            armed = false;
        }
    }
};

// A single ramped gain.
struct Ramp : RampN<1>
{
    float value() const noexcept { return current[0]; }
    void jumpTo(float v) noexcept { RampN<1>::jumpTo({ v }); }
    void arm(float to, std::int64_t first, std::int64_t L) noexcept
    {
        RampN<1>::arm({ to }, first, L, static_cast<float>(L));
    }
    void record(float to) noexcept { RampN<1>::record({ to }); }
    void armPending(std::int64_t L, std::int64_t offset = 0) noexcept
    {
        RampN<1>::armPending(L, offset, static_cast<float>(L));
    }
    float targetValue() const noexcept { return target[0]; }
};

// A gain that moves by interpolation rather than by adding steps:
// current = start + (target - start)·k/L after k steps.
struct InterpRamp : Ramp
{
    std::int64_t taken = 0;

    void arm(float to, std::int64_t first, std::int64_t L) noexcept
    {
        Ramp::arm(to, first, L);
        taken = 0;
    }
    void armPending(std::int64_t L, std::int64_t offset = 0) noexcept
    {
        if (pending)
            taken = 0;
        Ramp::armPending(L, offset);
    }
    void tick(std::int64_t c) noexcept
    {
        if (!armed || c < begin)
            return;
        if (c < begin + length)
        {
            ++taken;
            current[0] = start[0] + (target[0] - start[0]) * static_cast<float>(taken) / static_cast<float>(length);
        }
        else
        {
            current = target;
            armed = false;
        }
    }
};

// The bass-compression pair (aDet, detGain). Its start is taken again on the
// sample before the grid point, so a ramp that was still moving hands over
// without a jump.
struct BcRamp : RampN<2>
{
    void tick(std::int64_t c) noexcept
    {
        if (armed && c == begin - 1)
        {
            start = current;
            for (std::size_t i = 0; i < 2; ++i)
                step[i] = (target[i] - start[i]) / static_cast<float>(length);
        }
        RampN<2>::tick(c);
    }
};

// The drive gain. After every reset the first-window rule glides it from its
// start value to its target: it sits on the start value at clock L - 1, steps
// on L .. 2L - 1 and lands on 2L. A change made once the clock has reached
// L - 1 arms a ramp of its own on the next grid point and takes over from the
// first window, so every sample receives at most one step and the gain lands
// on its target without overshooting.
struct DriveRamp
{
    float current = 1.0f;
    float start = 1.0f;
    float target = 1.0f;
    bool firstWindow = false; // the first-window rule is still to run
    bool perChange = false;   // a per-change ramp is armed
    std::int64_t begin = 0;   // first step of the per-change ramp
    std::int64_t length = 0;  // its length

    // A new target at clock c with ramp length L.
    void change(float to, std::int64_t c, std::int64_t L) noexcept
    {
        start = current;
        target = to;
        if (c >= L - 1)
        {
            firstWindow = false;
            perChange = true;
            begin = nextGridPoint(c, L);
            length = L;
        }
        else
        {
            perChange = false;
        }
    }

    // The clock restarts: back to the start value, first window pending.
    void reset() noexcept
    {
        current = start;
        firstWindow = true;
        perChange = false;
    }

    // One sample at clock c with the current ramp length L. Returns true when
    // the per-change ramp moved the gain.
    bool tick(std::int64_t c, std::int64_t L) noexcept
    {
        if (firstWindow)
        {
            if (c == L - 1)
                current = start;
            else if (c >= L && c < 2 * L)
                current += (target - start) * (1.0f / static_cast<float>(L));
            else if (c >= 2 * L)
            {
                current = target;
                firstWindow = false;
            }
            return false;
        }
        if (perChange && c >= begin)
        {
            if (c < begin + length)
                current += (target - start) * (1.0f / static_cast<float>(length));
            else
            {
                current = target;
                perChange = false;
            }
            return true;
        }
        return false;
    }
};

} // namespace kestrune
