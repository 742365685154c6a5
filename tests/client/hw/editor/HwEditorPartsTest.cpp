#include "tests/client/hw/RenderHelper.h"

#include "client/hw/editor/HwEditorParts.h"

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
    bar.setText ("GAIN: 0.25   0.00 - 1.00. Double-click for 0.50.");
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

// A help text too long for the line is fitted into the room between the label and
// the product name; nothing of it runs under the name.
TEST (EditorParts, ALongHelpTextStopsShortOfTheProductName)
{
    Theme theme;
    loadBrandTypefaces (theme);
    EditorInfoBar bar (theme, "Qn-r38");
    const auto longText = juce::String::repeatedString ("DRIVE: +6.0 dB   How hard the input stage is pushed before the bass "
                                                        "and mid/high sections. ",
                                                        8);

    for (const int width : { 1432, 640, 300 })
    {
        SCOPED_TRACE (width);
        bar.setSize (width, 26);
        bar.setText ("x");
        const auto shortLine = quarnel::test::renderComponent (bar, 2.0f);
        bar.setText (longText);
        const auto longLine = quarnel::test::renderToFile (bar, "editor-help-line-long-" + juce::String (width), 2.0f);

        // The name's leftmost ink, where the short text is far away.
        int nameLeft = shortLine.getWidth();
        for (int x = shortLine.getWidth() - 2 * 14; x > shortLine.getWidth() / 2; --x)
            for (int y = 0; y < shortLine.getHeight(); ++y)
                if (at (shortLine, x, y) != at (shortLine, shortLine.getWidth() - 2 * 14 + 2, y))
                    nameLeft = std::min (nameLeft, x);
        ASSERT_LT (nameLeft, shortLine.getWidth() - 2 * 14) << "the name is drawn";

        // The long text reaches close to the name, and stops short of it by the gap.
        bool reaches = false;
        for (int x = nameLeft - 2 * 40; x < nameLeft - 2 * 12 && ! reaches; ++x)
            for (int y = 0; y < longLine.getHeight() && ! reaches; ++y)
                reaches = at (longLine, x, y) != at (shortLine, x, y);
        EXPECT_TRUE (reaches) << "the text fills its room";

        for (int x = nameLeft - 2 * 6; x < longLine.getWidth(); ++x)
            for (int y = 0; y < longLine.getHeight(); ++y)
                ASSERT_EQ (at (longLine, x, y), at (shortLine, x, y)) << "text under the name at " << x << "," << y;
    }
}

TEST (EditorParts, TrayInBothStyles)
{
    EditorTray tray;
    EXPECT_FALSE (takesClicks (tray));

    tray.setSize (1152, 200);
    const auto shelf = quarnel::test::renderToFile (tray, "editor-tray-shelf");
    tray.setStyle (40.0f, true);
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
