#include "client/hw/face/HwTheme.h"

#include <gtest/gtest.h>

using quarnel::hw::Theme;

namespace
{
// Every colour and size of two themes, by key, except the ones listed.
void expectSameTokensBut (Theme a, Theme b, const juce::StringArray& except)
{
    for (const char* key : { "window", "menuBar", "menuBarEdge", "ink", "inkDim", "keyInk", "key", "keyHover",
                             "accent", "onAccent", "card", "cardEdge", "cardInk", "cardInkDim", "rule",
                             "displayBezel", "displayGlass", "displayGrid", "displayInk", "displayValue", "traceA",
                             "traceB", "traceC", "overRed", "learn", "panel", "panelInk", "knobCap", "knobPointer" })
    {
        ASSERT_NE (a.colour (key), nullptr) << key;
        if (! except.contains (key))
            EXPECT_EQ (a.colour (key)->getARGB(), b.colour (key)->getARGB()) << key;
    }
    for (const char* key : { "windowWidth", "sideMargin", "menuBarHeight", "gapBarUnit", "gapUnitDisplay",
                             "displayHeight", "advancedHeight", "unitHeader", "earWidth", "infoBarHeight",
                             "infoBarGap", "gutter", "corner", "keyHeight", "fontSize", "smallFontSize" })
    {
        ASSERT_NE (a.size (key), nullptr) << key;
        if (! except.contains (key))
            EXPECT_EQ (*a.size (key), *b.size (key)) << key;
    }
}

struct ColourCase
{
    const char* value; // the JSON value of "accent", as written in the text
    juce::uint32 argb;
};
} // namespace

TEST (Theme, DefaultsAreTheDocumentedTokens)
{
    const Theme t;
    EXPECT_EQ (t.window.getARGB(), 0xff16181bu);
    EXPECT_EQ (t.accent.getARGB(), 0xffe9b44cu);
    EXPECT_EQ (t.displayGrid.getARGB(), 0x21ffffffu);
    EXPECT_EQ (t.knobPointer.getARGB(), 0xfff2f0eau);
    EXPECT_EQ (t.windowWidth, 1200.0f);
    EXPECT_EQ (t.smallFontSize, 9.5f);
    EXPECT_TRUE (t.bold);
    EXPECT_TRUE (t.family.isEmpty());
    EXPECT_TRUE (t.condensedFamily.isEmpty());
    EXPECT_EQ (t.regularFace, nullptr);

    Theme lookup;
    EXPECT_EQ (lookup.colour ("Accent"), nullptr) << "keys are case-sensitive";
    EXPECT_EQ (lookup.size ("accent"), nullptr) << "colours are not sizes";
    EXPECT_EQ (lookup.colour ("accent"), &lookup.accent);
    EXPECT_EQ (lookup.size ("corner"), &lookup.corner);
}

