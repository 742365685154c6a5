#include "unit/bass/BassRoots.h"

#include "unit/bass/Lanes.h"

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
    bool cardano;  // discriminant >= 0: one real root U + V
    double U, V;   // Cardano's cube roots
    double m, phi; // Viete: roots are m cos(phi - 2 pi k / 3)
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
    }
    else {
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
    }
    else if (d.phi <= 1.0 && d.m >= 1e-150 && d.m <= 1e300 && std::isfinite(g)) {
        // The largest of the three roots below is y2, bit for bit, so the two
        // other cosines need not be taken: with phi in [0, 1], cos(phi) >= 0.54
        // while -cos(phi + pi/3) <= 0.46 and -cos(phi - pi/3) <= -0.5, so the
        // rounded products by m (normal, far from overflow) order the same way
        // and subtracting g keeps the order; two equal results would both be
        // zero only if both products equalled g, which they cannot.
        y = std::cos(d.phi) * d.m - g;
    }
    else {
        const double y0 = -std::cos(d.phi + kPiThird) * d.m - g;
        const double y1 = -std::cos(d.phi - kPiThird) * d.m - g;
        const double y2 = std::cos(d.phi) * d.m - g;
        y = y0;
        if (y1 > y)
            y = y1;
        if (y2 > y)
            y = y2;
    }

    // Split into (x^2 + P x + Q)(x^2 + P' x + Q').
    const double R2 = y - H;
    double R, e;
    if (R2 > 1e-14) {
        R = std::sqrt(R2);
        y = (B + R2) - (A * A) * 0.25;
        e = ((A * y - (C + C)) * (0.25 / R2)) * R;
    }
    else {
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

void bassRootsQuarticPairs(int count, const double (*c)[5], const double (*d)[5],
                           double (*slotsC)[4], double (*slotsD)[4], int* bitsC, int* bitsD,
                           bool* solved)
{
    // Lane 0 is c, lane 1 is d; every expression is solveQuartic's, in its
    // order. The work goes in stages over all pairs, so that the pairs' long
    // chains of divisions, roots and library calls overlap.
    D2 A[kQuarticPairsMax], B[kQuarticPairsMax], C[kQuarticPairsMax], H[kQuarticPairsMax];
    D2 g[kQuarticPairsMax], m[kQuarticPairsMax], t[kQuarticPairsMax];
    const D2 quarter = D2::all(0.25);
    const D2 third = D2::all(kThird);
    const D2 four = D2::all(4.0);

    for (int i = 0; i < count; ++i) {
        // Degree 4 on both sides, as bassRoots would find it.
        solved[i] = c[i][4] != 0.0 && d[i][4] != 0.0;
        if (!solved[i])
            continue;
        const D2 inv = D2::all(1.0) / D2::set(c[i][4], d[i][4]);
        const D2 a = D2::set(c[i][3], d[i][3]) * inv;
        const D2 b = D2::set(c[i][2], d[i][2]) * inv;
        const D2 k = D2::set(c[i][1], d[i][1]) * inv;
        const D2 D = D2::set(c[i][0], d[i][0]) * inv;

        const D2 h = b - (a * a) * quarter;
        const D2 T = a * k - four * D;
        const D2 tail = h * (four * D) - k * k;
        const D2 p = T - (b * b) * third;
        const D2 q = tail + ((T * b) * third + ((b * b) * b) * D2::all(-kTwo27));

        // The resolvent in Viete's form on both sides (a NaN discriminant
        // goes there too, as in solveDepressed).
        const D2 p3 = (p * p) * p;
        const D2 delta = D2::all(kOne27) * p3 + (q * q) * quarter;
        if (delta.lane0() >= 0.0 || delta.lane1() >= 0.0) {
            solved[i] = false;
            continue;
        }
        const D2 w = D2::sqrt(D2::atLeastZero(D2::all(-27.0) / p3));
        A[i] = a;
        B[i] = b;
        C[i] = k;
        H[i] = h;
        g[i] = b * D2::all(-kThird);
        m[i] = D2::sqrt(D2::atLeastZero(p * D2::all(-kFourThirds)));
        t[i] = (q * w) * D2::all(-0.5);
    }

    D2 phi[kQuarticPairsMax];
    for (int i = 0; i < count; ++i)
        if (solved[i])
            phi[i] = D2::set(std::acos(t[i].lane0()), std::acos(t[i].lane1())) * third;

    // Only where the largest root is known to be the cosine of phi itself.
    const auto known = [](double ph, double mm, double gg) {
        return ph <= 1.0 && mm >= 1e-150 && mm <= 1e300 && std::isfinite(gg);
    };
    D2 cosPhi[kQuarticPairsMax];
    for (int i = 0; i < count; ++i) {
        if (!solved[i])
            continue;
        solved[i] = known(phi[i].lane0(), m[i].lane0(), g[i].lane0())
                    && known(phi[i].lane1(), m[i].lane1(), g[i].lane1());
        if (solved[i])
            cosPhi[i] = D2::set(std::cos(phi[i].lane0()), std::cos(phi[i].lane1()));
    }

    const D2 half = D2::all(0.5);
    const D2 minusHalf = D2::all(-0.5);
    for (int i = 0; i < count; ++i) {
        if (!solved[i])
            continue;
        const D2 R2 = (cosPhi[i] * m[i] - g[i]) - H[i];
        if (!(R2.lane0() > 1e-14) || !(R2.lane1() > 1e-14)) {
            solved[i] = false;
            continue;
        }
        const D2 R = D2::sqrt(R2);
        const D2 y = (B[i] + R2) - (A[i] * A[i]) * quarter;
        const D2 e = ((A[i] * y - (C[i] + C[i])) * (quarter / R2)) * R;

        // The two monic quadratics of each side, as solveMonicQuadratic.
        int bits[2] = { 0, 0 };
        double* out[2] = { slotsC[i], slotsD[i] };
        for (int k = 0; k < 2; ++k) {
            const D2 P = k == 0 ? A[i] * half + R : A[i] * half - R;
            const D2 Q = k == 0 ? y * half + e : y * half - e;
            const D2 L = (P * P) * quarter - Q;
            const D2 M = minusHalf * P;
            const D2 r = D2::sqrt(D2::nonNegativeOr(L, -L));
            const D2 plus = M + r, minus = M - r;
            const double Ls[2] = { L.lane0(), L.lane1() };
            const double Ms[2] = { M.lane0(), M.lane1() };
            const double rs[2] = { r.lane0(), r.lane1() };
            const double ps[2] = { plus.lane0(), plus.lane1() };
            const double ns[2] = { minus.lane0(), minus.lane1() };
            for (int side = 0; side < 2; ++side) {
                double* slot = out[side] + 2 * k;
                if (Ls[side] >= 0.0) {
                    slot[0] = ps[side];
                    slot[1] = ns[side];
                }
                else {
                    slot[0] = Ms[side];
                    slot[1] = rs[side];
                    bits[side] |= 1 << k;
                }
            }
        }
        bitsC[i] = bits[0];
        bitsD[i] = bits[1];
    }
}

} // namespace kestrune
