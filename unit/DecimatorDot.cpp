#include "unit/DecimatorDot.h"

#include "unit/bass/Lanes.h"

namespace kestrune {

namespace {

inline float combine(const float* a, const float* b) noexcept
{
    return ((a[0] + a[1]) + (a[2] + a[3])) + ((b[0] + b[1]) + (b[2] + b[3]));
}

#if KESTRUNE_WIDE_LANES
KESTRUNE_WIDE F4 dotLanesWide(const float* t, const float* xl, const float* xr, int n) noexcept
{
    return decimatorDotLanesWide(t, xl, xr, n);
}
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
#if KESTRUNE_WIDE_LANES
    if (hasWideLanes())
        return dotLanesWide(t, xl, xr, n);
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

} // namespace kestrune
