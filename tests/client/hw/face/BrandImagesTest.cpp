#include "client/hw/face/HwBrandImages.h"

#include <gtest/gtest.h>

using namespace quarnel::hw;

TEST (BrandImages, DecodedOnceAndShared)
{
    const auto white = brandWordmark(), black = brandWordmarkInk(), mark = brandMark();
    ASSERT_TRUE (white.isValid());
    ASSERT_TRUE (black.isValid());
    ASSERT_TRUE (mark.isValid());
    EXPECT_EQ (white.getBounds(), black.getBounds());
    EXPECT_EQ (mark.getWidth(), mark.getHeight());

    // The image cache hands out the same pixels again.
    EXPECT_EQ (brandWordmark(), white);
    EXPECT_EQ (brandMark(), mark);

    // White for dark ground, black for light ground: compare their brightest inked pixel.
    const auto brightness = [] (const juce::Image& image) {
        float sum = 0.0f, weight = 0.0f;
        for (int y = 0; y < image.getHeight(); y += 3)
            for (int x = 0; x < image.getWidth(); x += 3)
            {
                const auto c = image.getPixelAt (x, y);
                sum += c.getPerceivedBrightness() * c.getFloatAlpha();
                weight += c.getFloatAlpha();
            }
        return weight > 0.0f ? sum / weight : 0.0f;
    };
    EXPECT_GT (brightness (white), 0.8f);
    EXPECT_LT (brightness (black), 0.2f);
}
