#include "unit/BcDetector.h"

#include "unit/ParamLaws.h"

#include <cmath>
#include <cstring>

namespace kestrune {

namespace {

// Detector constants; the rate-following ones have a value per row-rate
// class (48, 44.1, 88.2, 96 kHz), the others the same value in all four.
constexpr float kBcConst[BcDetector::kConstants][kRowRateClasses] = {
    { 0.96100527f, 0.95763034f, 0.97858715f, 0.98030972f },              // 0 low-pass k2
    { -0.99980271f, -0.99976629f, -0.99994159f, -0.99995071f },          // 1 low-pass k1
    { 1.9337596e-04f, 2.2868295e-04f, 5.7799396e-05f, 4.8831775e-05f },  // 2 low-pass c0
    { 1.9152803e-04f, 2.2631271e-04f, 5.7493318e-05f, 4.8593774e-05f },  // 3 low-pass c1
    { 4.8358113e-05f, 5.7190504e-05f, 1.4451107e-05f, 1.2208840e-05f },  // 4 low-pass c2
    { 61.095146f, 61.095146f, 61.095146f, 61.095146f },                  // 5 rectifier gain
    { 0.75555557f, 0.75555557f, 0.75555557f, 0.75555557f },              // 6 envelope feedback
    { 2.0831163e-04f, 2.2673166e-04f, 1.13372254e-04f, 1.0416124e-04f }, // 7 follower rate
    { 0.5f, 0.5f, 0.5f, 0.5f },                                          // 8 threshold
    { 9.4652147e-04f, 1.0301843e-03f, 5.1522488e-04f, 4.7337278e-04f },  // 9 attack rate
    { 2.0831163e-04f, 2.2673166e-04f, 1.13372254e-04f, 1.0416124e-04f }, // 10 coupling rate
    { 0.19842878f, 0.19842878f, 0.19842878f, 0.19842878f },              // 11 K
    { 1.5f, 1.5f, 1.5f, 1.5f },                                          // 12 L
    { 13.519999f, 13.519999f, 13.519999f, 13.519999f },                  // 13 M
    { -5.2f, -5.2f, -5.2f, -5.2f },                                      // 14 offset
};

constexpr bool followsRate(int index) noexcept
{
    return (index >= 0 && index <= 4) || index == 7 || index == 9 || index == 10;
}

} // namespace

void BcDetector::setRateClass(RowRateIndex cls) noexcept
{
    rateClass_ = rowRateEntry(cls);
    for (int i = 0; i < kConstants; ++i)
        c_[i] = kBcConst[i][rateClass_];
    const float K = c_[11];
    p_ = (c_[12] - c_[13] * K * K) * K;
}

float BcDetector::bp(std::uint32_t bits, int index) const noexcept
{
    if (rateClass_ >= 1 && rateClass_ <= 3 && followsRate(index))
        return kBcConst[index][rateClass_];
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

namespace {

// The Bass Compression pot (100 kΩ, two halves Ra and Rb) and its network:
// the detector gain factor g, the loaded resistance Rq and the resistance D
// that sets the release time.
struct BcNetwork
{
    double g, Rq, D;
};

BcNetwork bcNetwork(float v) noexcept
{
    const double p = taper(v, kTaperTabBits);
    const double Ra = 100000.0 * p;
    const double Rb = 100000.0 * (1.0 - p);
    const double Rp = (10000.0 / (Ra + 10000.0)) * Ra;
    const double S = Rb + Rp;
    const double Rq = Ra * S / (Ra + S);
    return { Rp / S, Rq, Rb + Rq };
}

double releaseTau(const BcNetwork& n) noexcept
{
    return (0.09 / (n.D + 9000.0)) * n.D;
}

} // namespace

double bcReleaseTau(float v) noexcept
{
    return releaseTau(bcNetwork(v));
}

BcCoeffs bcCoeffLaw(float v, double fs) noexcept
{
    const BcNetwork n = bcNetwork(v);
    BcCoeffs r;
    r.detGain = (n.Rq / n.D) * n.g * 47.80851063829787;
    const double tau = releaseTau(n);
    r.aDet = tau > 1e-14 ? 1.0 - std::exp(-1.0 / (tau * fs)) : 1.0;
    r.attack = 1.0 - std::exp(-1.0 / (0.022 * fs));
    r.follower = 1.0 - std::exp(-1.0 / (0.1 * fs));
    r.coupling = r.follower;
    r.feedback = 0.7555555555555555;
    return r;
}

} // namespace kestrune
