/*
 * Turns knob positions from 0 to 1 into gains and factors. The drive, output, width and raw
 * intensity laws read a pot fraction from a 21-point table through taper(), then put it in a
 * formula; the Process laws use the clamped position directly. itLaw() instead interpolates a
 * table of normalised raw gains, which intGainTable() fills from itLawRaw() on first use.
 * Positions are clamped on the way in, which keeps the formulas' denominators above zero.
 */
#include "unit/ParamLaws.h"

#include <cmath>

namespace kestrune {

// clang-format off
const Taper21 kTaperTabBits = {
    0.0, 0.018, 0.036, 0.063, 0.125, 0.188, 0.25, 0.313, 0.375, 0.438, 0.5,
    0.562, 0.625, 0.687, 0.75, 0.812, 0.875, 0.937, 0.964, 0.982, 1.0,
};

// The first two entries are both 0, so itLawRaw() is exactly 0 below v = 0.05.
const Taper21 kLcEqTableHex = {
    0.0, 0.0, 0.001, 0.004, 0.009, 0.016, 0.025, 0.037, 0.052, 0.073, 0.1,
    0.136, 0.182, 0.244, 0.325, 0.432, 0.572, 0.757, 0.951, 0.975, 1.0,
};
// clang-format on

const std::array<Travel5, 3> kWetSections = { {
    { -0.112826698f, -1.13252509f, -0.964307666f, 2.55919743f, 0.677718997f },
    { 0.546505332f, 0.369358182f, -0.748156428f, 0.083362855f, -0.319359928f },
    { -0.360743284f, 0.613026917f, -0.748156428f, 1.20384228f, -0.319359928f },
} };

double taper(float v, const Taper21& T) noexcept
{
    const double x = 20.0 * static_cast<double>(clampUnit(v));
    const int i = static_cast<int>(x); // x is in [0, 20]: the truncation is defined
    const int il = i < 0 ? 0 : (i > 20 ? 20 : i);
    // Capping at 20 keeps v = 1 inside the table: il and iu are then both 20 and the result is
    // T[20]. With kTaperTabBits, v = 0.52 gives x = 10.4, so 0.5 + 0.062 * 0.4 = 0.5248.
    const int iu = (i < 19 ? i : 19) + 1;
    return (T[static_cast<unsigned>(iu)] - T[static_cast<unsigned>(il)]) * (x - il)
           + T[static_cast<unsigned>(il)];
}

float gDriveLaw(float v) noexcept
{
    const double p = taper(v, kTaperTabBits);
    return static_cast<float>(p * 1.8148820326678765 + 0.0925589836660617);
}

float ogLaw(float v) noexcept
{
    return gDriveLaw(v);
}

float seLaw(float v) noexcept
{
    const double p = taper(v, kTaperTabBits);
    return static_cast<float>(2.25 / (2.25 - 1.25 * p));
}

namespace {

double itLawRawD(float v) noexcept
{
    const double p = taper(v, kLcEqTableHex);
    const double R = 10000.0 * p;
    const double S = R * 10000.0;
    // D is 5.7e8 at p = 0 and at p = 1 and positive between, so the division is defined; S = 0
    // makes the result 0 at p = 0.
    const double D = 47000.0 * R + (R + 57000.0) * (1.0 - p) * 10000.0 + S;
    return (2653363636363636.0 / D) * S * 8.051529790660225e-16;
}

} // namespace

float itLawRaw(float v) noexcept
{
    return static_cast<float>(itLawRawD(v));
}

const std::array<float, kIntGainSize>& intGainTable() noexcept
{
    static const std::array<float, kIntGainSize> table = [] {
        std::array<float, kIntGainSize> t {};
        // The raw gains as the law returns them (floats), normalised in double
        // to the gain at full Intensity, so entry 1000 is exactly 1.
        const double top = itLawRaw(1.0f);
        for (int i = 0; i < kIntGainSize; ++i)
            t[static_cast<unsigned>(i)] =
                static_cast<float>(itLawRaw(static_cast<float>(i / 1000.0)) / top);
        return t;
    }();
    return table;
}

float itLaw(float v) noexcept
{
    if (!(v > 0.0f))
        return 0.0f; // also NaN
    if (v >= 1.0f)
        return 1.0f;
    const auto& G = intGainTable();
    const float x = 1000.0f * v;
    int i = static_cast<int>(x);
    // Keeps i + 1 at 1000 or below, the last entry.
    if (i > kIntGainSize - 2)
        i = kIntGainSize - 2;
    const float f = x - static_cast<float>(i);
    const float gi = G[static_cast<unsigned>(i)];
    if (f == 0.0f)
        return gi;
    return gi + (G[static_cast<unsigned>(i + 1)] - gi) * f;
}

namespace {

struct ProcTerms
{
    double p, q, G;
};

ProcTerms procTerms(float pos) noexcept
{
    const double p = clampUnit(pos);
    const double q = (1.0 - p) * p;
    // q runs from 0 at both ends to 0.25 at mid-travel, so N never drops below 1.242e15 and its
    // reciprocal is finite.
    const double N = q * 6.9e14 + 1.242e15;
    return { p, q, 1.0 / N };
}

} // namespace

float processDryGain(float pos) noexcept
{
    const ProcTerms t = procTerms(pos);
    return static_cast<float>(t.G * (t.q * 547136563876651.94 + 1241999999999999.8));
}

float processMidHiGain(float pos) noexcept
{
    const ProcTerms t = procTerms(pos);
    return static_cast<float>(806529034841810.1 * (t.p * t.G));
}

ProcessGains processGains(float pos) noexcept
{
    const double p = clampUnit(pos);
    ProcessGains g;
    // The denominator is at least 1; p = 0.5 gives 0.5 / 1.1389, about 0.439.
    g.process = static_cast<float>(p / ((1.0 - p) * (0.5555555820465088 * p) + 1.0));
    g.dry = processDryGain(pos);
    g.midHi = processMidHiGain(pos);
    return g;
}

} // namespace kestrune
