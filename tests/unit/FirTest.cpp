#include "unit/Decimators.h"
#include "unit/Fir.h"
#include "unit/SourceHp.h"

#include "DspTestUtil.h"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

using test::nearUlps;

TEST(Fir, DriveTapsFollowTheDecimator)
{
    const auto t = Fir::makeTaps();
    const struct
    {
        int i;
        double v;
    } telling[] = {
        { 0, 0.00078255549 },
        { 14, -0.13650291 },
        { 15, 0.86125684 },
        { 16, 0.33349261 },
        { 17, -0.15546727 },
        { 31, 0.00014623537 },
    };
    for (const auto& c : telling)
        EXPECT_TRUE(nearUlps(t[static_cast<unsigned>(c.i)], c.v, 1)) << c.i;
    double sum = 0;
    for (float v : t)
        sum += v;
    EXPECT_NEAR(sum, 1.00029, 5e-6);
}

TEST(Fir, ImpulseReturnsTheTapsThenSilence)
{
    Fir f;
    for (int i = 0; i < Fir::kTaps; ++i)
        EXPECT_EQ(f.process(i == 0 ? 1.0f : 0.0f), f.taps[static_cast<unsigned>(i)]) << i;
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(f.process(0.0f), 0.0f);
}

TEST(SourceHp, BlocksDcWithItsPole)
{
    SourceHp hp;
    EXPECT_FLOAT_EQ(hp.process(1.0f), 1.0282556f);
    // Then y decays by b per sample while the input holds.
    EXPECT_FLOAT_EQ(hp.process(1.0f), 1.0282556f * 0.85728663f);
    float y = 0;
    for (int i = 0; i < 400; ++i)
        y = hp.process(1.0f);
    EXPECT_LT(std::fabs(y), 1e-20f);
}

TEST(Decimators, SymmetricWithTheStatedDcGains)
{
    auto check = [](const auto& taps, double dc, float centre) {
        const size_t n = taps.size();
        double sum = 0;
        for (size_t i = 0; i < n; ++i)
        {
            EXPECT_EQ(taps[i], taps[n - 1 - i]) << i;
            sum += taps[i];
        }
        EXPECT_NEAR(sum, dc, 6e-6);
        EXPECT_EQ(taps[n / 2], centre);
    };
    check(kDecTapsHex, 1.00022, 0.23665668f);
    check(kDec176Taps, 0.99987, 0.24491927f);
    check(kDec2x65Hex, 0.99986, 0.4433533f);
    EXPECT_EQ(kDecTapsHex[0], -4.49044e-05f);
    EXPECT_EQ(kDec176Taps[128], -8.648675e-05f);
    EXPECT_EQ(kDec2x65Hex[64], 0.000112568254f);
}

} // namespace
} // namespace kestrune
