#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quarnel::artgen
{

// The maker's brand images: the wordmark (the maker's name in spaced DM Sans
// Bold capitals, filling its image edge to edge so it can be fitted by height)
// and the mark, a ring with a pointer through it, drawn light on transparent
// for the dark plates and squares it is shown on.
class BrandArt
{
public:
    static constexpr int wordmarkWidth = 987, wordmarkHeight = 101;
    static constexpr int markSize = 512;

    static juce::Image wordmark (juce::Colour ink);
    static juce::Image mark();
};

} // namespace quarnel::artgen
