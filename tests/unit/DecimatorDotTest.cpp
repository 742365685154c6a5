#include "unit/DecimatorDot.h"
#include "unit/Decimators.h"

#include "DspTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace kestrune {
namespace {

using test::bits;

// The sum as its order is stated, one float operation at a time.
float reference(const float* t, const float* x, int n)
{
    float acc[8] = { 0, 0, 0, 0, 0, 0, 0, 0 };
    const int whole = n & ~7;
    for (int i = 0; i < whole; ++i)
        acc[i % 8] = acc[i % 8] + t[i] * x[i];
    float s = ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
    for (int i = whole; i < n; ++i)
        s += t[i] * x[i];
    return s;
}

// Both forms of the decimator's sums (the wide one where this processor has
// it) give the stated order's result bit for bit, for the decimators' own
// lengths and taps and for other lengths, on signals spanning many octaves of
// magnitude and both signs, with denormal-sized and zero terms among them.
TEST(DecimatorDot, BothFormsGiveTheStatedOrderBitForBit)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-40, 20);
    const auto value = [&] {
        const int e = exponent(rng);
        return e < -38 ? 0.0f : std::ldexp(mantissa(rng), e);
    };

    const struct
    {
        int n;
        const float* taps;
    } cases[] = {
        { kDec4Taps, kDecTapsHex.data() },
        { kDec4Taps, kDec176Taps.data() },
        { kDec2Taps, kDec2x65Hex.data() },
        { 1, nullptr },
        { 8, nullptr },
        { 15, nullptr },
        { 200, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.n);
        for (int round = 0; round < 50; ++round)
        {
            std::vector<float> t(static_cast<size_t>(c.n)), xl(t.size()), xr(t.size());
            for (size_t i = 0; i < t.size(); ++i)
            {
                t[i] = c.taps != nullptr ? c.taps[i] : value();
                xl[i] = value();
                xr[i] = value();
            }
            float yl = 0, yr = 0, nl = 0, nr = 0;
            decimatorDotPair(t.data(), xl.data(), xr.data(), c.n, yl, yr);
            decimatorDotPairNarrow(t.data(), xl.data(), xr.data(), c.n, nl, nr);
            const float wl = reference(t.data(), xl.data(), c.n);
            const float wr = reference(t.data(), xr.data(), c.n);
            ASSERT_EQ(bits(yl), bits(wl)) << round;
            ASSERT_EQ(bits(yr), bits(wr)) << round;
            ASSERT_EQ(bits(nl), bits(wl)) << round;
            ASSERT_EQ(bits(nr), bits(wr)) << round;
        }
    }
    RecordProperty("wide", hasWideLanes() ? "yes" : "no");
}

} // namespace
} // namespace kestrune
