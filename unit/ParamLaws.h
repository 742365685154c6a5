#pragma once

#include "unit/SectionOrder.h"

#include <array>

// Parameter laws: normalised knob positions (0..1) to the gains and factors
// the signal path uses. Each law is computed in double from the hardware's
// component values and returned as a float. Every law clamps its position to
// [0, 1] in a NaN-safe way (a NaN position reads as 0).

namespace kestrune {

// Clamps v to [0, 1]; NaN gives 0.
constexpr float clampUnit(float v) noexcept
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

using Taper21 = std::array<double, 21>;

// Resistance fraction of the front-panel pots at 5 % steps of rotation.
extern const Taper21 kTaperTabBits;

// The audio taper shared by the Intensity, LC-EQ and Mid-Hi Tune pots.
extern const Taper21 kLcEqTableHex;

// Linear interpolation of a 21-point taper at 20·v (v clamped to [0, 1]).
double taper(float v, const Taper21& T) noexcept;

// Drive and Output gain: (1000·p + 51)/551 with p = taper(v);
// 0.0925589837 at 0, 1.0 at 0.5, 1.90744102 at 1.
float gDriveLaw(float v) noexcept;
float ogLaw(float v) noexcept;

// Stereo Expander width: 2.25/(2.25 - 1.25·p); 1 at 0, 2.25 at 1.
float seLaw(float v) noexcept;

// Intensity raw gain from the pot network; 0 below 0.05, 0.37480065 at 1.
float itLawRaw(float v) noexcept;

// Intensity gain: kIntGain interpolated at 1000·v; 0 at v <= 0, 1 at v >= 1.
float itLaw(float v) noexcept;

// kIntGain[i] = itLawRaw(i/1000) / itLawRaw(1), 1001 floats; built once, the
// first time it is asked for (the engine's constructor asks before any audio
// runs).
constexpr int kIntGainSize = 1001;
const std::array<float, kIntGainSize>& intGainTable() noexcept;

// The Process gains for Process position p.
struct ProcessGains
{
    float process = 0.0f; // p / ((1 - p)·(5/9)·p + 1)
    float dry = 1.0f;     // dry gain, also the intensity input scale
    float midHi = 0.0f;   // mid-hi gain
};
ProcessGains processGains(float p) noexcept;

// The dry-gain law alone (equal to the intensity input scale).
float processDryGain(float p) noexcept;
// The mid-hi gain law alone: 0 at 0, 0.28509334 at 0.5, 0.64937925 at 1.
float processMidHiGain(float p) noexcept;
// The intensity input scale for Process position p (equal to the dry gain).
inline float intensityScale(float p) noexcept { return processDryGain(p); }

// The three fixed sections of the wet cascade, in travel order.
extern const std::array<Travel5, 3> kWetSections;

} // namespace kestrune
