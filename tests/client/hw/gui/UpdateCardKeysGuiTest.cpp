// The update card's keys as a user's arrive: key events sent through the X server's
// XTest extension to the product's editor on the desktop. "Open the installer" takes
// Cancel's place and the focus when the download ends; a Return meant for Cancel
// that comes just then opens nothing, one after the button has stood a moment does.
#include "DesktopEditor.h"
#include "tests/client/hw/editor/EditorTestAccess.h"

#include "tests/plugin/XScreen.h"
#include "tests/update/CheckerTestAccess.h"
#include "update/UpdateOverlay.h"

#include <gtest/gtest.h>

using namespace quarnel::hw;
using namespace quarnel::hw::test;
using quarnel::test::runUntil;
using quarnel::update::UpdateChecker;
using quarnel::update::test::inside;
using quarnel::update::test::insideCard;
using State = UpdateChecker::CardState;

namespace update_card_keys // named: the program is built as one unit with the other files
{
void runLoopFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** When each key reached the component it listens to, before the component's own
    handler saw it. */
struct KeyArrivals : juce::KeyListener
{
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        keys.add (key);
        times.add (juce::Time::getMillisecondCounter());
        return false;
    }

    juce::Array<juce::KeyPress> keys;
    juce::Array<juce::uint32> times;
};

juce::Component* focused() { return juce::Component::getCurrentlyFocusedComponent(); }
} // namespace update_card_keys

using update_card_keys::focused;
using update_card_keys::KeyArrivals;
using update_card_keys::runLoopFor;

TEST (UpdateCardKeys, ANewButtonTakesNoKeyMeantForTheOneBefore)
{
    ASSERT_TRUE (qn_xscreen::available()) << "no X server with the XTest extension";

    DesktopEditor desktop;
    ASSERT_TRUE (desktop.showing);
    auto& editor = desktop.editor;

    // A first click gives the window the keyboard, as a user's first click does.
    const auto infoBar = EditorTestAccess::infoBar (*editor).getScreenBounds().getCentre();
    qn_xscreen::moveTo (infoBar.x, infoBar.y);
    qn_xscreen::press (1);
    qn_xscreen::release (1);
    runLoopFor (150);

    auto& checker = EditorTestAccess::updateChecker (*editor);
    inside (checker).release.name = "QN-R38 Enhancer";
    inside (checker).release.version = *quarnel::update::Version::parse ("1.0.3");
    inside (checker).installer.size = 48000000;

    const auto show = [&] (State state) {
        inside (checker).cardState = state;
        checker.showCard();
    };

    // Each attempt: Tab to Cancel while downloading, the download ends, Return and
    // Space come at once. An attempt whose keys reached the new button only after
    // it settled (a machine too busy) proves nothing and is made again.
    KeyArrivals arrivals;
    bool early = false;

    for (int attempt = 0; attempt < 5 && ! early; ++attempt)
    {
        show (State::downloading);
        auto& card = *checker.getCard();
        ASSERT_TRUE (runUntil ([&] { return focused() == &card; })) << "the downloading card has the keyboard";
        qn_xscreen::key ("Tab");
        ASSERT_TRUE (runUntil ([&] { return focused() == &insideCard (card).secondary; })) << "Tab reached Cancel";
        ASSERT_EQ (insideCard (card).secondary.getButtonText(), "Cancel");

        show (State::readyToInstall);
        const auto shownAt = juce::Time::getMillisecondCounter();
        ASSERT_EQ (focused(), &insideCard (card).primary) << "\"Open the installer\" took the focus";
        ASSERT_EQ (insideCard (card).primary.getButtonText(), "Open the installer");

        insideCard (card).primary.addKeyListener (&arrivals);
        arrivals.keys.clear();
        arrivals.times.clear();
        qn_xscreen::key ("Return");
        qn_xscreen::key ("space");
        qn_xscreen::sync();
        ASSERT_TRUE (runUntil ([&] { return arrivals.keys.size() >= 2; })) << "the keys reached the new button";
        runLoopFor (50); // a click the key posted lands now
        insideCard (card).primary.removeKeyListener (&arrivals);

        EXPECT_EQ (arrivals.keys[0], juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_EQ (arrivals.keys[1], juce::KeyPress (juce::KeyPress::spaceKey));
        early = arrivals.times.getLast() - shownAt < UpdateChecker::Overlay::Button::settleMs;

        if (early)
            EXPECT_EQ ((int) checker.getCardState(), (int) State::readyToInstall) << "a Return meant for Cancel opened the installer";
        else // the late Return was taken: its installer check ends before the next attempt
            runUntil ([&] { return checker.getCardState() == State::failed; }, 5000);
    }

    ASSERT_TRUE (early) << "no attempt sent its keys within the settle";

    // Once the button has stood a moment, Return opens the installer (here its check
    // refuses it, as no file was downloaded).
    auto& card = *checker.getCard();
    ASSERT_EQ (focused(), &insideCard (card).primary);
    runLoopFor ((int) UpdateChecker::Overlay::Button::settleMs + 50);
    qn_xscreen::key ("Return");
    EXPECT_TRUE (runUntil ([&] { return checker.getCardState() == State::failed; })) << "a Return after the pause is taken";
    EXPECT_EQ (inside (checker).failTitle, "The download could not be verified");

    show (State::none);
}
