// The update card's keyboard focus and clicks in a real window: the card takes the
// focus from the editor below, Tab and Shift+Tab move it between its buttons and
// never out of the card, Return (once the button has settled) and Escape reach what
// has it, and a button that has just appeared takes no click aimed at the one that
// stood there before (its keys: UpdateCardKeysGuiTest.cpp).
#include "update/UpdateChecker.h"
#include "update/UpdateOverlay.h"

#include "tests/client/hw/LookTestSupport.h"
#include "tests/update/CheckerTestAccess.h"

#include <gtest/gtest.h>

using quarnel::test::runUntil;
using quarnel::update::UpdateChecker;
using quarnel::update::test::inside;
using quarnel::update::test::insideCard;
using State = UpdateChecker::CardState;

namespace
{
struct FocusRig
{
    FocusRig()
    {
        host.setSize (800, 500);
        host.addAndMakeVisible (below);
        below.setBounds (20, 20, 120, 30);
        below.setWantsKeyboardFocus (true);
        below.onClick = [this] { ++belowClicks; };
        host.addToDesktop (0);
        host.setVisible (true);
        runUntil ([this] { return host.getPeer() != nullptr && host.isShowing(); });
        below.grabKeyboardFocus();
        runUntil ([this] { return below.hasKeyboardFocus (false); });

        checker = std::make_unique<UpdateChecker> ("Lustrel", "1.0.2", host, &lookAndFeel, quarnel::update::UpdateConfig());
        inside (*checker).release.name = "QN-R38 Enhancer";
        inside (*checker).release.version = *quarnel::update::Version::parse ("1.0.3");
    }

    ~FocusRig()
    {
        checker.reset();
        host.removeFromDesktop();
    }

    UpdateChecker::Overlay& show (State state)
    {
        inside (*checker).cardState = state;
        checker->showCard();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return *checker->getCard();
    }

    /** Past the moment in which the card's buttons that have just appeared take no
        click and no key. */
    static void settle() { juce::Thread::sleep ((int) UpdateChecker::Overlay::Button::settleMs + 50); }

    /** A key as the window receives it: to the focused component, then its parents. */
    void press (const juce::KeyPress& key) { host.getPeer()->handleKeyPress (key); }

    /** A click as the window receives it, at a point of the host. */
    void click (juce::Point<int> at)
    {
        auto* peer = host.getPeer();
        for (const auto mods : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
    }

    juce::Component* focused() const { return juce::Component::getCurrentlyFocusedComponent(); }

    juce::LookAndFeel_V4 lookAndFeel;
    juce::Component host;
    juce::TextButton below { "below" };
    int belowClicks = 0;
    std::unique_ptr<UpdateChecker> checker;
};

const juce::KeyPress tab (juce::KeyPress::tabKey);
const juce::KeyPress backTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
} // namespace

TEST (UpdateCardFocus, TabCyclesTheTwoButtonsAndReturnPressesTheFocusedOne)
{
    FocusRig r;
    ASSERT_EQ (r.focused(), &r.below);
    auto& card = r.show (State::available); // "Later" left of "Download and install"
    ASSERT_EQ (r.focused(), &insideCard (card).primary);

    r.press (tab);
    EXPECT_EQ (r.focused(), &insideCard (card).secondary);
    r.press (tab);
    EXPECT_EQ (r.focused(), &insideCard (card).primary);
    r.press (backTab);
    EXPECT_EQ (r.focused(), &insideCard (card).secondary);
    r.press (backTab);
    EXPECT_EQ (r.focused(), &insideCard (card).primary);

    // Keys that act nowhere on the card stop at it: nothing below sees them.
    r.press (juce::KeyPress ('a'));
    r.press (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_EQ (r.checker->getCardState(), State::available);
    EXPECT_EQ (r.belowClicks, 0);

    r.press (tab);
    r.settle();
    r.press (juce::KeyPress (juce::KeyPress::returnKey)); // "Later"
    EXPECT_TRUE (runUntil ([&r] { return r.checker->getCardState() == State::none; }));
    EXPECT_FALSE (card.isVisible());
    EXPECT_EQ (r.belowClicks, 0);
}

TEST (UpdateCardFocus, EachStateGivesTheFocusWhereTheKeysAct)
{
    FocusRig r;

    // The one main button takes the focus, Tab keeps it there, Return presses it.
    auto& card = r.show (State::upToDate);
    ASSERT_EQ (r.focused(), &insideCard (card).primary);
    r.press (tab);
    EXPECT_EQ (r.focused(), &insideCard (card).primary);
    r.settle();
    r.press (juce::KeyPress (juce::KeyPress::returnKey)); // "OK"
    EXPECT_TRUE (runUntil ([&r] { return r.checker->getCardState() == State::none; }));

    // Without a main button the card itself has the focus; Tab reaches "Cancel".
    r.show (State::checking);
    ASSERT_EQ (r.focused(), &card);
    r.press (backTab);
    EXPECT_EQ (r.focused(), &insideCard (card).secondary);
    r.settle();
    r.press (juce::KeyPress (juce::KeyPress::returnKey)); // "Cancel"
    EXPECT_TRUE (runUntil ([&r] { return r.checker->getCardState() == State::none; }));

    // Checking the download: no buttons, Tab goes nowhere and Escape waits.
    r.show (State::verifying);
    ASSERT_EQ (r.focused(), &card);
    r.press (tab);
    EXPECT_EQ (r.focused(), &card);
    r.press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (r.checker->getCardState(), State::verifying);

    // Escape from a button goes up to the card.
    r.show (State::readyToInstall);
    ASSERT_EQ (r.focused(), &insideCard (card).primary);
    r.press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (r.checker->getCardState(), State::none);
    EXPECT_EQ (r.belowClicks, 0);
}

// Cancel while downloading stands where "Open the installer" appears when the
// download is done: a click that comes just then is not the new button's. Once the
// button has stood a moment, a click opens the installer.
TEST (UpdateCardClicks, ANewButtonTakesNoClickAimedAtTheOneBefore)
{
    FocusRig r;
    auto& card = r.show (State::downloading);
    ASSERT_TRUE (insideCard (card).secondary.isVisible());
    const auto cancelAt = insideCard (card).secondary.getBounds().getCentre();

    r.show (State::readyToInstall);
    ASSERT_TRUE (insideCard (card).primary.getBounds().contains (cancelAt)) << "the layout no longer puts one where the other was";
    r.click (cancelAt);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (r.checker->getCardState(), State::readyToInstall) << "the late click on Cancel opened the installer";

    r.settle();
    r.click (cancelAt);
    EXPECT_TRUE (runUntil ([&r] { return r.checker->getCardState() != State::readyToInstall; })) << "a click after the pause is taken";
}
