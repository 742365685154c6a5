#include "tests/resources/ResourceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using quarnel::test::luma;
using quarnel::test::packImage;

namespace
{
struct ImageCase
{
    const char* file;
    bool brand;
    int width, height, frames;
};

const ImageCase kImages[] = {
    { "art_bg.png", false, 3200, 295, 1 },
    { "knob.png", false, 119, 7616, 64 },
    { "active.png", false, 50, 100, 2 },
    { "power.png", false, 82, 220, 2 },
    { "led_clip.png", false, 26, 54, 2 },
    { "led_gr.png", false, 26, 54, 2 },
    { "quarnel-wordmark-white.png", true, 987, 101, 1 },
    { "quarnel-wordmark-black.png", true, 987, 101, 1 },
    { "quarnel-mark.png", true, 512, 512, 1 },
};

quarnel::hw::ResourcePack packOf (const ImageCase& c)
{
    return c.brand ? quarnel::hw::brandPack() : quarnel::test::lustrelPack();
}

// PNG header: 8-byte signature, then IHDR with bit depth at byte 24 and colour type at 25.
void expectRgba8 (const quarnel::hw::ResourcePack& pack, const char* file)
{
    int size = 0;
    const auto* data = reinterpret_cast<const unsigned char*> (quarnel::hw::findResource (pack, file, size));
    ASSERT_NE (data, nullptr);
    ASSERT_GT (size, 26);
    EXPECT_EQ (data[1], 'P');
    EXPECT_EQ (data[24], 8) << "bit depth";
    EXPECT_EQ (data[25], 6) << "colour type RGBA";
}

juce::Image frame (const juce::Image& strip, int frameHeight, int index)
{
    return strip.getClippedImage ({ 0, index * frameHeight, strip.getWidth(), frameHeight });
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

int opaquePixels (const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 200 ? 1 : 0;
    return n;
}

// Mean colour of the opaque-ish pixels in a disc.
juce::Colour meanIn (const juce::Image& image, juce::Point<float> c, float r)
{
    double red = 0, green = 0, blue = 0, n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom (c) <= r)
            {
                const auto p = image.getPixelAt (x, y);
                red += p.getFloatRed();
                green += p.getFloatGreen();
                blue += p.getFloatBlue();
                n += 1;
            }
    return juce::Colour::fromFloatRGBA ((float) (red / n), (float) (green / n), (float) (blue / n), 1.0f);
}

struct Spread
{
    float median, lowest, highest;
};

Spread lumaSpread (const juce::Image& image, juce::Rectangle<int> area, int* notOpaque = nullptr)
{
    std::vector<float> v;
    int transparent = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            transparent += p.getAlpha() < 255 ? 1 : 0;
            v.push_back (luma (p));
        }
    if (notOpaque != nullptr)
        *notOpaque = transparent;
    std::sort (v.begin(), v.end());
    return { v[v.size() / 2], v.front(), v.back() };
}

juce::Rectangle<int> pixelRectOf (const juce::var& a)
{
    return juce::Rectangle<float> ((float) a[0], (float) a[1], (float) a[2], (float) a[3]).getSmallestIntegerContainer();
}

const juce::var* findControl (const juce::var& controls, const juce::String& id)
{
    for (const auto& c : *controls.getArray())
        if (c["id"].toString() == id)
            return &c;
    return nullptr;
}
} // namespace

TEST (PanelImages, DecodeToTheirSizesAsRgbaFramesThatDiffer)
{
    for (const auto& c : kImages)
    {
        SCOPED_TRACE (c.file);
        expectRgba8 (packOf (c), c.file);
        const auto image = packImage (packOf (c), c.file);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
        ASSERT_EQ (c.height % c.frames, 0);

        const int fh = c.height / c.frames;
        for (int i = 0; i < c.frames; ++i)
            EXPECT_GT (opaquePixels (frame (image, fh, i)), 0) << "frame " << i << " is empty";
        for (int i = 1; i < c.frames; ++i)
            EXPECT_FALSE (sameImage (frame (image, fh, i - 1), frame (image, fh, i))) << "frames " << i - 1 << " and " << i;
    }
}

