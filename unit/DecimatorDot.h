#pragma once

#include "unit/bass/Lanes.h"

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

#if KESTRUNE_WIDE_LANES
// The 256-bit form, for code compiled for AVX (KESTRUNE_WIDE) to inline: with
// a constant n its loop unrolls whole.
KESTRUNE_WIDE inline F4 decimatorDotLanesWide(const float* t, const float* xl, const float* xr, int n) noexcept;

// Its parts. Adds terms [from, to) (whole chunks of eight) into the eight
// running sums of each channel.
KESTRUNE_WIDE inline void decimatorChunksWide(const float* t, const float* xl, const float* xr, int from, int to,
                                              __m256& l, __m256& r) noexcept
{
 #pragma GCC unroll 16
    for (int i = from; i < to; i += 8)
    {
        const __m256 tv = _mm256_loadu_ps(t + i);
        l = _mm256_add_ps(l, _mm256_mul_ps(tv, _mm256_loadu_ps(xl + i)));
        r = _mm256_add_ps(r, _mm256_mul_ps(tv, _mm256_loadu_ps(xr + i)));
    }
}

// The eight sums of each channel combined in lanes, [yl, yr, 0, 0]: a
// horizontal add is one IEEE addition per lane of neighbouring lanes, so three
// of them give ((s0 + s1) + (s2 + s3)) + ((s4 + s5) + (s6 + s7)) for both
// channels at once.
KESTRUNE_WIDE inline F4 decimatorCombineWide(__m256 l, __m256 r) noexcept
{
    // [l0+l1, l2+l3, l4+l5, l6+l7], the same for r, then the pairs of those.
    const __m128 pl = _mm_hadd_ps(_mm256_castps256_ps128(l), _mm256_extractf128_ps(l, 1));
    const __m128 pr = _mm_hadd_ps(_mm256_castps256_ps128(r), _mm256_extractf128_ps(r, 1));
    const __m128 quads = _mm_hadd_ps(pl, pr);
    const __m128 sums = _mm_hadd_ps(quads, quads);
    return { _mm_movelh_ps(sums, _mm_setzero_ps()) };
}

KESTRUNE_WIDE inline F4 decimatorDotLanesWide(const float* t, const float* xl, const float* xr, int n) noexcept
{
    __m256 l = _mm256_setzero_ps(), r = _mm256_setzero_ps();
    const int whole = n & ~7;
    decimatorChunksWide(t, xl, xr, 0, whole, l, r);
    F4 y = decimatorCombineWide(l, r);
    for (int i = whole; i < n; ++i)
        y = y + F4::all(t[i]) * F4::pair(xl[i], xr[i]);
    return y;
}
#endif

// The 128-bit form alone, whatever the processor (for comparisons). The others
// run on 256-bit lanes where hasWideLanes() holds.
void decimatorDotPairNarrow(const float* t, const float* xl, const float* xr, int n,
                            float& yl, float& yr) noexcept;

} // namespace kestrune
