#include "unit/BassRowBank.h"

#include "unit/bass/BassRoots.h"
#include "unit/bass/BassRowBuilder.h"

#include <cmath>

namespace kestrune {

bool BassRowBank::refresh(float v) noexcept
{
    if (!std::isfinite(v))
        return false;
    if (hasPosition_ && v == builtPos_)
        return false;
    bassarm::bassPrep(static_cast<double>(v), polys_);
    if (!(transformRate_ == rate_))
    {
        // The transform's constant depends on the rate alone: taken once per rate.
        transform_ = bassTransformConstant(rate_);
        transformRate_ = rate_;
    }
    builtPos_ = v;
    hasPosition_ = true;
    ready_ = 0;
    ++builds_;
    return true;
}

void BassRowBank::build(int j) const noexcept
{
    // A row missing next to one already built means the detector is moving
    // through the rows: the next few unbuilt rows on its way are built with
    // it, in one batch, which costs less a row than one at a time and keeps a
    // fast sweep (a loud attack) from building row after row on its own.
    constexpr int kRun = 4;
    static_assert(kRun <= kQuarticPairsMax, "bassBuildRows builds at most kQuarticPairsMax rows a call");
    const bool down = j + 1 < BassRowSet::kRows && isBuilt(j + 1);
    const bool up = j > 0 && isBuilt(j - 1);
    int first = j, last = j;
    if (down != up)
    {
        for (int k = 1; k < kRun; ++k)
        {
            const int next = down ? j - k : j + k;
            if (next < 0 || next >= BassRowSet::kRows || isBuilt(next))
                break;
            (down ? first : last) = next;
        }
    }
    const int count = last - first + 1;
    bassBuildRowValues(polys_, transform_, first, count, values_ + first);
    for (int k = first; k <= last; ++k)
        bassRoundRow(values_[k], set_.rows[k]);
    for (int k = first; k <= last; ++k)
        ready_ |= std::uint64_t { 1 } << k;
    rowsBuilt_ += static_cast<std::uint64_t>(count);
}

int BassRowBank::builtRow(int j) const noexcept
{
    if (!hasPosition_)
        return -1;
    j = j < 0 ? 0 : (j >= BassRowSet::kRows ? BassRowSet::kRows - 1 : j);
    if (!isBuilt(j))
        build(j);
    return j;
}

const float* BassRowBank::row(int j) const noexcept
{
    static constexpr float kNoRow[BassRowSet::kRowLength] {};
    const int k = builtRow(j);
    return k < 0 ? kNoRow : set_.rows[k];
}

const double* BassRowBank::rowValues(int j) const noexcept
{
    static constexpr double kNoRow[BassRowSet::kRowLength] {};
    const int k = builtRow(j);
    return k < 0 ? kNoRow : values_[k];
}

const BassRowSet& BassRowBank::all() const noexcept
{
    if (!hasPosition_)
    {
        static constexpr BassRowSet kNoRows {};
        return kNoRows;
    }
    for (int j = 0; j < BassRowSet::kRows; ++j)
        if (!isBuilt(j))
            build(j);
    return set_;
}

} // namespace kestrune
