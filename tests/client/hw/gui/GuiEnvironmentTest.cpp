// The GUI test binary itself: a window opens on the private X server, and the
// render helper paints a peer-backed component like any other.
#include "tests/client/hw/RenderHelper.h"

#include <gtest/gtest.h>

TEST (GuiEnvironment, AComponentOnTheDesktopGetsAPeerAndRenders)
{
    struct Box : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff336699)); }
    } box;
    box.setSize (64, 32);
    box.addToDesktop (0);
    box.setVisible (true);
    ASSERT_NE (box.getPeer(), nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    const auto image = quarnel::test::renderComponent (box, 2.0f);
    EXPECT_EQ (image.getWidth(), 128);
    EXPECT_EQ (image.getHeight(), 64);
    EXPECT_EQ (image.getPixelAt (100, 50).getARGB(), 0xff336699u);

    const auto file = quarnel::test::saveRender (image, "gui-environment");
    EXPECT_TRUE (file.existsAsFile());
    box.removeFromDesktop();
}