TEST (Theme, TheProductThemeSetsAccentAndFirstTraceOnly)
{
    const auto t = Theme::fromJson (R"({ "note": "free text", "colours": { "accent": "#FE6F55", "traceA": "#FE6F55" } })");
    EXPECT_EQ (t.accent.getARGB(), 0xfffe6f55u);
    EXPECT_EQ (t.traceA.getARGB(), 0xfffe6f55u);
    EXPECT_TRUE (t.unknownKeys.isEmpty()) << "the top-level note is not collected";
    expectSameTokensBut (t, Theme(), { "accent", "traceA" });
}

TEST (Theme, ColourValuesFollowTheColourGrammar)
{
    const ColourCase cases[] = {
        { R"("#FE6F55")", 0xfffe6f55 },    // six digits: opaque
        { R"("FE6F55")", 0xfffe6f55 },     // "#" optional
        { R"("##123456")", 0xff123456 },   // every leading "#" stripped
        { R"("80FFFFFF")", 0x80ffffff },   // eight digits: alpha first
        { R"("#ABC")", 0x00000abc },       // three digits: read as they stand, transparent
        { R"("#12-34-56")", 0x00123456 },  // eight characters, six digits: non-hex skipped
        { R"("#G1G2G3")", 0x000ff123 },    // six characters: "ff" in front, then only the hex digits count
        { R"("1122334455")", 0x22334455 }, // the last eight digits count
        { R"(123456)", 0xff123456 },       // a number through its text form
        { R"(true)", 0x00000001 },         // a boolean through its text form "1"
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        const auto t = Theme::fromJson (juce::String (R"({ "colours": { "accent": )") + c.value + " } }");
        EXPECT_EQ (t.accent.getARGB(), c.argb);
        EXPECT_TRUE (t.unknownKeys.isEmpty());
    }
}

TEST (Theme, UnknownKeysAreCollectedWithTheirSection)
{
    const auto t = Theme::fromJson (R"({ "colours": { "Accent": "#000000", "accent": "#010203", "glow": "#fff" },
                                          "sizes": { "Corner": 3, "corner": 7, "sideMargin": "12.5" },
                                          "extra": { "x": 1 } })");
    EXPECT_EQ (t.unknownKeys, juce::StringArray ({ "colours.Accent", "colours.glow", "sizes.Corner" }));
    EXPECT_EQ (t.accent.getARGB(), 0xff010203u);
    EXPECT_EQ (t.corner, 7.0f);
    EXPECT_EQ (t.sideMargin, 12.5f);
    expectSameTokensBut (t, Theme(), { "accent", "corner", "sideMargin" });
}

TEST (Theme, SizesAreReadAsNumbers)
{
    struct Case
    {
        const char* value;
        float corner;
    };
    const Case cases[] = { { "8", 8.0f }, { R"("8")", 8.0f }, { R"("x")", 0.0f }, { "2.75", 2.75f }, { "-1", -1.0f }, { "true", 1.0f }, { "[4]", 0.0f }, { "null", 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        const auto t = Theme::fromJson (juce::String (R"({ "sizes": { "corner": )") + c.value + " } }");
        EXPECT_EQ (t.corner, c.corner);
    }
}

TEST (Theme, FontObjectSetsFamilyAndBoldChoice)
{
    struct Case
    {
        const char* text;
        const char* family;
        bool bold;
    };
    const Case cases[] = {
        { R"({ "font": {} })", "", true },
        { R"({ "font": { "bold": false } })", "", false },
        { R"({ "font": { "family": "Serif Face", "bold": true } })", "Serif Face", true },
        { R"({ "font": { "family": 12 } })", "12", true },
        { R"({ "font": "Serif Face" })", "", true },   // not an object: ignored
        { R"({ "font": { "size": 30 } })", "", true }, // other keys ignored
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto t = Theme::fromJson (c.text);
        EXPECT_EQ (t.family, c.family);
        EXPECT_EQ (t.bold, c.bold);
        EXPECT_TRUE (t.unknownKeys.isEmpty());
    }
}

TEST (Theme, TextThatIsNotAnObjectGivesTheDefaults)
{
    for (const char* text : { "", "   \n\t", "[1, 2, 3]", R"([{ "colours": { "accent": "#000000" } }])", "{ not json",
                              "42", R"("text")", R"({ "colours": [ "accent" ], "sizes": "corner" })",
                              R"({ "colours": { "accent": "#000000" )" })
    {
        SCOPED_TRACE (text);
        const auto t = Theme::fromJson (text);
        EXPECT_TRUE (t.unknownKeys.isEmpty());
        expectSameTokensBut (t, Theme(), {});
    }
}

TEST (Theme, FontRuleWithAndWithoutLoadedFaces)
{
    Theme t;
    const auto plainDefault = t.font (13.0f, true);
    EXPECT_EQ (plainDefault.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_TRUE (plainDefault.isBold());
    EXPECT_FLOAT_EQ (plainDefault.getHeight(), 13.0f);
    EXPECT_FALSE (t.font (11.0f, false).isBold());

    quarnel::hw::loadBrandTypefaces (t);
    ASSERT_NE (t.regularFace, nullptr);
    ASSERT_NE (t.boldFace, nullptr);
    ASSERT_NE (t.condensedRegularFace, nullptr);
    ASSERT_NE (t.condensedBoldFace, nullptr);
    EXPECT_EQ (t.condensedFamily, "Roboto Condensed");

    const auto bold = t.font (15.0f, true);
    EXPECT_EQ (bold.getTypefacePtr(), t.boldFace);
    EXPECT_FLOAT_EQ (bold.getHeight(), 15.0f);
    EXPECT_EQ (t.font (12.0f, false).getTypefacePtr(), t.regularFace);
    EXPECT_NE (t.font (12.0f, false).getTypefacePtr(), t.condensedRegularFace) << "condensed faces are the badges' alone";

    // A copy shares the faces, and so does every later load: the faces are made
    // once, not per editor.
    const Theme copy = t;
    EXPECT_EQ (copy.boldFace, t.boldFace);
    Theme again;
    quarnel::hw::loadBrandTypefaces (again);
    EXPECT_EQ (again.regularFace, t.regularFace);
    EXPECT_EQ (again.boldFace, t.boldFace);
    EXPECT_EQ (again.condensedRegularFace, t.condensedRegularFace);
    EXPECT_EQ (again.condensedBoldFace, t.condensedBoldFace);

    // A family named by the theme overrides the faces.
    t.family = "Roboto Condensed";
    const auto named = t.font (14.0f, true);
    EXPECT_EQ (named.getTypefaceName(), "Roboto Condensed");
    EXPECT_TRUE (named.isBold());
    EXPECT_FALSE (t.font (14.0f, false).isBold());
}
