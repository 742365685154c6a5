/*
 * Keeps one shared set of embedded typefaces, created on the first call to get(), and hands out
 * fonts of any height built from them.
 */
#include "tools/artgen/ArtFonts.h"

#include "QnArtgenFonts.h"

namespace quarnel::artgen
{

ArtFonts::ArtFonts()
    : condensedRegular (juce::Typeface::createSystemTypefaceFor (QnArtgenFonts::RobotoCondensedRegular_ttf,
                                                                 (size_t) QnArtgenFonts::RobotoCondensedRegular_ttfSize)),
      condensedBold (juce::Typeface::createSystemTypefaceFor (QnArtgenFonts::RobotoCondensedBold_ttf,
                                                              (size_t) QnArtgenFonts::RobotoCondensedBold_ttfSize)),
      dmSansBold (juce::Typeface::createSystemTypefaceFor (QnArtgenFonts::DMSansBold_ttf,
                                                           (size_t) QnArtgenFonts::DMSansBold_ttfSize))
{
}

const ArtFonts& ArtFonts::get()
{
    // A function-local static is built once, even with several threads calling, and the reference
    // stays valid until the program's static objects are destroyed.
    static const ArtFonts fonts;
    return fonts;
}

juce::Font ArtFonts::condensed (float height, bool bold) const
{
    // The height is JUCE's font height, not the height of the capitals.
    return juce::Font (bold ? condensedBold : condensedRegular).withHeight (height);
}

juce::Font ArtFonts::sansBold (float height) const
{
    return juce::Font (dmSansBold).withHeight (height);
}

} // namespace quarnel::artgen