TEST (PanelImages, FramesMatchTheStripsOfTheControlsDescription)
{
    const auto json = quarnel::test::controlsJson();
    const auto check = [] (const juce::var& strip) {
        const auto file = strip["image"].toString().fromLastOccurrenceOf ("/", false, false);
        SCOPED_TRACE (file);
        const auto image = packImage (quarnel::test::lustrelPack(), file);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), (int) strip["frame_size"][0]);
        EXPECT_EQ (image.getHeight(), (int) strip["frame_size"][1] * (int) strip["count"]);
        EXPECT_EQ (strip["layout"].toString(), "vertical");
    };
    check (json["strips"]["knob"]);
    for (const auto& c : *json["controls"].getArray())
        if (c.hasProperty ("frames"))
            check (c["frames"]);
}

TEST (PanelImages, FinishBandIsOpaqueAndUniform)
{
    const auto art = packImage (quarnel::test::lustrelPack(), "art_bg.png");
    ASSERT_TRUE (art.isValid());
    const int w = art.getWidth(), h = art.getHeight();
    const juce::Rectangle<int> band (w / 8, h / 10, 7 * w / 8 - w / 8, h / 8 - h / 10);
    ASSERT_FALSE (band.isEmpty());

    int notOpaque = -1;
    const auto s = lumaSpread (art, band, &notOpaque);
    EXPECT_EQ (notOpaque, 0);
    EXPECT_LT (s.highest - s.lowest, 0.05f) << "the finish band must hold nothing but the finish";
    EXPECT_GT (s.median, 0.6f) << "a light panel";
}

TEST (PanelImages, BrandZonesAreLeftPlainAndTheLogoSitsOnADarkPlate)
{
    const auto art = packImage (quarnel::test::lustrelPack(), "art_bg.png");
    const auto json = quarnel::test::controlsJson();
    ASSERT_TRUE (art.isValid());

    for (const auto& z : *json["brand_zones"].getArray())
    {
        const auto id = z["id"].toString();
        SCOPED_TRACE (id);
        const auto s = lumaSpread (art, pixelRectOf (z["rect"]).reduced (4));
        if (id == "logo")
        {
            EXPECT_LT (s.median, 0.12f) << "the plate under the logo zone is dark";
        }
        else
        {
            EXPECT_GT (s.median, 0.6f);
            EXPECT_LT (s.highest - s.lowest, 0.06f) << "nothing printed under a brand zone";
        }
    }
}

TEST (PanelImages, KnobPointerTurnsClockwiseAboutTheRotationCentre)
{
    const auto json = quarnel::test::controlsJson();
    const auto& strip = json["strips"]["knob"];
    const juce::Point<float> centre ((float) strip["centre_in_frame"][0], (float) strip["centre_in_frame"][1]);
    const float first = (float) strip["angle_first"], last = (float) strip["angle_last"];
    const int count = (int) strip["count"], fh = (int) strip["frame_size"][1];
    const auto knob = packImage (quarnel::test::lustrelPack(), "knob.png");
    ASSERT_TRUE (knob.isValid());

    for (const int i : { 0, 16, 31, 32, 47, 63 })
    {
        SCOPED_TRACE (i);
        const auto f = frame (knob, fh, i);
        // The brightest direction on a circle inside the cap is the pointer.
        float best = -1.0f, bestAngle = 0.0f;
        for (int tenth = 0; tenth < 3600; ++tenth)
        {
            const float a = (float) tenth / 10.0f;
            float sum = 0.0f;
            for (const float r : { 16.0f, 22.0f, 28.0f })
            {
                const float rad = juce::degreesToRadians (a);
                sum += luma (f.getPixelAt (juce::roundToInt (centre.x + r * std::sin (rad) - 0.5f),
                                           juce::roundToInt (centre.y - r * std::cos (rad) - 0.5f)));
            }
            if (sum > best)
                best = sum, bestAngle = a;
        }
        const float expected = first + (last - first) * (float) i / (float) (count - 1);
        float diff = std::fmod (bestAngle - expected + 720.0f, 360.0f);
        if (diff > 180.0f)
            diff -= 360.0f;
        EXPECT_LT (std::abs (diff), 3.0f) << "pointer at " << bestAngle << ", expected " << expected;
    }
}

