/*
 * Builds a Theme from JSON text through two tables that tie each key to a Theme member, and picks
 * the fonts to draw with. fromJson starts from a default Theme and overwrites only the colours and
 * sizes that the text names, collecting names it does not know in unknownKeys. font tries the
 * named family first, then the faces stored by loadBrandTypefaces, then JUCE's default font.
 */
#include "client/hw/HwTheme.h"

#include "client/hw/HwResources.h"

#include <iterator>

namespace quarnel::hw
{
namespace
{
// Holds a pointer to member rather than an address, so one constant table serves every Theme
// instance.
struct ColourKey
{
    const char* key;
    juce::Colour Theme::*member;
};

struct SizeKey
{
    const char* key;
    float Theme::*member;
};

// The strings are the exact, case-sensitive names accepted under "colours" in the JSON; renaming
// one turns existing entries into unknown keys.
const ColourKey colourKeys[] = {
    { "window", &Theme::window },           { "menuBar", &Theme::menuBar },
    { "menuBarEdge", &Theme::menuBarEdge }, { "ink", &Theme::ink },
    { "inkDim", &Theme::inkDim },           { "keyInk", &Theme::keyInk },
    { "key", &Theme::key },                 { "keyHover", &Theme::keyHover },
    { "accent", &Theme::accent },           { "onAccent", &Theme::onAccent },
    { "card", &Theme::card },               { "cardEdge", &Theme::cardEdge },
    { "cardInk", &Theme::cardInk },         { "cardInkDim", &Theme::cardInkDim },
    { "rule", &Theme::rule },               { "displayBezel", &Theme::displayBezel },
    { "displayGlass", &Theme::displayGlass }, { "displayGrid", &Theme::displayGrid },
    { "displayInk", &Theme::displayInk },   { "displayValue", &Theme::displayValue },
    { "traceA", &Theme::traceA },           { "traceB", &Theme::traceB },
    { "traceC", &Theme::traceC },           { "overRed", &Theme::overRed },
    { "learn", &Theme::learn },             { "panel", &Theme::panel },
    { "panelInk", &Theme::panelInk },       { "knobCap", &Theme::knobCap },
    { "knobPointer", &Theme::knobPointer },
};

const SizeKey sizeKeys[] = {
    { "windowWidth", &Theme::windowWidth },     { "sideMargin", &Theme::sideMargin },
    { "menuBarHeight", &Theme::menuBarHeight }, { "gapBarUnit", &Theme::gapBarUnit },
    { "gapUnitDisplay", &Theme::gapUnitDisplay }, { "displayHeight", &Theme::displayHeight },
    { "advancedHeight", &Theme::advancedHeight }, { "unitHeader", &Theme::unitHeader },
    { "earWidth", &Theme::earWidth },           { "infoBarHeight", &Theme::infoBarHeight },
    { "infoBarGap", &Theme::infoBarGap },       { "gutter", &Theme::gutter },
    { "corner", &Theme::corner },               { "keyHeight", &Theme::keyHeight },
    { "fontSize", &Theme::fontSize },           { "smallFontSize", &Theme::smallFontSize },
};

// Adding or removing a table entry means changing these counts too. They check the tables only and
// do not notice a Theme member that has no entry.
static_assert (std::size (colourKeys) == 29);
static_assert (std::size (sizeKeys) == 16);

// "#RRGGBB" is opaque, eight digits carry their alpha first; any other text is
// read as it stands (non-hex characters skipped, the last eight digits count).
juce::Colour colourFromText (const juce::String& text)
{
    auto digits = text.trimCharactersAtStart ("#");
    // Without the added "ff", six digits would be read with zero alpha and give an invisible
    // colour: "#3366cc" becomes "ff3366cc".
    if (digits.length() == 6)
        digits = "ff" + digits;
    return juce::Colour ((juce::uint32) digits.getHexValue32());
}

// Gives null when the pack lacks the file, which font() takes as a reason to fall back.
juce::Typeface::Ptr brandFace (const char* file)
{
    int size = 0;
    const auto* data = findResource (brandPack(), file, size);
    return data != nullptr ? juce::Typeface::createSystemTypefaceFor (data, (size_t) size) : nullptr;
}
} // namespace

// The pointer leads into this Theme, so a write through it changes the theme, and it must not
// outlive the object. An unknown name gives null.
juce::Colour* Theme::colour (const juce::String& name)
{
    for (const auto& k : colourKeys)
        if (name == k.key)
            return &(this->*k.member);
    return nullptr;
}

float* Theme::size (const juce::String& name)
{
    for (const auto& k : sizeKeys)
        if (name == k.key)
            return &(this->*k.member);
    return nullptr;
}

Theme Theme::fromJson (const juce::String& text)
{
    Theme theme;
    if (text.trim().isEmpty())
        return theme;

    const auto root = juce::JSON::parse (text);
    // Text that does not parse, or whose root is an array or a plain value, gives the untouched
    // defaults.
    if (root.getDynamicObject() == nullptr)
        return theme;

    if (auto* colours = root["colours"].getDynamicObject())
        for (const auto& p : colours->getProperties())
        {
            // A repeated load of partial JSON does not accumulate: each call begins with a new
            // Theme, and keys left out keep their default values.
            if (auto* c = theme.colour (p.name.toString()))
                *c = colourFromText (p.value.toString());
            else
                theme.unknownKeys.add ("colours." + p.name.toString());
        }

    if (auto* sizes = root["sizes"].getDynamicObject())
        for (const auto& p : sizes->getProperties())
        {
            // The conversion also accepts numeric text, so 12 and "12" give the same size. No
            // range is applied here.
            if (auto* s = theme.size (p.name.toString()))
                *s = (float) (double) p.value;
            else
                theme.unknownKeys.add ("sizes." + p.name.toString());
        }

    if (const auto* font = root["font"].getDynamicObject())
    {
        // The family is assigned whenever a "font" object exists, so leaving it out there makes it
        // empty; bold keeps its default unless it is given.
        theme.family = font->getProperty ("family").toString();
        if (font->hasProperty ("bold"))
            theme.bold = (bool) font->getProperty ("bold");
    }
    return theme;
}

juce::Font Theme::font (float height, bool boldFont) const
{
    const auto style = boldFont ? juce::Font::bold : juce::Font::plain;
    if (family.isNotEmpty())
        return juce::Font (family, height, style);
    // Both faces are required, so that regular and bold text never come from different typefaces
    // when only one of them loaded.
    if (regularFace != nullptr && boldFace != nullptr)
        return juce::Font (boldFont ? boldFace : regularFace).withHeight (height);
    return juce::Font (height, style);
}

// fromJson does not load any faces, so this belongs on the theme it returned; assigning a newly
// parsed theme over this one replaces the faces as well. The regular and bold faces have an effect
// in font() only while family is empty.
void loadBrandTypefaces (Theme& theme)
{
    theme.regularFace = brandFace ("DMSans-Regular.ttf");
    theme.boldFace = brandFace ("DMSans-Bold.ttf");
    theme.condensedRegularFace = brandFace ("RobotoCondensed-Regular.ttf");
    theme.condensedBoldFace = brandFace ("RobotoCondensed-Bold.ttf");
    theme.condensedFamily = "Roboto Condensed";
}

} // namespace quarnel::hw
