#include "client/hw/editor/HwEditorScreenFit.h"

#include <gtest/gtest.h>

using quarnel::hw::EditorScreenFit;

namespace
{
juce::String text (int w, int h) { return juce::String (w) + " x " + juce::String (h); }
} // namespace

TEST (EditorScreenFit, WindowAndLimitsStayInTheUserArea)
{
    struct Case
    {
        const char* what;
        int baseWidth, baseHeight, currentWidth;
        juce::Rectangle<int> area;
        const char* window;
        const char* minimum;
        const char* maximum;
    };

    const Case cases[] = {
        { "2560 x 1440, pane open, 100 %", 1480, 576, 1480, { 0, 0, 2560, 1440 }, "1480 x 576", "1110 x 432", "2560 x 996" },
        { "1920 x 1080, pane open, from 150 %", 1480, 576, 2220, { 0, 0, 1920, 1080 }, "1920 x 747", "1110 x 432", "1920 x 747" },
        { "1920 x 1080, pane closed, 125 %", 1480, 256, 1850, { 0, 0, 1920, 1080 }, "1850 x 320", "1110 x 192", "1920 x 332" },
        { "a second display to the right", 1480, 576, 1480, { 1920, 0, 2560, 1440 }, "1480 x 576", "1110 x 432", "2560 x 996" },
        { "short and wide: the height limits", 1480, 576, 1480, { 0, 0, 3840, 1000 }, "1480 x 576", "1110 x 432", "2569 x 1000" },
        { "room for 200 %", 1480, 576, 1480, { 0, 0, 3840, 2160 }, "1480 x 576", "1110 x 432", "2960 x 1152" },
        { "smaller than 75 %: the minimum comes down too", 1480, 576, 1480, { 0, 0, 1024, 600 }, "1024 x 398", "1024 x 398", "1024 x 398" },
        { "no display known", 1480, 576, 1480, {}, "1480 x 576", "1110 x 432", "2960 x 1152" },
        { "no width yet", 1480, 576, 0, { 0, 0, 1920, 1080 }, "1480 x 576", "1110 x 432", "1920 x 747" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto w = EditorScreenFit::windowFor (c.baseWidth, c.baseHeight, c.currentWidth, c.area);
        EXPECT_EQ (text (w.width, w.height), c.window);
        EXPECT_EQ (text (w.minWidth, w.minHeight), c.minimum);
        EXPECT_EQ (text (w.maxWidth, w.maxHeight), c.maximum);

        // The limits alone keep the current size.
        const auto limits = EditorScreenFit::limitsFor (c.baseWidth, c.baseHeight, c.currentWidth, c.area);
        EXPECT_EQ (text (limits.maxWidth, limits.maxHeight), c.maximum);
        EXPECT_EQ (limits.width, c.currentWidth > 0 ? c.currentWidth : c.baseWidth);
    }
}

TEST (EditorScreenFit, SizesFitWhenBothSidesDo)
{
    struct Case
    {
        juce::Rectangle<int> area;
        const char* fitting; // the percentages of 75, 100, 125, 150 and 200 that fit a 1480 x 576 window
    };

    const Case cases[] = {
        { { 0, 0, 1920, 1080 }, "75 100 125" },
        { { 0, 0, 2560, 1440 }, "75 100 125 150" },
        { { 0, 0, 2220, 864 }, "75 100 125 150" }, // 150 % exactly
        { { 0, 0, 2219, 1440 }, "75 100 125" },    // a pixel too narrow
        { { 0, 0, 3000, 863 }, "75 100 125" },     // a pixel too low
        { { 0, 0, 1366, 768 }, "75" },
        { {}, "75 100 125 150 200" }, // no display known
    };

    for (const auto& c : cases)
    {
        juce::StringArray fitting;

        for (const int percent : { 75, 100, 125, 150, 200 })
            if (EditorScreenFit::fits (1480, 576, percent / 100.0, c.area))
                fitting.add (juce::String (percent));

        EXPECT_EQ (fitting.joinIntoString (" "), c.fitting) << c.area.toString();
    }
}

TEST (EditorScreenFit, AKeptScaleThatDoesNotFitComesDownToTheLargestMenuSizeThatDoes)
{
    constexpr std::array<double, 5> factors { 0.75, 1.0, 1.25, 1.5, 2.0 };

    struct Case
    {
        int baseHeight;
        double kept;
        juce::Rectangle<int> area;
        double scale;
    };

    const Case cases[] = {
        { 576, 1.5, { 0, 0, 1920, 1080 }, 1.25 }, // 2220 wide does not fit; 1850 does
        { 576, 2.0, { 0, 0, 1920, 1080 }, 1.25 },
        { 576, 1.25, { 0, 0, 1920, 1080 }, 1.25 },
        { 256, 1.5, { 0, 0, 1920, 1080 }, 1.25 }, // the closed pane is as wide
        { 576, 1.5, { 0, 0, 2560, 1440 }, 1.5 },
        { 576, 1.1, { 0, 0, 1920, 1080 }, 1.1 }, // a size of its own that fits stays
        { 576, 1.4, { 0, 0, 1920, 1080 }, 1.25 },
        { 576, 1.0, { 0, 0, 1024, 600 }, 1.0 }, // nothing fits: the window limits cut it later
        { 576, 2.0, {}, 2.0 },                  // no display known
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (EditorScreenFit::scaleThatFits (1480, c.baseHeight, c.kept, factors, c.area), c.scale)
            << c.kept << " on " << c.area.toString();
}
