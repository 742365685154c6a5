#include "client/hw/face/HwTheme.h"
#include "tests/client/hw/LookTestSupport.h"
#include "tests/client/hw/RenderHelper.h"

#include <gtest/gtest.h>

using quarnel::hw::LookAndFeel;
using quarnel::hw::Theme;

using quarnel::test::expectNear;
using quarnel::test::mouseAt;
using quarnel::test::runPosted;
using quarnel::test::runUntil;

namespace
{
juce::Colour centreOf (const juce::Image& image)
{
    return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
}

// How many pixels of the row are nearer `ink` than `ground`.
int inkWidth (const juce::Image& image, int row, juce::Colour ground, juce::Colour ink)
{
    const auto mid = 0.5f * (ground.getBrightness() + ink.getBrightness());
    int n = 0;
    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt (x, row).getBrightness() > mid)
            ++n;
    return n;
}
} // namespace

TEST (LookAndFeel, SetsTheWidgetColoursFromItsOwnCopyOfTheTheme)
{
    auto theme = quarnel::test::productTheme();
    LookAndFeel lf (theme);
    theme.card = juce::Colours::red;
    EXPECT_EQ (lf.theme.card, Theme().card) << "a copy taken at construction";
    EXPECT_EQ (lf.getScale(), 1.0f);
    EXPECT_EQ (lf.theme.boldFace, theme.boldFace) << "the copy shares the faces";

    EXPECT_EQ (lf.findColour (juce::PopupMenu::backgroundColourId), lf.theme.card);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xfffe6f55u);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::highlightedTextColourId), lf.theme.onAccent);
    EXPECT_EQ (lf.findColour (juce::AlertWindow::outlineColourId), lf.theme.cardEdge);
    EXPECT_EQ (lf.findColour (juce::TooltipWindow::textColourId), lf.theme.cardInk);
    EXPECT_EQ (lf.findColour (juce::TextButton::buttonColourId), lf.theme.key);
    EXPECT_EQ (lf.findColour (juce::TextButton::textColourOffId), lf.theme.cardInk);
    EXPECT_EQ (lf.findColour (juce::ResizableWindow::backgroundColourId), lf.theme.window);
    EXPECT_EQ (lf.getAlertBoxWindowFlags(), juce::ComponentPeer::windowAppearsOnTaskbar);
    EXPECT_EQ (lf.getMenuWindowFlags() & juce::ComponentPeer::windowHasDropShadow, 0) << "menus draw no native shadow";

    juce::TextButton button ("x");
    juce::Label label;
    EXPECT_EQ (lf.getMouseCursorFor (button), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (lf.getMouseCursorFor (label), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST (LookAndFeel, MenuAlertAndButtonMetricsFollowTheScale)
{
    LookAndFeel lf (quarnel::test::productTheme());
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        lf.setScale (scale);
        int w = 0, h = 0;
        lf.getIdealPopupMenuItemSize ("Load preset", false, 0, w, h);
        EXPECT_EQ (h, juce::roundToInt (28.0f * scale));
        EXPECT_EQ (w, juce::roundToInt (lf.theme.font (15.0f * scale, true).getStringWidthFloat ("Load preset") + 71.0f * scale));
        lf.getIdealPopupMenuItemSize ("Load preset", false, 24, w, h);
        EXPECT_EQ (h, 24) << "a standard height asked for by the menu holds";
        lf.getIdealPopupMenuItemSize ({}, true, 0, w, h);
        EXPECT_EQ (w, 50);
        EXPECT_EQ (h, juce::roundToInt (9.0f * scale));
        lf.getIdealPopupMenuItemSize ("Presets", false, -1, w, h);
        EXPECT_EQ (h, juce::roundToInt (16.0f * scale));
        EXPECT_NEAR (w + w / 4, lf.theme.font (11.5f * scale, true).withExtraKerningFactor (0.12f).getStringWidthFloat ("PRESETS") + 30.0f * scale, 2.0f) << "the menu's enlargement gives the text plus 30s";

        EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 15.0f * scale);
        EXPECT_EQ (lf.getPopupMenuBorderSize(), juce::roundToInt (6.0f * scale));
        EXPECT_FLOAT_EQ (lf.getAlertWindowTitleFont().getHeight(), 17.0f * scale);
        EXPECT_TRUE (lf.getAlertWindowTitleFont().isBold());
        EXPECT_FLOAT_EQ (lf.getAlertWindowMessageFont().getHeight(), 15.0f * scale);
        EXPECT_FALSE (lf.getAlertWindowMessageFont().isBold());
        EXPECT_FLOAT_EQ (lf.getAlertWindowFont().getHeight(), 14.0f * scale);

        juce::TextButton button ("OK");
        EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 40).getHeight(), juce::jmin (22.0f, 15.0f * scale));
        EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 20).getHeight(), 11.0f);
        EXPECT_TRUE (lf.getTextButtonFont (button, 20).isBold());
    }
    lf.setScale (2.0f);
    int w = 0, h = 0;
    lf.getIdealPopupMenuItemSize ("Load preset", false, 0, w, h);
    EXPECT_EQ (h, 56);
    EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 30.0f);
}

