#pragma once

#include "unit/bass/BassRowSet.h"

#include <cstdint>

namespace kestrune {

// The 64 bass rows for one Bass Sound position and rate, rebuilt only when
// the position or the rate changes. The engine keeps one bank and hands it to
// both channels' sections, which then install bit-identical rows from a single
// build. A plain value with no pointers: copying the engine copies the rows.
struct BassRowBank
{
    double rate = 48000.0;   // the bass model's rate
    float builtPos = -1.0f;  // position the rows were built for (-1: stale)
    std::uint64_t builds = 0; // number of model builds so far
    BassRowSet set {};

    // New rate: stores it and marks the rows stale, so the next refresh
    // rebuilds even for an unchanged position.
    void setRate(double r) noexcept
    {
        rate = r;
        builtPos = -1.0f;
    }

    // Rebuilds the rows when v differs from the built position (a NaN on
    // either side counts as different). Returns true when it built.
    bool refresh(float v) noexcept;

    const float* row(int j) const noexcept { return set.rows[j]; }
};

} // namespace kestrune
