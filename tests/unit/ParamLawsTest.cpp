/*
 * Checks the control laws that turn a knob position into gains, mostly against stored numbers and
 * to within one float step. Positions pass through a clamp to 0..1 and, for drive and width, a
 * table of 21 nodes. Intensity takes a longer path: a raw law fills a table of 1001 entries scaled
 * to end at 1, and the final law interpolates in that table. The tests therefore check the raw law
 * first, then the table against it, then the interpolated result.
 */
#include "unit/ParamLaws.h"

#include "DspTestUtil.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestrune {
namespace {

using test::nearUlps;
using test::ulpDistance;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(ParamLaws, TapersAsTabulated)
{
    EXPECT_EQ(kTaperTabBits[0], 0.0);
    EXPECT_EQ(kTaperTabBits[10], 0.5);
    EXPECT_EQ(kTaperTabBits[20], 1.0);
    EXPECT_EQ(kLcEqTableHex[1], 0.0);
    EXPECT_EQ(kLcEqTableHex[10], 0.1);
    EXPECT_EQ(kLcEqTableHex[18], 0.951);
    // Starts at 1 because each node is compared with the one before it. Equal neighbours are
    // allowed, so a flat stretch passes but a dip does not.
    for (size_t i = 1; i < 21; ++i)
    {
        EXPECT_GE(kTaperTabBits[i], kTaperTabBits[i - 1]);
        EXPECT_GE(kLcEqTableHex[i], kLcEqTableHex[i - 1]);
    }
    // Nodes and midpoints.
    EXPECT_DOUBLE_EQ(taper(0.25f, kTaperTabBits), 0.188);
    EXPECT_DOUBLE_EQ(taper(0.5f, kTaperTabBits), 0.5);
    // Nodes lie 0.05 apart, so 0.025 is halfway between nodes 0 and 1. It has no exact float form,
    // hence the tolerance.
    EXPECT_NEAR(taper(0.025f, kTaperTabBits), 0.009, 1e-9);
    EXPECT_EQ(taper(1.0f, kTaperTabBits), 1.0);
    EXPECT_EQ(taper(2.0f, kTaperTabBits), 1.0);
    EXPECT_EQ(taper(-1.0f, kTaperTabBits), 0.0);
    EXPECT_EQ(taper(kNaN, kTaperTabBits), 0.0);
}

TEST(ParamLaws, DriveOutputAndWidthAtTheirNodes)
{
    // Width follows 2.25 / (2.25 - 1.25 t), with t the tapered position: t = 0.5 gives 2.25 /
    // 1.625 = 1.3846154. The rows at -1 and 2 repeat the end values because positions are clamped.
    const struct
    {
        float v;
        double drive;
        double width;
    } cases[] = {
        { -1.0f, 0.0925589837, 1.0 },
        { 0.0f, 0.0925589837, 1.0 },
        { 0.25f, 0.433756806, 2.25 / (2.25 - 1.25 * 0.188) },
        { 0.5f, 1.0, 1.3846154 },
        { 1.0f, 1.90744102, 2.25 },
        { 2.0f, 1.90744102, 2.25 },
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(nearUlps(gDriveLaw(c.v), c.drive, 1)) << c.v;
        EXPECT_EQ(ogLaw(c.v), gDriveLaw(c.v));
        EXPECT_TRUE(nearUlps(seLaw(c.v), c.width, 1)) << c.v;
    }
    EXPECT_EQ(gDriveLaw(0.5f), 1.0f);
    EXPECT_EQ(seLaw(1.0f), 2.25f);
}

TEST(ParamLaws, IntensityLaws)
{
    for (float v : { -1.0f, 0.0f, 0.01f, 0.049f, 0.0499f })
        EXPECT_EQ(itLawRaw(v), 0.0f) << v;
    EXPECT_TRUE(nearUlps(itLawRaw(0.5f), 0.036897473, 1));
    EXPECT_TRUE(nearUlps(itLawRaw(1.0f), 0.37480065, 1));
    EXPECT_EQ(itLawRaw(2.0f), itLawRaw(1.0f));

    // Held by reference so that the address check below can show that a second call returns the
    // same table.
    const auto& G = intGainTable();
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(G[static_cast<unsigned>(i)], 0.0f) << i;
    EXPECT_TRUE(nearUlps(G[500], 0.098445594, 1));
    EXPECT_EQ(G[1000], 1.0f);
    for (int i = 0; i < kIntGainSize; ++i)
    {
        // The divisor is the raw law's value at 1, which makes the last entry 1. Entry 500 is
        // 0.036897473 / 0.37480065 = 0.098445594.
        const float want = static_cast<float>(itLawRaw(static_cast<float>(i / 1000.0)) / 0.37480065);
        EXPECT_LE(ulpDistance(G[static_cast<unsigned>(i)], want), 1) << i;
    }
    EXPECT_EQ(&intGainTable(), &G);

    EXPECT_EQ(itLaw(0.0f), 0.0f);
    EXPECT_EQ(itLaw(0.049f), 0.0f);
    EXPECT_EQ(itLaw(1.0f), 1.0f);
    EXPECT_EQ(itLaw(3.0f), 1.0f);
    EXPECT_EQ(itLaw(0.5f), G[500]);
    // 0.5005 falls midway between entries 500 and 501, so linear interpolation gives their mean.
    EXPECT_FLOAT_EQ(itLaw(0.5005f), 0.5f * (G[500] + G[501]));
}

TEST(ParamLaws, ProcessGains)
{
    const struct
    {
        float p;
        double process, dry, midHi;
    } cases[] = {
        { 0.0f, 0.0, 1.0, 0.0 },
        { 0.5f, 0.43902439, 0.97475016, 0.28509334 },
        { 1.0f, 1.0, 1.0, 0.64937925 },
    };
    // The dry gain is not monotonic: it is 1 at both ends and dips to about 0.975 in the middle.
    // The single-value functions must equal the struct's fields exactly.
    for (const auto& c : cases)
    {
        const ProcessGains g = processGains(c.p);
        EXPECT_TRUE(nearUlps(g.process, c.process, 1)) << c.p;
        EXPECT_TRUE(nearUlps(g.dry, c.dry, 1)) << c.p;
        EXPECT_TRUE(nearUlps(g.midHi, c.midHi, 1)) << c.p;
        EXPECT_EQ(intensityScale(c.p), g.dry);
        EXPECT_EQ(processDryGain(c.p), g.dry);
        EXPECT_EQ(processMidHiGain(c.p), g.midHi);
    }
}

TEST(ParamLaws, NonFinitePositionsReadAsZero)
{
    // NaN goes to the bottom of the range, while positive infinity is clamped to the top like
    // other values above 1.
    EXPECT_EQ(clampUnit(kNaN), 0.0f);
    EXPECT_EQ(clampUnit(std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_EQ(gDriveLaw(kNaN), gDriveLaw(0.0f));
    EXPECT_EQ(seLaw(kNaN), seLaw(0.0f));
    EXPECT_EQ(itLawRaw(kNaN), 0.0f);
    EXPECT_EQ(itLaw(kNaN), 0.0f);
    EXPECT_EQ(processGains(kNaN).midHi, 0.0f);
    EXPECT_EQ(processGains(kNaN).dry, 1.0f);
}

TEST(ParamLaws, WetSectionsMatchTheirBuilders)
{
    // Section 0 is the LC section at 0.5 and 48 kHz, sections 1 and 2 the
    // mid-hi tune sections at 1.0 and 192 kHz; they are checked against those
    // builders in LcSectionTest and MidHi4xTest. Here: the stored values.
    EXPECT_EQ(kWetSections[0][tK2], 0.677718997f);
    EXPECT_EQ(kWetSections[1][tC0], 0.546505332f);
    EXPECT_EQ(kWetSections[2][tC2], 1.20384228f);
    EXPECT_EQ(kWetSections[1][tK1], kWetSections[2][tK1]);
}

} // namespace
} // namespace kestrune
