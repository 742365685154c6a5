#pragma once

#include "client/hw/HwResources.h"
#include "client/hw/face/HwTheme.h"
#include "tests/support/HangGuard.h"

#include "LustrelData.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quarnel::test
{

/** The product's theme with the brand typefaces, as the editor builds it. */
inline hw::Theme productTheme()
{
    auto theme = hw::Theme::fromJson (hw::resourceText (QN_RESOURCE_PACK (LustrelData), "theme.json"));
    hw::loadBrandTypefaces (theme);
    return theme;
}

/** Colours compared channel by channel, to within the renderer's rounding. */
inline void expectNear (juce::Colour actual, juce::Colour expected, const char* what, int tolerance = 2)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << what;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << what;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << what;
}

/** Runs the message loop until the condition holds, or the hang guard's time unless
    told otherwise: a window server on a loaded machine can take seconds to map a
    window or move the mouse, and a condition that holds returns at once. */
template <typename Condition>
bool runUntil (Condition&& done, double timeoutMs = hangGuardMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! done() && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return done();
}

/** Runs the message loop until everything posted before this call has run. */
inline void runPosted()
{
    auto ran = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([ran] { *ran = true; });
    runUntil ([ran] { return *ran; });
}

/** A mouse event at `p` on the component, as its own mouse handlers receive it. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, p, now, 1, false);
}

} // namespace quarnel::test
