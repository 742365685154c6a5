#include "unit/BcRowsRate.h"

#include <array>

namespace kestrune {

const BassRowSet& bcRowsRate(RowRateIndex cls) noexcept
{
    static const std::array<BassRowSet, 4> table = [] {
        std::array<BassRowSet, 4> t {};
        for (int c = 0; c < 4; ++c)
            bassBuildAll(0.5f, nominalRate(static_cast<RowRateIndex>(c)), t[static_cast<unsigned>(c)]);
        return t;
    }();
    const int c = toInt(cls);
    return table[static_cast<unsigned>(c >= 0 && c <= 3 ? c : 0)];
}

} // namespace kestrune
