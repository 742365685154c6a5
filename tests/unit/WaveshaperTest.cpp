#include "unit/Waveshaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kestrune {
namespace {

TEST(Waveshaper, ClampsAtTheTurningPoints)
{
    const Waveshaper ws;
    EXPECT_EQ(ws.process(0.0f), 0.0f);
    EXPECT_EQ(ws.process(1000.0f), ws.process(45.001892f));
    EXPECT_EQ(ws.process(-1000.0f), ws.process(-40.0971f));
    EXPECT_NEAR(ws.process(45.001892f), 30.9217, 1e-3);
    EXPECT_NEAR(ws.process(-40.0971f), -26.0055, 1e-3);
    // Small signals pass with the cubic's slope.
    EXPECT_NEAR(ws.process(1e-4f) / 1e-4f, 1.0000949, 1e-5);
    // The clamp points are the cubic's turning points: its slope is zero there.
    for (double e : { static_cast<double>(Waveshaper::kLow), static_cast<double>(Waveshaper::kHigh) })
        EXPECT_NEAR(2.0 * 0.0013592149 * e + 1.0000949 - 3.0 * 0.00018474652 * e * e, 0.0, 5e-7) << e;
}

TEST(Waveshaper, MonotonicAndBounded)
{
    const Waveshaper ws;
    float prev = ws.process(-60.0f);
    for (float x = -60.0f; x <= 60.0f; x += 0.01f)
    {
        const float y = ws.process(x);
        EXPECT_GE(y, prev) << x;
        EXPECT_GE(y, -26.006f);
        EXPECT_LE(y, 30.922f);
        prev = y;
    }
}

// The block passes, with one gain and with a gain per sample, give what
// process() times the gain gives, bit for bit, over lengths that leave every
// remainder of the four-lane loop.
TEST(Waveshaper, BlockPassesMatchTheSampleForm)
{
    const Waveshaper ws;
    for (int n : { 0, 1, 3, 4, 7, 64, 131 })
    {
        std::vector<float> x((size_t)n), gains((size_t)n);
        for (int i = 0; i < n; ++i)
        {
            x[(size_t)i] = -60.0f + 120.0f * (float)((i * 37) % 101) / 100.0f + 0.001f * (float)i;
            gains[(size_t)i] = 0.25f + 0.01f * (float)i;
        }
        std::vector<float> one = x, each = x;
        ws.processBlock(one.data(), n, 0.7f);
        ws.processBlock(each.data(), n, gains.data());
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ(one[(size_t)i], ws.process(x[(size_t)i]) * 0.7f) << n << " " << i;
            EXPECT_EQ(each[(size_t)i], ws.process(x[(size_t)i]) * gains[(size_t)i]) << n << " " << i;
        }
    }
}

TEST(Waveshaper, NonFiniteInputGivesSilence)
{
    const Waveshaper ws;
    EXPECT_EQ(ws.process(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(ws.process(std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(ws.process(-std::numeric_limits<float>::infinity()), 0.0f);
}

} // namespace
} // namespace kestrune
