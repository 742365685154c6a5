#include "unit/BassRowBank.h"

#include "unit/bass/BassRowBuilder.h"

#include <cmath>

namespace kestrune {

bool BassRowBank::refresh(float v) noexcept
{
    if (! std::isfinite(v))
        return false;
    if (hasPosition_ && v == builtPos)
        return false;
    bassarm::bassPrep(static_cast<double>(v), polys_);
    if (! (transformRate_ == rate))
    {
        // The transform's constant depends on the rate alone: taken once per rate.
        transform_ = bassTransformConstant(rate);
        transformRate_ = rate;
    }
    builtPos = v;
    hasPosition_ = true;
    ready_ = 0;
    ++builds;
    return true;
}

void BassRowBank::build(int j) const noexcept
{
    bassBuildRows(polys_, transform_, j, 1, set_.rows + j);
    ready_ |= std::uint64_t { 1 } << j;
    ++rowsBuilt_;
}

const float* BassRowBank::row(int j) const noexcept
{
    static constexpr float kNoRow[BassRowSet::kRowLength] {};
    if (! hasPosition_)
        return kNoRow;
    j = j < 0 ? 0 : (j >= BassRowSet::kRows ? BassRowSet::kRows - 1 : j);
    if (! isBuilt(j))
        build(j);
    return set_.rows[j];
}

const BassRowSet& BassRowBank::all() const noexcept
{
    if (! hasPosition_)
    {
        static constexpr BassRowSet kNoRows {};
        return kNoRows;
    }
    for (int j = 0; j < BassRowSet::kRows; ++j)
        if (! isBuilt(j))
            build(j);
    return set_;
}

} // namespace kestrune
