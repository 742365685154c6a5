#pragma once

#include "unit/Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// Shared helpers of the engine tests: prepared engines, deterministic test
// signals and block-wise runs.
namespace enginetest {

using kestrune::Engine;

struct Stereo
{
    std::vector<float> l, r;
    explicit Stereo(std::size_t n = 0) : l(n, 0.0f), r(n, 0.0f) {}
    std::size_t size() const { return l.size(); }
};

inline std::unique_ptr<Engine> prepared(double rate = 48000.0, int block = 512)
{
    auto e = std::make_unique<Engine>();
    e->prepare(rate, block);
    return e;
}

// Deterministic white noise in [-amp, amp], independent per channel.
inline Stereo noise(std::size_t n, float amp = 0.5f, std::uint32_t seed = 1)
{
    Stereo s(n);
    std::uint32_t x = seed * 2654435761u + 12345u;
    auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<double>(x >> 8) / 8388608.0 - 1.0);
    };
    for (std::size_t i = 0; i < n; ++i)
    {
        s.l[i] = amp * next();
        s.r[i] = amp * next();
    }
    return s;
}

inline Stereo sine(std::size_t n, double freq, double rate = 48000.0, float amp = 0.5f)
{
    Stereo s(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double ph = 2.0 * M_PI * freq * static_cast<double>(i) / rate;
        s.l[i] = amp * static_cast<float>(std::sin(ph));
        s.r[i] = amp * static_cast<float>(std::sin(ph + 0.3));
    }
    return s;
}

// Runs samples [from, from + count) of `in` through the engine in blocks of
// `block`, writing the same range of `out`.
inline void run(Engine& e, const Stereo& in, Stereo& out, std::size_t from, std::size_t count, int block)
{
    std::size_t i = from;
    const std::size_t end = from + count;
    while (i < end)
    {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), end - i));
        e.process(in.l.data() + i, in.r.data() + i, out.l.data() + i, out.r.data() + i, n);
        i += static_cast<std::size_t>(n);
    }
}

inline Stereo runAll(Engine& e, const Stereo& in, int block)
{
    Stereo out(in.size());
    run(e, in, out, 0, in.size(), block);
    return out;
}

// Runs `samples` of silence, discarding the output.
inline void settle(Engine& e, std::size_t samples, int block)
{
    const Stereo z(samples);
    Stereo out(samples);
    run(e, z, out, 0, samples, block);
}

// Largest sample-to-sample step of a signal, both channels, over [from, to).
inline float maxStep(const Stereo& s, std::size_t from, std::size_t to)
{
    float m = 0.0f;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i)
    {
        m = std::max(m, std::fabs(s.l[i] - s.l[i - 1]));
        m = std::max(m, std::fabs(s.r[i] - s.r[i - 1]));
    }
    return m;
}

inline bool bitEqual(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace enginetest
