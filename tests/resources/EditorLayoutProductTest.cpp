// The editor's layout of the product, from its own controls description and theme.
#include "client/hw/editor/HwEditorLayout.h"
#include "client/hw/face/HwFace.h"
#include "client/hw/face/HwTheme.h"
#include "unit/LustrelUnit.h"

#include <gtest/gtest.h>

using namespace quarnel::hw;

TEST (ProductEditorLayout, ARackStripWithItsEarsAt1480Wide)
{
    const auto unit = lustrel::makeUnit();
    const auto theme = Theme::fromJson (unit.face.themeJson);
    auto layout = EditorLayout::of (FaceLayout::forUnit (unit), theme);
    layout.paneHeight = 306.0f;

    EXPECT_EQ (layout.shape(), EditorLayout::rackStrip);
    EXPECT_EQ (layout.earCrop(), 0.0f) << "the name block reaches into the left ear";
    ASSERT_EQ (layout.baseWidth(), 1480);
    EXPECT_EQ (layout.baseHeightFor (1480, true), 576);
    EXPECT_EQ (layout.baseHeightFor (1480, false), 256);

    const auto p = layout.place (1480, 576, true);
    EXPECT_EQ (p.faceplate, juce::Rectangle<int> (24, 70, 1432, 132));
    EXPECT_EQ (p.displayPane, juce::Rectangle<int> (24, 216, 1432, 306));
    EXPECT_EQ (p.infoBar, juce::Rectangle<int> (24, 536, 1432, 26));
}
