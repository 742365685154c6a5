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

// Pairs of quartics c[i] and d[i] (degree 4 on entry), each solved exactly as
// bassRoots solves it, on the path the bass circuit's polynomials take:
// leading coefficient not zero, the resolvent cubic in Viete's form with its
// largest root cos(phi) m - g, and R^2 above the split threshold. For a pair
// on that path solved[i] is true and the slots and bits of both come out bit
// for bit as bassRoots gives them. For any other pair solved[i] is false and
// its slots and bits are not written: the caller solves it with bassRoots.
// count is at most kQuarticPairsMax.
constexpr int kQuarticPairsMax = 16;
void bassRootsQuarticPairs(int count, const double (*c)[5], const double (*d)[5],
                           double (*slotsC)[4], double (*slotsD)[4], int* bitsC, int* bitsD,
                           bool* solved);

} // namespace kestrune
