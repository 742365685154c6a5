/*
 * Turns the circuit's polynomials in s into the ten lattice-ladder values of each filter row. A
 * row's numerator and denominator are evaluated at its conductance, each is split into two factors
 * through its roots, and the matching factors go through the bilinear transform into two sections.
 * Rows are solved in batches with SIMD lanes, and a row off the common root path takes the scalar
 * route instead. Both routes must keep the same expressions in the same order, or their results
 * stop matching bit for bit. Rounding to float, with the limit on reflection coefficients, comes
 * last.
 */
#include "unit/bass/BassRowBuilder.h"

#include "unit/bass/BassCircuit.h"
#include "unit/bass/BassRoots.h"
#include "unit/bass/BassRowSet.h"
#include "unit/bass/Lanes.h"

#include <cmath>

namespace kestrune {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// One second-order factor: coefficients of s^0, s^1, s^2.
struct Factor
{
    double c[3];
};

// Splits a polynomial of degree <= 4 into two factors of degree <= 2 through
// its roots, and returns the effective degree.
int factorise(const double (&poly)[5], Factor (&out)[2])
{
    double slots[4] = { 0.0, 0.0, 0.0, 0.0 };
    int degree = 4;
    const int bits = bassRoots(slots, poly, &degree, nullptr);

    // Number of slots holding two roots. For degree 3, slot 0 holds two and slot 1 the lone real
    // root; for degree 1, slot 0 holds just the lone root.
    const int pairs = degree == 4 ? 2 : (degree == 2 || degree == 3) ? 1
                                                                     : 0;
    int e = 0;
    // Each full slot becomes a monic quadratic. A complex pair stored as -3, 4 gives s^2 + 6s +
    // 25; real roots -1 and -3 give s^2 + 4s + 3.
    for (; e < pairs; ++e) {
        const double r0 = slots[2 * e];
        const double r1 = slots[2 * e + 1];
        if (bits & (1 << e))
            out[e] = { { r0 * r0 + r1 * r1, -2.0 * r0, 1.0 } };
        else
            out[e] = { { r0 * r1, -r0 - r1, 1.0 } };
    }
    // A lone root r gives the factor s - r; the loop above has left e at its slot.
    if (degree == 1 || degree == 3) {
        out[e] = { { -slots[2 * e], 1.0, 0.0 } };
        ++e;
    }
    // Unused factors become the constant 1. The leading coefficient is in neither factor, so the
    // caller needs the returned degree to put it back as a gain.
    for (; e < 2; ++e)
        out[e] = { { 1.0, 0.0, 0.0 } };
    return degree;
}

// Bilinear image of num(s) / den(s) with s = c (1 - 1/z) / (1 + 1/z), then
// its lattice-ladder coefficients m0, m1, k1, m2, k2.
void section(const Factor& num, const Factor& den, double c, double* out)
{
    const double b0n = num.c[0], b1n = num.c[1], b2n = num.c[2];
    const double a0n = den.c[0], a1n = den.c[1], a2n = den.c[2];
    const double cc = c * c;
    // Leading denominator coefficient once the powers of (1 + 1/z) are cleared. Dividing by it
    // makes that coefficient 1; it also serves the lower orders, where the missing terms are 0.
    const double K = (a1n * c + a0n) + cc * a2n;

    double b0, b1, b2, a1, a2;
    // The order is chosen from both factors together. Sending a first-order pair through the
    // second-order formulas would add a cancelling pole and zero at z = -1: with a0n = 1 and a1n *
    // c = 1 they give a1 = 1, a2 = 0 and so k1 = 1, a pole on the unit circle.
    if (b2n != 0.0 || a2n != 0.0) {
        const double invK = 1.0 / K;
        b0 = ((b0n + b1n * c) + cc * b2n) * invK;
        b1 = (2.0 * (b0n - cc * b2n)) * invK;
        b2 = ((b0n - b1n * c) + cc * b2n) * invK;
        a1 = (2.0 * (a0n - cc * a2n)) * invK;
        a2 = ((a0n - a1n * c) + cc * a2n) * invK;
    }
    else if (b1n != 0.0 || a1n != 0.0) {
        const double invK = 1.0 / K;
        b0 = (b0n + b1n * c) * invK;
        b1 = (b0n - b1n * c) * invK;
        a1 = (a0n - a1n * c) * invK;
        b2 = 0.0;
        a2 = 0.0;
    }
    else {
        b0 = b0n / K;
        b1 = b2 = a1 = a2 = 0.0;
    }

    // Step-down from direct form to lattice, highest order first, since m1 needs k1 and m0 needs
    // m1. For b = 1, 2, 1 with a1 = 0.5 and a2 = 0.25: k1 = 0.4, m1 = 1.5, m0 = 0.15.
    const double k2 = a2;
    const double k1 = a1 / (1.0 + a2);
    const double m2 = b2;
    const double m1 = b1 - ((1.0 + a2) * k1) * b2;
    const double m0 = (b0 - k1 * m1) - b2 * a2;
    out[0] = m0;
    out[1] = m1;
    out[2] = k1;
    out[3] = m2;
    out[4] = k2;
}

inline float reflection(double k)
{
    // Rounded before the test, so a double just under 1 that rounds up to 1.0f is still held back.
    const float f = static_cast<float>(k);
    if (f > kBassMaxReflection)
        return kBassMaxReflection;
    if (f < -kBassMaxReflection)
        return -kBassMaxReflection;
    return f; // a NaN passes through
}

} // namespace

