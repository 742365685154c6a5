#include "RenderHelper.h"

#include "client/hw/HwEditorParts.h"

#include <gtest/gtest.h>

using namespace quarnel::hw;

namespace
{
juce::Colour at (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }

bool takesClicks (const juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    return self || children;
}
} // namespace

TEST (EditorParts, HelpLineShowsTheDefaultOrTheTooltipText)
{
    Theme theme;
    loadBrandTypefaces (theme);
    EditorInfoBar bar (theme, "Qn-r38");
    bar.setSize (1432, 26);
    EXPECT_FALSE (takesClicks (bar));

    const auto idle = quarnel::test::renderToFile (bar, "editor-help-line", 2.0f);
    bar.text = "GAIN: 0.25   0.00 - 1.00. Double-click for 0.50.";
    const auto hover = quarnel::test::renderToFile (bar, "editor-help-line-hover", 2.0f);

    // The bar is the dark rounded strip; its corners stay clear.
    EXPECT_EQ (at (idle, 1432, 26).getARGB(), 0xff0d0e10u);
    EXPECT_EQ (at (idle, 0, 0).getAlpha(), 0);

    // The texts differ where the help text runs, not under the label or the name.
    bool differ = false;
    for (int x = 2 * (14 + 44); x < 2 * 700 && ! differ; ++x)
        for (int y = 0; y < 52 && ! differ; ++y)
            differ = at (idle, x, y) != at (hover, x, y);
    EXPECT_TRUE (differ);

    for (int x = 2 * 14; x < 2 * (14 + 44); ++x)
        for (int y = 0; y < 52; ++y)
            ASSERT_EQ (at (idle, x, y), at (hover, x, y)) << x << "," << y;
}

TEST (EditorParts, TrayInBothStyles)
{
    EditorTray tray;
    EXPECT_FALSE (takesClicks (tray));

    tray.setSize (1152, 200);
    const auto shelf = quarnel::test::renderToFile (tray, "editor-tray-shelf");
    tray.square = true;
    tray.setSize (300, 636);
    const auto desk = quarnel::test::renderToFile (tray, "editor-tray-desk");

    // Shelf: the ears' mounting slots are near-black at y = 12 .. 22 in the ear's centre.
    EXPECT_EQ (at (shelf, 20, 17).getARGB(), 0xff050506u);
    EXPECT_EQ (at (shelf, 1132, 17).getARGB(), 0xff050506u);
    EXPECT_NE (at (shelf, 576, 17).getARGB(), 0xff050506u);

    // Desk case: the screws sit in the middle of both rails.
    const auto screw = at (desk, 150, 20);
    EXPECT_GT (screw.getBrightness(), at (desk, 40, 20).getBrightness());
    EXPECT_GT (at (desk, 150, 636 - 34 + 12).getBrightness(), at (desk, 40, 636 - 34 + 12).getBrightness());
}
