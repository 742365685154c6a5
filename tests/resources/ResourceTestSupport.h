#pragma once

#include "client/hw/HwResources.h"

#include "LustrelData.h"

#include <juce_graphics/juce_graphics.h>

namespace quarnel::test
{

inline hw::ResourcePack lustrelPack()
{
    return QN_RESOURCE_PACK (LustrelData);
}

// The image of a LustrelData or brand asset, decoded straight from the pack.
inline juce::Image packImage (const hw::ResourcePack& pack, const juce::String& file)
{
    int size = 0;
    const auto* data = hw::findResource (pack, file, size);
    return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
}

inline juce::var controlsJson()
{
    return juce::JSON::parse (hw::resourceText (lustrelPack(), "controls.json"));
}

inline float luma (juce::Colour c)
{
    return 0.2126f * c.getFloatRed() + 0.7152f * c.getFloatGreen() + 0.0722f * c.getFloatBlue();
}

} // namespace quarnel::test
