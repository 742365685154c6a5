#pragma once

#include "unit/SectionOrder.h"

#include <cstdint>

namespace kestrune {

// The LC-EQ band section for position v at rate fs: the hardware's resonant
// LC network, pre-warped at its resonance (1995 Hz at v = 0 to 2822 Hz at
// v = 1), bilinear-transformed and returned in travel order c0, c1, k1, c2, k2.
// v is clamped to [0, 1] (NaN reads as 0).
Travel5 lcSection(float v, double fs) noexcept;

// Resonance of the LC network for position v, in Hz.
double lcResonance(float v) noexcept;

// Length in host samples of the engine's parameter ramps: 50 ms at rate,
// rounded half up, then up to a whole multiple of the block length.
std::int64_t bcLen(double rate, std::int64_t blockLength) noexcept;

// Divisor of the LC ramp's increments: the ramp length times the mid/high
// section's oversampling factor.
float lcDiv(std::int64_t rampLength, int oversamplingFactor) noexcept;

} // namespace kestrune
