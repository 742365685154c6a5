#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quarnel::hw
{

// The maker's brand images from the brand pack, decoded once through JUCE's image
// cache and shared afterwards; a null image when the pack entry does not decode.

/** The maker's wordmark in white, for dark ground. */
juce::Image brandWordmark();

/** The maker's wordmark in black, for light ground. */
juce::Image brandWordmarkInk();

/** The maker's square mark. */
juce::Image brandMark();

} // namespace quarnel::hw
