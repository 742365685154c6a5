// JUCE's own message loop and the X server: input that reached the process reaches
// the component, however it was read off the connection.
#include "../LookTestSupport.h"
#include "tests/plugin/XScreen.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>

using quarnel::test::runUntil;

// A call that waits for the X server's reply (here a pointer query, in an editor the
// repaint timer's check for a finished paint) reads every event that came before the
// reply into Xlib's queue. The loop's poll of the connection then sees nothing, and
// in an idle window a click read that way used to wait for the next event.
TEST (WindowEvents, AClickReadAheadByAnotherCallIsStillHandled)
{
    ASSERT_TRUE (qn_xscreen::available()) << "no X server with the XTest extension";

    juce::TextButton button ("Press");
    std::atomic<int> clicks { 0 };
    button.onClick = [&clicks] { ++clicks; };
    button.setBounds (40, 40, 160, 80);
    button.addToDesktop (0);
    button.setVisible (true);
    ASSERT_TRUE (runUntil ([&] { return button.isShowing() && button.getPeer() != nullptr; }));

    const auto centre = button.getScreenBounds().getCentre();
    qn_xscreen::moveTo (centre.x, centre.y);
    qn_xscreen::sync();
    ASSERT_TRUE (runUntil ([&] { return button.isOver(); })) << "the pointer reached the button";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300); // nothing left to read or draw

    qn_xscreen::press (1);
    qn_xscreen::release (1);
    qn_xscreen::sync();
    juce::Thread::sleep (50);          // the server has written the events to our connection
    juce::Desktop::getMousePosition(); // a round trip: Xlib reads them into its queue

    EXPECT_TRUE (runUntil ([&] { return clicks.load() == 1; })) << "the click waited in Xlib's queue";
    button.removeFromDesktop();
}
