#pragma once

#include <juce_graphics/juce_graphics.h>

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

/** The device pixels that a w x h rectangle of component pixels covers when drawn
    through `g`: its size times the context's physical pixel scale, rounded. */
juce::Point<int> deviceSizeOf (juce::Graphics& g, int w, int h);

} // namespace quarnel::hw
