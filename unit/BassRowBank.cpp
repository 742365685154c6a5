#include "unit/BassRowBank.h"

#include <cmath>

namespace kestrune {

bool BassRowBank::refresh(float v) noexcept
{
    if (! std::isfinite(v))
        return false;
    if (v == builtPos)
        return false;
    bassBuildAll(v, rate, set);
    builtPos = v;
    ++builds;
    return true;
}

} // namespace kestrune
