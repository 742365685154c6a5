#pragma once

#include <array>

// The mid/high section's linear-phase decimators. All three are exactly
// symmetric; their taps are held here in full.

namespace kestrune {

constexpr int kDec4Taps = 129;
constexpr int kDec2Taps = 65;

// x4 decimator of the 192 kHz class (DC gain 1.00022).
extern const std::array<float, kDec4Taps> kDecTapsHex;
// x4 decimator of the 176.4 kHz class (DC gain 0.99987).
extern const std::array<float, kDec4Taps> kDec176Taps;
// x2 decimator (DC gain 0.99986).
extern const std::array<float, kDec2Taps> kDec2x65Hex;

} // namespace kestrune
