#pragma once

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define KESTRUNE_HAS_SSE2 1
#else
 #define KESTRUNE_HAS_SSE2 0
#endif

namespace kestrune {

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

} // namespace kestrune
