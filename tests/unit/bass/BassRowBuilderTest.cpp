#include "unit/bass/BassCircuit.h"
#include "unit/bass/BassRowBuilder.h"
#include "unit/bass/BassRowSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using kestrune::bassBuildAll;
using kestrune::bassBuildRow;
using kestrune::bassPrewarpHz;
using kestrune::BassRowSet;
using kestrune::bassRowValues;
using kestrune::bassRowValuesOneByOne;
using kestrune::kBassMaxReflection;
using kestrune::bassarm::BassPolys;
using kestrune::bassarm::bassPrep;

namespace {

using Row = float[BassRowSet::kRowLength];
constexpr int kReflections[4] = { 2, 4, 7, 9 };
constexpr double kPi = 3.14159265358979323846;

BassRowSet build(float x, double rate)
{
    BassRowSet set;
    bassBuildAll(x, rate, set);
    return set;
}

BassPolys polysAt(double x)
{
    BassPolys p;
    bassPrep(x, p);
    return p;
}

// Response of one lattice-ladder section at z, from the section's own
// recurrence (f1 = u - k2 s0, f0 = f1 - k1 s1, y = m0 f0 + m1 (k1 f0 + s1)
// + m2 (s0 + k2 f1), s0' = k1 f0 + s1, s1' = f0) driven by u = z^n.
std::complex<double> sectionResponse(const float* sec, std::complex<double> z)
{
    const double m0 = sec[0], m1 = sec[1], k1 = sec[2], m2 = sec[3], k2 = sec[4];
    const std::complex<double> zi = 1.0 / z;
    const std::complex<double> f0 = 1.0 / (1.0 + k1 * (1.0 + k2) * zi + k2 * zi * zi);
    const std::complex<double> s1 = f0 * zi;
    const std::complex<double> s0 = (k1 * f0 + s1) * zi;
    const std::complex<double> f1 = 1.0 - k2 * s0;
    return m0 * f0 + m1 * (k1 * f0 + s1) + m2 * (s0 + k2 * f1);
}

std::complex<double> analogResponse(const BassPolys& p, double b, double hz)
{
    const std::complex<double> s(0.0, 2.0 * kPi * hz);
    std::complex<double> n = 0.0, d = 0.0, sk = 1.0;
    for (int k = 0; k < 5; ++k) {
        n += (p.numBase[k] + b * p.numSlope[k]) * sk;
        d += (p.denBase[k] + b * p.denSlope[k]) * sk;
        sk *= s;
    }
    return n / d;
}

void expectRow(const float* actual, const float (&expected)[10])
{
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(actual[i], expected[i]) << "field " << i;
}

} // namespace

