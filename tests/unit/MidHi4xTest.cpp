#include "unit/LcSection.h"
#include "unit/MidHi4x.h"
#include "unit/ParamLaws.h"
#include "unit/SourceHp.h"

#include "DspTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace kestrune {
namespace {

using test::nearUlps;

static_assert(std::is_trivially_copyable<MidHi4x>::value, "the engine copies sections member-wise");

Travel5 firstOf(const Travel10& t) { return { t[0], t[1], t[2], t[3], t[4] }; }
Travel5 secondOf(const Travel10& t) { return { t[5], t[6], t[7], t[8], t[9] }; }

TEST(MhtSections, TellingValuesAt192k)
{
    const struct
    {
        float v;
        double t[10];
    } cases[] = {
        { 0.5f, { 0.835042953, 0.617307007, -0.748156428, 0.130775645, 0.0677555054, -0.399870247, 0.67951709, -0.748156428, 0.850621045, 0.0677555054 } },
        { 1.0f, { 0.546505332, 0.369358182, -0.748156428, 0.083362855, -0.319359928, -0.360743284, 0.613026917, -0.748156428, 1.20384228, -0.319359928 } },
        { 0.0f, { 1.4123565, 1.25870216, -0.748156428, 0.234971255, 0.918490589, -0.0628180951, 0.106749542, -0.748156428, 0.074372761, 0.918490589 } },
    };
    for (const auto& c : cases)
    {
        const Travel10 t = mhtSectionsAtInternal(c.v, 192000.0);
        for (unsigned i = 0; i < 10; ++i)
            EXPECT_TRUE(nearUlps(t[i], c.t[i], 2)) << "v " << c.v << " coef " << i;
    }
    const Travel10 at1 = mhtSectionsAtInternal(1.0f, 192000.0);
    EXPECT_EQ(firstOf(at1), kWetSections[1]);
    EXPECT_EQ(secondOf(at1), kWetSections[2]);
}

TEST(MhtSections, ClampsAndSharesReflections)
{
    EXPECT_EQ(mhtSectionsAtInternal(-0.5f, 192000.0), mhtSectionsAtInternal(0.0f, 192000.0));
    EXPECT_EQ(mhtSectionsAtInternal(1.5f, 192000.0), mhtSectionsAtInternal(1.0f, 192000.0));
    EXPECT_EQ(mhtSectionsAtInternal(std::numeric_limits<float>::quiet_NaN(), 192000.0),
              mhtSectionsAtInternal(0.0f, 192000.0));
    for (double fs : { 176400.0, 192000.0 })
        for (float v : { 0.0f, 0.2f, 0.5f, 0.9f, 1.0f })
        {
            const Travel10 t = mhtSectionsAtInternal(v, fs);
            EXPECT_EQ(t[tK1], t[5 + tK1]);
            EXPECT_EQ(t[tK2], t[5 + tK2]);
        }
}

// |H| in dB of a section (travel order) at f Hz and rate fs, from the
// biquad the section stands for.
double sectionDb(const Travel5& t, double f, double fs)
{
    const double c0 = t[tC0], c1 = t[tC1], k1 = t[tK1], c2 = t[tC2], k2 = t[tK2];
    const double b0 = c0 + k1 * c1 + k2 * c2, b1 = c1 + c2 * k1 * (1.0 + k2), b2 = c2;
    const double a1 = k1 * (1.0 + k2), a2 = k2;
    const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * f / fs);
    return 20.0 * std::log10(std::abs((b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z)));
}

// Section C is one analogue filter (a resonance near 42 Hz, +11.3 dB at
// 50 Hz) designed at each class's nominal rate: the four rows give the same
// response, so a mistyped digit or a row under the wrong class shows.
TEST(MidHi4x, SectionCIsOneFilterAtEveryRate)
{
    const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0 };
    const Travel5 ref = MidHi4x::sectionC(RateClass::k48);
    EXPECT_NEAR(sectionDb(ref, 50.0, 48000.0), 11.316, 0.01);
    for (double fs : rates)
    {
        const Travel5 c = MidHi4x::sectionC(classifyRate(fs));
        EXPECT_LT(std::fabs(c[tK1]), 1.0f) << fs;
        EXPECT_LT(std::fabs(c[tK2]), 1.0f) << fs;
        for (double f : { 5.0, 20.0, 50.0, 100.0, 1000.0, 10000.0 })
            EXPECT_NEAR(sectionDb(c, f, fs), sectionDb(ref, f, 48000.0), 0.05) << fs << " Hz " << f;
    }
}

