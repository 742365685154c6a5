/*
 * Converts filter transfer functions into lattice-ladder coefficients. An analogue prototype
 * becomes a digital biquad in bilinearSectionValues(), which passes it to biquadToSectionValues().
 * The arithmetic stays in double, and rounded() narrows only the finished values.
 */
#include "unit/SvfSection.h"

namespace kestrune {

namespace {

Travel5 rounded(const Travel5d& t) noexcept
{
    Travel5 f {};
    for (unsigned i = 0; i < 5; ++i)
        f[i] = static_cast<float>(t[i]);
    return f;
}

} // namespace

Travel5d biquadToSectionValues(double b0, double b1, double b2, double a1, double a2) noexcept
{
    const double k2 = a2;
    // Needs a2 other than -1.
    const double k1 = a1 / (1.0 + a2);
    const double c2 = b2;
    // Taps are solved from c2 down, as each needs the later ones. For b = 1, 2, 1, a1 = -0.5, a2 =
    // 0.25: k1 = -0.4, c1 = 2.5, c0 = 1.75.
    const double c1 = b1 - c2 * k1 * (1.0 + k2);
    const double c0 = b0 - k1 * c1 - k2 * c2;
    return { c0, c1, k1, c2, k2 };
}

Travel5 biquadToSection(double b0, double b1, double b2, double a1, double a2) noexcept
{
    return rounded(biquadToSectionValues(b0, b1, b2, a1, a2));
}

Travel5 bilinearSection(double b0, double b1, double b2,
                        double a0, double a1, double a2, double K) noexcept
{
    return rounded(bilinearSectionValues(b0, b1, b2, a0, a1, a2, K));
}

Travel5d bilinearSectionValues(double b0, double b1, double b2,
                               double a0, double a1, double a2, double K) noexcept
{
    const double KK = K * K;
    const double B0 = b0 + b1 * K + b2 * KK;
    const double B1 = 2.0 * b0 - 2.0 * b2 * KK;
    const double B2 = b0 - b1 * K + b2 * KK;
    const double A0 = a0 + a1 * K + a2 * KK;
    const double A1 = 2.0 * a0 - 2.0 * a2 * KK;
    const double A2 = a0 - a1 * K + a2 * KK;
    // Dividing by A0, which must be nonzero, gives the leading 1 the biquad form assumes.
    return biquadToSectionValues(B0 / A0, B1 / A0, B2 / A0, A1 / A0, A2 / A0);
}

} // namespace kestrune