TEST (LookAndFeel, TooltipMarginsCornersAndScrollArrowsStayUnscaled)
{
    LookAndFeel lf (quarnel::test::productTheme());
    const juce::String tip = "Drive\nThe level into the unit.";
    const juce::Rectangle<int> parent (0, 0, 2000, 2000);
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        lf.setScale (scale);
        const auto layout = lf.tooltipLayout (tip);
        const auto box = lf.getTooltipBounds (tip, { 100, 100 }, parent);
        EXPECT_EQ (box.getWidth(), (int) std::ceil (layout.getWidth() + 20.0f));
        EXPECT_EQ (box.getHeight(), (int) std::ceil (layout.getHeight() + 14.0f));
        EXPECT_EQ (box.getPosition(), juce::Point<int> (112, 118));
        EXPECT_LE (layout.getWidth(), 300.0f * scale + 0.5f);

        // Corner radius 4 at any scale: the corner pixel is left out, the one 2 in is card.
        const auto tipImage = quarnel::test::renderDrawing (120, 40, 1.0f, [&] (juce::Graphics& g) { lf.drawTooltip (g, "Drive", 120, 40); });
        EXPECT_LT (tipImage.getPixelAt (0, 0).getAlpha(), 128);
        expectNear (tipImage.getPixelAt (3, 20), lf.theme.card, "card");

        const auto arrow = quarnel::test::renderDrawing (60, 20, 1.0f, [&] (juce::Graphics& g) { lf.drawPopupMenuUpDownArrow (g, 60, 20, false); });
        expectNear (arrow.getPixelAt (2, 2), lf.theme.card, "arrow ground");
        EXPECT_NEAR (inkWidth (arrow, 8, lf.theme.card, lf.theme.cardInkDim), 8, 1) << "10 wide at its base, 5 high";
    }
    // The text grows with the scale, the box margins do not.
    lf.setScale (1.0f);
    const auto small = lf.getTooltipBounds (tip, { 100, 100 }, parent);
    lf.setScale (2.0f);
    const auto large = lf.getTooltipBounds (tip, { 100, 100 }, parent);
    EXPECT_GT (large.getHeight(), small.getHeight() + 20);
}

