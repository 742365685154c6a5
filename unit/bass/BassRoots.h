#pragma once

namespace kestrune {

// Closed-form roots of c[0] + c[1] s + ... + c[n] s^n for n <= 4.
//
// On entry *degree holds n; on return the effective degree once leading
// coefficients that are exactly zero are dropped (c[0] is never tested, a
// NaN counts as non-zero; a degree outside 1..4 comes back as 0).
//
// The roots go into two slots of two doubles each (slots[0..1], slots[2..3]).
// A slot holds either two real roots, the larger first, or one complex pair
// as (real part, imaginary part >= 0). Bit e of the result is set when slot e
// holds a pair. For an odd degree the lone real root is the first value of
// the last slot used (slot 0 for degree 1, slot 1 for degree 3), and the
// second value of that slot is left as it was.
//
// workspace is not used (callers pass nullptr). No allocation, fixed time.
int bassRoots(double* slots, const double* c, int* degree, void* workspace);

} // namespace kestrune
