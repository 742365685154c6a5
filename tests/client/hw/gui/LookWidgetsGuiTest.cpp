// JUCE's own widgets in the product's look, shown in real windows: a popup
// menu, an alert box and a tooltip, each captured into the renders folder.
#include "client/hw/face/HwTheme.h"
#include "tests/client/hw/LookTestSupport.h"
#include "tests/client/hw/RenderHelper.h"

#include <gtest/gtest.h>

using quarnel::test::expectNear;
using quarnel::test::mouseAt;
using quarnel::test::runPosted;
using quarnel::test::runUntil;

namespace
{
// The newest visible window on the desktop other than `except`.
juce::Component* newestWindow (const juce::Component* except = nullptr)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c != except && c->isVisible())
            return c;
    return nullptr;
}

juce::Image capture (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}
} // namespace

TEST (LookWidgets, PopupMenuWithHeaderTicksSubmenuAndDisabledItem)
{
    quarnel::hw::LookAndFeel lf (quarnel::test::productTheme());
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        lf.setScale (scale);
        juce::PopupMenu sizes;
        sizes.addItem (11, "75 %");
        sizes.addItem (12, "100 %", true, true);
        sizes.addItem (13, "150 %");

        juce::PopupMenu menu;
        menu.setLookAndFeel (&lf);
        menu.addSectionHeader ("Presets");
        menu.addItem (1, "Init", true, true);
        menu.addItem (2, "Load preset file" + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6")), true, false);
        menu.addItem (3, "Save preset", true, false);
        menu.addSeparator();
        menu.addSectionHeader ("Window");
        menu.addSubMenu ("Window size", sizes);
        menu.addItem (4, "Check for updates (offline)", false, false);
        juce::PopupMenu::Item withKey ("Undo");
        withKey.itemID = 5;
        withKey.shortcutKeyDescription = "Ctrl+Z";
        menu.addItem (withKey);

        auto& desktop = juce::Desktop::getInstance();
        const auto windowsBefore = desktop.getNumComponents();
        int result = -1;
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 200, 200, 1, 1 }),
                            [&result] (int r) { result = r; });
        ASSERT_TRUE (runUntil ([&] { return desktop.getNumComponents() > windowsBefore && newestWindow() != nullptr
                                            && newestWindow()->getHeight() > 50; }));
        auto* window = newestWindow();
        ASSERT_NE (window, nullptr);
        runUntil ([window] { return window->isShowing(); });

        int itemW = 0, itemH = 0;
        lf.getIdealPopupMenuItemSize ("Init", false, 0, itemW, itemH);
        EXPECT_EQ (itemH, juce::roundToInt (28 * scale));
        EXPECT_GT (window->getHeight(), 6 * itemH) << "seven items, two headers and a separator";

        const auto image = capture (*window);
        quarnel::test::saveRender (image, "popup-menu-" + juce::String (scale));
        const auto border = image.getPixelAt (0, image.getHeight() / 2);
        EXPECT_EQ (border.getARGB(), lf.theme.cardEdge.getARGB());
        EXPECT_EQ (image.getPixelAt (image.getWidth() - 3, 3).getARGB(), lf.theme.card.getARGB());

        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (runUntil ([&result] { return result == 0; }));
        EXPECT_TRUE (runUntil ([&] { return desktop.getNumComponents() == windowsBefore; }));
    }
}

// An AlertWindow needs the window system even to be constructed.
TEST (LookWidgets, AlertBoxGeometryDoesNotScale)
{
    quarnel::hw::LookAndFeel lf (quarnel::test::productTheme());
    juce::AlertWindow alert ("Title", "Message", juce::MessageBoxIconType::NoIcon);
    alert.setSize (300, 140);
    const juce::Rectangle<int> textArea (20, 40, 260, 60);
    std::vector<juce::Image> images;
    for (const float scale : { 1.0f, 2.0f })
    {
        lf.setScale (scale);
        juce::TextLayout layout;
        images.push_back (quarnel::test::renderDrawing (300, 140, 1.0f, [&] (juce::Graphics& g) { lf.drawAlertBox (g, alert, textArea, layout); }));
    }
    for (const auto& image : images)
    {
        expectNear (image.getPixelAt (30, 35), lf.theme.accent, "accent rule 28 x 2 at x = 20, 6 above the text");
        expectNear (image.getPixelAt (47, 34), lf.theme.accent, "rule's right end");
        expectNear (image.getPixelAt (50, 34), lf.theme.card, "right of the rule");
        expectNear (image.getPixelAt (30, 32), lf.theme.card, "above the rule");
        expectNear (image.getPixelAt (150, 70), lf.theme.card, "card fill");
        EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 128) << "rounded corner";
    }
    EXPECT_TRUE (images[0].getPixelAt (30, 35) == images[1].getPixelAt (30, 35));
}

TEST (LookWidgets, AlertBoxWithItsOkButton)
{
    quarnel::hw::LookAndFeel lf (quarnel::test::productTheme());
    lf.setScale (1.25f);
    juce::AlertWindow alert ("Preset saved", "The preset \"Warm Bus\" was saved to your preset folder.",
                             juce::MessageBoxIconType::NoIcon);
    alert.setLookAndFeel (&lf);
    alert.addButton ("Cancel", 0);
    alert.addButton ("OK", 1);
    alert.setVisible (true);
    ASSERT_TRUE (runUntil ([&alert] { return alert.isShowing(); }));
    EXPECT_EQ (alert.getPeer()->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar, 0);

    const auto image = capture (alert);
    quarnel::test::saveRender (image, "alert");
    juce::Button* ok = nullptr;
    for (auto* child : alert.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == "OK")
            ok = b;
    ASSERT_NE (ok, nullptr);
    const auto inOk = image.getPixelAt (ok->getX() + 4, ok->getBounds().getCentreY());
    EXPECT_NEAR (inOk.getRed(), lf.theme.accent.getRed(), 3) << "OK is the primary button";
    EXPECT_NEAR (inOk.getGreen(), lf.theme.accent.getGreen(), 3);
    alert.setVisible (false);
    alert.setLookAndFeel (nullptr);
}

TEST (LookWidgets, TwoLineTooltip)
{
    quarnel::hw::LookAndFeel lf (quarnel::test::productTheme());
    juce::TooltipWindow tips (nullptr, 0);
    tips.setLookAndFeel (&lf);
    const juce::String text = "Drive (dB)\nThe level into the unit: more drive, more harmonics. Double-click for the default.";
    tips.displayTip ({ 400, 300 }, text);
    ASSERT_TRUE (runUntil ([&tips] { return tips.isShowing(); }));
    const auto expected = lf.getTooltipBounds (text, { 400, 300 },
                                               juce::Desktop::getInstance().getDisplays().getDisplayForPoint ({ 400, 300 })->userArea);
    EXPECT_EQ (tips.getBounds(), expected);

    const auto image = quarnel::test::renderToFile (tips, "tooltip");
    EXPECT_EQ (image.getPixelAt (image.getWidth() / 2, 2).getARGB(), lf.theme.card.getARGB());
    tips.hideTip();
    tips.setLookAndFeel (nullptr);
}
