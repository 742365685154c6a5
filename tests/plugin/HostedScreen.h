#pragma once

#include "XScreen.h"
#include "../support/HangGuard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <optional>
#include <vector>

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

/** A top-level window mapped now that was not among the ones given. */
inline std::optional<qn_xscreen::WindowArea> newWindow (const std::vector<qn_xscreen::WindowArea>& before)
{
    for (const auto& w : qn_xscreen::mappedTopLevelAreas())
        if (std::none_of (before.begin(), before.end(), [&w] (const auto& b) { return b.id == w.id; }))
            return w;

    return std::nullopt;
}

/** Waits for a window that was not among the ones given, and then until a popup
    menu takes clicks (JUCE's ignores a release within 250 ms of its opening). */
inline std::optional<qn_xscreen::WindowArea> waitForWindow (const std::vector<qn_xscreen::WindowArea>& before)
{
    pumpUntil ([&] { return newWindow (before).has_value(); });
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    return newWindow (before);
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

/** Whether the plug-in's faceplate is on the screen yet (its bare panel is light grey). */
inline bool faceplateShownAt (juce::Point<int> p)
{
    const auto px = grab ({ p.x, p.y, 1, 1 }).getPixelAt (0, 0);
    return px.getBrightness() > 0.6f;
}

/** Lets everything posted so far, here and in the plug-in, run. */
inline void settle()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

/** A click of the first button at a screen point, through XTest. */
inline void click (juce::Point<int> at)
{
    qn_xscreen::moveTo (at.x, at.y);
    settle();
    qn_xscreen::press (1);
    settle();
    qn_xscreen::release (1);
    settle();
}

/** Clicks something that opens a window of its own and returns that window. */
inline std::optional<qn_xscreen::WindowArea> clickForWindow (juce::Point<int> at)
{
    const auto before = qn_xscreen::mappedTopLevelAreas();
    click (at);
    return waitForWindow (before);
}

} // namespace quarnel::test
