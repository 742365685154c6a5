// Every row the builder makes, bit for bit: the double values before rounding
// and the float rows of whole builds, over a fine grid of Bass Sound positions
// (and positions off the grid) at every rate class, hashed and pinned. A change
// that moves one bit of one row fails here.

#include "unit/bass/BassCircuit.h"
#include "unit/bass/BassRowBuilder.h"
#include "unit/bass/BassRowSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace kestrune;

std::uint64_t mix(std::uint64_t h, const void* data, std::size_t bytes)
{
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; ++i)
    {
        h ^= b[i];
        h *= 1099511628211ull;
    }
    return h;
}

// 0, 1/1000, ..., 1, then 300 positions off the grid from a fixed generator.
std::vector<float> positions()
{
    std::vector<float> x;
    for (int k = 0; k <= 1000; ++k)
        x.push_back(static_cast<float>(k) / 1000.0f);
    std::uint32_t s = 99;
    for (int k = 0; k < 300; ++k)
    {
        s = s * 1664525u + 1013904223u;
        x.push_back(static_cast<float>(s >> 8) / 16777216.0f);
    }
    return x;
}

struct Pinned
{
    double rate;
    std::uint64_t values; // bassRowValues, all rows
    std::uint64_t rows;   // bassBuildAll
};

// The float rows are what the product guarantees, the same bits on every platform.
// The double values before rounding come out of the C library's cos, tan and pow,
// whose last bits differ between C libraries: their hash is pinned per platform,
// glibc's on Linux and, for the Windows build, that of the C run-time it runs with
// here (Wine 8's msvcrt); the Windows figures have not been measured on Windows itself.
const Pinned pinned[] = {
#if defined(_WIN32)
    { 44100.0, 0xb6b6ef968d52ecf3ull, 0x34054e27ef06f9daull },
    { 48000.0, 0x6c849c063a7045f8ull, 0x111fa79bb42a815dull },
    { 88200.0, 0x40b65a3a509b7598ull, 0x5e35ca7e44d88041ull },
    { 96000.0, 0x01ccc1625037707dull, 0xcc2f65853d3828b2ull },
    { 176400.0, 0x0b710a502c0b4476ull, 0x6667194294458be2ull },
    { 192000.0, 0x40e8c16d1dcbc44full, 0xe83546f6f1ee3c8bull },
#else
    { 44100.0, 0xd932dedc2a7332e6ull, 0x34054e27ef06f9daull },
    { 48000.0, 0xbd90768d128f5af8ull, 0x111fa79bb42a815dull },
    { 88200.0, 0xf140cfd4d0e1f218ull, 0x5e35ca7e44d88041ull },
    { 96000.0, 0x7829ba5f3ebaaf13ull, 0xcc2f65853d3828b2ull },
    { 176400.0, 0x6de833b9ccfcfa89ull, 0x6667194294458be2ull },
    { 192000.0, 0x4adb9e7b26e30a9full, 0xe83546f6f1ee3c8bull },
#endif
};

TEST(BassRowSetHash, EveryRowKeepsItsBits)
{
    const auto xs = positions();
    for (const auto& p : pinned)
    {
        SCOPED_TRACE(p.rate);
        std::uint64_t hv = 14695981039346656037ull, hr = hv;
        BassRowSet set;
        for (float x : xs)
        {
            bassarm::BassPolys polys;
            bassarm::bassPrep(static_cast<double>(x), polys);
            for (int j = 0; j < BassRowSet::kRows; ++j)
            {
                double v[BassRowSet::kRowLength];
                bassRowValues(polys.numSlope, polys.numBase, polys.denSlope, polys.denBase, p.rate, j, v);
                hv = mix(hv, v, sizeof v);
            }
            bassBuildAll(x, p.rate, set);
            hr = mix(hr, set.rows, sizeof set.rows);
        }
        EXPECT_EQ(hv, p.values) << std::hex << "0x" << hv;
        EXPECT_EQ(hr, p.rows) << std::hex << "0x" << hr;
    }
}

} // namespace