double bassPrewarpHz(double rate)
{
    // Staying below rate / 2 keeps the tangent's angle in bassTransformConstant short of pi / 2. A
    // rate of 2000 gives 997.5 Hz.
    const double limit = 0.49875 * rate;
    return limit < 1000.0 ? limit : 1000.0;
}

double bassTransformConstant(double rate)
{
    const double fp = bassPrewarpHz(rate);
    // Makes the digital response equal the analogue one exactly at fp. At 48000 Hz the result is
    // about 95863, slightly under 2 * rate.
    return (kTwoPi * fp) / std::tan((fp * kPi) / rate);
}

namespace {

// Both sections of a row side by side, lanes [a, b], for factors that are
// both of second order in the denominator (den c2 = 1 in both lanes): each
// lane is section()'s second-order branch, expression for expression.
void sectionPair(const Factor (&num)[2], const Factor (&den)[2], double c, double* out)
{
    const D2 b0n = D2::set(num[0].c[0], num[1].c[0]);
    const D2 b1n = D2::set(num[0].c[1], num[1].c[1]);
    const D2 b2n = D2::set(num[0].c[2], num[1].c[2]);
    const D2 a0n = D2::set(den[0].c[0], den[1].c[0]);
    const D2 a1n = D2::set(den[0].c[1], den[1].c[1]);
    const D2 a2n = D2::set(den[0].c[2], den[1].c[2]);
    const D2 cv = D2::all(c);
    const D2 cc = D2::all(c * c);
    const D2 one = D2::all(1.0);
    const D2 two = D2::all(2.0);
    const D2 K = (a1n * cv + a0n) + cc * a2n;

    const D2 invK = one / K;
    const D2 b0 = ((b0n + b1n * cv) + cc * b2n) * invK;
    const D2 b1 = (two * (b0n - cc * b2n)) * invK;
    const D2 b2 = ((b0n - b1n * cv) + cc * b2n) * invK;
    const D2 a1 = (two * (a0n - cc * a2n)) * invK;
    const D2 a2 = ((a0n - a1n * cv) + cc * a2n) * invK;

    const D2 k2 = a2;
    const D2 k1 = a1 / (one + a2);
    const D2 m2 = b2;
    const D2 m1 = b1 - ((one + a2) * k1) * b2;
    const D2 m0 = (b0 - k1 * m1) - b2 * a2;
    out[0] = m0.lane0();
    out[1] = m1.lane0();
    out[2] = k1.lane0();
    out[3] = m2.lane0();
    out[4] = k2.lane0();
    out[5] = m0.lane1();
    out[6] = m1.lane1();
    out[7] = k1.lane1();
    out[8] = m2.lane1();
    out[9] = k2.lane1();
}

// The circuit's polynomials for row j.
void rowPolys(const double* numSlope, const double* numBase,
              const double* denSlope, const double* denBase, int j,
              double (&N)[5], double (&D)[5])
{
    const double b = j * kBassRowStep;
    for (int k = 0; k < 5; ++k) {
        N[k] = numBase[k] + b * numSlope[k];
        D[k] = denBase[k] + b * denSlope[k];
    }
}

// The row from its polynomials, one at a time.
void rowValuesScalar(const double (&N)[5], const double (&D)[5], double c, double* values)
{
    Factor numF[2], denF[2];
    const int dN = factorise(N, numF);
    const int dD = factorise(D, denF);

    // The factors are monic, so the ratio of leading coefficients is the row's whole gain. It goes
    // into section a's numerator alone; scaling both would apply it twice.
    const double gain = N[dN] / D[dD];
    for (double& v : numF[0].c)
        v *= gain;

    section(numF[0], denF[0], c, values);
    section(numF[1], denF[1], c, values + 5);
}

// The row from roots found side by side (two root pairs on each side):
// factorise() with lanes [N, D], the gain, and both sections as [a, b].
void rowValuesPaired(const double (&N)[5], const double (&D)[5], const double (&sN)[4],
                     const double (&sD)[4], int bitsN, int bitsD, double c, double* values)
{
    Factor numF[2], denF[2];
    for (int e = 0; e < 2; ++e) {
        const D2 r0 = D2::set(sN[2 * e], sD[2 * e]);
        const D2 r1 = D2::set(sN[2 * e + 1], sD[2 * e + 1]);
        // Both forms of the quadratic are computed for both lanes, then each side picks its own,
        // as N may have a complex pair where D has two real roots.
        const D2 complex0 = r0 * r0 + r1 * r1;
        const D2 complex1 = D2::all(-2.0) * r0;
        const D2 real0 = r0 * r1;
        const D2 real1 = -r0 - r1;
        const bool pairN = (bitsN & (1 << e)) != 0;
        const bool pairD = (bitsD & (1 << e)) != 0;
        numF[e] = { { pairN ? complex0.lane0() : real0.lane0(), pairN ? complex1.lane0() : real1.lane0(), 1.0 } };
        denF[e] = { { pairD ? complex0.lane1() : real0.lane1(), pairD ? complex1.lane1() : real1.lane1(), 1.0 } };
    }

    // Solved pairs are true quartics, so index 4 is the effective degree on both sides.
    const double gain = N[4] / D[4];
    for (double& v : numF[0].c)
        v *= gain;

    sectionPair(numF, denF, c, values);
}

// Rows first .. first + count - 1 (count <= kQuarticPairsMax) as doubles:
// the roots of all of them side by side, then each row's sections; a row
// whose polynomials leave the common path is built one at a time. Either
// way every value is what rowValuesScalar gives.
void rowValuesBatch(const double* numSlope, const double* numBase,
                    const double* denSlope, const double* denBase,
                    double c, int first, int count, double (*values)[BassRowSet::kRowLength])
{
    double N[kQuarticPairsMax][5], D[kQuarticPairsMax][5];
    double sN[kQuarticPairsMax][4] = {}, sD[kQuarticPairsMax][4] = {};
    int bitsN[kQuarticPairsMax], bitsD[kQuarticPairsMax];
    bool solved[kQuarticPairsMax];

    for (int i = 0; i < count; ++i)
        rowPolys(numSlope, numBase, denSlope, denBase, first + i, N[i], D[i]);
    bassRootsQuarticPairs(count, N, D, sN, sD, bitsN, bitsD, solved);
    // The root bits of an unsolved row were never written, so they must not be read.
    for (int i = 0; i < count; ++i) {
        if (solved[i])
            rowValuesPaired(N[i], D[i], sN[i], sD[i], bitsN[i], bitsD[i], c, values[i]);
        else
            rowValuesScalar(N[i], D[i], c, values[i]);
    }
}

void roundRow(const double* values, float* row)
{
    for (int i = 0; i < BassRowSet::kRowLength; ++i) {
        // Only k1 and k2 of each section are limited; the m values may exceed 1.
        const bool isReflection = i == 2 || i == 4 || i == 7 || i == 9;
        row[i] = isReflection ? reflection(values[i]) : static_cast<float>(values[i]);
    }
}

} // namespace

