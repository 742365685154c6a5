#pragma once

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define KESTRUNE_HAS_SSE2 1
#else
 #include <cmath>
 #define KESTRUNE_HAS_SSE2 0
#endif

// Code that runs in 128-bit lanes can be compiled a second time for processors
// with AVX: the same instructions in their three-operand (VEX) form, so the
// same IEEE operations in the same order and bit for bit the same results,
// with fewer register copies. KESTRUNE_WIDE marks such a second form,
// KESTRUNE_INLINE the body both forms share.
#if KESTRUNE_HAS_SSE2 && (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
 #define KESTRUNE_WIDE_LANES 1
 #define KESTRUNE_WIDE __attribute__((target("avx")))
 #define KESTRUNE_INLINE __attribute__((always_inline)) inline
#else
 #define KESTRUNE_WIDE_LANES 0
 #define KESTRUNE_WIDE
 #define KESTRUNE_INLINE inline
#endif

namespace kestrune {

// True when this processor runs the AVX forms (decided once when the library
// loads, before any audio runs).
bool hasWideLanes() noexcept;

// Four float lanes. Every arithmetic operation is the single IEEE operation on
// each lane, so a lane computes bit for bit what the same scalar expression in
// the same order computes: the engine runs its two channels (and its two tune
// sections of both channels) side by side in one of these without changing a
// result. No fused operations, no reassociation. Without SSE2 the lanes are a
// plain array with the same meaning.
struct F4
{
#if KESTRUNE_HAS_SSE2
    __m128 v;

    static F4 zero() noexcept { return { _mm_setzero_ps() }; }
    static F4 all(float x) noexcept { return { _mm_set1_ps(x) }; }
    // [a, b, c, d]
    static F4 set(float a, float b, float c, float d) noexcept { return { _mm_setr_ps(a, b, c, d) }; }
    // [l, r, 0, 0]
    static F4 pair(float l, float r) noexcept { return { _mm_setr_ps(l, r, 0.0f, 0.0f) }; }
    static F4 load(const float* p) noexcept { return { _mm_loadu_ps(p) }; }
    void store(float* p) const noexcept { _mm_storeu_ps(p, v); }

    float lane0() const noexcept { return _mm_cvtss_f32(v); }
    float lane1() const noexcept { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1))); }
    // Lanes 0 and 1 to l and r.
    void storePair(float& l, float& r) const noexcept
    {
        l = lane0();
        r = lane1();
    }

    friend F4 operator+(F4 a, F4 b) noexcept { return { _mm_add_ps(a.v, b.v) }; }
    friend F4 operator-(F4 a, F4 b) noexcept { return { _mm_sub_ps(a.v, b.v) }; }
    friend F4 operator*(F4 a, F4 b) noexcept { return { _mm_mul_ps(a.v, b.v) }; }

    // [a0, a1, b0, b1]
    static F4 lowHalves(F4 a, F4 b) noexcept { return { _mm_movelh_ps(a.v, b.v) }; }
    // [a2, a3, b2, b3]
    static F4 highHalves(F4 a, F4 b) noexcept { return { _mm_movehl_ps(b.v, a.v) }; }
    // [a0, b0, a1, b1]
    static F4 interleaveLow(F4 a, F4 b) noexcept { return { _mm_unpacklo_ps(a.v, b.v) }; }
    // Lanes 0 and 1 to p[0] and p[1].
    void storeLow(float* p) const noexcept { _mm_storel_pi(reinterpret_cast<__m64*>(p), v); }
    // Lanes 2 and 3 to p[0] and p[1].
    void storeHigh(float* p) const noexcept { _mm_storeh_pi(reinterpret_cast<__m64*>(p), v); }
    // [a2, a3, a2, a3]
    static F4 highHalf(F4 a) noexcept { return { _mm_movehl_ps(a.v, a.v) }; }
    // Per lane: a >= 0 ? a : b (a NaN takes b).
    static F4 nonNegativeOr(F4 a, F4 b) noexcept
    {
        const __m128 m = _mm_cmpge_ps(a.v, _mm_setzero_ps());
        return { _mm_or_ps(_mm_and_ps(m, a.v), _mm_andnot_ps(m, b.v)) };
    }
    // Per lane: a > b ? a : b (a NaN takes b).
    static F4 maxOr(F4 a, F4 b) noexcept { return { _mm_max_ps(a.v, b.v) }; }
    // Per lane: a < b ? a : b (a NaN takes b).
    static F4 minOr(F4 a, F4 b) noexcept { return { _mm_min_ps(a.v, b.v) }; }
