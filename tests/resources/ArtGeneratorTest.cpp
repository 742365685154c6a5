#include "tests/resources/ResourceTestSupport.h"

#include "tools/artgen/ArtSet.h"
#include "tools/artgen/ControlArt.h"

#include <gtest/gtest.h>

namespace
{
using quarnel::artgen::ArtLayout;
using quarnel::artgen::ArtSet;

ArtLayout productArt()
{
    return ArtLayout::parse (quarnel::hw::resourceText (quarnel::test::lustrelPack(), "controls.json"));
}
} // namespace

TEST (ArtGenerator, ReadsTheProductDescription)
{
    const auto layout = productArt();
    EXPECT_TRUE (layout.problems.isEmpty()) << layout.problems.joinIntoString ("\n");
    EXPECT_EQ (layout.width, 3200);
    EXPECT_EQ (layout.height, 295);
    EXPECT_EQ (layout.knobs.size(), 8u);
    EXPECT_EQ (layout.lamps.size(), 3u);
    EXPECT_EQ (layout.switches.size(), 1u);
    EXPECT_EQ (layout.knobStrip.file, "knob.png");
    EXPECT_EQ (layout.lamps[0].frames.file, "led_clip.png");

    // The knob at rest (0 degrees) uses the frame the faceplate picks for it.
    EXPECT_EQ (quarnel::artgen::ControlArt::frameForAngle (layout.knobStrip, 0.0f), 32);
    EXPECT_EQ (quarnel::artgen::ControlArt::frameForAngle (layout.knobStrip, -135.0f), 0);
    EXPECT_EQ (quarnel::artgen::ControlArt::frameForAngle (layout.knobStrip, 135.0f), 63);
}

TEST (ArtGenerator, RefusesADescriptionItCannotDraw)
{
    for (const char* text : { "", "[1, 2]", "{\"format\": \"qn.hw.controls/1\"}",
                              "{\"format\": \"qn.hw.controls/1\", \"image\": {\"width\": 10, \"height\": 10, \"files\": {\"background\": \"a.png\"}},"
                              " \"controls\": [{\"id\": \"x\", \"type\": \"lamp\", \"frames\": {}}]}" })
    {
        SCOPED_TRACE (text);
        const auto layout = ArtLayout::parse (text);
        EXPECT_FALSE (layout.problems.isEmpty());
        EXPECT_TRUE (ArtSet::render (layout).empty());
    }
}

TEST (ArtGenerator, MakesEveryPackedImageAtItsSizeTheSameBytesEachRun)
{
    const auto layout = productArt();
    juce::StringArray notes;
    const auto first = ArtSet::render (layout, &notes);
    const auto second = ArtSet::render (layout);
    EXPECT_TRUE (notes.isEmpty()) << "every scale figure is printed: " << notes.joinIntoString ("; ");
    ASSERT_EQ (first.size(), 9u);
    ASSERT_EQ (second.size(), first.size());

    for (size_t i = 0; i < first.size(); ++i)
    {
        const auto& f = first[i];
        SCOPED_TRACE (f.name);
        const auto packed = quarnel::test::packImage (f.folder == "brand" ? quarnel::hw::brandPack() : quarnel::test::lustrelPack(), f.name);
        ASSERT_TRUE (packed.isValid()) << "the pack holds every generated image";
        EXPECT_EQ (f.image.getBounds(), packed.getBounds());

        const auto a = ArtSet::png (f.image);
        const auto b = ArtSet::png (second[i].image);
        EXPECT_GT (a.getSize(), 0u);
        EXPECT_TRUE (a == b) << "two renders of " << f.name << " differ";
    }
}

TEST (ArtGenerator, PreviewComposesThePanelAtTheRequestedWidth)
{
    const auto layout = productArt();
    const auto files = ArtSet::render (layout);
    const auto preview = ArtSet::preview (layout, files, 1480, true);
    ASSERT_TRUE (preview.isValid());
    EXPECT_EQ (preview.getWidth(), 1480);
    EXPECT_EQ (preview.getHeight(), juce::roundToInt (295.0f * 1480.0f / 3200.0f));

    // The drive knob's dark cap now covers the panel at its centre.
    const float k = 1480.0f / 3200.0f;
    EXPECT_LT (quarnel::test::luma (preview.getPixelAt (juce::roundToInt (358.7f * k) + 6, juce::roundToInt (160.5f * k) + 6)), 0.3f);
    EXPECT_FALSE (ArtSet::preview (layout, {}, 1480, true).isValid());
}
