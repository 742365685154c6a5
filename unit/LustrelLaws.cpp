/*
 * Builds the knob laws as point lists and converts Mid-Hi Tune between position and kHz. The two
 * conversions walk the same falling table with linear interpolation, so they undo each other
 * inside its range, up to rounding.
 */
#include "unit/LustrelLaws.h"

#include <algorithm>
#include <cmath>

namespace lustrel::laws
{

namespace
{
    constexpr int kSegments = 20; // the 21-point laws step by 0.05

    static_assert (kDriveDb.size() == kSegments + 1 && kMidHiTuneKhz.size() == kSegments + 1,
                   "the 21-point laws have a point at each end of every segment");
    static_assert (kOutputMidpointsDb.size() == kSegments, "Output has a midpoint in every segment");

    float gridPosition (int index, int segments) noexcept
    {
        return (float) ((double) index / (double) segments);
    }
}

Points drive()
{
    Points points;
    points.reserve (kDriveDb.size());

    for (size_t i = 0; i < kDriveDb.size(); ++i)
        points.emplace_back (gridPosition ((int) i, kSegments), kDriveDb[i]);

    return points;
}

Points output()
{
    Points points;
    points.reserve (kDriveDb.size() + kOutputMidpointsDb.size());

    for (size_t i = 0; i < kDriveDb.size(); ++i)
    {
        // Even steps of a 40-step grid come from the Drive law and odd ones from the midpoints: i
        // = 3 gives 0.15, then 0.175.
        points.emplace_back (gridPosition ((int) (2 * i), 2 * kSegments), kDriveDb[i]);

        if (i < kOutputMidpointsDb.size())
            points.emplace_back (gridPosition ((int) (2 * i + 1), 2 * kSegments), kOutputMidpointsDb[i]);
    }

    return points;
}

Points midHiTune()
{
    Points points;
    points.reserve (kMidHiTuneKhz.size());

    for (size_t i = 0; i < kMidHiTuneKhz.size(); ++i)
        points.emplace_back (gridPosition ((int) i, kSegments), (float) kMidHiTuneKhz[i]);

    return points;
}

double midHiTunePositionToKhz (double position) noexcept
{
    if (! std::isfinite (position))
        position = 0.0;

    const double t = std::clamp (position, 0.0, 1.0) * kSegments;
    // Position 1 gives t = 20, which has no following point; it stays in segment 19 with a
    // fraction of 1.
    const int i = std::min ((int) std::floor (t), kSegments - 1);
    const double frac = t - (double) i;
    return kMidHiTuneKhz[(size_t) i] + (kMidHiTuneKhz[(size_t) i + 1] - kMidHiTuneKhz[(size_t) i]) * frac;
}

double midHiTuneKhzToPosition (double khz) noexcept
{
    if (! (khz < kMidHiTuneKhz.front())) // also catches NaN
        return 0.0;

    if (khz <= kMidHiTuneKhz.back())
        return 1.0;

    for (int i = 0; i < kSegments; ++i)
    {
        const double upper = kMidHiTuneKhz[(size_t) i], lower = kMidHiTuneKhz[(size_t) i + 1];

        // The table falls, so the first segment whose lower end is not above khz holds it. For 10
        // kHz that is segment 3, 11 to 8.5, giving (3 + 1 / 2.5) / 20 = 0.17.
        if (khz >= lower)
            return ((double) i + (upper - khz) / (upper - lower)) / kSegments;
    }

    return 1.0;
}

} // namespace lustrel::laws
