#pragma once

#include <array>
#include <utility>
#include <vector>

namespace lustrel
{

/** The knob laws of the enhancer's host parameters: the plain values that the
    hardware's scales print at evenly spaced knob positions. The framework turns
    them into each parameter's conversion between normalised and plain values;
    the engine itself receives positions and uses laws of its own. */
namespace laws
{
    /** Drive (and Output at every second point), dB, at positions 0, 0.05, ..., 1.
        The midpoint is exactly 0 dB. */
    inline constexpr std::array<float, 21> kDriveDb {
        -20.672f, -18.046f, -16.033f, -13.685f, -9.913f, -7.255f, -5.252f, -3.601f, -2.235f, -1.037f,
        0.0f, 0.926f, 1.776f, 2.538f, 3.25f, 3.897f, 4.509f, 5.072f, 5.306f, 5.459f, 5.609f
    };

    /** Output, dB, at the odd positions 0.025, 0.075, ..., 0.975 (the even ones are kDriveDb). */
    inline constexpr std::array<float, 20> kOutputMidpointsDb {
        -19.26f, -16.981f, -14.78f, -11.596f, -8.483f, -6.196f, -4.387f, -2.891f, -1.615f, -0.503f,
        0.475f, 1.361f, 2.165f, 2.901f, 3.579f, 4.209f, 4.795f, 5.19f, 5.383f, 5.534f
    };

    /** Mid-Hi Tune, kHz, falling, at positions 0, 0.05, ..., 1; 2.8 kHz sits at 0.5. */
    inline constexpr std::array<double, 21> kMidHiTuneKhz {
        22.0, 17.0, 14.0, 11.0, 8.5, 7.0, 6.0, 5.0, 4.0, 3.3, 2.8, 2.4, 2.2, 2.0, 1.8, 1.6, 1.5, 1.4, 1.3, 1.2, 1.1
    };

    using Points = std::vector<std::pair<float, float>>;

    /** The 21-point Drive law as (position, dB) pairs. */
    Points drive();

    /** The 41-point Output law as (position, dB) pairs. */
    Points output();

    /** The 21-point Mid-Hi Tune law as (position, kHz) pairs. */
    Points midHiTune();

    /** Mid-Hi Tune position (clamped to 0..1) to kHz, linear between the law's points. */
    double midHiTunePositionToKhz (double position) noexcept;

    /** kHz to Mid-Hi Tune position along the same law: 22 kHz or more gives 0,
        1.1 kHz or less gives 1. */
    double midHiTuneKhzToPosition (double khz) noexcept;
} // namespace laws

} // namespace lustrel
