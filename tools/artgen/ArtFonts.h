#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quarnel::artgen
{

// The typefaces the art is set in, loaded from the fonts embedded in the
// generator (the same TTFs the plug-in ships), never from the system.
class ArtFonts
{
public:
    static const ArtFonts& get();

    juce::Font condensed (float height, bool bold) const;
    juce::Font sansBold (float height) const;

private:
    ArtFonts();

    juce::Typeface::Ptr condensedRegular, condensedBold, dmSansBold;
};

} // namespace quarnel::artgen
