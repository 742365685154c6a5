/*
 * Computes the LC-EQ filter coefficients and the timing of its parameter ramps. lcSection() turns
 * the knob position into analogue coefficients through the taper table and has bilinearSection()
 * make them digital, matched at the frequency lcResonance() gives.
 */
#include "unit/LcSection.h"

#include "unit/ParamLaws.h"
#include "unit/SvfSection.h"

#include <cmath>

namespace kestrune {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

double lcResonance(float v) noexcept
{
    const double q = 1.0 - taper(v, kLcEqTableHex);
    return 0.15915494309189535 / std::sqrt((q + 1.0) * 3.1809599999999997e-09);
}

Travel5 lcSection(float v, double fs) noexcept
{
    const double p = taper(v, kLcEqTableHex);
    const double q = 1.0 - p;
    const double a1 = 0.00011279999999999999;
    const double a2 = (q + 1.0) * 3.1809599999999993e-09;
    const double b1 = q * 3.4990559999999994e-05 + 2.2582559999999993e-05;
    const double b2 = (q + 1.0) * 6.9981119999999985e-09 + a2;
    const double f0 = lcResonance(v);
    // Kept just below half the sample rate, where the tangent in K has its pole and beyond which K
    // would turn negative.
    const double fw = f0 < 0.49875 * fs ? f0 : 0.49875 * fs;
    const double K = 2.0 * kPi * fw / std::tan(kPi * fw / fs);
    return bilinearSection(0.0, b1, b2, 1.0, a1, a2, K);
}

std::int64_t bcLen(double rate, std::int64_t blockLength) noexcept
{
    // A rate that is not finite and positive (or absurdly high) would make the
    // truncation below undefined; such a rate gets the 48 kHz length.
    const double r = (rate > 0.0 && rate < 1.0e9) ? rate : 48000.0;
    // At 48 kHz this is 2400 samples; with blocks of 512 the return rounds it up to 2560.
    const std::int64_t L0 = static_cast<std::int64_t>(r * 2400.0 / 48000.0 + 0.5);
    const std::int64_t B = blockLength > 0 ? blockLength : 1;
    return (L0 + B - 1) - ((L0 + B - 1) % B);
}

float lcDiv(std::int64_t rampLength, int oversamplingFactor) noexcept
{
    return static_cast<float>(rampLength * oversamplingFactor);
}

} // namespace kestrune
