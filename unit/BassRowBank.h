#pragma once

#include "unit/bass/BassCircuit.h"
#include "unit/bass/BassRowSet.h"

#include <cstdint>

namespace kestrune {

// The 64 bass rows for one Bass Sound position and rate. Each row is a pure
// function of the position, the rate and its index, so a row is built only
// when it is first read after the position or the rate changed: a Bass Sound
// change costs one evaluation of the circuit model and the rows actually used
// (row 63, and the rows the compression detector picks), not all 64. A row
// read here is bit for bit the row bassBuildAll builds.
//
// The engine keeps one bank and hands it to both channels' sections, which
// then install bit-identical rows from a single build. A plain value with no
// pointers: copying the engine copies the rows built so far and the means to
// build the others. Reading builds into the bank, so a bank is read by one
// thread at a time, like the engine that owns it; nothing allocates or locks.
class BassRowBank
{
public:
    // New rate: stores it and marks the rows stale, so the next refresh
    // takes the position again even when it is unchanged.
    void setRate(double r) noexcept
    {
        rate_ = r;
        builtPos_ = -1.0f;
        hasPosition_ = false;
        ready_ = 0;
    }

    // Takes position v when it differs from the current one (a NaN on either
    // side counts as different; a non-finite v is ignored): evaluates the
    // circuit model and marks every row unbuilt. Returns true when it did.
    bool refresh(float v) noexcept;

    // Row j (clamped to 0..63), built first if it is not yet. Without a
    // position (before the first refresh, or after a new rate until the next)
    // every row reads as zeros.
    const float* row(int j) const noexcept;

    // Row j's ten values before rounding to float (the row is built first if
    // it is not yet), for a bass stage that runs in double; zeros without a
    // position, as row() reads.
    const double* rowValues(int j) const noexcept;

    // All 64 rows, the missing ones built first.
    const BassRowSet& all() const noexcept;

    // Whether row j is built for the current position and rate.
    bool isBuilt(int j) const noexcept { return j >= 0 && j < BassRowSet::kRows && ((ready_ >> j) & 1u) != 0; }

    // Evaluations of the circuit model so far.
    std::uint64_t builds() const noexcept { return builds_; }

    // Rows built so far, over every position.
    std::uint64_t rowsBuilt() const noexcept { return rowsBuilt_; }

private:
    void build(int j) const noexcept;
    // Row j clamped to 0..63 and built if it is not yet; -1 without a position.
    int builtRow(int j) const noexcept;

    double rate_ = 48000.0;  // the bass model's rate
    float builtPos_ = -1.0f; // position the rows stand for (-1: stale)
    std::uint64_t builds_ = 0;
    bool hasPosition_ = false;
    bassarm::BassPolys polys_ {};
    double transform_ = 0.0; // the bilinear constant at transformRate_
    double transformRate_ = 0.0;
    mutable std::uint64_t ready_ = 0; // bit j: row j is built
    mutable std::uint64_t rowsBuilt_ = 0;
    mutable BassRowSet set_ {};
    mutable double values_[BassRowSet::kRows][BassRowSet::kRowLength] {};
};

} // namespace kestrune
