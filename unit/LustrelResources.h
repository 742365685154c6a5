#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace lustrel
{

/** The bytes of one of the product's compiled-in asset files, by file name as the
    resource pack lists it ("controls.json", "theme.json", "art_bg.png", "knob.png",
    "active.png", "led_clip.png", "led_gr.png", "power.png"), followed by a zero
    byte that size does not count; null with size 0 for any other name. */
const char* data (const juce::String& fileName, int& size);

/** One of the product's images, decoded through JUCE's image cache; an empty
    image when the pack holds no such file or its bytes do not decode. */
juce::Image image (const juce::String& fileName);

} // namespace lustrel
