// The notices card reached as a user reaches it: the pointer, driven through the
// X server's XTest extension, clicks the settings key and then the menu's
// "Third-party notices…" item, and the card shows on the screen.
#include "DesktopEditor.h"
#include "tests/client/hw/editor/EditorTestAccess.h"

#include "tests/plugin/XScreen.h"

#include <gtest/gtest.h>

using namespace quarnel::hw;
using namespace quarnel::hw::test;
using quarnel::test::runUntil;

namespace
{
/** Runs the message loop for about `ms` milliseconds. */
void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

void click (juce::Point<int> onScreen)
{
    qn_xscreen::moveTo (onScreen.x, onScreen.y);
    pump (80);
    qn_xscreen::press (1);
    pump (80);
    qn_xscreen::release (1);
    pump (80);
}

juce::Colour screenPixel (juce::Point<int> onScreen)
{
    const auto pixels = qn_xscreen::grab (onScreen.x, onScreen.y, 1, 1);
    return pixels.size() == 1 ? juce::Colour (pixels[0]) : juce::Colour();
}

/** Visible top-level windows other than the editor: the open popup menus. */
juce::Array<juce::Component*> menuWindows (const juce::Component& editor)
{
    juce::Array<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != &editor && c->isVisible())
            windows.add (c);

    return windows;
}

/** The item of an open menu window whose accessible title is `text`. */
juce::Component* menuItem (juce::Component& window, const juce::String& text)
{
    for (auto* child : window.getChildren())
        if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
            return child;

    return nullptr;
}
} // namespace

TEST (NoticesMenu, ClickingTheSettingsItemShowsTheCard)
{
    ASSERT_TRUE (qn_xscreen::available()) << "no X server with the XTest extension";

    DesktopEditor desktop;
    ASSERT_TRUE (desktop.showing);
    auto& editor = desktop.editor;
    auto& p = desktop.processor;

    auto& notices = EditorTestAccess::notices (*editor);
    const auto cardOnScreen = [&] (juce::Point<int> inCard) { return notices.localPointToGlobal (notices.cardBounds().getPosition() + inCard); };
    // The right end of the card's title row: card colour, clear of the title text.
    const juce::Point<int> titleRowEnd { notices.cardBounds().getWidth() - 24, 20 };
    EXPECT_NE (screenPixel (cardOnScreen (titleRowEnd)).getARGB(), EditorTestAccess::theme (*editor).card.getARGB()) << "no card before the click";

    // A first click on the help line gives the new window the focus, as a user's
    // first click does: a menu whose windows have no focus closes at once.
    click (EditorTestAccess::infoBar (*editor).getScreenBounds().getCentre());

    const auto key = EditorTestAccess::menuBar (*editor).localAreaToGlobal (EditorTestAccess::menuBar (*editor).keyArea (MenuKey::settings)).toNearestInt();
    ASSERT_FALSE (key.isEmpty());
    click (key.getCentre());
    ASSERT_TRUE (runUntil ([&] { return menuWindows (*editor).size() == 1; })) << "the settings menu opened";
    pump (300);

    auto* item = menuItem (*menuWindows (*editor)[0], juce::String (juce::CharPointer_UTF8 ("Third-party notices\xe2\x80\xa6")));
    ASSERT_NE (item, nullptr);
    click (item->getScreenBounds().getCentre());

    EXPECT_TRUE (runUntil ([&] { return notices.isShowing(); })) << "the click opened the card";
    EXPECT_TRUE (runUntil ([&] { return menuWindows (*editor).isEmpty(); })) << "the menu closed";
    ASSERT_NE (notices.getTextView(), nullptr);
    EXPECT_TRUE (notices.getTextView()->getText().contains ("JUCE"));
    EXPECT_FALSE (p->getMidiLearn().isLearnMode()) << "no other settings item acted";
    EXPECT_EQ (p->getMidiLearn().getMappings().size(), 0u);

    pump (200);
    quarnel::test::expectNear (screenPixel (cardOnScreen (titleRowEnd)), EditorTestAccess::theme (*editor).card, "the card on the screen");

    // Its Close button, clicked, takes it away again.
    click (notices.getCloseButton()->getScreenBounds().getCentre());
    EXPECT_TRUE (runUntil ([&] { return ! notices.isVisible(); }));
}