void bassRowValues(const double* numSlope, const double* numBase,
                   const double* denSlope, const double* denBase,
                   double rate, int j, double* values)
{
    double v[1][BassRowSet::kRowLength];
    rowValuesBatch(numSlope, numBase, denSlope, denBase, bassTransformConstant(rate), j, 1, v);
    for (int i = 0; i < BassRowSet::kRowLength; ++i)
        values[i] = v[0][i];
}

void bassRowValuesOneByOne(const double* numSlope, const double* numBase,
                           const double* denSlope, const double* denBase,
                           double rate, int j, double* values)
{
    double N[5], D[5];
    rowPolys(numSlope, numBase, denSlope, denBase, j, N, D);
    rowValuesScalar(N, D, bassTransformConstant(rate), values);
}

void bassBuildRow(const double* numSlope, const double* numBase,
                  const double* denSlope, const double* denBase,
                  double rate, int j, float* row)
{
    double values[BassRowSet::kRowLength];
    bassRowValues(numSlope, numBase, denSlope, denBase, rate, j, values);
    roundRow(values, row);
}

void bassBuildRowValues(const bassarm::BassPolys& polys, double transform, int first, int count,
                        double (*values)[BassRowSet::kRowLength])
{
    // A range outside the table leaves values untouched: first 60 with count 4 is accepted, with
    // count 8 it is not.
    if (first < 0 || count < 1 || count > kQuarticPairsMax || first + count > BassRowSet::kRows)
        return;
    rowValuesBatch(polys.numSlope, polys.numBase, polys.denSlope, polys.denBase,
                   transform, first, count, values);
}