TEST (PanelImages, LampsAndSwitchesLightUpInTheirSecondFrame)
{
    const auto json = quarnel::test::controlsJson();
    for (const char* id : { "led_clip", "led_gr", "power" })
    {
        SCOPED_TRACE (id);
        const auto* c = findControl (json["controls"], id);
        ASSERT_NE (c, nullptr);
        const auto& frames = (*c)["frames"];
        const auto image = packImage (quarnel::test::lustrelPack(),
                                      frames["image"].toString().fromLastOccurrenceOf ("/", false, false));
        ASSERT_TRUE (image.isValid());
        const float scale = (float) frames["frame_size"][0] / (float) frames["rect"][2];
        const juce::Point<float> lens (((float) (*c)["centre"][0] - (float) frames["rect"][0]) * scale,
                                       ((float) (*c)["centre"][1] - (float) frames["rect"][1]) * scale);
        const float r = 0.7f * (float) (*c)["radius"] * scale;
        const int fh = (int) frames["frame_size"][1];

        const auto off = meanIn (frame (image, fh, 0), lens, r);
        const auto on = meanIn (frame (image, fh, 1), lens, r);
        EXPECT_LT (luma (off), 0.3f);
        EXPECT_GT (luma (on), luma (off) + 0.3f);

        // The lit lens shows the lamp's own colour.
        const auto colour = juce::Colour ((juce::uint32) ("ff" + (*c)["colour"].toString().substring (1)).getHexValue32());
        const bool redLamp = colour.getRed() > colour.getBlue();
        EXPECT_EQ (on.getRed() > on.getBlue(), redLamp);
    }

    const auto active = packImage (quarnel::test::lustrelPack(), "active.png");
    ASSERT_TRUE (active.isValid());
    const auto brightest = [] (const juce::Image& f) {
        float m = 0.0f;
        for (int y = 0; y < f.getHeight(); ++y)
            for (int x = 0; x < f.getWidth(); ++x)
                m = std::max (m, luma (f.getPixelAt (x, y)));
        return m;
    };
    EXPECT_GT (brightest (frame (active, 50, 1)), brightest (frame (active, 50, 0)) + 0.25f);
}

TEST (PanelImages, WordmarksFillTheirImageInOneInk)
{
    for (const auto& [file, white] : { std::pair { "quarnel-wordmark-white.png", true }, std::pair { "quarnel-wordmark-black.png", false } })
    {
        SCOPED_TRACE (file);
        const auto image = packImage (quarnel::hw::brandPack(), file);
        ASSERT_TRUE (image.isValid());
        juce::Rectangle<int> ink;
        bool oneInk = true;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                if (p.getAlpha() < 128)
                    continue;
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
                oneInk = oneInk && (white ? luma (p) > 0.95f : luma (p) < 0.05f);
            }
        EXPECT_TRUE (oneInk);
        // Fitted by height in the menu bar, so the letters reach every edge.
        EXPECT_GE (ink.getWidth(), image.getWidth() - 6);
        EXPECT_GE (ink.getHeight(), image.getHeight() - 6);
    }

    const auto mark = packImage (quarnel::hw::brandPack(), "quarnel-mark.png");
    ASSERT_TRUE (mark.isValid());
    EXPECT_EQ (mark.getPixelAt (2, 2).getAlpha(), 0) << "drawn light on transparent";
    EXPECT_GT (opaquePixels (mark), 512 * 512 / 10);
}
