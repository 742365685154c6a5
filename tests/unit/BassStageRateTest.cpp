// The bass stage (sections A and B from a bass row, the stage input added, then
// section C) against its design at the rate, computed here in complex double
// from the circuit's polynomials and section C's analogue prototype, with no
// roots, no lattice and no rounding: the rows the builder solves, the form the
// stage runs them in and the precision it runs them at are all checked at once.
#include "unit/MidHi4x.h"
#include "unit/bass/BassCircuit.h"
#include "unit/bass/BassRowBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <vector>

namespace kestrune {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTones[] = { 20.0, 30.0, 50.0, 100.0, 200.0, 500.0, 1000.0 };
constexpr int kToneCount = static_cast<int>(sizeof kTones / sizeof kTones[0]);

// The design's gain of the whole stage at f Hz for position x and row j at
// this rate: (1 + N/D at the bass rows' bilinear map) times section C at its own.
// Up to 192 kHz section C is its rate class's table (their outputs are pinned),
// taken here exactly as stored.
std::complex<double> designGain(double x, int j, double rate, double f)
{
    using C = std::complex<double>;
    bassarm::BassPolys p {};
    bassarm::bassPrep(x, p);
    const double b = j * kBassRowStep;
    const C zi = std::polar(1.0, -2.0 * kPi * f / rate);
    const C w = (1.0 - zi) / (1.0 + zi);

    const C s = bassTransformConstant(rate) * w;
    C n = 0.0, d = 0.0;
    for (int k = 4; k >= 0; --k)
    {
        n = n * s + (p.numBase[k] + b * p.numSlope[k]);
        d = d * s + (p.denBase[k] + b * p.denSlope[k]);
    }

    C hc;
    if (rate > MidHi4x::kClassTablesTopRate)
    {
        const double* c = MidHi4x::kSectionCAnalogue;
        const C sc = 2.0 * rate * w;
        hc = (c[0] + sc * (c[1] + sc * c[2])) / (c[3] + sc * (c[4] + sc * c[5]));
    }
    else
    {
        const Travel5 t = MidHi4x::sectionC(classifyRate(rate));
        const double c0 = t[tC0], c1 = t[tC1], k1 = t[tK1], c2 = t[tC2], k2 = t[tK2];
        const double b1 = c1 + c2 * k1 * (1.0 + k2), b0 = c0 + k1 * c1 + k2 * c2;
        hc = (b0 + zi * (b1 + zi * c2)) / (1.0 + zi * (k1 * (1.0 + k2) + zi * k2));
    }
    return (1.0 + n / d) * hc;
}

// The stage's gain at each tone, in dB against the design, for one section
// prepared at the rate with position x and row j: all seven tones at once (the
// stage is linear with the row fixed), each of amplitude 0.03, measured over
// 0.1 s after `settle` seconds.
std::vector<double> stageErrorsDb(double x, int j, double rate, double settle)
{
    auto m = std::make_unique<MidHi4x>();
    m->setRate(rate);
    m->setBcRowsRate(rate);
    m->setBass(static_cast<float>(x));
    m->buildBcRows(static_cast<float>(x));
    m->applyRow(j);

    const auto first = static_cast<long>(settle * rate);
    const auto n = static_cast<long>(0.1 * rate);
    std::vector<double> c(kToneCount, 0.0), q(kToneCount, 0.0);
    std::vector<double> step(kToneCount);
    for (int t = 0; t < kToneCount; ++t)
        step[static_cast<unsigned>(t)] = 2.0 * kPi * kTones[t] / rate;

    for (long i = 0; i < first + n; ++i)
    {
        double in = 0.0;
        for (int t = 0; t < kToneCount; ++t)
            in += 0.03 * std::sin(step[static_cast<unsigned>(t)] * static_cast<double>(i));
        m->process(static_cast<float>(in), 0.0f);
        if (i < first)
            continue;
        const double y = m->bassOut();
        for (int t = 0; t < kToneCount; ++t)
        {
            const double ph = step[static_cast<unsigned>(t)] * static_cast<double>(i);
            c[static_cast<unsigned>(t)] += y * std::cos(ph);
            q[static_cast<unsigned>(t)] += y * std::sin(ph);
        }
    }

    std::vector<double> errors;
    for (int t = 0; t < kToneCount; ++t)
    {
        // Whole periods of every tone in 0.1 s, so the tones do not leak into
        // one another's sums.
        const double level = 2.0 * std::hypot(c[static_cast<unsigned>(t)], q[static_cast<unsigned>(t)]) / static_cast<double>(n);
        const double want = 0.03 * std::abs(designGain(x, j, rate, kTones[t]));
        errors.push_back(20.0 * std::log10(level / want));
    }
    return errors;
}

class BassStageRate : public testing::TestWithParam<double>
{
};

// At every rate of a host above 384 kHz, every Bass Sound end and the middle,
// the uncompressed row, the most compressed and one between: every tone is
// within 0.01 dB of the design. At 96 to 384 kHz, where the stage runs the
// float rows, the figures are printed for the record.
TEST_P(BassStageRate, FollowsItsDesign)
{
    // The slowest pole of the stage is section B's near 1.3 Hz (0.12 s): 1.2 s
    // leaves its start-up under 1e-4 of a tone.
    constexpr double settle = 1.2;
    constexpr double toleranceDb = 0.01;
    const struct
    {
        double rate;
        bool checked;
    } k { GetParam(), GetParam() > MidHi4x::kFloatBassTopRate };
    {
        double worst = 0.0;
        for (double x : { 0.0, 0.5, 1.0 })
            for (int j : { 63, 31, 0 })
            {
                SCOPED_TRACE(testing::Message() << k.rate << " Hz, Bass Sound " << x << ", row " << j);
                const std::vector<double> e = stageErrorsDb(x, j, k.rate, settle);
                for (int t = 0; t < kToneCount; ++t)
                {
                    const double d = e[static_cast<unsigned>(t)];
                    worst = std::max(worst, std::fabs(d));
                    if (k.checked)
                        EXPECT_LE(std::fabs(d), toleranceDb) << kTones[t] << " Hz";
                }
            }
        std::printf("%10.1f Hz (%s): the bass stage within %.4f dB of its design, 20 Hz to 1 kHz\n", k.rate,
                    k.checked ? "double" : "float rows", worst);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, BassStageRate,
                         testing::Values(96000.0, 176400.0, 192000.0, 352800.0, 384000.0, 450000.0, 500000.0,
                                         600000.0, 705600.0, 768000.0, 1000000.0, 1234567.8, 1500000.0, 2000000.0),
                         [](const testing::TestParamInfo<double>& p) {
                             return std::to_string(static_cast<long>(p.param)) + "Hz";
                         });

// Whichever precision it runs at, the stage starts from the same place: the
// rows in double round to the float rows bit for bit, and section C's values
// to the float section outside the held reflection coefficients.
TEST(BassStageRows, DoubleRowsRoundToTheFloatRows)
{
    for (double rate : { 384000.0, 450000.0, 2000000.0 })
    {
        BassRowBank bank;
        bank.setRate(rate);
        bank.refresh(0.3f);
        for (int j : { 0, 17, 63 })
        {
            const float* f = bank.row(j);
            const double* d = bank.rowValues(j);
            float r[10];
            bassRoundRow(d, r);
            for (int i = 0; i < 10; ++i)
                EXPECT_EQ(f[i], r[i]) << rate << " Hz, row " << j << ", value " << i;
        }
        const Travel5 c = MidHi4x::sectionCAt(rate);
        const Travel5d cd = MidHi4x::sectionCValuesAt(rate);
        for (unsigned i : { 0u, 1u, 3u })
            EXPECT_EQ(c[i], static_cast<float>(cd[i])) << rate << " Hz";
        MidHi4x m;
        m.setRate(rate);
        EXPECT_EQ(m.bassInDouble(), rate > MidHi4x::kFloatBassTopRate);
    }
}

} // namespace
} // namespace kestrune
