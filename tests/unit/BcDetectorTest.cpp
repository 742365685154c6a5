#include "unit/BcDetector.h"
#include "unit/BcRowsRate.h"

#include "DspTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrune {
namespace {

using test::nearRel;

TEST(BcCoeffLaw, TellingValuesAt48k)
{
    const struct
    {
        float v;
        double aDet, detGain, tauMs;
    } cases[] = {
        { 0.0f, 0.000252283, 0.0, 82.6 },
        { 0.5f, 0.000258531, 2.3904255, 80.6 },
        { 1.0f, 0.000481366, 47.808511, 43.3 },
    };
    for (const auto& c : cases)
    {
        const BcCoeffs r = bcCoeffLaw(c.v, 48000.0);
        EXPECT_TRUE(nearRel(r.aDet, c.aDet, 3e-6)) << c.v;
        if (c.detGain == 0.0)
            EXPECT_EQ(r.detGain, 0.0);
        else
            EXPECT_TRUE(nearRel(r.detGain, c.detGain, 3e-7)) << c.v;
        EXPECT_NEAR(bcReleaseTau(c.v) * 1000.0, c.tauMs, 0.05) << c.v;
        EXPECT_DOUBLE_EQ(r.attack, 1.0 - std::exp(-1.0 / (0.022 * 48000.0)));
        EXPECT_DOUBLE_EQ(r.follower, 1.0 - std::exp(-1.0 / (0.1 * 48000.0)));
        EXPECT_EQ(r.coupling, r.follower);
        EXPECT_EQ(r.feedback, 0.7555555555555555);
    }
    EXPECT_EQ(bcCoeffLaw(-3.0f, 48000.0).detGain, 0.0);
    EXPECT_EQ(bcCoeffLaw(NAN, 48000.0).detGain, 0.0);
}

// The release coefficient at the ends of the control, per rate class, as the
// engine's preparation tabulates it.
TEST(BcCoeffLaw, ReleaseAtEachRateClass)
{
    const struct
    {
        double fs, at0, at1;
    } cases[] = {
        { 48000.0, 2.5228297e-4, 4.8136560e-4 },
        { 44100.0, 2.7459065e-4, 5.2392419e-4 },
        { 88200.0, 1.3730476e-4, 2.6199641e-4 },
        { 96000.0, 1.2614945e-4, 2.4071177e-4 },
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(nearRel(static_cast<float>(bcCoeffLaw(0.0f, c.fs).aDet), c.at0, 1e-6)) << c.fs;
        EXPECT_TRUE(nearRel(static_cast<float>(bcCoeffLaw(1.0f, c.fs).aDet), c.at1, 1e-6)) << c.fs;
    }
}

TEST(BcDetector, ConstantsFollowTheRateClass)
{
    const struct
    {
        double rate;
        RowRateIndex cls;
        float k2;
    } cases[] = {
        { 48000.0, RowRateIndex::k48, 0.96100527f },
        { 50000.0, RowRateIndex::k48, 0.96100527f },
        { 44100.0, RowRateIndex::k44, 0.95763034f },
        { 88200.0, RowRateIndex::k88, 0.97858715f },
        { 96000.0, RowRateIndex::k96, 0.98030972f },
        { 192000.0, RowRateIndex::k48, 0.96100527f },
    };
    for (const auto& c : cases)
    {
        BcDetector d;
        d.setRate(c.rate);
        EXPECT_EQ(d.rateClass(), toInt(c.cls));
        EXPECT_EQ(d.constant(0), c.k2);
        // The rate-following constants are the 48 kHz design moved to the rate.
        const double r = nominalRate(c.cls);
        EXPECT_TRUE(nearRel(d.constant(9), 1.0 - std::exp(-1.0 / (0.022 * r)), 2e-6)) << c.rate;
        EXPECT_TRUE(nearRel(d.constant(7), 1.0 - std::exp(-1.0 / (0.1 * r)), 2e-6)) << c.rate;
        EXPECT_EQ(d.constant(7), d.constant(10));
        EXPECT_EQ(d.constant(5), 61.095146f);
    }
    // The row scale P = (L - M·K²)·K, and the envelope feedback the law states.
    BcDetector d;
    const float K = d.constant(11);
    EXPECT_TRUE(test::nearUlps((d.constant(12) - d.constant(13) * K * K) * K, 0.19201235, 2));
    EXPECT_EQ(d.constant(6), static_cast<float>(bcCoeffLaw(0.5f, 48000.0).feedback));
    EXPECT_EQ(d.constant(14), -5.2f);

    BcDetector d96;
    d96.setRate(96000.0);
    EXPECT_EQ(d96.bp(0, 9), 4.7337278e-04f); // a rate-following constant
    EXPECT_EQ(d96.bp(0x3f000000u, 8), 0.5f); // not rate-following: its own value
    BcDetector d48;
    EXPECT_EQ(d48.bp(0x3f800000u, 9), 1.0f);
}

// The detector's low-pass: gain 0.5 at DC, about -3 dB at 97.5 Hz.
TEST(BcDetector, LowPassDesign)
{
    for (double fs : { 44100.0, 48000.0, 88200.0, 96000.0 })
    {
        BcDetector d;
        d.setRate(fs);
        const double k2 = d.constant(0), k1 = d.constant(1), c0 = d.constant(2), c1 = d.constant(3), c2 = d.constant(4);
        const double b0 = c0 + k1 * c1 + k2 * c2, b1 = c1 + c2 * k1 * (1 + k2), b2 = c2;
        const double a1 = k1 * (1 + k2), a2 = k2;
        EXPECT_NEAR((b0 + b1 + b2) / (1 + a1 + a2), 0.5, 4e-4) << fs;
        const double w = 2 * M_PI * 97.5 / fs;
        const double re = b0 + b1 * std::cos(w) + b2 * std::cos(2 * w), im = -b1 * std::sin(w) - b2 * std::sin(2 * w);
        const double dre = 1 + a1 * std::cos(w) + a2 * std::cos(2 * w), dim = -a1 * std::sin(w) - a2 * std::sin(2 * w);
        const double g = std::sqrt((re * re + im * im) / (dre * dre + dim * dim));
        EXPECT_NEAR(20 * std::log10(g / 0.5), -3.0, 0.1) << fs;
        // A double zero at Nyquist: the numerator is b2·(1 + z^-1)².
        EXPECT_NEAR(b0 / b2, 1.0, 1e-6) << fs;
        EXPECT_NEAR(b1 / b2, 2.0, 1e-6) << fs;
        // Two real poles, first-order corners near 145 Hz and 159 Hz.
        const double disc = a1 * a1 - 4 * a2;
        ASSERT_GT(disc, 0.0) << fs;
        const double p1 = (-a1 + std::sqrt(disc)) / 2, p2 = (-a1 - std::sqrt(disc)) / 2;
        EXPECT_NEAR(-std::log(p1) * fs / (2 * M_PI), 145.0, 1.5) << fs;
        EXPECT_NEAR(-std::log(p2) * fs / (2 * M_PI), 159.0, 1.5) << fs;
    }
}

TEST(BcDetector, SilenceAndZeroGainKeepRow63)
{
    BcDetector d;
    for (int i = 0; i < 48000; ++i)
        ASSERT_EQ(d.process(0.0f, 0.00048f, 47.8f), 63);
    EXPECT_EQ(d.envelope(), 0.0f);
    for (int i = 0; i < 48000; ++i)
        ASSERT_EQ(d.process(1.5f, 0.00048f, 0.0f), 63);
    EXPECT_LT(d.envelope(), 0.0f);
}

// From rest the envelope starts to fall once the filtered level (half the
// DC input) exceeds 0.0081840.
TEST(BcDetector, OnsetLevel)
{
    const struct
    {
        float x;
        bool falls;
    } cases[] = {
        { 0.0150f, false },
        { 0.0162f, false },
        { 0.0165f, true },
        { 0.0200f, true },
    };
    for (const auto& c : cases)
    {
        BcDetector d;
        for (int i = 0; i < 96000; ++i)
            d.process(c.x, 0.000258531f, 2.3904255f);
        if (c.falls)
            EXPECT_LT(d.envelope(), 0.0f) << c.x;
        else
            EXPECT_EQ(d.envelope(), 0.0f) << c.x;
    }
}

TEST(BcDetector, CompressesAndReleasesBackTo63)
{
    const BcCoeffs law = bcCoeffLaw(1.0f, 48000.0);
    const float aDet = static_cast<float>(law.aDet), gain = static_cast<float>(law.detGain);
    BcDetector d;
    int row = 63;
    for (int i = 0; i < 48000; ++i)
        row = d.process(2.0f, aDet, gain);
    EXPECT_EQ(row, 0);

    int prev = row, samplesTo63 = -1;
    for (int i = 0; i < 10 * 48000; ++i)
    {
        row = d.process(0.0f, aDet, gain);
        ASSERT_GE(row, prev) << i; // climbs back monotonically
        prev = row;
        if (row == 63)
        {
            samplesTo63 = i;
            break;
        }
    }
    ASSERT_GT(samplesTo63, 0);
    EXPECT_LT(samplesTo63, 5 * 48000);
    // A middling level settles on a middling row.
    BcDetector m;
    for (int i = 0; i < 5 * 48000; ++i)
        row = m.process(0.02f, aDet, gain);
    EXPECT_GT(row, 0);
    EXPECT_LT(row, 63);
}

TEST(BcDetector, ResetClearsRunningState)
{
    BcDetector d;
    d.setRate(96000.0);
    for (int i = 0; i < 1000; ++i)
        d.process(1.0f, 0.0003f, 10.0f);
    d.reset();
    EXPECT_EQ(d.envelope(), 0.0f);
    EXPECT_EQ(d.rateClass(), 3);
    // Every state is cleared: from here on the detector runs as a fresh one
    // at the same rate, row for row and envelope bit for bit.
    BcDetector fresh;
    fresh.setRate(96000.0);
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_EQ(d.process(1.0f, 0.0003f, 10.0f), fresh.process(1.0f, 0.0003f, 10.0f)) << i;
        ASSERT_EQ(d.envelope(), fresh.envelope()) << i;
    }
}

} // namespace
} // namespace kestrune
