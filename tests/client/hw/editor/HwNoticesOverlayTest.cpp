#include "client/hw/editor/HwNoticesOverlay.h"
#include "client/hw/HwResources.h"
#include "tests/client/hw/LookTestSupport.h"
#include "tests/client/hw/RenderHelper.h"

#include <gtest/gtest.h>

using quarnnotices::Overlay;

using quarnel::test::expectNear;
using quarnel::test::mouseAt;
using quarnel::test::runPosted;
using quarnel::test::runUntil;

namespace
{
// A window-sized host holding the overlay, as the editor does.
struct Host : juce::Component
{
    Host (int w, int h)
    {
        addChildComponent (overlay);
        setSize (w, h);
    }
    void resized() override { overlay.setBounds (getLocalBounds()); }
    Overlay overlay;
};
} // namespace

TEST (NoticesOverlay, CardAndContentGeometry)
{
    Host host (1480, 576);
    EXPECT_FALSE (host.overlay.isVisible()) << "starts hidden";
    EXPECT_EQ (host.overlay.cardBounds(), juce::Rectangle<int> (380, 20, 720, 536));
    host.overlay.open();
    ASSERT_NE (host.overlay.getTextView(), nullptr);
    EXPECT_EQ (host.overlay.getTextView()->getBounds(), juce::Rectangle<int> (396, 64, 688, 436));
    EXPECT_EQ (host.overlay.getCloseButton()->getBounds(), juce::Rectangle<int> (988, 510, 96, 28));

    host.setSize (180, 150);
    EXPECT_EQ (host.overlay.cardBounds(), juce::Rectangle<int> (-10, -5, 200, 160)) << "narrower than 240: wider than the overlay";
    host.setSize (2000, 1500);
    EXPECT_EQ (host.overlay.cardBounds(), juce::Rectangle<int> (640, 470, 720, 560));
}

TEST (NoticesOverlay, OpeningShowsTheNoticesTextReadOnly)
{
    Host host (1480, 576);
    host.overlay.open();
    EXPECT_TRUE (host.overlay.isVisible());
    auto* view = host.overlay.getTextView();
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->getText(), quarnel::hw::noticesText());
    EXPECT_TRUE (view->getText().contains ("QN-R38 Enhancer by " QN_MAKER_NAME " is free software")) << "the build's maker";
    for (const char* part : { "JUCE", "VST3 SDK", "libsodium", "libcurl", "FreeType", "DM Sans", "Roboto Condensed" })
        EXPECT_TRUE (view->getText().contains (part)) << part;
    EXPECT_TRUE (view->isReadOnly());
    EXPECT_TRUE (view->isMultiLine());
    EXPECT_FALSE (view->isCaretVisible());
    EXPECT_EQ (view->getCaretPosition(), 0);
    EXPECT_EQ (host.overlay.getCloseButton()->getButtonText(), "Close");
}

TEST (NoticesOverlay, CloseEscapeAndAClickOutsideTheCardClose)
{
    Host host (1480, 576);
    auto& overlay = host.overlay;

    overlay.open();
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress ('a'))) << "other keys are left to the window";
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_TRUE (runUntil ([&] { return overlay.getTextView() == nullptr; })) << "the content is released";
    EXPECT_EQ (overlay.getCloseButton(), nullptr);

    overlay.open();
    overlay.mouseDown (mouseAt (overlay, { 500, 300 }));
    EXPECT_TRUE (overlay.isVisible()) << "a press on the card does nothing";
    overlay.mouseDown (mouseAt (overlay, { 100, 300 }));
    EXPECT_FALSE (overlay.isVisible());

    overlay.open();
    ASSERT_NE (overlay.getCloseButton(), nullptr);
    overlay.getCloseButton()->onClick();
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_TRUE (runUntil ([&] { return overlay.getTextView() == nullptr; }));
}

TEST (NoticesOverlay, ReopeningBeforeTheReleaseKeepsTheContent)
{
    Host host (1480, 576);
    auto& overlay = host.overlay;
    overlay.open();
    auto* view = overlay.getTextView();
    view->setCaretPosition (500);
    overlay.dismiss();
    overlay.open();
    runPosted();
    EXPECT_EQ (overlay.getTextView(), view) << "the posted release finds the overlay open and does nothing";
    EXPECT_EQ (view->getCaretPosition(), 500);

    // The release posted by a closing outlives an overlay that is destroyed first.
    auto doomed = std::make_unique<Host> (800, 600);
    doomed->overlay.open();
    doomed->overlay.dismiss();
    doomed.reset();
    runPosted();
}

// The click on the item itself is in the window tests (NoticesMenuGuiTest).
TEST (NoticesOverlay, MenuItemOpensTheOverlayWhileItLives)
{
    auto host = std::make_unique<Host> (1480, 576);
    juce::PopupMenu menu;
    quarnnotices::addMenuItem (menu, host->overlay);
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    auto& item = it.getItem();
    EXPECT_EQ (item.text, juce::String (juce::CharPointer_UTF8 ("Third-party notices\xe2\x80\xa6")));
    EXPECT_TRUE (item.isEnabled);
    EXPECT_NE (item.itemID, 0) << "a menu never triggers an item with the id 0";
    EXPECT_LT (item.itemID, 0) << "the menus it joins act on the ids above 0";
    ASSERT_TRUE (item.action != nullptr);
    const auto action = item.action;
    EXPECT_FALSE (it.next());

    action();
    EXPECT_TRUE (host->overlay.isVisible());
    host.reset();
    action(); // the overlay is gone: nothing happens
}

TEST (NoticesOverlay, RendersTheCardOverTheEditor)
{
    const auto theme = quarnel::test::productTheme();
    quarnel::hw::LookAndFeel lf (theme);
    struct Editor : Host
    {
        explicit Editor (juce::Colour ground) : Host (1480, 576), window (ground) {}
        void paint (juce::Graphics& g) override { g.fillAll (window); }
        juce::Colour window;
    } editor (theme.window);
    editor.setLookAndFeel (&lf);
    editor.overlay.setColours ({ theme.card, theme.cardInk, theme.accent, theme.window });
    editor.overlay.open();
    const auto image = quarnel::test::renderToFile (editor, "notices-card");
    const auto card = image.getPixelAt (390, 30);
    EXPECT_NEAR (card.getRed(), theme.card.getRed(), 2);
    EXPECT_LT (image.getPixelAt (100, 300).getBrightness(), theme.window.getBrightness()) << "the backdrop darkens the window";
    editor.setLookAndFeel (nullptr);
}
