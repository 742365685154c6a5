#include "unit/LcSection.h"
#include "unit/ParamLaws.h"

#include "DspTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace kestrune {
namespace {

using test::nearUlps;

TEST(LcSection, TellingValuesAt48k)
{
    const struct
    {
        float v;
        double t[5];
    } cases[] = {
        { 0.5f, { -0.112826698, -1.13252509, -0.964307666, 2.55919743, 0.677718997 } },
        { 0.0f, { -0.110657908, -1.10278296, -0.966082096, 2.58120489, 0.691189229 } },
        { 1.0f, { -0.118517496, -1.50325191, -0.932549417, 2.21873951, 0.469462037 } },
    };
    for (const auto& c : cases)
    {
        const Travel5 s = lcSection(c.v, 48000.0);
        for (unsigned i = 0; i < 5; ++i)
            EXPECT_TRUE(nearUlps(s[i], c.t[i], 2)) << "v " << c.v << " coef " << i;
    }
    EXPECT_EQ(lcSection(0.5f, 48000.0), kWetSections[0]);
}

TEST(LcSection, ClampsPositions)
{
    EXPECT_EQ(lcSection(-1.0f, 48000.0), lcSection(0.0f, 48000.0));
    EXPECT_EQ(lcSection(2.0f, 48000.0), lcSection(1.0f, 48000.0));
    EXPECT_EQ(lcSection(std::numeric_limits<float>::quiet_NaN(), 48000.0), lcSection(0.0f, 48000.0));
    EXPECT_NEAR(lcResonance(0.0f), 1995.38, 0.01);
    EXPECT_NEAR(lcResonance(1.0f), 2821.90, 0.01);
}

// The digital response at the resonance equals the analogue one: the
// pre-warp and the bilinear transform are right.
TEST(LcSection, MatchesThePrototypeAtResonance)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (float v : { 0.0f, 0.3f, 0.5f, 1.0f })
        {
            const double p = taper(v, kLcEqTableHex), q = 1.0 - p;
            const double a1 = 0.00011279999999999999, a2 = (q + 1.0) * 3.1809599999999993e-09;
            const double b1 = q * 3.4990559999999994e-05 + 2.2582559999999993e-05;
            const double b2 = (q + 1.0) * 6.9981119999999985e-09 + a2;
            const double f0 = lcResonance(v);
            const std::complex<double> s(0.0, 2.0 * M_PI * f0);
            const double analogue = std::abs((b1 * s + b2 * s * s) / (1.0 + a1 * s + a2 * s * s));

            const Travel5 t = lcSection(v, fs);
            const double c0 = t[tC0], c1 = t[tC1], k1 = t[tK1], c2 = t[tC2], k2 = t[tK2];
            const double B0 = c0 + k1 * c1 + k2 * c2, B1 = c1 + c2 * k1 * (1 + k2), B2 = c2;
            const double A1 = k1 * (1 + k2), A2 = k2;
            const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f0 / fs);
            const double digital = std::abs((B0 + B1 * z1 + B2 * z1 * z1) / (1.0 + A1 * z1 + A2 * z1 * z1));
            EXPECT_NEAR(digital / analogue, 1.0, 2e-5) << fs << " " << v;
        }
}

TEST(LcSection, RampLengths)
{
    const struct
    {
        double rate;
        long long block;
        long long L;
    } cases[] = {
        { 48000.0, 512, 2560 },
        { 48000.0, 64, 2432 },
        { 44100.0, 441, 2205 },
        { 48000.0, 1, 2400 },
        { 96000.0, 512, 5120 },
        { 88200.0, 100, 4500 },
        { 48000.0, 0, 2400 },
        { std::numeric_limits<double>::quiet_NaN(), 512, 2560 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(bcLen(c.rate, c.block), c.L) << c.rate << " " << c.block;
    EXPECT_EQ(lcDiv(2560, 4), 10240.0f);
    EXPECT_EQ(lcDiv(5120, 2), 10240.0f);
}

} // namespace
} // namespace kestrune
