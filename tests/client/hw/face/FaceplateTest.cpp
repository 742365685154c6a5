#include "tests/client/hw/face/FaceTestSupport.h"
#include "tests/client/hw/RenderHelper.h"

#include "client/hw/face/HwBrandImages.h"
#include "client/hw/face/HwFaceplate.h"
#include "client/hw/face/HwTheme.h"

using namespace quarnel::hw;
using namespace quarnel::hw::test;

namespace
{
// A 320 x 100 panel: a knob, a lever with a box, a lamp and a VU meter under a
// "meter_face" zone, and one badge whose ink is chosen from the art.
const char* const layoutText = R"({
  "format": "qn.hw.controls/1",
  "image": { "width": 320, "height": 100, "files": { "background": "panel.png" } },
  "brand_zones": [ { "id": "meter_face", "rect": [ 230, 20, 60, 40 ], "was": "meter maker" } ],
  "badges": [ { "id": "name", "kind": "name", "ink": "auto", "rect": [ 10, 10, 100, 40 ] },
              { "id": "meter_face", "kind": "text", "text": "NEVER", "ink": "#ff0000", "rect": [ 230, 20, 60, 40 ] } ],
  "controls": [
    { "id": "k", "type": "knob", "param": "gain", "label": "GAIN", "centre": [ 150, 50 ], "radius": 20 },
    { "id": "l", "type": "switch", "param": "on", "label": "ON", "centre": [ 40, 80 ], "bounds": [ 30, 70, 20, 20 ], "states": [ "off", "on" ] },
    { "id": "lamp", "type": "lamp", "param": "out:-1", "label": "CLIP", "centre": [ 200, 20 ], "radius": 5 },
    { "id": "vu", "type": "meter", "param": "out", "bounds": [ 220, 10, 80, 80 ], "pivot": [ 260, 85 ] }
  ]
})";

juce::Image filled (juce::Colour c, int w = 320, int h = 100)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), c);
    return image;
}

class FaceplateTest : public ::testing::Test
{
protected:
    FaceplateTest() : processor (makeFaceTestSpec()), lookAndFeel (Theme()) {}

    std::unique_ptr<Faceplate> make (const juce::Image& art, const char* text = layoutText)
    {
        FaceSpec face;

        if (art.isValid())
            face.imageLoader = [art] (const juce::String& name) { return name == "panel.png" ? art : juce::Image(); };

        const auto layout = FaceLayout::parse (text, { "gain", "mode", "on", "bypass" }, {});
        EXPECT_TRUE (layout.problems.isEmpty()) << layout.problems.joinIntoString ("\n");
        auto plate = std::make_unique<Faceplate> (processor, host, lookAndFeel, face, layout);
        plate->setBounds (0, 0, 640, 200);
        return plate;
    }

    Processor processor;
    RecordingHost host;
    LookAndFeel lookAndFeel;
};
} // namespace

TEST_F (FaceplateTest, GeometryAndOrder)
{
    auto plate = make (filled (juce::Colours::white));
    ASSERT_EQ (plate->controls().size(), 4u);
    EXPECT_EQ (plate->controls()[0]->getSpec().id, "k");
    EXPECT_EQ (plate->controls()[3]->getSpec().id, "vu");
    EXPECT_FLOAT_EQ (plate->scale(), 2.0f);
    EXPECT_EQ (plate->control ("k")->getBounds(), juce::Rectangle<int> (260, 60, 80, 80));
    EXPECT_EQ (plate->control ("l")->getBounds(), juce::Rectangle<int> (60, 140, 40, 40));

    plate->setBounds (0, 0, 333, 104); // k = 1.040625
    const auto area = plate->areaOf (plate->control ("k")->getSpec());
    EXPECT_EQ (plate->control ("k")->getBounds(), area.getSmallestIntegerContainer());
    EXPECT_EQ (plate->control ("k")->getPixelScale(), plate->scale());

    // The VU meter under the "meter_face" zone carries the dark wordmark.
    EXPECT_TRUE (plate->control ("vu")->getFaceImage().isValid());
    EXPECT_EQ (plate->control ("vu")->getFaceRect(), juce::Rectangle<float> (230, 20, 60, 40));
}

TEST_F (FaceplateTest, InkAndFinishOnSyntheticArt)
{
    const juce::Colour dark (0xff222326), light (0xffe6e7e8);

    auto white = make (filled (juce::Colours::white));
    EXPECT_EQ (white->inkFor ({ 10, 10, 50, 50 }), dark);
    EXPECT_EQ (white->inkFor ({ 300, 80, 100, 100 }), dark); // partly outside
    EXPECT_EQ (white->inkFor ({ 500, 500, 10, 10 }), dark);  // wholly outside
    EXPECT_EQ (white->getLayout().badges[0].ink, juce::Colour (0xff1e1e20));
    EXPECT_EQ (white->finish(), juce::Colours::white);

    auto black = make (filled (juce::Colours::black));
    EXPECT_EQ (black->inkFor ({ 10, 10, 50, 50 }), light);
    EXPECT_EQ (black->getLayout().badges[0].ink, juce::Colour (0xffededea));

    auto clear = make (filled (juce::Colours::transparentBlack));
    EXPECT_EQ (clear->inkFor ({ 10, 10, 50, 50 }), dark);
    EXPECT_EQ (clear->finish(), lookAndFeel.theme.panel);

    // A band of three greys: the median by brightness.
    auto bands = filled (juce::Colours::white);
    {
        juce::Graphics g (bands);
        g.setColour (juce::Colour (0xff202020));
        g.fillRect (0, 0, 130, 100);
        g.setColour (juce::Colour (0xff808080));
        g.fillRect (130, 0, 70, 100);
    }
    EXPECT_EQ (make (bands)->finish(), juce::Colour (0xff808080));

    auto none = make ({});
    EXPECT_EQ (none->inkFor ({ 10, 10, 50, 50 }), lookAndFeel.theme.panelInk);
    EXPECT_EQ (none->finish(), lookAndFeel.theme.panel);
    EXPECT_EQ (none->getLayout().badges[0].ink, juce::Colour (0xff1e1e20));
}

