#include "unit/Waveshaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

TEST(Waveshaper, NonFiniteInputGivesSilence)
{
    const Waveshaper ws;
    EXPECT_EQ(ws.process(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(ws.process(std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(ws.process(-std::numeric_limits<float>::infinity()), 0.0f);
}

} // namespace
} // namespace kestrune
