#include "unit/bass/BassCircuit.h"
#include "unit/bass/BassRoots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <algorithm>
#include <vector>

using kestrune::bassRoots;

namespace {

struct Solved
{
    double slots[4];
    int degree;
    int bits;
};

Solved solve(std::vector<double> c, int degree)
{
    c.resize(5, 0.0);
    Solved s { { 0.0, 0.0, 0.0, 0.0 }, degree, 0 };
    s.bits = bassRoots(s.slots, c.data(), &s.degree, nullptr);
    return s;
}

} // namespace

// Roots of known polynomials: slot contents, effective degree and pair bits.
TEST(BassRoots, KnownPolynomials)
{
    const double nan = std::nan("");
    struct Case
    {
        const char* name;
        std::vector<double> c;
        int degreeIn;
        int degree, bits;
        double slots[4]; // NaN: value not checked
        double tolerance;
    };
    const Case cases[] = {
        { "x^2 - 3x + 2", { 2, -3, 1 }, 2, 2, 0, { 2, 1, nan, nan }, 0.0 },
        { "x^2 + 1", { 1, 0, 1 }, 2, 2, 1, { 0, 1, nan, nan }, 0.0 },
        { "x^2 - 2x + 1 (double root)", { 1, -2, 1 }, 2, 2, 0, { 1, 1, nan, nan }, 0.0 },
        { "(x-1)(x-2)(x-3)", { -6, 11, -6, 1 }, 3, 3, 0, { 2, 1, 3, nan }, 1e-14 },
        { "x^3 - 3x + 2 (double root, zero discriminant)", { 2, -3, 0, 1 }, 3, 3, 1, { 1, 0, -2, nan }, 1e-15 },
        { "(x-1)(x^2+1) by Cardano", { -1, 1, -1, 1 }, 3, 3, 1, { 0, 1, 1, nan }, 1e-15 },
        { "(x-1)(x-2)(x-3)(x-4)", { 24, -50, 35, -10, 1 }, 4, 4, 0, { 2, 1, 4, 3 }, 1e-14 },
        { "(x^2+1)(x^2+4)", { 4, 0, 5, 0, 1 }, 4, 4, 3, { 0, 2, 0, 1 }, 1e-14 },
        { "2x + 4 as degree 4 with zero leads", { 4, 2, 0, 0, 0 }, 4, 1, 0, { -2, nan, nan, nan }, 0.0 },
        { "quadratic in a quartic's coefficients", { 2, -3, 1, 0, 0 }, 4, 2, 0, { 2, 1, nan, nan }, 0.0 },
        { "constant", { 5, 0, 0, 0, 0 }, 4, 0, 0, { 0, 0, 0, 0 }, 0.0 },
        { "all zero", { 0, 0, 0, 0, 0 }, 4, 0, 0, { 0, 0, 0, 0 }, 0.0 },
        { "degree 0 on entry", { 3, 1 }, 0, 0, 0, { 0, 0, 0, 0 }, 0.0 },
        { "negative degree", { 3, 1 }, -2, 0, 0, { 0, 0, 0, 0 }, 0.0 },
        { "degree above 4", { 3, 1, 1, 1, 1 }, 5, 0, 0, { 0, 0, 0, 0 }, 0.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Solved s = solve(c.c, c.degreeIn);
        EXPECT_EQ(s.degree, c.degree);
        EXPECT_EQ(s.bits, c.bits);
        for (int i = 0; i < 4; ++i) {
            if (std::isnan(c.slots[i]))
                continue;
            if (c.tolerance == 0.0)
                EXPECT_EQ(s.slots[i], c.slots[i]) << "slot value " << i;
            else
                EXPECT_NEAR(s.slots[i], c.slots[i], c.tolerance) << "slot value " << i;
        }
    }
}

// The lone real root of an odd degree leaves the rest of its slot alone.
TEST(BassRoots, OddDegreeLeavesSecondValueOfLastSlot)
{
    const double c1[5] = { 4, 2, 0, 0, 0 };
    double slots[4] = { 9, 9, 9, 9 };
    int degree = 4;
    EXPECT_EQ(bassRoots(slots, c1, &degree, nullptr), 0);
    EXPECT_EQ(slots[0], -2.0);
    EXPECT_EQ(slots[1], 9.0);
    EXPECT_EQ(slots[2], 9.0);

    const double c3[5] = { -6, 11, -6, 1, 0 };
    double slots3[4] = { 9, 9, 9, 9 };
    degree = 4;
    EXPECT_EQ(bassRoots(slots3, c3, &degree, nullptr), 0);
    EXPECT_EQ(degree, 3);
    EXPECT_EQ(slots3[3], 9.0);
}

// A NaN leading coefficient counts as non-zero and its NaN reaches the roots.
TEST(BassRoots, NanCoefficientPropagates)
{
    const double c[5] = { 1, 2, 3, 4, std::nan("") };
    double slots[4] = { 0, 0, 0, 0 };
    int degree = 4;
    bassRoots(slots, c, &degree, nullptr);
    EXPECT_EQ(degree, 4);
    for (double v : slots)
        EXPECT_TRUE(std::isnan(v));
}

namespace {

// The monic quadratic factor a slot stands for.
void slotFactor(const double* slot, bool pair, double& q0, double& q1)
{
    if (pair) {
        q0 = slot[0] * slot[0] + slot[1] * slot[1];
        q1 = -2.0 * slot[0];
    }
    else {
        q0 = slot[0] * slot[1];
        q1 = -slot[0] - slot[1];
    }
}

// Checks that a quartic's two slot factors are real and ordered as the slot
// convention says, and returns their product's coefficients (monic).
void multiplyBack(const double* c, double (&back)[4])
{
    std::fill(back, back + 4, 0.0);
    double slots[4] = { 0, 0, 0, 0 };
    int degree = 4;
    const int bits = bassRoots(slots, c, &degree, nullptr);
    ASSERT_EQ(degree, 4);
    for (int e = 0; e < 2; ++e) {
        if (!(bits & (1 << e)))
            ASSERT_GE(slots[2 * e], slots[2 * e + 1]) << "real roots larger first";
        else
            ASSERT_GE(slots[2 * e + 1], 0.0) << "imaginary part not negative";
    }
    double p0, p1, r0, r1;
    slotFactor(slots, bits & 1, p0, p1);
    slotFactor(slots + 2, bits & 2, r0, r1);
    back[0] = p0 * r0;
    back[1] = p1 * r0 + r1 * p0;
    back[2] = p0 + r0 + p1 * r1;
    back[3] = p1 + r1;
}

} // namespace

// The circuit's own polynomials, which the row builder factors: the slot
// factors multiply back to every coefficient to about 1e-12.
TEST(BassRoots, CircuitPolynomialsSplitAccurately)
{
    for (int i = 0; i <= 20; ++i) {
        kestrune::bassarm::BassPolys p;
        kestrune::bassarm::bassPrep(i / 20.0, p);
        for (int j = 0; j < 64; j += 7) {
            const double b = j / 27720.0;
            double n[5], d[5];
            for (int k = 0; k < 5; ++k) {
                n[k] = p.numBase[k] + b * p.numSlope[k];
                d[k] = p.denBase[k] + b * p.denSlope[k];
            }
            for (const double* c : { static_cast<const double*>(n), static_cast<const double*>(d) }) {
                double back[4];
                multiplyBack(c, back);
                for (int k = 0; k < 4; ++k) {
                    const double want = c[k] / c[4];
                    ASSERT_NEAR(back[k], want, 1e-11 * std::fabs(want))
                        << "x " << i / 20.0 << " row " << j << " k " << k;
                }
            }
        }
    }
}

// Ferrari's split on quartics built from random real and complex roots over
// six decades. Closed-form Ferrari loses about half of its digits where the
// two factors' linear terms nearly coincide, so the bound is loose; a wrong
// slot, sign or pairing gives errors of order one.
TEST(BassRoots, RandomQuarticFactorsMultiplyBack)
{
    std::mt19937_64 rng(20261215);
    std::uniform_real_distribution<double> mag(-3.0, 3.0); // decades
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int trial = 0; trial < 2000; ++trial) {
        double f[2][2];
        for (auto& q : f) {
            const double scale = std::pow(10.0, mag(rng));
            const double re = scale * unit(rng);
            const double other = scale * unit(rng);
            if (rng() & 1) { // complex pair re +- i other
                q[0] = re * re + other * other;
                q[1] = -2.0 * re;
            }
            else { // real roots re, other
                q[0] = re * other;
                q[1] = -re - other;
            }
        }
        const double lead = 1.0 + 9.0 * (unit(rng) + 1.0);
        double c[5];
        c[4] = 1.0;
        c[3] = f[0][1] + f[1][1];
        c[2] = f[0][0] + f[1][0] + f[0][1] * f[1][1];
        c[1] = f[0][1] * f[1][0] + f[1][1] * f[0][0];
        c[0] = f[0][0] * f[1][0];
        for (double& v : c)
            v *= lead;

        double back[4];
        multiplyBack(c, back);
        // Compare against the size of the roots so that cancellation in small
        // coefficients does not set the scale.
        const double rmax = std::max({ std::sqrt(std::fabs(f[0][0])), std::fabs(f[0][1]),
                                       std::sqrt(std::fabs(f[1][0])), std::fabs(f[1][1]) });
        for (int k = 0; k < 4; ++k)
            ASSERT_NEAR(back[k], c[k] / lead, 1e-6 * std::pow(rmax, 4 - k))
                << "trial " << trial << " k=" << k;
    }
}
