#pragma once

#include "unit/Lanes.h"

namespace kestrune {

// The decimator's sums for both channels at once: yl = Σ t[i]·xl[i] and
// yr = Σ t[i]·xr[i] for i < n, each in eight interleaved partial sums (term i
// goes to sum i mod 8, in order of i), combined as
// ((s0 + s1) + (s2 + s3)) + ((s4 + s5) + (s6 + s7)), then the remaining
// n mod 8 terms added in order. Every step is one IEEE single operation, so
// the result is the same bit for bit on every processor; where the processor
// has 256-bit lanes (AVX) the eight sums run in one register, otherwise in
// two 128-bit ones.
void decimatorDotPair(const float* t, const float* xl, const float* xr, int n,
                      float& yl, float& yr) noexcept;

// The same sums as lanes [yl, yr, 0, 0], for callers that go on in lanes.
F4 decimatorDotLanes(const float* t, const float* xl, const float* xr, int n) noexcept;

// True when decimatorDotPair runs on 256-bit lanes on this processor.
bool decimatorDotWide() noexcept;

// The 128-bit form alone, whatever the processor (for comparisons).
void decimatorDotPairNarrow(const float* t, const float* xl, const float* xr, int n,
                            float& yl, float& yr) noexcept;

} // namespace kestrune
