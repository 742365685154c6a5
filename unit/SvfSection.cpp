#include "unit/SvfSection.h"

namespace kestrune {

Travel5 biquadToSection(double b0, double b1, double b2, double a1, double a2) noexcept
{
    const double k2 = a2;
    const double k1 = a1 / (1.0 + a2);
    const double c2 = b2;
    const double c1 = b1 - c2 * k1 * (1.0 + k2);
    const double c0 = b0 - k1 * c1 - k2 * c2;
    return { static_cast<float>(c0), static_cast<float>(c1), static_cast<float>(k1),
             static_cast<float>(c2), static_cast<float>(k2) };
}

Travel5 bilinearSection(double b0, double b1, double b2,
                        double a0, double a1, double a2, double K) noexcept
{
    const double KK = K * K;
    const double B0 = b0 + b1 * K + b2 * KK;
    const double B1 = 2.0 * b0 - 2.0 * b2 * KK;
    const double B2 = b0 - b1 * K + b2 * KK;
    const double A0 = a0 + a1 * K + a2 * KK;
    const double A1 = 2.0 * a0 - 2.0 * a2 * KK;
    const double A2 = a0 - a1 * K + a2 * KK;
    return biquadToSection(B0 / A0, B1 / A0, B2 / A0, A1 / A0, A2 / A0);
}

} // namespace kestrune
