#pragma once

#include "unit/SectionOrder.h"

namespace kestrune {

// A second-order IIR section in lattice-ladder form: reflection coefficients
// k2, k1, ladder taps c0, c1, c2 and the two states g1, g0, in that field
// order (storage order, see SectionOrder.h). A plain value: copy it freely.
struct SvfSection
{
    float k2 = 0.0f, k1 = 0.0f;
    float c0 = 0.0f, c1 = 0.0f, c2 = 0.0f;
    float g1 = 0.0f, g0 = 0.0f;

    // One sample through the section:
    //   m = x - k2·g1, o = m - k1·g0, g1' = k1·o + g0, g2 = k2·m + g1,
    //   y = (c1·g1' + c2·g2) + c0·o
    float process(float x) noexcept { return latticeStep(x, k2, k1, c0, c1, c2, g1, g0); }

    // The same step on any lane type with +, - and * (float, F4), so that
    // sections run side by side compute exactly what one section computes.
    template <typename T>
    static T latticeStep(T x, T k2, T k1, T c0, T c1, T c2, T& g1, T& g0) noexcept
    {
        const T m = x - k2 * g1;
        const T o = m - k1 * g0;
        const T g1n = k1 * o + g0;
        const T g2 = k2 * m + g1;
        const T y = (c1 * g1n + c2 * g2) + c0 * o;
        g1 = g1n;
        g0 = o;
        return y;
    }

    void clearState() noexcept
    {
        g1 = 0.0f;
        g0 = 0.0f;
    }

    void setTravel(const Travel5& t) noexcept
    {
        c0 = t[tC0];
        c1 = t[tC1];
        k1 = t[tK1];
        c2 = t[tC2];
        k2 = t[tK2];
    }
    Travel5 travel() const noexcept { return { c0, c1, k1, c2, k2 }; }

    void setStorage(const float* s) noexcept
    {
        k2 = s[sK2];
        k1 = s[sK1];
        c0 = s[sC0];
        c1 = s[sC1];
        c2 = s[sC2];
    }
    void getStorage(float* s) const noexcept
    {
        s[sK2] = k2;
        s[sK1] = k1;
        s[sC0] = c0;
        s[sC1] = c1;
        s[sC2] = c2;
    }
};

// The section equal to the normalised biquad
//   (b0 + b1·z^-1 + b2·z^-2) / (1 + a1·z^-1 + a2·z^-2),
// computed in double and rounded to float, in travel order.
Travel5 biquadToSection(double b0, double b1, double b2, double a1, double a2) noexcept;
// The same five values before rounding.
Travel5d biquadToSectionValues(double b0, double b1, double b2, double a1, double a2) noexcept;

// Maps the analogue prototype (b0 + b1·s + b2·s²)/(a0 + a1·s + a2·s²) through
// the bilinear transform s = K·(1 - z^-1)/(1 + z^-1) and returns the section
// in travel order.
Travel5 bilinearSection(double b0, double b1, double b2,
                        double a0, double a1, double a2, double K) noexcept;
// The same five values before rounding.
Travel5d bilinearSectionValues(double b0, double b1, double b2,
                               double a0, double a1, double a2, double K) noexcept;

} // namespace kestrune
