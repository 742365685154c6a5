#include "unit/bass/BassRoots.h"

#include <cmath>

namespace kestrune {

namespace {

constexpr double kThird = 1.0 / 3.0;
constexpr double kTwo27 = 2.0 / 27.0;
constexpr double kOne27 = 1.0 / 27.0;
constexpr double kFourThirds = 4.0 / 3.0;
constexpr double kHalfSqrt3 = 0.86602540378443864676; // sqrt(3) / 2
constexpr double kPiThird = 1.04719755119659774615;   // pi / 3

// max(v, 0) that lets a NaN through.
inline double atLeastZero(double v)
{
    return v < 0.0 ? 0.0 : v;
}

// Real cube root as the power 1/3 of the magnitude, carrying the sign.
inline double realCubeRoot(double v)
{
    const double r = std::pow(std::fabs(v), kThird);
    return v < 0.0 ? -r : r;
}

// Roots of x^2 + P x + Q into one slot; true when they are a complex pair.
inline bool solveMonicQuadratic(double P, double Q, double* slot)
{
    const double L = (P * P) * 0.25 - Q;
    const double M = -0.5 * P;
    if (L >= 0.0) {
        const double r = std::sqrt(L);
        slot[0] = M + r;
        slot[1] = M - r;
        return false;
    }
    slot[0] = M;
    slot[1] = std::sqrt(-L);
    return true;
}

// Depressed cubic t^3 + p t + q: the discriminant and, for each of its two
// cases, what both the cubic and the quartic's resolvent need.
struct Depressed
{
    bool cardano;   // discriminant >= 0: one real root U + V
    double U, V;    // Cardano's cube roots
    double m, phi;  // Viete: roots are m cos(phi - 2 pi k / 3)
};

inline Depressed solveDepressed(double p, double q)
{
    Depressed d {};
    const double delta = kOne27 * ((p * p) * p) + (q * q) * 0.25;
    if (delta >= 0.0) {
        const double s = std::sqrt(delta);
        const double u = q * (-0.5) - s;
        const double v = s - q * 0.5;
        d.cardano = true;
        d.U = realCubeRoot(u);
        d.V = realCubeRoot(v);
    } else {
        d.cardano = false;
        d.m = std::sqrt(atLeastZero(p * (-kFourThirds)));
        const double w = std::sqrt(atLeastZero(-27.0 / ((p * p) * p)));
        d.phi = std::acos((q * w) * (-0.5)) * kThird;
    }
    return d;
}

int solveCubic(double* slots, const double* c, double inv)
{
    const double A = c[2] * inv;
    const double B = c[1] * inv;
    const double C = c[0] * inv;
    const double h = A * kThird;
    const double p = B - (A * A) * kThird;
    const double q = (((A * A) * A) * kTwo27 - (A * B) * kThird) + C;

    const Depressed d = solveDepressed(p, q);
    if (d.cardano) {
        const double sum = d.U + d.V;
        slots[2] = sum - h;
        slots[0] = -0.5 * sum - h;
        slots[1] = std::fabs((d.V - d.U) * kHalfSqrt3);
        return 1;
    }
    slots[0] = -std::cos(d.phi + kPiThird) * d.m - h;
    slots[1] = -std::cos(d.phi - kPiThird) * d.m - h;
    slots[2] = std::cos(d.phi) * d.m - h;
    return 0;
}

int solveQuartic(double* slots, const double* c, double inv)
{
    const double A = c[3] * inv;
    const double B = c[2] * inv;
    const double C = c[1] * inv;
    const double D = c[0] * inv;

    // Resolvent cubic y^3 - B y^2 + T y + (H 4D - C^2) = 0, depressed with
    // y = t - g.
    const double H = B - (A * A) * 0.25;
    const double T = A * C - 4.0 * D;
    const double g = B * (-kThird);
    const double tail = H * (4.0 * D) - C * C;
    const double p = T - (B * B) * kThird;
    const double q = tail + ((T * B) * kThird + ((B * B) * B) * (-kTwo27));

    double y;
    const Depressed d = solveDepressed(p, q);
    if (d.cardano) {
        y = (d.U + d.V) - g;
    } else if (d.phi <= 1.0 && d.m >= 1e-150 && d.m <= 1e300 && std::isfinite(g)) {
        // The largest of the three roots below is y2, bit for bit, so the two
        // other cosines need not be taken: with phi in [0, 1], cos(phi) >= 0.54
        // while -cos(phi + pi/3) <= 0.46 and -cos(phi - pi/3) <= -0.5, so the
        // rounded products by m (normal, far from overflow) order the same way
        // and subtracting g keeps the order; two equal results would both be
        // zero only if both products equalled g, which they cannot.
        y = std::cos(d.phi) * d.m - g;
    } else {
        const double y0 = -std::cos(d.phi + kPiThird) * d.m - g;
        const double y1 = -std::cos(d.phi - kPiThird) * d.m - g;
        const double y2 = std::cos(d.phi) * d.m - g;
        y = y0;
        if (y1 > y) y = y1;
        if (y2 > y) y = y2;
    }

    // Split into (x^2 + P x + Q)(x^2 + P' x + Q').
    const double R2 = y - H;
    double R, e;
    if (R2 > 1e-14) {
        R = std::sqrt(R2);
        y = (B + R2) - (A * A) * 0.25;
        e = ((A * y - (C + C)) * (0.25 / R2)) * R;
    } else {
        // The two factors share P = A / 2; their constant terms are the
        // roots of Q^2 - y Q + D = 0. A negative discriminant here only
        // comes from rounding on a nearly biquadratic quartic.
        R = 0.0;
        e = std::sqrt(atLeastZero((y * y) * 0.25 - D));
    }

    int bits = 0;
    if (solveMonicQuadratic(A * 0.5 + R, y * 0.5 + e, slots))
        bits |= 1;
    if (solveMonicQuadratic(A * 0.5 - R, y * 0.5 - e, slots + 2))
        bits |= 2;
    return bits;
}

} // namespace

int bassRoots(double* slots, const double* c, int* degree, void* /*workspace*/)
{
    int n = *degree;
    while (n > 0 && n <= 4 && c[n] == 0.0)
        --n;
    if (n < 1 || n > 4) {
        *degree = 0;
        return 0;
    }
    *degree = n;

    const double inv = 1.0 / c[n];
    switch (n) {
    case 1:
        slots[0] = (-1.0 / c[1]) * c[0];
        return 0;
    case 2:
        return solveMonicQuadratic(c[1] * inv, c[0] * inv, slots) ? 1 : 0;
    case 3:
        return solveCubic(slots, c, inv);
    default:
        return solveQuartic(slots, c, inv);
    }
}

} // namespace kestrune
