#pragma once

namespace kestrune {

// 64 rows of the bass filter, one per setting of the compression element.
// Row j stands for the conductance b = j / 27720 S: row 0 is the most
// compressed, row 63 (b = 1/440 S) the uncompressed filter.
// Each row is two lattice-ladder sections in travel order:
//   section A: m0 (c0), m1 (c1), k1, m2 (c2), k2
//   section B: m0 (c0), m1 (c1), k1, m2 (c2), k2
struct BassRowSet
{
    static constexpr int kRows = 64;
    static constexpr int kRowLength = 10;
    float rows[kRows][kRowLength];
};

// Builds all 64 rows for Bass Sound position x (0..1) at the given sample
// rate. Allocates nothing, takes no lock, keeps no state: safe on the audio
// thread and on several threads at once.
void bassBuildAll(float x, double rate, BassRowSet& out);

} // namespace kestrune
