#include "unit/LustrelResources.h"

#include "LustrelData.h"

#include <gtest/gtest.h>

namespace
{
using lustrel::data;
using lustrel::image;

// ---- the resource lookups ------------------------------------------------------

TEST (LustrelResources, ServesExactlyItsEightFiles)
{
    struct Asset
    {
        const char* name;
        int width, height; // 0 for the texts
    };

    const Asset assets[] = {
        { "controls.json", 0, 0 },
        { "theme.json", 0, 0 },
        { "active.png", 50, 100 },
        { "art_bg.png", 3200, 295 },
        { "knob.png", 119, 7616 },
        { "led_clip.png", 26, 54 },
        { "led_gr.png", 26, 54 },
        { "power.png", 82, 220 },
    };

    for (const auto& a : assets)
    {
        SCOPED_TRACE (a.name);
        int size = -1;
        const char* bytes = data (a.name, size);
        ASSERT_NE (bytes, nullptr);
        EXPECT_GT (size, 0);
        EXPECT_EQ (bytes[size], '\0'); // texts can be read as zero-terminated strings

        if (a.width > 0)
        {
            const auto img = image (a.name);
            ASSERT_TRUE (img.isValid());
            EXPECT_EQ (img.getWidth(), a.width);
            EXPECT_EQ (img.getHeight(), a.height);
        }
    }

    // Names the pack does not hold under that file name: the art is "art_bg.png",
    // resource names are not file names, and the match is exact.
    for (const char* missing : { "art.png", "controls_json", "Knob.png", "knob.png ", "", "theme" })
    {
        SCOPED_TRACE (missing);
        int size = 123;
        EXPECT_EQ (data (missing, size), nullptr);
        EXPECT_EQ (size, 0);
        EXPECT_FALSE (image (missing).isValid());
    }
}

// Whatever the pack is built with is served under its file name: a new asset
// needs no table of its own.
TEST (LustrelResources, ServesEveryFileThePackLists)
{
    ASSERT_GT (LustrelData::namedResourceListSize, 0);

    for (int i = 0; i < LustrelData::namedResourceListSize; ++i)
    {
        const auto file = juce::String::fromUTF8 (LustrelData::originalFilenames[i]);
        SCOPED_TRACE (file);
        int expected = 0, size = 0;
        const char* own = LustrelData::getNamedResource (LustrelData::namedResourceList[i], expected);
        EXPECT_EQ (data (file, size), own);
        EXPECT_EQ (size, expected);
    }
}

} // namespace
