#pragma once

// The benchmarks' test signal: pink noise (Paul Kellet's filter over white
// noise) at about -12 dBFS RMS, the same for a seed on every run.

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace qnbench
{

inline std::vector<float> pinkNoise (std::size_t n, std::uint32_t seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> white (-1.0f, 1.0f);
    std::vector<float> v (n);
    float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;

    for (auto& x : v)
    {
        const float w = white (rng);
        b0 = 0.99886f * b0 + w * 0.0555179f;
        b1 = 0.99332f * b1 + w * 0.0750759f;
        b2 = 0.96900f * b2 + w * 0.1538520f;
        b3 = 0.86650f * b3 + w * 0.3104856f;
        b4 = 0.55000f * b4 + w * 0.5329522f;
        b5 = -0.7616f * b5 - w * 0.0168980f;
        x = 0.11f * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362f);
        b6 = w * 0.115926f;
    }

    return v;
}

} // namespace qnbench