// The intensity pre-stage e/x = ((c + a·b) + b·z^-1)/(1 + a·z^-1) is one
// first-order high-pass at every class: a zero at DC, the corner near
// 1175 Hz and the same gain at Nyquist. Class 0 is the source high-pass.
TEST(MidHi4x, IntensityPreStageIsOneHighPassAtEveryRate)
{
    double nyquist48 = 0;
    for (double fs : { 48000.0, 44100.0, 88200.0, 96000.0 })
    {
        const auto k = MidHi4x::kAbc(itAbcIndex(classifyRate(fs)));
        const double a = k[0], b = k[1], c = k[2];
        EXPECT_NEAR(c + a * b + b, 0.0, 1e-7) << fs;
        const double corner = -std::log(-a) * fs / (2.0 * M_PI);
        EXPECT_NEAR(corner, 1175.0, 3.0) << fs;
        const double nyquist = (c + a * b - b) / (1.0 - a);
        if (fs == 48000.0)
            nyquist48 = nyquist;
        EXPECT_NEAR(nyquist, nyquist48, 1e-6) << fs;
    }
    const SourceHp hp;
    const auto k0 = MidHi4x::kAbc(ItAbcIndex::k48);
    EXPECT_EQ(k0[0], -hp.b);
    EXPECT_EQ(k0[1], -hp.a);
}

TEST(MidHi4x, Construction)
{
    MidHi4x m;
    EXPECT_EQ(m.factor(), 4);
    EXPECT_EQ(m.rateClass(), RateClass::k48);
    EXPECT_EQ(m.smootherCoeff(), 0.6842001f);
    EXPECT_EQ(m.taps4(), kDecTapsHex);
    EXPECT_EQ(m.itSection(), lcSection(0.5f, 48000.0));
    EXPECT_EQ(m.mht1().travel(), firstOf(mhtSectionsAtInternal(0.5f, 192000.0)));
    EXPECT_EQ(m.mht2().travel(), secondOf(mhtSectionsAtInternal(0.5f, 192000.0)));
    Storage10 k48s {};
    travelToStorage(MidHi4x::k48.data(), k48s.data(), 2);
    EXPECT_EQ(m.liveBass(), k48s);
    EXPECT_EQ(m.mhGain(), -1.0f);
    EXPECT_EQ(m.dryGain(), 1.0f);
    EXPECT_EQ(m.procTrim(), 1.0f);
}

