#include "unit/bass/BassRowBuilder.h"

#include "unit/bass/BassCircuit.h"
#include "unit/bass/BassRoots.h"
#include "unit/bass/BassRowSet.h"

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

    const int pairs = degree == 4 ? 2 : (degree == 2 || degree == 3) ? 1 : 0;
    int e = 0;
    for (; e < pairs; ++e) {
        const double r0 = slots[2 * e];
        const double r1 = slots[2 * e + 1];
        if (bits & (1 << e))
            out[e] = { { r0 * r0 + r1 * r1, -2.0 * r0, 1.0 } };
        else
            out[e] = { { r0 * r1, -r0 - r1, 1.0 } };
    }
    if (degree == 1 || degree == 3) {
        out[e] = { { -slots[2 * e], 1.0, 0.0 } };
        ++e;
    }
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
    const double K = (a1n * c + a0n) + cc * a2n;

    double b0, b1, b2, a1, a2;
    if (b2n != 0.0 || a2n != 0.0) {
        const double invK = 1.0 / K;
        b0 = ((b0n + b1n * c) + cc * b2n) * invK;
        b1 = (2.0 * (b0n - cc * b2n)) * invK;
        b2 = ((b0n - b1n * c) + cc * b2n) * invK;
        a1 = (2.0 * (a0n - cc * a2n)) * invK;
        a2 = ((a0n - a1n * c) + cc * a2n) * invK;
    } else if (b1n != 0.0 || a1n != 0.0) {
        const double invK = 1.0 / K;
        b0 = (b0n + b1n * c) * invK;
        b1 = (b0n - b1n * c) * invK;
        a1 = (a0n - a1n * c) * invK;
        b2 = 0.0;
        a2 = 0.0;
    } else {
        b0 = b0n / K;
        b1 = b2 = a1 = a2 = 0.0;
    }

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
    const double limit = 0.49875 * rate;
    return limit < 1000.0 ? limit : 1000.0;
}

namespace {

// The bilinear transform's constant at this rate, prewarped.
double bilinearConstant(double rate)
{
    const double fp = bassPrewarpHz(rate);
    return (kTwoPi * fp) / std::tan((fp * kPi) / rate);
}

void rowValues(const double* numSlope, const double* numBase,
               const double* denSlope, const double* denBase,
               double c, int j, double* values)
{
    const double b = j * kBassRowStep;
    double N[5], D[5];
    for (int k = 0; k < 5; ++k) {
        N[k] = numBase[k] + b * numSlope[k];
        D[k] = denBase[k] + b * denSlope[k];
    }

    Factor numF[2], denF[2];
    const int dN = factorise(N, numF);
    const int dD = factorise(D, denF);

    const double gain = N[dN] / D[dD];
    for (double& v : numF[0].c)
        v *= gain;

    section(numF[0], denF[0], c, values);
    section(numF[1], denF[1], c, values + 5);
}

void buildRow(const double* numSlope, const double* numBase,
              const double* denSlope, const double* denBase,
              double c, int j, float* row)
{
    double values[BassRowSet::kRowLength];
    rowValues(numSlope, numBase, denSlope, denBase, c, j, values);
    for (int i = 0; i < BassRowSet::kRowLength; ++i) {
        const bool isReflection = i == 2 || i == 4 || i == 7 || i == 9;
        row[i] = isReflection ? reflection(values[i]) : static_cast<float>(values[i]);
    }
}

} // namespace

void bassRowValues(const double* numSlope, const double* numBase,
                   const double* denSlope, const double* denBase,
                   double rate, int j, double* values)
{
    rowValues(numSlope, numBase, denSlope, denBase, bilinearConstant(rate), j, values);
}

void bassBuildRow(const double* numSlope, const double* numBase,
                  const double* denSlope, const double* denBase,
                  double rate, int j, float* row)
{
    buildRow(numSlope, numBase, denSlope, denBase, bilinearConstant(rate), j, row);
}

void bassBuildAll(float x, double rate, BassRowSet& out)
{
    bassarm::BassPolys polys;
    bassarm::bassPrep(static_cast<double>(x), polys);
    // The transform's constant is the same for every row: taken once.
    const double c = bilinearConstant(rate);
    for (int j = 0; j < BassRowSet::kRows; ++j)
        buildRow(polys.numSlope, polys.numBase, polys.denSlope, polys.denBase,
                 c, j, out.rows[j]);
}

} // namespace kestrune
