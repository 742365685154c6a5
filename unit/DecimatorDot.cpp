#include "unit/DecimatorDot.h"

#include "unit/Lanes.h"

#if KESTRUNE_HAS_SSE2 && (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
 #define KESTRUNE_WIDE_DOT 1
#else
 #define KESTRUNE_WIDE_DOT 0
#endif

namespace kestrune {

namespace {

inline float combine(const float* a, const float* b) noexcept
{
    return ((a[0] + a[1]) + (a[2] + a[3])) + ((b[0] + b[1]) + (b[2] + b[3]));
}

#if KESTRUNE_WIDE_DOT
// The eight sums of each channel are combined in lanes: a horizontal add is
// one IEEE addition per lane of neighbouring lanes, so three of them give
// ((s0 + s1) + (s2 + s3)) + ((s4 + s5) + (s6 + s7)) for both channels at once.
__attribute__((target("avx")))
F4 dotPairWide(const float* t, const float* xl, const float* xr, int n) noexcept
{
    __m256 l = _mm256_setzero_ps(), r = _mm256_setzero_ps();
    const int whole = n & ~7;
#pragma GCC unroll 4
    for (int i = 0; i < whole; i += 8)
    {
        const __m256 tv = _mm256_loadu_ps(t + i);
        l = _mm256_add_ps(l, _mm256_mul_ps(tv, _mm256_loadu_ps(xl + i)));
        r = _mm256_add_ps(r, _mm256_mul_ps(tv, _mm256_loadu_ps(xr + i)));
    }
    // [l0+l1, l2+l3, l4+l5, l6+l7], the same for r, then the pairs of those.
    const __m128 pl = _mm_hadd_ps(_mm256_castps256_ps128(l), _mm256_extractf128_ps(l, 1));
    const __m128 pr = _mm_hadd_ps(_mm256_castps256_ps128(r), _mm256_extractf128_ps(r, 1));
    const __m128 quads = _mm_hadd_ps(pl, pr);
    const __m128 sums = _mm_hadd_ps(quads, quads);
    F4 y { _mm_movelh_ps(sums, _mm_setzero_ps()) };
    for (int i = whole; i < n; ++i)
        y = y + F4::all(t[i]) * F4::pair(xl[i], xr[i]);
    return y;
}

// Decided once when the library loads, before any audio runs.
bool detectWide() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}

const bool wide = detectWide();
#else
constexpr bool wide = false;
#endif

} // namespace

void decimatorDotPairNarrow(const float* t, const float* xl, const float* xr, int n,
                            float& yl, float& yr) noexcept
{
    F4 l0 = F4::zero(), l1 = F4::zero(), r0 = F4::zero(), r1 = F4::zero();
    const int whole = n & ~7;
#pragma GCC unroll 4
    for (int i = 0; i < whole; i += 8)
    {
        const F4 t0 = F4::load(t + i), t1 = F4::load(t + i + 4);
        l0 = l0 + t0 * F4::load(xl + i);
        l1 = l1 + t1 * F4::load(xl + i + 4);
        r0 = r0 + t0 * F4::load(xr + i);
        r1 = r1 + t1 * F4::load(xr + i + 4);
    }
    float a[4], b[4];
    l0.store(a);
    l1.store(b);
    float sl = combine(a, b);
    r0.store(a);
    r1.store(b);
    float sr = combine(a, b);
    for (int i = whole; i < n; ++i)
    {
        sl += t[i] * xl[i];
        sr += t[i] * xr[i];
    }
    yl = sl;
    yr = sr;
}

F4 decimatorDotLanes(const float* t, const float* xl, const float* xr, int n) noexcept
{
#if KESTRUNE_WIDE_DOT
    if (wide)
        return dotPairWide(t, xl, xr, n);
#endif
    float yl, yr;
    decimatorDotPairNarrow(t, xl, xr, n, yl, yr);
    return F4::pair(yl, yr);
}

void decimatorDotPair(const float* t, const float* xl, const float* xr, int n,
                      float& yl, float& yr) noexcept
{
    decimatorDotLanes(t, xl, xr, n).storePair(yl, yr);
}

bool decimatorDotWide() noexcept
{
    return wide;
}

} // namespace kestrune
