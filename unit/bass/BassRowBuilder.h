#pragma once

#include "unit/bass/BassCircuit.h"

namespace kestrune {

// Conductance of the compression element per row: row j is built for
// b = j * kBassRowStep siemens, so row 0 is b = 0 and row 63 is b = 1/440 S.
constexpr double kBassRowStep = 1.0 / 27720.0;

// The largest magnitude a stored reflection coefficient takes: the float just
// inside 1. At the highest rates the lowest pole of section b sits so close
// to z = 1 that its reflection coefficient would round to exactly -1 (a pole
// on the unit circle); it is held here instead.
constexpr float kBassMaxReflection = 0.99999994f;

// Frequency in Hz at which the bilinear transform is prewarped at this rate:
// 1000 Hz, or 0.49875 * rate where that is lower.
double bassPrewarpHz(double rate);

// Row j (0..63) of the bass filter at this rate, as ten doubles in field
// order (section a m0, m1, k1, m2, k2, then section b), before rounding.
// The coefficient arrays are those of bassarm::BassPolys.
void bassRowValues(const double* numSlope, const double* numBase,
                   const double* denSlope, const double* denBase,
                   double rate, int j, double* values);

// The same values computed one polynomial and one section at a time, the
// plain form of the arithmetic. bassRowValues and bassBuildAll solve several
// rows' numerators and denominators side by side in SIMD lanes and give these
// values bit for bit.
void bassRowValuesOneByOne(const double* numSlope, const double* numBase,
                           const double* denSlope, const double* denBase,
                           double rate, int j, double* values);

// Builds row j (0..63) into ten floats: bassRowValues rounded to nearest,
// with the four reflection coefficients held within +-kBassMaxReflection.
void bassBuildRow(const double* numSlope, const double* numBase,
                  const double* denSlope, const double* denBase,
                  double rate, int j, float* row);

// The bilinear transform's constant at this rate, the same for every row.
double bassTransformConstant(double rate);

// Rows first .. first + count - 1 (count 1 to 16, within 0..63) for one
// position's polynomials and the transform's constant, into rows[0 .. count-1].
// Each row is bit for bit what bassBuildRow and bassBuildAll give, whichever
// rows are built together.
void bassBuildRows(const bassarm::BassPolys& polys, double transform, int first, int count,
                   float (*rows)[10]);

// The same rows' values before rounding (what bassBuildRows rounds), for a bass
// stage that runs in double.
void bassBuildRowValues(const bassarm::BassPolys& polys, double transform, int first, int count,
                        double (*values)[10]);

// One row's ten values rounded as bassBuildRow stores them.
void bassRoundRow(const double* values, float* row);

} // namespace kestrune
