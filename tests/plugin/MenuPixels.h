#pragma once

// What a user sees of a popup (a menu, an alert box), read from the screen: a window
// that is mapped but never painted shows what was under it, so a popup counts as
// shown only when the pixels inside its window changed, are the theme's card colour,
// and carry its text.

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace quarnel::test
{

/** Whether the screen inside a popup's window, `after` it opened, shows the popup
    drawn, compared with the same area `before` it opened: at least half of the
    pixels changed and are the theme's card colour (a menu's or an alert box's
    background), and light text stands on at least `lines` separate rows. */
inline ::testing::AssertionResult cardDrawn (const juce::Image& before, const juce::Image& after, int lines = 3)
{
    if (before.getBounds() != after.getBounds() || after.getWidth() < 20 || after.getHeight() < 20)
        return ::testing::AssertionFailure() << "no window area to compare (" << after.getWidth() << " x " << after.getHeight() << ")";

    const auto card = juce::Colour (0xff1d1f23);
    const auto isCard = [card] (juce::Colour c) {
        return std::abs (c.getRed() - card.getRed()) <= 8 && std::abs (c.getGreen() - card.getGreen()) <= 8
               && std::abs (c.getBlue() - card.getBlue()) <= 8;
    };

    int changed = 0, cardPixels = 0, textRows = 0;
    bool inText = false;

    for (int y = 0; y < after.getHeight(); ++y)
    {
        int light = 0;

        for (int x = 0; x < after.getWidth(); ++x)
        {
            const auto px = after.getPixelAt (x, y);
            changed += px != before.getPixelAt (x, y) ? 1 : 0;
            cardPixels += isCard (px) ? 1 : 0;
            light += px.getPerceivedBrightness() > 0.55f ? 1 : 0;
        }

        // A row of text: light pixels inside the card, apart from its outline.
        const bool text = light >= 2 && light < after.getWidth() / 2;

        if (text && ! inText)
            ++textRows;

        inText = text;
    }

    const int area = after.getWidth() * after.getHeight();

    if (changed * 2 < area || cardPixels * 2 < area || textRows < lines)
        return ::testing::AssertionFailure() << "the window (" << after.getWidth() << " x " << after.getHeight()
                                             << ") is not drawn: " << changed << " of " << area << " pixels changed, "
                                             << cardPixels << " in the card colour, " << textRows << " rows of text";

    return ::testing::AssertionSuccess();
}

} // namespace quarnel::test
