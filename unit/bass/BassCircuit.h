#pragma once

namespace kestrune {
namespace bassarm {

// Transfer function of the bass circuit for one Bass Sound pot position:
//   N(s, b) = sum_k (numBase[k] + b * numSlope[k]) * s^k
//   D(s, b) = sum_k (denBase[k] + b * denSlope[k]) * s^k
// with s in rad/s and b the conductance (siemens) of the compression element.
// Index k is the power of s (0 = constant term, 4 = s^4). Numerator and
// denominator share one common scale factor; only their ratio matters.
struct BassPolys
{
    double numBase[5];
    double numSlope[5];
    double denBase[5];
    double denSlope[5];
};

// Evaluates every coefficient that depends on the pot position x (0..1 is the
// travel; other values are used unchanged, a non-finite x propagates). Pure,
// fixed time, no allocation: safe on any thread.
void bassPrep(double x, BassPolys& out);

} // namespace bassarm
} // namespace kestrune
