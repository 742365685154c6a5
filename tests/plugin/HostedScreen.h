#pragma once

#include "XScreen.h"
#include "../support/HangGuard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

namespace quarnel::test
{

/** Runs the message loop until the condition holds, for `ms` of wall time and never
    less than the hang guard's: on a loaded machine the window server and the plug-in's
    first paints can take seconds, and a condition that holds returns at once. */
template <typename Condition>
bool pumpUntil (Condition condition, int ms = quarnel::test::hangGuardMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + std::max (ms, quarnel::test::hangGuardMs);

    while (! condition() && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return condition();
}

/** What the X server shows in a screen area, as an image (transparent black where
    the area cannot be read). */
inline juce::Image grab (juce::Rectangle<int> area)
{
    const auto pixels = qn_xscreen::grab (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    juce::Image image (juce::Image::ARGB, std::max (1, area.getWidth()), std::max (1, area.getHeight()), true);

    if (pixels.size() == (size_t) area.getWidth() * (size_t) area.getHeight())
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                image.setPixelAt (x, y, juce::Colour (pixels[(size_t) (y * area.getWidth() + x)]));

    return image;
}

} // namespace quarnel::test
