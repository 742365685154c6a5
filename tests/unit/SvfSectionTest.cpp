/*
 * Checks the float filter section by comparing its impulse response with a plain double-precision
 * biquad. One test goes from random biquads to sections, another from existing sections back to
 * biquads, and both end in the same comparison. The remaining tests fix the order of state updates
 * and the gains that the bilinear design must keep.
 */
#include "unit/LcSection.h"
#include "unit/MidHi4x.h"
#include "unit/ParamLaws.h"
#include "unit/SvfSection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace kestrune {
namespace {

// Coefficients are normalised to a0 = 1, and a1 and a2 are subtracted in the recurrence.
struct Biquad
{
    double b0, b1, b2, a1, a2;
};

std::vector<double> directFormImpulse(const Biquad& q, int n)
{
    std::vector<double> y(static_cast<size_t>(n));
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int i = 0; i < n; ++i)
    {
        const double x = i == 0 ? 1.0 : 0.0;
        const double out = q.b0 * x + q.b1 * x1 + q.b2 * x2 - q.a1 * y1 - q.a2 * y2;
        // The older delay is overwritten first; in the opposite order both delays would hold the
        // newest sample.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = out;
        y[static_cast<size_t>(i)] = out;
    }
    return y;
}

// The biquad a section stands for (the inverse of biquadToSection).
Biquad sectionBiquad(const Travel5& t)
{
    const double c0 = t[tC0], c1 = t[tC1], k1 = t[tK1], c2 = t[tC2], k2 = t[tK2];
    // With k1 = -0.5, c1 = 1 and the rest zero this gives b0 = -0.5, b1 = 1, a1 = -0.5, so the
    // response starts -0.5, 0.75.
    return { c0 + k1 * c1 + k2 * c2, c1 + c2 * k1 * (1.0 + k2), c2, k1 * (1.0 + k2), k2 };
}

// The section is taken by value, so running it leaves the caller's state alone. The error limit
// scales with the reference peak, since responses differ widely in size.
void expectImpulseMatches(SvfSection s, const Biquad& q, const char* what)
{
    const int n = 400;
    const auto ref = directFormImpulse(q, n);
    double peak = 0;
    for (double v : ref)
        peak = std::fmax(peak, std::fabs(v));
    double worst = 0;
    for (int i = 0; i < n; ++i)
    {
        const double y = s.process(i == 0 ? 1.0f : 0.0f);
        worst = std::fmax(worst, std::fabs(y - ref[static_cast<size_t>(i)]));
    }
    EXPECT_LT(worst, 2e-5 * peak) << what;
}

TEST(SvfSection, MatchesDirectFormOnRandomStableBiquads)
{
    std::mt19937 rng(1234);
    // Radii stay below 1 to keep the poles inside the unit circle. At 0.97 the response has
    // decayed to about 5e-6 after 400 samples.
    std::uniform_real_distribution<double> radius(0.05, 0.97), angle(0.0, 3.14159), coef(-2.0, 2.0);
    for (int trial = 0; trial < 40; ++trial)
    {
        const double r = radius(rng), th = angle(rng);
        Biquad q { coef(rng), coef(rng), coef(rng), -2.0 * r * std::cos(th), r * r };
        if (trial % 4 == 0) // two real poles
        {
            // Poles of opposite sign make a2 negative, which the complex pairs, with a2 = r²,
            // never do. 1 + a2 stays above 0.05, which matters because recovering k1 from a1 means
            // dividing by it.
            const double p1 = radius(rng), p2 = -radius(rng);
            q.a1 = -(p1 + p2);
            q.a2 = p1 * p2;
        }
        SvfSection s;
        s.setTravel(biquadToSection(q.b0, q.b1, q.b2, q.a1, q.a2));
        // The section realises the biquad it was built from.
        expectImpulseMatches(s, q, "random");
    }
}

// The reference is derived from each section's own coefficients, so this checks how the section
// runs, not whether its design is right.
TEST(SvfSection, GivenSectionsRunAsTheirBiquads)
{
    std::vector<Travel5> given(kWetSections.begin(), kWetSections.end());
    for (float v : { 0.0f, 1.0f })
        given.push_back(lcSection(v, 48000.0));
    for (double fs : { 176400.0, 192000.0 })
        for (float v : { 0.0f, 0.5f })
        {
            // One result holds two sections back to back, five coefficients each in travel order.
            const Travel10 t = mhtSectionsAtInternal(v, fs);
            given.push_back({ t[0], t[1], t[2], t[3], t[4] });
            given.push_back({ t[5], t[6], t[7], t[8], t[9] });
        }
    for (const auto& t : given)
    {
        SvfSection s;
        s.setTravel(t);
        expectImpulseMatches(s, sectionBiquad(t), "given section");
    }
}

TEST(SvfSection, IdentityAndStateOrder)
{
    SvfSection id;
    id.c0 = 1.0f;
    for (float x : { 0.5f, -3.0f, 1e-3f, 7.0f })
        EXPECT_EQ(id.process(x), x);

    // One-pole check of the state roles: k1 only, c1 reads the new g1.
    SvfSection s;
    s.k1 = -0.5f;
    s.c1 = 1.0f;
    // y[n] = g1new = k1·o + g0 with o = x - k1·g0: for an impulse,
    // n = 0: o = 1, g1 = -0.5; n = 1: o = 0.5, g1 = 0.75
    EXPECT_FLOAT_EQ(s.process(1.0f), -0.5f);
    // An output read from the old g1 would give -0.5 here.
    EXPECT_FLOAT_EQ(s.process(0.0f), 0.75f);
    s.clearState();
    EXPECT_EQ(s.g0, 0.0f);
    EXPECT_EQ(s.g1, 0.0f);
}

TEST(SvfSection, BilinearKeepsDcAndNyquistGains)
{
    // (1 + 2s + 3s²)/(4 + 5s + 6s²) at K = 10: DC gain 1/4, Nyquist gain 3/6.
    const Travel5 t = bilinearSection(1, 2, 3, 4, 5, 6, 10);
    const Biquad q = sectionBiquad(t);
    // DC is z = 1, where the coefficients simply add. Nyquist is z = -1, which flips the sign of
    // b1 and a1. K affects neither gain.
    EXPECT_NEAR((q.b0 + q.b1 + q.b2) / (1 + q.a1 + q.a2), 0.25, 1e-6);
    EXPECT_NEAR((q.b0 - q.b1 + q.b2) / (1 - q.a1 + q.a2), 0.5, 1e-6);
}

} // namespace
} // namespace kestrune
