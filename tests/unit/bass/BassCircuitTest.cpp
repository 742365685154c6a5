#include "unit/bass/BassCircuit.h"

#include <gtest/gtest.h>

#include <cmath>

using kestrune::bassarm::BassPolys;
using kestrune::bassarm::bassPrep;

namespace {

BassPolys prep(double x)
{
    BassPolys p;
    bassPrep(x, p);
    return p;
}

constexpr double kB63 = 1.0 / 440.0;

double highGain(const BassPolys& p, double b)
{
    return (p.numBase[4] + b * p.numSlope[4]) / (p.denBase[4] + b * p.denSlope[4]);
}

} // namespace

// The ends of the travel give the table's c0 column and its row sums; the s^4
// terms depend on x only through x (1 - x), so both ends agree.
TEST(BassCircuit, HighestTermsAtEndsAndMiddle)
{
    struct Case
    {
        double x, numBase4, denBase4;
    };
    const Case cases[] = {
        { 0.0, -99628687408.32, 180798475802.112 },
        { 1.0, -99628687408.32, 180798475802.112 },
        { 0.5, -106779901041.828, 193624137818.6976 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const BassPolys p = prep(c.x);
        EXPECT_NEAR(p.numBase[4], c.numBase4, 1e-15 * std::fabs(c.numBase4) + 1e-4);
        EXPECT_NEAR(p.denBase[4], c.denBase4, 1e-15 * std::fabs(c.denBase4) + 1e-4);
    }
    // x = 0 is exactly the constant column.
    const BassPolys p0 = prep(0.0);
    EXPECT_EQ(p0.numBase[0], -1.6156066248e+22);
    EXPECT_EQ(p0.numSlope[3], -2.46158612731152e+17);
    EXPECT_EQ(p0.denBase[1], 3.45376146782903e+20);
    EXPECT_EQ(p0.denSlope[4], 16924537808639.998);
}

// The gain at s = 0 is -(2 - x)/(1.2 + x) whatever the compression element
// does; numerator and denominator constants scale together with b.
TEST(BassCircuit, DcGainIndependentOfCompression)
{
    for (double x : { 0.0, 0.25, 0.5, 0.75, 1.0, -0.5, 1.5 }) {
        SCOPED_TRACE(x);
        const BassPolys p = prep(x);
        const double base = p.numBase[0] / p.denBase[0];
        const double slope = p.numSlope[0] / p.denSlope[0];
        EXPECT_NEAR(base, -(2.0 - x) / (1.2 + x), 1e-14);
        EXPECT_NEAR(slope, base, 1e-14 * std::fabs(base));
        for (double b : { 0.0, kB63 / 2, kB63 }) {
            const double g = (p.numBase[0] + b * p.numSlope[0]) / (p.denBase[0] + b * p.denSlope[0]);
            EXPECT_NEAR(g, base, 1e-14);
        }
    }
    EXPECT_NEAR(prep(0.0).numBase[0] / prep(0.0).denBase[0], -5.0 / 3.0, 1e-15);
    EXPECT_NEAR(prep(0.5).numBase[0] / prep(0.5).denBase[0], -15.0 / 17.0, 1e-15);
    EXPECT_NEAR(prep(1.0).numBase[0] / prep(1.0).denBase[0], -5.0 / 11.0, 1e-15);
}

TEST(BassCircuit, HighFrequencyGain)
{
    struct Case
    {
        double x, b, gain;
    };
    const Case cases[] = {
        { 0.0, 0.0, -0.551048 },
        { 1.0, 0.0, -0.551048 },
        { 0.5, 0.0, -0.551480 },
        { 0.0, kB63, -0.579082 },
        { 1.0, kB63, -0.579082 },
        { 0.5, kB63, -0.577905 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x=" << c.x << " b=" << c.b);
        EXPECT_NEAR(highGain(prep(c.x), c.b), c.gain, 5e-7);
    }
}

// Over the travel the circuit inverts: every numerator coefficient is
// negative and every denominator coefficient positive.
TEST(BassCircuit, SignsOverTheTravel)
{
    for (int i = 0; i <= 1000; ++i) {
        const double x = i / 1000.0;
        const BassPolys p = prep(x);
        for (int k = 0; k < 5; ++k) {
            ASSERT_LT(p.numBase[k], 0.0) << "x=" << x << " k=" << k;
            ASSERT_LT(p.numSlope[k], 0.0) << "x=" << x << " k=" << k;
            ASSERT_GT(p.denBase[k], 0.0) << "x=" << x << " k=" << k;
            ASSERT_GT(p.denSlope[k], 0.0) << "x=" << x << " k=" << k;
        }
    }
}

// Positions outside the travel are used unchanged; a NaN propagates.
TEST(BassCircuit, OutsideTheTravel)
{
    const BassPolys p2 = prep(2.0);
    EXPECT_EQ(p2.numBase[0], 0.0);
    EXPECT_EQ(p2.numSlope[0], 0.0);
    EXPECT_NEAR(p2.denBase[0], 8.078033124e+21 * 3.2, 1e7);

    const BassPolys pm = prep(-1.0);
    EXPECT_NEAR(pm.numBase[0], -8.078033124e+21 * 3.0, 1e7);
    EXPECT_TRUE(std::isfinite(pm.denSlope[2]));

    const BassPolys pn = prep(std::nan(""));
    for (int k = 0; k < 5; ++k) {
        EXPECT_TRUE(std::isnan(pn.numBase[k]));
        EXPECT_TRUE(std::isnan(pn.denSlope[k]));
    }
}
