#pragma once

#include "unit/RateClass.h"

#include <cmath>
#include <cstdint>

namespace kestrune {

// The bass-compression law for position v at rate fs (double precision).
struct BcCoeffs
{
    double aDet = 1.0;     // release coefficient
    double detGain = 0.0;  // detector gain
    double attack = 0.0;   // 1 - exp(-1/(0.022·fs))
    double follower = 0.0; // 1 - exp(-1/(0.1·fs))
    double coupling = 0.0; // 1 - exp(-1/(0.1·fs))
    double feedback = 0.0; // 0.7555555555555555
};
BcCoeffs bcCoeffLaw(float v, double fs) noexcept;

// Release time constant of the law, in seconds.
double bcReleaseTau(float v) noexcept;

// The bass-compression detector, one per engine: low-pass of the summed bass
// outputs, rectifier, envelope with a slow follower, and the row (0..63) both
// channels use. Row 63 is the uncompressed filter.
class BcDetector
{
public:
    static constexpr int kConstants = 15;

    BcDetector() noexcept { setRateClass(RowRateIndex::k48); }

    // Selects the constants of the class for rate r.
    void setRate(double r) noexcept { setRateClass(rowRateIndex(classifyRate(r))); }
    void setRateClass(RowRateIndex cls) noexcept;

    // Zeroes the running state (filter states, envelope, follower).
    void reset() noexcept { g0_ = g1_ = env_ = slow_ = 0.0f; }

    // The envelope (0 at rest, negative while compressing).
    float envelope() const noexcept { return env_; }
    // The class of the constants in force, RowRateIndex as an int.
    std::int32_t rateClass() const noexcept { return rateClass_; }

    // One step; x is the sum of both channels' bass outputs of the previous
    // sample. Returns the row 0..63.
    int process(float x, float aDet, float detGain) noexcept
    {
        const float k2 = c_[0], k1 = c_[1];
        const float m = x - k2 * g1_;
        const float o = m - k1 * g0_;
        const float g1n = k1 * o + g0_;
        const float h = k2 * m + g1_;
        const float b = std::fabs(c_[2] * o + (c_[4] * h + c_[3] * g1n));
        g0_ = o;
        g1_ = g1n;

        const float u = c_[5] * b + c_[6] * env_;
        const float slowN = (env_ - slow_) * c_[7] + slow_;
        float q = c_[8] - u;
        q = q < 0.0f ? q : 0.0f;
        const float envN = ((slow_ - env_) * c_[10] + (c_[9] * q - aDet * env_)) + env_;
        env_ = envN;
        slow_ = slowN;

        const float r = ((detGain * env_ - c_[14]) * p_) * 64.0f;
        if (!(r > 0.0f))
            return 0; // also NaN
        if (r >= 63.0f)
            return 63;
        return static_cast<int>(r);
    }

    // The constant with this index in force at the current class; bits is the
    // constant's own value (as a 32-bit pattern), returned for the constants
    // that don't follow the rate.
    float bp(std::uint32_t bits, int index) const noexcept;

    float constant(int index) const noexcept { return c_[index]; }

private:
    float g0_ = 0.0f, g1_ = 0.0f; // low-pass states
    float env_ = 0.0f;
    float slow_ = 0.0f; // the envelope's slow follower
    std::int32_t rateClass_ = 0;
    float c_[kConstants] {};
    float p_ = 0.0f; // (L - M·K²)·K of the constants, the same on every step
};

} // namespace kestrune
