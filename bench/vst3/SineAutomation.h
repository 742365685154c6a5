#pragma once

// The benchmarks' automation: parameter k moves along 0.5 + 0.45 sin (0.01 (k + 1) t),
// t counted in blocks, stepped by a fixed fraction of a block. Each sine is a phasor
// turned by one rotation a step, so that the host's own share of a timed call stays
// a few multiplications; restart () goes back to t = 0.

#include <cmath>
#include <vector>

namespace qnbench
{

class SineAutomation
{
public:
    /** count sines, advanced by step blocks per next (). */
    SineAutomation (int count, double step) : turn ((size_t) count), phase ((size_t) count), values ((size_t) count)
    {
        for (size_t k = 0; k < turn.size(); ++k)
        {
            const double angle = 0.01 * (double) (k + 1) * step;
            turn[k] = { std::cos (angle), std::sin (angle) };
        }

        restart (0.0);
    }

    /** Back to t = start blocks. */
    void restart (double start)
    {
        for (size_t k = 0; k < phase.size(); ++k)
        {
            const double angle = 0.01 * (double) (k + 1) * start;
            phase[k] = { std::cos (angle), std::sin (angle) };
        }
    }

    /** The values at the current t, then one step on. */
    const std::vector<double>& next() noexcept
    {
        for (size_t k = 0; k < phase.size(); ++k)
        {
            auto& p = phase[k];
            values[k] = 0.5 + 0.45 * p.s;
            const double c = p.c * turn[k].c - p.s * turn[k].s;
            p.s = p.s * turn[k].c + p.c * turn[k].s;
            p.c = c;
        }

        return values;
    }

private:
    struct Phasor
    {
        double c, s;
    };
    std::vector<Phasor> turn, phase;
    std::vector<double> values;
};

} // namespace qnbench
