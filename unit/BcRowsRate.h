#pragma once

#include "unit/RateClass.h"
#include "unit/bass/BassRowSet.h"

namespace kestrune {

// kBcRowsRate: the bass model's 64 rows at Bass Sound 0.5 for each row-rate
// class at its nominal rate (48000, 44100, 88200, 96000 Hz), in BassRowSet
// layout. Built from the model once, on the first call; MidHi4x's constructor
// makes that call, so the table exists before any audio runs, and it never
// changes afterwards.
const BassRowSet& bcRowsRate(RowRateIndex cls) noexcept;

// Nominal rate of a row-rate class.
constexpr double nominalRate(RowRateIndex cls) noexcept
{
    switch (cls)
    {
        case RowRateIndex::k44: return 44100.0;
        case RowRateIndex::k88: return 88200.0;
        case RowRateIndex::k96: return 96000.0;
        case RowRateIndex::k48: break;
    }
    return 48000.0;
}

} // namespace kestrune