TEST (LookAndFeel, PrimaryButtonsAreDrawnInTheAccent)
{
    LookAndFeel lf (quarnel::test::productTheme());
    const auto& t = lf.theme;
    struct Case
    {
        const char* text;
        const char* id;
        bool primary;
    };
    const Case cases[] = { { "OK", "", true }, { "Save", "", true }, { "Go", "primary", true }, { "Cancel", "", false }, { "ok", "", false }, { "Save as", "", false }, { "OK ", "", false }, { "Close", "secondary", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        juce::TextButton button (c.text);
        button.setComponentID (c.id);
        button.setSize (80, 28);
        EXPECT_EQ (LookAndFeel::isPrimary (button), c.primary);

        const auto paint = [&] (bool over, bool down) {
            return quarnel::test::renderDrawing (80, 28, 1.0f, [&] (juce::Graphics& g) { lf.drawButtonBackground (g, button, juce::Colours::green, over, down); });
        };
        const auto base = c.primary ? t.accent : t.key;
        expectNear (centreOf (paint (false, false)), base, "normal");
        expectNear (centreOf (paint (true, false)), c.primary ? t.accent.brighter (0.1f) : t.keyHover, "under the mouse");
        expectNear (centreOf (paint (true, true)), base.darker (0.15f), "pressed");
        // The 1-pixel outline runs along the edge of the area inset by 1: half of it on the row above.
        const auto edge = paint (false, false).getPixelAt (40, 0);
        expectNear (edge, c.primary ? t.accent.darker (0.25f) : t.cardEdge, "outline");
        EXPECT_NEAR (edge.getAlpha(), 128, 20);
    }
}

TEST (LookAndFeel, MenuItemStates)
{
    LookAndFeel lf (quarnel::test::productTheme());
    const auto& t = lf.theme;
    const auto item = [&] (bool active, bool highlighted, bool ticked) {
        return quarnel::test::renderDrawing (200, 28, 1.0f, [&] (juce::Graphics& g) {
            g.fillAll (t.card);
            lf.drawPopupMenuItem (g, { 0, 0, 200, 28 }, false, active, highlighted, ticked, false, "HHHH", {}, nullptr, nullptr);
        });
    };
    // The highlight fills the item less 3 at the sides and 1 at top and bottom.
    const auto lit = item (true, true, false);
    expectNear (lit.getPixelAt (150, 14), t.accent, "highlighted");
    expectNear (lit.getPixelAt (1, 14), t.card, "outside the inset");
    expectNear (item (false, true, false).getPixelAt (150, 14), t.card, "inactive: no accent fill");
    expectNear (item (true, false, false).getPixelAt (150, 14), t.card, "not highlighted");

    // The tick dot sits in the 22-wide column: accent normally, onAccent on the highlight.
    expectNear (item (true, false, true).getPixelAt (14, 14), t.accent, "ticked");
    expectNear (item (true, true, true).getPixelAt (14, 14), t.onAccent, "ticked and highlighted");
    expectNear (item (true, false, false).getPixelAt (14, 14), t.card, "not ticked");

    // Text colour by state: the darkest or brightest label pixel.
    const auto inkOf = [] (const juce::Image& image, bool dark) {
        juce::Colour best = image.getPixelAt (30, 14);
        for (int y = 4; y < 24; ++y)
            for (int x = 26; x < 90; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                if (dark ? p.getBrightness() < best.getBrightness() : p.getBrightness() > best.getBrightness())
                    best = p;
            }
        return best;
    };
    // (Glyph edges never quite reach the full colour: a looser match, still far from the other states.)
    expectNear (inkOf (item (true, false, false), false), t.cardInk, "active", 10);
    expectNear (inkOf (item (false, true, false), false), t.cardInkDim, "inactive and highlighted", 10);
    expectNear (inkOf (item (true, true, false), true), t.onAccent, "highlighted", 10);

    const auto separator = quarnel::test::renderDrawing (200, 9, 1.0f, [&] (juce::Graphics& g) {
        g.fillAll (t.card);
        lf.drawPopupMenuItem (g, { 0, 0, 200, 9 }, true, true, true, false, false, "x", {}, nullptr, nullptr);
    });
    expectNear (separator.getPixelAt (100, 4), t.rule, "separator line");
    expectNear (separator.getPixelAt (5, 4), t.card, "10 inside the edge");
    expectNear (separator.getPixelAt (100, 2), t.card, "one pixel high");
}

TEST (LookAndFeel, TooltipTitleAndBody)
{
    LookAndFeel lf (quarnel::test::productTheme());
    const auto one = lf.tooltipLayout ("Only a title");
    EXPECT_EQ (one.getNumLines(), 1);
    const auto two = lf.tooltipLayout ("Title\nThe rest, dimmer");
    ASSERT_EQ (two.getNumLines(), 2);
    EXPECT_EQ (two.getLine (0).runs.getFirst()->colour, lf.theme.cardInk);
    EXPECT_EQ (two.getLine (1).runs.getLast()->colour, lf.theme.cardInkDim);
    EXPECT_FLOAT_EQ (two.getLine (0).runs.getFirst()->font.getHeight(), 13.0f);
    EXPECT_FLOAT_EQ (two.getLine (1).runs.getLast()->font.getHeight(), 12.5f);
    const auto wrapped = lf.tooltipLayout (juce::String ("Title\n") + juce::String::repeatedString ("word ", 80));
    EXPECT_GT (wrapped.getNumLines(), 3);
    EXPECT_LE (wrapped.getWidth(), 300.5f);
}

TEST (LookAndFeel, TooltipBoxAlwaysLiesInsideTheParentArea)
{
    LookAndFeel lf (quarnel::test::productTheme());
    const juce::String texts[] = { "A", "Drive\nThe level into the unit, in dB.",
                                   juce::String ("Long\n") + juce::String::repeatedString ("many words ", 60) };
    const juce::Rectangle<int> parents[] = { { 0, 0, 1920, 1080 }, { 100, 50, 400, 300 }, { -500, 20, 180, 60 }, { 10, 10, 30, 20 } };
    for (const float scale : { 1.0f, 2.5f })
    {
        lf.setScale (scale);
        for (const auto& parent : parents)
            for (const auto& text : texts)
                for (int ix = -2; ix <= 12; ++ix)
                    for (int iy = -2; iy <= 12; ++iy)
                    {
                        const juce::Point<int> pointer (parent.getX() + parent.getWidth() * ix / 10,
                                                        parent.getY() + parent.getHeight() * iy / 10);
                        const auto box = lf.getTooltipBounds (text, pointer, parent);
                        ASSERT_TRUE (parent.contains (box)) << parent.toString() << " " << pointer.toString()
                                                            << " -> " << box.toString();
                        ASSERT_FALSE (box.isEmpty());
                        // Right of the centre, the box opens to the pointer's left unless the edge pushes it.
                        if (pointer.x > parent.getX() + parent.getWidth() / 2 && pointer.x <= parent.getRight())
                            ASSERT_LE (box.getRight(), juce::jmax (pointer.x - 12, parent.getX() + box.getWidth()));
                    }
    }
}