#else
    float v[4];

    static F4 zero() noexcept { return { { 0.0f, 0.0f, 0.0f, 0.0f } }; }
    static F4 all(float x) noexcept { return { { x, x, x, x } }; }
    static F4 set(float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
    static F4 pair(float l, float r) noexcept { return { { l, r, 0.0f, 0.0f } }; }
    static F4 load(const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    void store(float* p) const noexcept
    {
        for (int i = 0; i < 4; ++i)
            p[i] = v[i];
    }

    float lane0() const noexcept { return v[0]; }
    float lane1() const noexcept { return v[1]; }
    void storePair(float& l, float& r) const noexcept
    {
        l = v[0];
        r = v[1];
    }

    friend F4 operator+(F4 a, F4 b) noexcept { return { { a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3] } }; }
    friend F4 operator-(F4 a, F4 b) noexcept { return { { a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3] } }; }
    friend F4 operator*(F4 a, F4 b) noexcept { return { { a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3] } }; }

    static F4 lowHalves(F4 a, F4 b) noexcept { return { { a.v[0], a.v[1], b.v[0], b.v[1] } }; }
    static F4 highHalves(F4 a, F4 b) noexcept { return { { a.v[2], a.v[3], b.v[2], b.v[3] } }; }
    static F4 interleaveLow(F4 a, F4 b) noexcept { return { { a.v[0], b.v[0], a.v[1], b.v[1] } }; }
    void storeLow(float* p) const noexcept
    {
        p[0] = v[0];
        p[1] = v[1];
    }
    void storeHigh(float* p) const noexcept
    {
        p[0] = v[2];
        p[1] = v[3];
    }
    static F4 highHalf(F4 a) noexcept { return { { a.v[2], a.v[3], a.v[2], a.v[3] } }; }
    static F4 nonNegativeOr(F4 a, F4 b) noexcept
    {
        F4 r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = a.v[i] >= 0.0f ? a.v[i] : b.v[i];
        return r;
    }
    static F4 maxOr(F4 a, F4 b) noexcept
    {
        F4 r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = a.v[i] > b.v[i] ? a.v[i] : b.v[i];
        return r;
    }
    static F4 minOr(F4 a, F4 b) noexcept
    {
        F4 r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = a.v[i] < b.v[i] ? a.v[i] : b.v[i];
        return r;
    }
#endif
};

// Two double lanes, in the same spirit as F4: each operation is the single
// IEEE operation on each lane, so a lane computes bit for bit what the scalar
// expression in the same order computes. The bass row builder runs a row's
// numerator and denominator (and its two sections) side by side in these.
struct D2
{
#if KESTRUNE_HAS_SSE2
    __m128d v;

    static D2 all(double x) noexcept { return { _mm_set1_pd(x) }; }
    // [a, b]
    static D2 set(double a, double b) noexcept { return { _mm_setr_pd(a, b) }; }
    double lane0() const noexcept { return _mm_cvtsd_f64(v); }
    double lane1() const noexcept { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
    // Lanes 0 and 1 of a, widened.
    static D2 widen(F4 a) noexcept { return { _mm_cvtps_pd(a.v) }; }
    // [lane 0, lane 1, 0, 0], each rounded to the nearest float.
    F4 narrow() const noexcept { return { _mm_cvtpd_ps(v) }; }

    friend D2 operator+(D2 a, D2 b) noexcept { return { _mm_add_pd(a.v, b.v) }; }
    friend D2 operator-(D2 a, D2 b) noexcept { return { _mm_sub_pd(a.v, b.v) }; }
    friend D2 operator*(D2 a, D2 b) noexcept { return { _mm_mul_pd(a.v, b.v) }; }
    friend D2 operator/(D2 a, D2 b) noexcept { return { _mm_div_pd(a.v, b.v) }; }
    // The sign flipped (as unary minus, not 0 - a).
    D2 operator-() const noexcept { return { _mm_xor_pd(v, _mm_set1_pd(-0.0)) }; }

    static D2 sqrt(D2 a) noexcept { return { _mm_sqrt_pd(a.v) }; }
    // Per lane: a < 0 ? 0 : a (a NaN passes through).
    static D2 atLeastZero(D2 a) noexcept { return { _mm_max_pd(_mm_setzero_pd(), a.v) }; }
    // Per lane: a >= 0 ? a : b (a NaN takes b).
    static D2 nonNegativeOr(D2 a, D2 b) noexcept
    {
        const __m128d m = _mm_cmpge_pd(a.v, _mm_setzero_pd());
        return { _mm_or_pd(_mm_and_pd(m, a.v), _mm_andnot_pd(m, b.v)) };
    }
#else
    double v[2];

    static D2 all(double x) noexcept { return { { x, x } }; }
    static D2 set(double a, double b) noexcept { return { { a, b } }; }
    double lane0() const noexcept { return v[0]; }
    double lane1() const noexcept { return v[1]; }
    static D2 widen(F4 a) noexcept { return { { static_cast<double>(a.v[0]), static_cast<double>(a.v[1]) } }; }
    F4 narrow() const noexcept { return F4::pair(static_cast<float>(v[0]), static_cast<float>(v[1])); }

    friend D2 operator+(D2 a, D2 b) noexcept { return { { a.v[0] + b.v[0], a.v[1] + b.v[1] } }; }
    friend D2 operator-(D2 a, D2 b) noexcept { return { { a.v[0] - b.v[0], a.v[1] - b.v[1] } }; }
    friend D2 operator*(D2 a, D2 b) noexcept { return { { a.v[0] * b.v[0], a.v[1] * b.v[1] } }; }
    friend D2 operator/(D2 a, D2 b) noexcept { return { { a.v[0] / b.v[0], a.v[1] / b.v[1] } }; }
    D2 operator-() const noexcept { return { { -v[0], -v[1] } }; }

    static D2 sqrt(D2 a) noexcept { return { { std::sqrt(a.v[0]), std::sqrt(a.v[1]) } }; }
    static D2 atLeastZero(D2 a) noexcept { return { { a.v[0] < 0.0 ? 0.0 : a.v[0], a.v[1] < 0.0 ? 0.0 : a.v[1] } }; }
    static D2 nonNegativeOr(D2 a, D2 b) noexcept
    {
        return { { a.v[0] >= 0.0 ? a.v[0] : b.v[0], a.v[1] >= 0.0 ? a.v[1] : b.v[1] } };
    }
#endif
};

} // namespace kestrune