void bassRoundRow(const double* values, float* row)
{
    roundRow(values, row);
}

void bassBuildRows(const bassarm::BassPolys& polys, double transform, int first, int count,
                   float (*rows)[BassRowSet::kRowLength])
{
    // Repeated here because bassBuildRowValues reports no failure, and the loop below would then
    // round uninitialised values.
    if (first < 0 || count < 1 || count > kQuarticPairsMax || first + count > BassRowSet::kRows)
        return;
    double values[kQuarticPairsMax][BassRowSet::kRowLength];
    bassBuildRowValues(polys, transform, first, count, values);
    for (int i = 0; i < count; ++i)
        roundRow(values[i], rows[i]);
}

void bassBuildAll(float x, double rate, BassRowSet& out)
{
    bassarm::BassPolys polys;
    bassarm::bassPrep(static_cast<double>(x), polys);
    // The transform's constant is the same for every row: taken once.
    const double c = bassTransformConstant(rate);
    // kRows must stay a multiple of kQuarticPairsMax (64 = 4 * 16); otherwise the last batch would
    // fail the range check and its rows would stay unwritten.
    for (int first = 0; first < BassRowSet::kRows; first += kQuarticPairsMax)
        bassBuildRows(polys, c, first, kQuarticPairsMax, out.rows + first);
}

} // namespace kestrune
