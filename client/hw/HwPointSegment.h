#pragma once

#include <cstddef>

namespace quarnel::hw
{

/** The segment of a point list that holds x: the first index j from 1 to size - 2
    with x <= key j, else size - 1. The list has at least two points: the value laws
    (HwParamLayout) and the display maps of the value text (HwValueText) both walk them so. */
template <typename Points, typename Value>
std::size_t segmentOf (const Points& points, Value x) noexcept
{
    for (std::size_t i = 1; i + 1 < points.size(); ++i)
        if (x <= points[i].first)
            return i;

    return points.size() - 1;
}

} // namespace quarnel::hw
