#include "unit/LcSection.h"
#include "unit/MidHi4x.h"
#include "unit/ParamLaws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

// Long runs of low-frequency and DC input through the bass stage and the
// whole mid/high section, against a double-precision run of the same
// structure with the same (float) coefficients. The bass lattice's
// reflection coefficients sit close to -1, so its states grow to about
// 4.5e5 times a DC input at 48 kHz; the float run must stay bounded, finite
// and close to the reference.

namespace kestrune {
namespace {

struct Lattice
{
    double k2, k1, c0, c1, c2;
    double g1 = 0, g0 = 0;

    explicit Lattice(const float* storage)
        : k2(storage[sK2]), k1(storage[sK1]), c0(storage[sC0]), c1(storage[sC1]), c2(storage[sC2]) {}
    explicit Lattice(const Travel5& t)
        : k2(t[tK2]), k1(t[tK1]), c0(t[tC0]), c1(t[tC1]), c2(t[tC2]) {}

    double run(double x)
    {
        const double m = x - k2 * g1, o = m - k1 * g0, g1n = k1 * o + g0;
        const double y = c0 * o + c1 * g1n + c2 * (k2 * m + g1);
        g1 = g1n;
        g0 = o;
        return y;
    }
    double stateMax() const { return std::fmax(std::fabs(g1), std::fabs(g0)); }
};

// The mid/high section in double precision, coefficients taken from a
// configured MidHi4x.
struct Reference
{
    Lattice A, B, C, M1, M2, It;
    double a, s = 0, w = 0;
    double abc[3];
    int factor;
    std::vector<double> taps, ring;
    int pos = 0;
    double mhGain, dryGain, itGain;

    explicit Reference(const MidHi4x& m)
        : A(m.liveBass().data()), B(m.liveBass().data() + 5), C(MidHi4x::sectionC(m.rateClass())),
          M1(m.mht1().travel()), M2(m.mht2().travel()), It(m.itSection()), a(m.smootherCoeff()),
          factor(m.factor()), ring(2 * 129, 0.0), mhGain(m.mhGain()), dryGain(m.dryGain()), itGain(m.itGain())
    {
        const auto k = MidHi4x::kAbc(itAbcIndex(m.rateClass()));
        for (int i = 0; i < 3; ++i)
            abc[i] = k[static_cast<unsigned>(i)];
        if (factor == 4)
            taps.assign(m.taps4().begin(), m.taps4().end());
        else
            taps.assign(m.taps2().begin(), m.taps2().end());
    }

    double bassOut = 0;

    double process(double x)
    {
        const double y0 = C.run(B.run(A.run(x)) + x);
        bassOut = y0;
        for (int j = 0; j < factor; ++j)
        {
            double v = (M1.run(j == 0 ? y0 : 0.0) + M2.run(j == 0 ? x : 0.0)) * MidHi4x::kK1;
            if (j == 0)
                v += MidHi4x::kDirectGain * x;
            s = (v - s) * a + s;
            v = s * mhGain;
            if (j == 0)
            {
                const double wn = x - abc[0] * w;
                const double e = abc[2] * wn + abc[1] * (abc[0] * wn + w);
                w = wn;
                v += x * dryGain + It.run(e) * itGain;
            }
            ring[static_cast<size_t>(pos)] = v;
            ring[static_cast<size_t>(pos + 129)] = v;
            pos = pos == 128 ? 0 : pos + 1;
        }
        const double* newest = ring.data() + (pos == 0 ? 128 : pos - 1) + 129;
        double acc = 0;
        for (size_t k = 0; k < taps.size(); ++k)
            acc += taps[k] * newest[-static_cast<long>(k)];
        return acc * factor;
    }
};

struct Signal
{
    const char* name;
    std::function<double(double t)> f;
    double tolerance; // allowed |float - double| relative to max(peak, 1)
};

// Bass Sound 0 is the hardest case: its lattice states grow the most.
TEST(MidHi4xHealth, MinuteOfLowBassStaysBoundedAndNearTheDoubleRun)
{
    // With DC in the input the float lattice's rounding at states of 1e5 to
    // 1e6 shows as a slowly wandering offset in the output, up to about 6 %
    // (48 kHz) and 11 % (96 kHz) of the output peak; pure low bass stays
    // within 0.3 %.
    const Signal signals[] = {
        { "dc", [](double) { return 0.5; }, 0.15 },
        { "dc+40Hz", [](double t) { return 0.25 + 0.5 * std::sin(2 * M_PI * 40.0 * t); }, 0.10 },
        { "full-scale bass", [](double t) { return 0.6 * std::sin(2 * M_PI * 31.0 * t) + 0.4 * std::sin(2 * M_PI * 57.0 * t); }, 5e-3 },
    };
    for (double rate : { 48000.0, 96000.0 })
        for (const auto& sig : signals)
        {
            auto m = std::make_unique<MidHi4x>();
            m->setRate(rate);
            m->setBcRowsRate(rate);
            m->setMHTCoeffs(0.5f);
            m->setBass(0.0f);
            m->setItSection(lcSection(0.5f, rate));
            m->setMhGain(processMidHiGain(1.0f));
            m->setDryGain(processDryGain(1.0f));
            m->setItGain(itLawRaw(0.7f));
            auto ref = std::make_unique<Reference>(*m);

            const long n = static_cast<long>(60.0 * rate);
            const long lastTen = n - static_cast<long>(10.0 * rate);
            double worstOut = 0, worstBass = 0, peakOut = 0, peakBass = 0, peakLate = 0, stateMax = 0;
            bool finite = true;
            for (long i = 0; i < n; ++i)
            {
                const float x = static_cast<float>(sig.f(static_cast<double>(i) / rate));
                m->setDryIn(x);
                m->setItIn(x);
                const float y = m->process(x, x);
                const double yr = ref->process(x);
                finite = finite && std::isfinite(y) && std::isfinite(m->bassOut());
                worstOut = std::fmax(worstOut, std::fabs(y - yr));
                worstBass = std::fmax(worstBass, std::fabs(m->bassOut() - ref->bassOut));
                peakOut = std::fmax(peakOut, std::fabs(yr));
                peakBass = std::fmax(peakBass, std::fabs(ref->bassOut));
                if (i >= lastTen)
                    peakLate = std::fmax(peakLate, std::fabs(y));
                stateMax = std::fmax(stateMax, std::fmax(ref->A.stateMax(), ref->B.stateMax()));
            }
            std::printf("  %-16s %6.0f Hz: peak out %.3f, err %.2e; peak bass %.3f, err %.2e; "
                        "largest bass state %.3g\n",
                        sig.name, rate, peakOut, worstOut, peakBass, worstBass, stateMax);
            EXPECT_TRUE(finite) << sig.name << " " << rate;
            // Nothing grows: the last ten seconds stay within the reference's peak.
            EXPECT_LT(peakLate, 1.2 * peakOut + 0.05) << sig.name << " " << rate;
            EXPECT_LT(worstOut, sig.tolerance * std::fmax(peakOut, 1.0)) << sig.name << " " << rate;
            EXPECT_LT(worstBass, sig.tolerance * std::fmax(peakBass, 1.0)) << sig.name << " " << rate;
        }
}

} // namespace
} // namespace kestrune
