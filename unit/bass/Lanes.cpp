/*
 * Detects AVX once during static initialisation and answers later queries from that flag; builds
 * without wide lanes report false.
 */
#include "unit/bass/Lanes.h"

namespace kestrune {

namespace {

bool detectWideLanes() noexcept
{
#if KESTRUNE_WIDE_LANES
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
#else
    return false;
#endif
}

const bool wideLanes = detectWideLanes();

} // namespace

bool hasWideLanes() noexcept
{
    return wideLanes;
}

} // namespace kestrune