TEST(MidHi4x, RateSetup)
{
    const struct
    {
        double rate;
        int factor;
        bool dec176;
        float a;
        RateClass cls;
    } cases[] = {
        { 44100.0, 4, true, 0.7072807f, RateClass::k44 },
        { 45000.0, 4, false, 0.6842001f, RateClass::k48 },
        { 48000.0, 4, false, 0.6842001f, RateClass::k48 },
        { 88000.0, 4, true, 0.7072807f, RateClass::k88 },
        { 88200.0, 2, true, 0.7072807f, RateClass::k88 },
        { 96000.0, 2, false, 0.6842001f, RateClass::k96 },
        { 192000.0, 2, false, 0.6842001f, RateClass::k48 },
    };
    for (const auto& c : cases)
    {
        MidHi4x m;
        m.setRate(c.rate);
        EXPECT_EQ(m.factor(), c.factor) << c.rate;
        EXPECT_EQ(m.taps4(), c.dec176 ? kDec176Taps : kDecTapsHex) << c.rate;
        EXPECT_EQ(m.smootherCoeff(), c.a) << c.rate;
        EXPECT_EQ(m.rateClass(), c.cls) << c.rate;
        EXPECT_EQ(m.taps2(), kDec2x65Hex);
    }
    MidHi4x m;
    m.setRate(96000.0);
    m.setRate(0.0);
    m.setRate(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(m.rate(), 96000.0);
}

// The tune sections are designed at the rate they run at. At the four
// nominal rates that is the 176.4 / 192 kHz design; at a 192 kHz host it is
// 384 kHz, not 192 kHz.
TEST(MidHi4x, TuneSectionsDesignedAtTheInternalRate)
{
    const struct
    {
        double host, internal;
    } cases[] = {
        { 44100.0, 176400.0 },
        { 48000.0, 192000.0 },
        { 88200.0, 176400.0 },
        { 96000.0, 192000.0 },
        { 32000.0, 128000.0 },
        { 176400.0, 352800.0 },
        { 192000.0, 384000.0 },
    };
    for (const auto& c : cases)
        for (float v : { 0.0f, 0.5f, 1.0f })
        {
            MidHi4x m;
            m.setRate(c.host);
            m.setMHTCoeffs(v);
            const Travel10 want = mhtSectionsAtInternal(v, c.internal);
            EXPECT_EQ(m.mht1().travel(), firstOf(want)) << c.host << " " << v;
            EXPECT_EQ(m.mht2().travel(), secondOf(want)) << c.host << " " << v;
        }
    // At 192 kHz the old design (192 kHz) would differ.
    EXPECT_NE(mhtSectionsAtInternal(0.5f, 384000.0), mhtSectionsAtInternal(0.5f, 192000.0));
    // A non-finite position is ignored.
    MidHi4x m;
    const Storage10 before = m.mhtCoeffs();
    m.setMHTCoeffs(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(m.mhtCoeffs(), before);
}

TEST(MidHi4x, SilenceInSilenceOut)
{
    MidHi4x m;
    m.setMhGain(0.5f);
    m.setItGain(0.3f);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(m.process(0.0f, 0.0f), 0.0f);
}

TEST(MidHi4x, UnsetMidHiGainMeansTheDefaultGain)
{
    MidHi4x unset, set;
    set.setMhGain(MidHi4x::kDefaultMhGain);
    for (int i = 0; i < 500; ++i)
    {
        const float x = 0.4f * std::sin(0.05f * static_cast<float>(i));
        unset.setDryIn(x);
        set.setDryIn(x);
        ASSERT_EQ(unset.process(x, x), set.process(x, x)) << i;
    }
    EXPECT_EQ(unset.mhGain(), -1.0f);
}

// With Process, Intensity and inject at 0 an impulse on x and dryIn comes out
// as the dry gain times one polyphase of the decimator.
TEST(MidHi4x, ImpulseThroughTheDecimatorPolyphase)
{
    for (double rate : { 48000.0, 96000.0, 44100.0 })
    {
        auto m = std::make_unique<MidHi4x>();
        m->setRate(rate);
        m->setProcTrim(0.0f);
        m->setItGain(0.0f);
        m->setInject(0.0f);
        m->setDryGain(0.8f);
        const int f = m->factor();
        for (int k = 0; k < 40; ++k)
        {
            const float x = k == 0 ? 1.0f : 0.0f;
            m->setDryIn(x);
            const float y = m->process(x, x);
            float want = 0.0f;
            if (k < 32)
                want = f == 4 ? 0.8f * 4.0f * m->taps4()[static_cast<unsigned>(4 * k + 3)]
                              : 0.8f * 2.0f * m->taps2()[static_cast<unsigned>(2 * k + 1)];
            EXPECT_FLOAT_EQ(y, want) << rate << " k " << k;
        }
    }
}

std::vector<double> dryImpulse(double rate)
{
    MidHi4x m;
    m.setRate(rate);
    m.setMhGain(0.0f); // Process at 0
    std::vector<double> h;
    for (int k = 0; k < 40; ++k)
    {
        const float x = k == 0 ? 1.0f : 0.0f;
        m.setDryIn(x);
        h.push_back(m.process(x, x));
    }
    return h;
}

// Default settings (Process 0, Intensity 0): the dry path alone, flat to
// 20 kHz and delayed by 15.25 samples at x4, 15.5 at x2.
TEST(MidHi4x, DefaultResponseAndDelay)
{
    const struct
    {
        double rate, dc, delay, flatDb, flatTo;
    } cases[] = {
        { 48000.0, 1.00029, 15.25, 0.01, 20000.0 },
        { 44100.0, 0.99992, 15.25, 0.01, 19000.0 },
        { 96000.0, 0.99966, 15.5, 0.01, 20000.0 },
    };
    for (const auto& c : cases)
    {
        const auto h = dryImpulse(c.rate);
        double sum = 0, moment = 0;
        for (size_t n = 0; n < h.size(); ++n)
        {
            sum += h[n];
            moment += static_cast<double>(n) * h[n];
        }
        EXPECT_NEAR(sum, c.dc, 2e-5) << c.rate;
        // (the float taps leave the low-frequency delay a few thousandths off)
        EXPECT_NEAR(moment / sum, c.delay, 5e-3) << c.rate;
        double worst = 0;
        for (double fHz = 20.0; fHz <= c.flatTo; fHz *= 1.02)
        {
            std::complex<double> H = 0;
            for (size_t n = 0; n < h.size(); ++n)
                H += h[n] * std::polar(1.0, -2.0 * M_PI * fHz / c.rate * static_cast<double>(n));
            worst = std::fmax(worst, std::fabs(20.0 * std::log10(std::abs(H))));
        }
        EXPECT_LT(worst, c.flatDb) << c.rate;
    }
}

TEST(MidHi4x, TuneGlideLandsOneStepAfterItsLastStep)
{
    MidHi4x m;
    const Storage10 from = m.mhtCoeffs();
    MidHi4x probe;
    probe.setMHTCoeffs(1.0f);
    const Storage10 to = probe.mhtCoeffs();

    const std::int64_t N = 8;
    m.armMhtRamp(from, to, N, -2); // two samples of start delay, then c = 0
    for (int i = 0; i < 3; ++i)
    {
        m.mhtStep();
        EXPECT_EQ(m.mhtCoeffs(), from);
    }
    Storage10 mid {};
    for (int i = 1; i <= N; ++i)
    {
        m.mhtStep();
        if (i == 4)
            mid = m.mhtCoeffs();
    }
    EXPECT_TRUE(m.mhtGliding());
    for (unsigned i = 0; i < 10; ++i)
    {
        EXPECT_NEAR(mid[i], 0.5f * (from[i] + to[i]), 1e-6) << i;
        EXPECT_NEAR(m.mhtCoeffs()[i], to[i], 1e-6) << i;
    }
    m.mhtStep();
    EXPECT_EQ(m.mhtCoeffs(), to);
    EXPECT_FALSE(m.mhtGliding());

    // glideMHT keeps the current set until the glide steps.
    MidHi4x g;
    const Storage10 g0 = g.mhtCoeffs();
    g.glideMHT(1.0f, 4, 1);
    EXPECT_EQ(g.mhtCoeffs(), g0);
    EXPECT_EQ(g.mhtGlideTarget(), to);
}

TEST(MidHi4x, MidHiGainGlide)
{
    MidHi4x m;
    m.setMhGain(0.2f);
    m.armMhGainRamp(0.2f, 0.6f, 8, -4); // x4: one host sample of delay
    m.process(0.0f, 0.0f);
    EXPECT_EQ(m.mhGain(), 0.2f);
    m.process(0.0f, 0.0f);
    EXPECT_NEAR(m.mhGain(), 0.4f, 1e-6);
    m.process(0.0f, 0.0f);
    EXPECT_NEAR(m.mhGain(), 0.6f, 1e-6);
    EXPECT_TRUE(m.mhGainGliding());
    m.process(0.0f, 0.0f);
    EXPECT_EQ(m.mhGain(), 0.6f);
    EXPECT_FALSE(m.mhGainGliding());
}

TEST(MidHi4x, ResetAndClearSignalState)
{
    auto run = [](MidHi4x& m, int n, float amp) {
        float last = 0;
        for (int i = 0; i < n; ++i)
        {
            const float x = amp * std::sin(0.01f * static_cast<float>(i));
            m.setDryIn(x);
            m.setItIn(x);
            last = m.process(x, x);
        }
        return last;
    };
    MidHi4x m;
    m.setBass(0.3f);
    m.setMhGain(0.5f);
    m.setItGain(0.2f);
    run(m, 5000, 0.7f);
    m.setDryIn(0.0f);
    m.setItIn(0.0f);

    MidHi4x kept = m;
    kept.reset();
    // The bass stage keeps its history: silence in still rings out.
    bool ringing = false;
    for (int i = 0; i < 64; ++i)
        ringing |= kept.process(0.0f, 0.0f) != 0.0f;
    EXPECT_TRUE(ringing);

    MidHi4x cleared = m;
    cleared.clearSignalState();
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(cleared.process(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(cleared.mhGain(), 0.5f);

    // A copy runs bit-identically to its source.
    MidHi4x a = m, b = m;
    for (int i = 0; i < 2000; ++i)
    {
        const float x = 0.3f * std::cos(0.003f * static_cast<float>(i));
        a.setDryIn(x);
        b.setDryIn(x);
        ASSERT_EQ(a.process(x, x), b.process(x, x));
    }
}

// Response of a section in travel order at frequency hz and rate fs.
double sectionGain(const Travel5& t, double hz, double fs)
{
    const double c0 = t[tC0], c1 = t[tC1], k1 = t[tK1], c2 = t[tC2], k2 = t[tK2];
    const double a1 = k1 * (1.0 + k2), a2 = k2, b2 = c2, b1 = c1 + a1 * b2, b0 = c0 + k1 * c1 + k2 * c2;
    const std::complex<double> zi = std::polar(1.0, -2.0 * M_PI * hz / fs);
    return std::abs((b0 + b1 * zi + b2 * zi * zi) / (1.0 + a1 * zi + a2 * zi * zi));
}

// The class tables of section C and of the intensity pre-stage are the designs
// sectionCAt and kAbcAt make at the classes' rates: the same reflection
// coefficients, and responses within 1e-4 of each other over the audio band.
TEST(MidHi4x, FixedSectionsAreTheDesignsOfTheClassTables)
{
    const struct
    {
        double rate;
        RateClass c;
    } cases[] = {
        { 44100.0, RateClass::k44 },
        { 48000.0, RateClass::k48 },
        { 88200.0, RateClass::k88 },
        { 96000.0, RateClass::k96 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        const Travel5 table = MidHi4x::sectionC(c.c), designed = MidHi4x::sectionCAt(c.rate);
        EXPECT_TRUE(nearUlps(designed[tK1], table[tK1], 1));
        EXPECT_TRUE(nearUlps(designed[tK2], table[tK2], 1));
        for (double hz = 10.0; hz < 20000.0; hz *= 1.25)
            EXPECT_NEAR(sectionGain(designed, hz, c.rate) / sectionGain(table, hz, c.rate), 1.0, 1e-4) << hz;

        const auto abcTable = MidHi4x::kAbc(itAbcIndex(c.c)), abcDesigned = MidHi4x::kAbcAt(c.rate);
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_TRUE(nearUlps(abcDesigned[i], abcTable[i], 2)) << i;
    }
}

// Up to 192 kHz every rate keeps its class's tables; above, the two fixed
// sections are designed at the rate, where the 48 kHz tables would move their
// corners up with it.
TEST(MidHi4x, FixedSectionsAboveTheClassTablesRunAtTheRate)
{
    for (double rate : { 8000.0, 48000.0, 96000.0, 176400.0, 192000.0, 192001.0, 352800.0, 1234567.8 })
    {
        MidHi4x m;
        m.setRate(rate);
        const bool designed = rate > MidHi4x::kClassTablesTopRate;
        EXPECT_EQ(m.sectionCLive(), designed ? MidHi4x::sectionCAt(rate) : MidHi4x::sectionC(m.rateClass())) << rate;
        EXPECT_EQ(m.abcLive(), designed ? MidHi4x::kAbcAt(rate) : MidHi4x::kAbc(itAbcIndex(m.rateClass()))) << rate;
    }
    // At 768 kHz section C passes 1 kHz as it does at 96 kHz; the 48 kHz
    // table there would pass it about 15 dB louder.
    const double at96 = sectionGain(MidHi4x::sectionC(RateClass::k96), 1000.0, 96000.0);
    EXPECT_NEAR(sectionGain(MidHi4x::sectionCAt(768000.0), 1000.0, 768000.0) / at96, 1.0, 1e-3);
    EXPECT_GT(sectionGain(MidHi4x::sectionC(RateClass::k48), 1000.0, 768000.0) / at96, 5.0);
}

// A section is stable when both reflection coefficients lie strictly inside
// the unit circle; its taps must be finite.
::testing::AssertionResult stableSection(const float* k1, const float* k2, const float* taps, int n)
{
    if (!std::isfinite(*k1) || !std::isfinite(*k2) || std::fabs(*k1) >= 1.0f || std::fabs(*k2) >= 1.0f)
        return ::testing::AssertionFailure() << "k1 " << *k1 << " k2 " << *k2;
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(taps[i]))
            return ::testing::AssertionFailure() << "tap " << i << " " << taps[i];
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult stableTravel(const Travel5& t)
{
    const float taps[3] = { t[tC0], t[tC1], t[tC2] };
    return stableSection(&t[tK1], &t[tK2], taps, 3);
}

::testing::AssertionResult stableStorage(const float* s)
{
    const float taps[3] = { s[sC0], s[sC1], s[sC2] };
    return stableSection(&s[sK1], &s[sK2], taps, 3);
}

// Every filter section of the mid/high and bass stage at the high rates the
// plug-in sets up for, over the travel of every control that designs one: the
// tune sections (at twice the rate), the intensity band's section, the bass
// stage's fixed section C and the two sections of each of its 64 rows; the
// one-pole pre-stage and the smoother have their poles inside too.
TEST(MidHi4x, EverySectionStableAtHighRates)
{
    for (double rate : { 352800.0, 384000.0, 768000.0, 1234567.8, 2000000.0 })
    {
        SCOPED_TRACE(rate);
        auto m = std::make_unique<MidHi4x>();
        m->setRate(rate);
        m->setBcRowsRate(rate);
        EXPECT_TRUE(stableTravel(m->sectionCLive()));
        EXPECT_LT(std::fabs(m->abcLive()[0]), 1.0f);
        EXPECT_TRUE(std::isfinite(m->abcLive()[1]) && std::isfinite(m->abcLive()[2]));
        EXPECT_GT(m->smootherCoeff(), 0.0f);
        EXPECT_LT(m->smootherCoeff(), 2.0f);
        for (int i = 0; i <= 20; ++i)
        {
            const float v = static_cast<float>(i) / 20.0f;
            m->setMHTCoeffs(v);
            ASSERT_TRUE(stableTravel(m->mht1().travel())) << "tune " << v;
            ASSERT_TRUE(stableTravel(m->mht2().travel())) << "tune " << v;
            ASSERT_TRUE(stableTravel(lcSection(v, rate))) << "intensity band " << v;
            m->setBass(v);
            ASSERT_TRUE(stableStorage(m->liveBass().data())) << "bass " << v;
            ASSERT_TRUE(stableStorage(m->liveBass().data() + 5)) << "bass " << v;
            m->buildBcRows(v);
            for (int row = 0; row < 64; ++row)
            {
                m->applyRow(row);
                ASSERT_TRUE(stableStorage(m->liveBass().data())) << "bass " << v << " row " << row;
                ASSERT_TRUE(stableStorage(m->liveBass().data() + 5)) << "bass " << v << " row " << row;
            }
        }
    }
}

} // namespace
} // namespace kestrune