TEST_F (FaceplateTest, PlaceholderWithoutArt)
{
    auto plate = make ({});
    for (const auto& c : plate->controls())
        EXPECT_FALSE (c->isOverArt());

    const auto image = quarnel::test::renderToFile (*plate, "faceplate-placeholder");
    const auto top = image.getPixelAt (200, 3), bottom = image.getPixelAt (200, 196);
    EXPECT_GT (top.getPerceivedBrightness(), bottom.getPerceivedBrightness());
    EXPECT_NEAR (image.getPixelAt (200, 100).getPerceivedBrightness(), lookAndFeel.theme.panel.getPerceivedBrightness(), 0.1f);

    // The same every time.
    EXPECT_EQ (quarnel::test::renderComponent (*plate).getPixelAt (5, 5), image.getPixelAt (5, 5));
}

TEST_F (FaceplateTest, LearnMarks)
{
    auto plate = make (filled (juce::Colours::white));
    const auto plain = quarnel::test::renderComponent (*plate);
    const auto b = plate->control ("k")->getBounds().expanded (5);
    const juce::Point<int> ringTop (b.getCentreX(), b.getY());

    EXPECT_EQ (plain.getPixelAt (ringTop.x, ringTop.y), juce::Colours::white);

    host.armed = "gain";
    const auto armed = quarnel::test::renderComponent (*plate);
    int warmest = -255;
    for (int y = ringTop.y - 1; y <= ringTop.y + 1; ++y)
        warmest = juce::jmax (warmest, (int) armed.getPixelAt (ringTop.x, y).getRed() - (int) armed.getPixelAt (ringTop.x, y).getBlue());
    EXPECT_GT (warmest, 80);

    // Learn mode marks only controls with a parameter: the knob and the lever, not the lamp.
    host.armed = {};
    host.learnMode = true;
    const auto learn = quarnel::test::renderToFile (*plate, "faceplate-learn-synthetic");
    const auto lampMark = plate->control ("lamp")->getBounds().expanded (5);
    int marked = 0;
    for (int x = lampMark.getX(); x < lampMark.getRight(); ++x)
        marked += learn.getPixelAt (x, lampMark.getCentreY()) != armed.getPixelAt (x, lampMark.getCentreY()) ? 1 : 0;
    EXPECT_EQ (marked, 0);

    int dashed = 0;
    const auto knobMark = plate->control ("k")->getBounds().expanded (5);
    for (int x = knobMark.getX() - 1; x <= knobMark.getRight(); ++x)
        for (int y : { knobMark.getY(), knobMark.getY() + 1 })
            dashed += learn.getPixelAt (x, y).getBlue() < 200 ? 1 : 0;
    EXPECT_GT (dashed, 0);
}

TEST_F (FaceplateTest, BadgePartsAndCaps)
{
    const Theme theme;
    FaceLayout::Badge name;
    name.kind = "name";
    name.tagline = "auto";

    auto parts = badgeParts (name, { 0, 0, 200, 27.9f }, theme, "TU-1", "Test Unit");
    ASSERT_EQ (parts.size(), 1u);
    EXPECT_NEAR (parts[0].height, 22.32f, 1e-4f);

    parts = badgeParts (name, { 0, 0, 200, 28.0f }, theme, "TU-1", "Test Unit");
    ASSERT_EQ (parts.size(), 2u);
    EXPECT_NEAR (parts[0].height, 9.52f, 1e-4f);
    EXPECT_NEAR (parts[1].height, 5.6f, 1e-4f);
    EXPECT_NEAR (parts[1].gap, 3.92f, 1e-4f);

    for (const char* kind : { "name", "text", "desc", "nameplate", "wordmark", "inline" })
    {
        FaceLayout::Badge b;
        b.kind = kind;
        b.nameFrac = b.textFrac = b.descFrac = b.wordmarkFrac = 0.9f;
        const float cap = juce::String (kind) == "desc" ? 9.0f : juce::String (kind) == "wordmark" ? 13.0f
                                                                                                   : 26.0f;

        for (const auto& part : badgeParts (b, { 0, 0, 300, 200 }, theme, "TU-1", "Test Unit"))
            EXPECT_LE (part.height, cap) << kind;
    }

    FaceLayout::Badge emblem;
    emblem.kind = "emblem";
    EXPECT_TRUE (badgeParts (emblem, { 0, 0, 50, 50 }, theme, "TU-1", "").empty());
}

TEST_F (FaceplateTest, MeterFaceBadgeIsNeverDrawnAndZonesGiveWayToBadges)
{
    auto plate = make (filled (juce::Colours::white));
    plate->control ("vu")->setVisible (false);
    const auto image = quarnel::test::renderComponent (*plate);
    int red = 0;
    for (int y = 40; y < 120; ++y)
        for (int x = 460; x < 580; ++x)
            red += image.getPixelAt (x, y).getRed() > 200 && image.getPixelAt (x, y).getGreen() < 100 ? 1 : 0;
    EXPECT_EQ (red, 0);
}
