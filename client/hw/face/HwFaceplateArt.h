#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quarnel::hw
{

/** `area` of `source` scaled down to width x height by area averaging: every output
    pixel is the mean of the source pixels it covers, each weighted by how much of it
    is covered (a box filter over premultiplied ARGB). Thin strokes and small print
    keep their weight at any factor, where resampling from a few neighbours drops
    them. A null image when the area or the size is empty or the source is null. */
juce::Image areaAveraged (const juce::Image& source, juce::Rectangle<int> area, int width, int height);

/** The same over a device grid that the area does not start on: the area spans
    `size` output pixels (fractional) from `phase` pixels into the first of width x
    height output pixels, so that the image copied to whole device pixels puts the
    area where it lies. Output pixels the area covers in part keep that part of
    their weight, as an antialiased edge. */
juce::Image areaAveraged (const juce::Image& source, juce::Rectangle<int> area, juce::Point<float> size,
                          juce::Point<float> phase, int width, int height);

/** Where a component's origin falls inside a device pixel when it is painted at
    `scale` device pixels per component pixel: the fraction of its position in device
    pixels, taken through its top-level component (none when it is the top one, or
    within the renderer's subpixel step of a whole pixel). */
juce::Point<float> devicePhaseOf (const juce::Component& component, float scale);

} // namespace quarnel::hw
