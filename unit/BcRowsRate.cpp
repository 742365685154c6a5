#include "unit/BcRowsRate.h"

#include <array>

namespace kestrune {

const BassRowSet& bcRowsRate(RowRateIndex cls) noexcept
{
    static const std::array<BassRowSet, kRowRateClasses> table = [] {
        std::array<BassRowSet, kRowRateClasses> t {};
        for (int c = 0; c < kRowRateClasses; ++c)
            bassBuildAll(0.5f, nominalRate(static_cast<RowRateIndex>(c)), t[static_cast<unsigned>(c)]);
        return t;
    }();
    return table[static_cast<unsigned>(rowRateEntry(cls))];
}

} // namespace kestrune