// Rows at Bass Sound 0.5 and 1 at 48 kHz, and the model's rows at 0.5 at the
// engine's three tabulated rates: bit-exact as floats, in field order.
TEST(BassRowBuilder, PinnedRows)
{
    struct Case
    {
        float x;
        double rate;
        int row;
        float expected[10];
    };
    const Case cases[] = {
        { 0.5f, 48000.0, 0, { -0.0033113565f, 0.19048175f, -0.99647284f, -0.44679698f, 0.8354439f, 7.036987e-08f, -0.0044629783f, -0.99999905f, 0.997766f, 0.99778384f } },
        { 0.5f, 48000.0, 63, { -0.003982612f, 0.21609002f, -0.9959034f, -0.45803627f, 0.81937355f, 6.9215005e-08f, -0.024069259f, -0.999999f, 0.9878923f, 0.98793316f } },
        { 1.0f, 48000.0, 63, { -0.0033119784f, 0.21968526f, -0.99525f, -0.45711246f, 0.81475025f, -8.243502e-07f, -0.023177141f, -0.9999988f, 0.988333f, 0.9865167f } },
        { 0.5f, 44100.0, 63, { -0.0048458264f, 0.23107935f, -0.99514604f, -0.4485357f, 0.80497783f, 8.711129e-08f, -0.026176715f, -0.9999988f, 0.9868251f, 0.9868696f } },
        { 0.5f, 88200.0, 0, { -0.00083895645f, 0.112719044f, -0.99895614f, -0.4921502f, 0.90693545f, 1.9665752e-08f, -0.0024288623f, -0.9999997f, 0.99878484f, 0.99879456f } },
        { 0.5f, 96000.0, 63, { -0.0008217612f, 0.11951502f, -0.99897647f, -0.5149637f, 0.90537363f, 1.1204299e-08f, -0.01209469f, -0.99999976f, 0.99393433f, 0.9939548f } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x=" << c.x << " rate=" << c.rate << " row=" << c.row);
        const BassRowSet set = build(c.x, c.rate);
        expectRow(set.rows[c.row], c.expected);

        // One row built on its own is the same row.
        const BassPolys p = polysAt(c.x);
        Row single;
        bassBuildRow(p.numSlope, p.numBase, p.denSlope, p.denBase, c.rate, c.row, single);
        EXPECT_EQ(std::memcmp(single, set.rows[c.row], sizeof single), 0);
    }
}

TEST(BassRowBuilder, PrewarpFrequency)
{
    struct Case
    {
        double rate, hz;
    };
    const Case cases[] = {
        { 1000.0, 498.75 },
        { 2000.0, 997.5 },
        { 2005.0, 0.49875 * 2005.0 },
        { 2006.0, 1000.0 },
        { 44100.0, 1000.0 },
        { 48000.0, 1000.0 },
        { 384000.0, 1000.0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(bassPrewarpHz(c.rate), c.hz) << "rate " << c.rate;
}

// Each row's cascade (section a then section b, as the engine's recurrence
// runs them) matches the analog circuit at that row's conductance at the
// prewarp frequency, up to the rounding of the stored floats. Catches a misplaced gain, a wrong row-to-conductance
// step or a wrong bilinear constant.
TEST(BassRowBuilder, CascadeMatchesCircuitAtPrewarpFrequency)
{
    // The bound follows the float rounding of the stored rows, which weighs
    // more as the poles crowd z = 1 (high rates) or fp nears Nyquist (2 kHz).
    // Neighbouring rows differ by about 1e-3 here.
    struct Case
    {
        double rate, tolerance;
    };
    const Case cases[] = {
        { 2000.0, 3e-4 },
        { 8000.0, 1e-6 },
        { 22050.0, 2e-6 },
        { 44100.0, 4e-6 },
        { 48000.0, 4e-6 },
        { 96000.0, 1e-5 },
        { 192000.0, 3e-5 },
        { 384000.0, 1e-4 },
    };
    for (const Case& c : cases) {
        const double fp = bassPrewarpHz(c.rate);
        const std::complex<double> z = std::polar(1.0, 2.0 * kPi * fp / c.rate);
        for (float x : { 0.0f, 0.3f, 0.5f, 1.0f }) {
            const BassPolys p = polysAt(x);
            const BassRowSet set = build(x, c.rate);
            for (int j = 0; j < BassRowSet::kRows; j += 9) {
                const std::complex<double> digital =
                    sectionResponse(set.rows[j], z) * sectionResponse(set.rows[j] + 5, z);
                const std::complex<double> analog = analogResponse(p, j / 27720.0, fp);
                EXPECT_LT(std::abs(digital - analog), c.tolerance * std::abs(analog))
                    << "rate " << c.rate << " x " << x << " row " << j;
            }
        }
    }
}

TEST(BassRowBuilder, RowConductanceSteps)
{
    // Row 0 is the circuit with the compression element open (b = 0): its
    // highest-frequency gain is that of the b = 0 coefficients. At 48 kHz the
    // cascade at Nyquist is the analog gain at infinity.
    const BassPolys p = polysAt(0.5);
    const BassRowSet set = build(0.5f, 48000.0);
    const std::complex<double> nyq(-1.0, 0.0);
    const double hf0 = p.numBase[4] / p.denBase[4];
    const double b63 = 1.0 / 440.0;
    const double hf63 = (p.numBase[4] + b63 * p.numSlope[4]) / (p.denBase[4] + b63 * p.denSlope[4]);
    const auto at = [&](int j) {
        return (sectionResponse(set.rows[j], nyq) * sectionResponse(set.rows[j] + 5, nyq)).real();
    };
    EXPECT_NEAR(at(0), hf0, 1e-5);
    EXPECT_NEAR(at(63), hf63, 1e-5);
}

// Reflection coefficients: strictly inside +-1 at every rate the plug-in may
// run at. Up to 192 kHz the largest magnitudes come from the circuit itself
// (0.9999998 at 96 kHz, the float next to 1 at 176.4 and 192 kHz); at 352.8
// and 384 kHz section b's first coefficient would round to -1 and is held
// at the float just inside.
TEST(BassRowBuilder, ReflectionCoefficientRange)
{
    struct Case
    {
        double rate;
        float largest;
        int clampedRows;
    }; // largest 0: not pinned
    const Case cases[] = {
        { 44100.0, 0.0f, 0 },
        { 48000.0, 0.0f, 0 },
        { 88200.0, 0.0f, 0 },
        { 96000.0, 0.9999998f, 0 },
        { 176400.0, kBassMaxReflection, 0 },
        { 192000.0, kBassMaxReflection, 0 },
        { 352800.0, kBassMaxReflection, 64 },
        { 384000.0, kBassMaxReflection, 64 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        float largest = 0.0f;
        for (int i = 0; i <= 20; ++i) {
            const float x = static_cast<float>(i) / 20.0f;
            const BassPolys p = polysAt(x);
            const BassRowSet set = build(x, c.rate);
            int clamped = 0;
            for (int j = 0; j < BassRowSet::kRows; ++j) {
                double values[10];
                bassRowValues(p.numSlope, p.numBase, p.denSlope, p.denBase, c.rate, j, values);
                for (int f : kReflections) {
                    const float k = set.rows[j][f];
                    ASSERT_LT(std::fabs(k), 1.0f) << "row " << j << " field " << f;
                    ASSERT_LT(std::fabs(values[f]), 1.0) << "row " << j << " field " << f;
                    largest = std::max(largest, std::fabs(k));
                }
                if (static_cast<float>(values[7]) == -1.0f) {
                    ++clamped;
                    EXPECT_EQ(set.rows[j][7], -kBassMaxReflection);
                }
            }
            EXPECT_EQ(clamped, c.clampedRows) << "x " << x;
        }
        if (c.largest > 0.0f) {
            EXPECT_EQ(largest, c.largest);
        }
    }
}

// At 352.8 and 384 kHz (the DXD rates) section b's first reflection coefficient
// r2c, computed in double, converts to exactly -1 in every row at every
// position: its lowest pole lies closer to z = 1 than a float can tell. The
// rows built there hold it at the float just inside, and every reflection
// coefficient of every row stays strictly inside the unit circle.
TEST(BassRowBuilder, R2cConvertsToMinusOneAtTheDxdRates)
{
    for (double rate : { 352800.0, 384000.0 }) {
        for (int i = 0; i <= 100; ++i) {
            const float x = static_cast<float>(i) / 100.0f;
            const BassPolys p = polysAt(x);
            const BassRowSet set = build(x, rate);
            for (int j = 0; j < BassRowSet::kRows; ++j) {
                double values[10];
                bassRowValues(p.numSlope, p.numBase, p.denSlope, p.denBase, rate, j, values);
                ASSERT_GT(values[7], -1.0) << "rate " << rate << " x " << x << " row " << j;
                ASSERT_EQ(static_cast<float>(values[7]), -1.0f) << "rate " << rate << " x " << x << " row " << j;
                ASSERT_EQ(set.rows[j][7], -kBassMaxReflection) << "rate " << rate << " x " << x << " row " << j;
                for (int f : kReflections)
                    ASSERT_LT(std::fabs(set.rows[j][f]), 1.0f)
                        << "rate " << rate << " x " << x << " row " << j << " field " << f;
            }
        }
    }
}

// The hold at +-kBassMaxReflection only ever replaces a value that would
// round to +-1: every other value is the double rounded to nearest.
TEST(BassRowBuilder, RowsAreTheRoundedValues)
{
    for (double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 }) {
        for (float x : { 0.0f, 0.17f, 0.5f, 0.83f, 1.0f }) {
            const BassPolys p = polysAt(x);
            const BassRowSet set = build(x, rate);
            for (int j = 0; j < BassRowSet::kRows; ++j) {
                double values[10];
                bassRowValues(p.numSlope, p.numBase, p.denSlope, p.denBase, rate, j, values);
                for (int f = 0; f < 10; ++f) {
                    const float rounded = static_cast<float>(values[f]);
                    const bool held = std::fabs(rounded) == 1.0f
                                      && (f == 2 || f == 4 || f == 7 || f == 9);
                    // Up to 192 kHz no reflection coefficient rounds to +-1,
                    // so the hold never changes a value there.
                    if (rate <= 192000.0) {
                        ASSERT_FALSE(held)
                            << "rate " << rate << " x " << x << " row " << j << " field " << f;
                    }
                    if (held)
                        ASSERT_EQ(set.rows[j][f], std::copysign(kBassMaxReflection, rounded));
                    else
                        ASSERT_EQ(set.rows[j][f], rounded)
                            << "rate " << rate << " x " << x << " row " << j << " field " << f;
                }
            }
        }
    }
}

// The builder solves rows side by side in SIMD lanes and falls back to one
// polynomial at a time wherever a row leaves the common path (Cardano's case
// of the resolvent, a degree below 4, a NaN). Both must agree bit for bit,
// row by row and within whole builds where the two kinds of row mix, also off
// the travel where the fallback is common.
TEST(BassRowBuilder, SideBySideMatchesOneByOne)
{
    std::uint32_t s = 7;
    std::vector<float> xs = { 0.0f, 0.5f, 1.0f, -0.25f, 1.5f, -3.0f, 4.0f, 1e-30f, 0.99999994f,
                              std::numeric_limits<float>::quiet_NaN() };
    for (int k = 0; k < 200; ++k) {
        s = s * 1664525u + 1013904223u;
        xs.push_back(-2.0f + 5.0f * static_cast<float>(s >> 8) / 16777216.0f);
    }
    int compared = 0;
    for (double rate : { 2000.0, 44100.0, 96000.0, 384000.0 }) {
        for (float x : xs) {
            const BassPolys p = polysAt(x);
            const BassRowSet set = build(x, rate);
            for (int j = 0; j < BassRowSet::kRows; ++j) {
                double paired[10], plain[10];
                bassRowValues(p.numSlope, p.numBase, p.denSlope, p.denBase, rate, j, paired);
                bassRowValuesOneByOne(p.numSlope, p.numBase, p.denSlope, p.denBase, rate, j, plain);
                ASSERT_EQ(std::memcmp(paired, plain, sizeof plain), 0)
                    << "rate " << rate << " x " << x << " row " << j;
                float row[10];
                bassBuildRow(p.numSlope, p.numBase, p.denSlope, p.denBase, rate, j, row);
                ASSERT_EQ(std::memcmp(set.rows[j], row, sizeof row), 0)
                    << "rate " << rate << " x " << x << " row " << j;
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 4 * static_cast<int>(xs.size()) * BassRowSet::kRows);
}

// Every position over the travel, every row, at the rates a host may use (the
// plug-in sets up for 1 kHz to 2 MHz):
// finite values and reflection coefficients inside the unit circle.
TEST(BassRowBuilder, FiniteAndStableOverTheTravel)
{
    for (double rate : { 1000.0, 8000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0,
                         176400.0, 192000.0, 352800.0, 384000.0, 768000.0, 1234567.8, 2000000.0 }) {
        for (int i = 0; i <= 200; ++i) {
            const float x = static_cast<float>(i) / 200.0f;
            const BassRowSet set = build(x, rate);
            for (int j = 0; j < BassRowSet::kRows; ++j) {
                for (int f = 0; f < 10; ++f)
                    ASSERT_TRUE(std::isfinite(set.rows[j][f]))
                        << "rate " << rate << " x " << x << " row " << j << " field " << f;
                for (int f : kReflections)
                    ASSERT_LT(std::fabs(set.rows[j][f]), 1.0f)
                        << "rate " << rate << " x " << x << " row " << j << " field " << f;
            }
        }
    }
}

// A build overwrites every row and depends on nothing but its arguments.
TEST(BassRowBuilder, BuildOverwritesEverything)
{
    BassRowSet a;
    BassRowSet b;
    for (auto& row : a.rows)
        for (float& v : row)
            v = std::numeric_limits<float>::quiet_NaN();
    std::memset(&b, 0x5a, sizeof b);
    bassBuildAll(0.37f, 48000.0, a);
    bassBuildAll(0.9f, 96000.0, b); // leave different contents behind
    bassBuildAll(0.37f, 48000.0, b);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    for (auto& row : a.rows)
        for (float v : row)
            ASSERT_TRUE(std::isfinite(v));
}

// Degenerate polynomials given straight to the row builder.
TEST(BassRowBuilder, DegeneratePolynomials)
{
    const double zero[5] = { 0, 0, 0, 0, 0 };
    const BassPolys p = polysAt(0.5);
    double values[10];

    // An all-zero numerator has effective degree 0 and gain zero: section a's
    // taps are zero.
    bassRowValues(zero, zero, p.denSlope, p.denBase, 48000.0, 10, values);
    EXPECT_EQ(values[0], 0.0);
    EXPECT_EQ(values[1], 0.0);
    EXPECT_EQ(values[3], 0.0);
    EXPECT_TRUE(std::isfinite(values[2]));

    // A constant over a constant: both sections are plain gains.
    const double five[5] = { 5, 0, 0, 0, 0 };
    const double two[5] = { 2, 0, 0, 0, 0 };
    bassRowValues(zero, five, zero, two, 48000.0, 0, values);
    const double expected[10] = { 2.5, 0, 0, 0, 0, 1, 0, 0, 0, 0 };
    for (int f = 0; f < 10; ++f)
        EXPECT_EQ(values[f], expected[f]) << "field " << f;

    // A numerator of degree 3 over a denominator of degree 4 puts its linear
    // factor into section b, which stays second order (its denominator is).
    double numBase[5];
    std::memcpy(numBase, p.numBase, sizeof numBase);
    double numSlope[5];
    std::memcpy(numSlope, p.numSlope, sizeof numSlope);
    numBase[4] = 0.0;
    numSlope[4] = 0.0;
    bassRowValues(numSlope, numBase, p.denSlope, p.denBase, 48000.0, 20, values);
    EXPECT_NE(values[9], 0.0) << "section b keeps its second-order denominator";
    EXPECT_NE(values[8], 0.0) << "section b's numerator is taken through the second-order branch";
    float row[10];
    bassBuildRow(numSlope, numBase, p.denSlope, p.denBase, 48000.0, 20, row);
    BassPolys cut = p;
    std::memcpy(cut.numBase, numBase, sizeof numBase);
    std::memcpy(cut.numSlope, numSlope, sizeof numSlope);
    const std::complex<double> z = std::polar(1.0, 2.0 * kPi * 1000.0 / 48000.0);
    const std::complex<double> analog = analogResponse(cut, 20 / 27720.0, 1000.0);
    const std::complex<double> digital = sectionResponse(row, z) * sectionResponse(row + 5, z);
    EXPECT_LT(std::abs(digital - analog), 1e-5 * std::abs(analog));

    // A non-finite position passes through into the rows without a crash.
    const BassRowSet bad = build(std::numeric_limits<float>::quiet_NaN(), 48000.0);
    for (float v : bad.rows[63])
        EXPECT_TRUE(std::isnan(v));
}
