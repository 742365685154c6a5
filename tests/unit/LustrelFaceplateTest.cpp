// The product's faceplate over its panel art, at the width the editor gives it.
#include "tests/client/hw/FaceTestSupport.h"
#include "tests/client/hw/RenderHelper.h"

#include "client/hw/HwFaceplate.h"
#include "client/hw/HwTheme.h"
#include "unit/LustrelUnit.h"

#include <cmath>

using namespace quarnel::hw;
using namespace quarnel::hw::test;

namespace
{
// The editor's faceplate bounds for this product: 1432 x 132 at its base size.
constexpr int editorWidth = 1432, editorHeight = 132;

Theme productTheme (const UnitSpec& unit)
{
    auto theme = Theme::fromJson (unit.face.themeJson);
    loadBrandTypefaces (theme);
    return theme;
}

class ProductFaceplate : public ::testing::Test
{
protected:
    ProductFaceplate()
        : processor (lustrel::makeUnit()), lookAndFeel (productTheme (processor.spec)),
          layout (FaceLayout::forUnit (processor.spec)),
          faceplate (processor, host, lookAndFeel, processor.spec.face, layout)
    {
        faceplate.setBounds (0, 0, editorWidth, editorHeight);
    }

    void setPlain (const juce::String& id, float plain)
    {
        auto* p = processor.parameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    Processor processor;
    RecordingHost host;
    LookAndFeel lookAndFeel;
    FaceLayout layout;
    Faceplate faceplate;
};

/** A light, neutral pixel of the knob's pointer line. */
bool isPointer (juce::Colour c)
{
    return c.getPerceivedBrightness() > 0.72f && c.getSaturation() < 0.2f && c.getAlpha() > 200;
}
} // namespace

TEST_F (ProductFaceplate, ReadsWithoutProblemsAndPlacesEveryControl)
{
    ASSERT_TRUE (layout.problems.isEmpty()) << layout.problems.joinIntoString ("\n");
    ASSERT_TRUE (faceplate.art.isValid());
    ASSERT_EQ (faceplate.faceControls.size(), layout.controls.size());

    for (const int width : { 1110, 1200, 1432, 2148, 2864 })
    {
        faceplate.setBounds (0, 0, width, juce::roundToInt ((float) width * 295.0f / 3200.0f));
        const float k = (float) width / 3200.0f;

        for (size_t i = 0; i < layout.controls.size(); ++i)
        {
            const auto& spec = layout.controls[i];
            auto& control = *faceplate.faceControls[i];
            const auto area = spec.artArea() * k;
            EXPECT_EQ (control.spec.id, spec.id);
            EXPECT_EQ (faceplate.control (spec.id), &control);
            EXPECT_EQ (control.getBounds(), area.getSmallestIntegerContainer()) << spec.id << " at " << width;
            EXPECT_TRUE (control.overArt);
            EXPECT_EQ (control.pixelScale, k);
        }
    }

    faceplate.setBounds (0, 0, 1200, 111);
    const auto* drive = faceplate.control ("drive");
    ASSERT_NE (drive, nullptr);
    const auto area = faceplate.areaOf (drive->spec);
    EXPECT_NEAR (area.getX(), 110.19f, 0.01f);
    EXPECT_NEAR (area.getY(), 35.97f, 0.01f);
    EXPECT_NEAR (area.getWidth(), 59.63f, 0.01f);
    EXPECT_EQ (drive->getBounds(), juce::Rectangle<int> (110, 35, 60, 61));
    EXPECT_EQ (faceplate.control ("nothing"), nullptr);
}

TEST_F (ProductFaceplate, FramesFollowTheLegend)
{
    auto& comp = *faceplate.control ("bass_comp");
    setPlain ("bassComp", 10.0f);
    EXPECT_EQ (comp.stripFrame(), 32);   // 31.5 goes to the even neighbour
    setPlain ("bassComp", 0.0f);
    EXPECT_EQ (comp.stripFrame(), 0);
    setPlain ("bassComp", 20.0f);
    EXPECT_EQ (comp.stripFrame(), 63);

    // Every knob at its default sits on the frame its legend angle gives.
    for (const auto& id : { "drive", "bass_sound", "mid_hi_tune", "lc_eq" })
    {
        auto& knob = *faceplate.control (id);
        const float plain = knob.parameter->convertFrom0to1 (knob.parameter->getDefaultValue());
        const float angle = knob.legendDegrees (plain);
        EXPECT_EQ (knob.stripFrame(), juce::roundToInt ((angle + 135.0f) / 270.0f * 63.0f)) << id;
    }

    auto& active = *faceplate.control ("active");
    EXPECT_EQ (active.stripFrame(), 1);
    processor.parameter ("active")->setValueNotifyingHost (0.0f);
    EXPECT_EQ (active.stripFrame(), 0);
}

// For every knob at each printed value of its scale, the pointer's light line lies
// along the angle of the frame shown, within a pixel (the frame is stretched over
// the control's rounded-out bounds), and that frame's angle is the printed angle
// to within half a frame of the 64-frame strip.
TEST_F (ProductFaceplate, EveryKnobSitsOnItsPrintedScale)
{
    const float k = (float) editorWidth / 3200.0f;
    const float halfFrame = 0.5f * 270.0f / 63.0f;
    int checked = 0;
    double worstOffset = 0.0, worstPrinted = 0.0;

    for (const auto& spec : layout.controls)
    {
        if (spec.type != ControlSpec::knob)
            continue;

        ASSERT_GE (spec.legend.size(), 2u) << spec.id;
        const juce::Point<float> centre (spec.cx * k, spec.cy * k);
        const float radius = spec.r * k;
        auto& knob = *faceplate.control (spec.id);

        for (const auto& [value, printedAngle] : spec.legend)
        {
            setPlain (spec.param, value);
            const int frame = knob.stripFrame();
            const float frameAngle = spec.strip.angleFirst + (spec.strip.angleLast - spec.strip.angleFirst) * (float) frame / (float) (spec.strip.count - 1);
            EXPECT_LE (std::abs (frameAngle - printedAngle), halfFrame + 1e-3f) << spec.id << " at " << value;

            const auto image = quarnel::test::renderComponent (faceplate);
            const auto offsetFrom = [&] (float angleDegrees, double& worstPixel)
            {
                const float a = juce::degreesToRadians (angleDegrees);
                const juce::Point<float> along (std::sin (a), -std::cos (a)), across (std::cos (a), std::sin (a));
                double sum = 0.0, weight = 0.0;
                int count = 0;
                worstPixel = 0.0;

                // Pointer pixels between 0.35 R and 0.85 R around the art centre.
                for (int y = (int) (centre.y - radius); y <= (int) (centre.y + radius); ++y)
                    for (int x = (int) (centre.x - radius); x <= (int) (centre.x + radius); ++x)
                    {
                        const juce::Point<float> d ((float) x + 0.5f - centre.x, (float) y + 0.5f - centre.y);
                        const float dist = d.getDistanceFromOrigin();
                        const auto colour = image.getPixelAt (x, y);

                        if (dist < 0.35f * radius || dist > 0.85f * radius || ! isPointer (colour))
                            continue;

                        const float offAxis = d.x * across.x + d.y * across.y;
                        const float onAxis = d.x * along.x + d.y * along.y;
                        worstPixel = juce::jmax (worstPixel, onAxis <= 0.0f ? 99.0 : (double) std::abs (offAxis));
                        sum += offAxis * colour.getPerceivedBrightness();
                        weight += colour.getPerceivedBrightness();
                        ++count;
                    }

                EXPECT_GT (count, 5) << spec.id << " at " << value;
                return weight > 0.0 ? sum / weight : 99.0;
            };

            double widest = 0.0, widestPrinted = 0.0;
            const double offset = offsetFrom (frameAngle, widest);
            const double printed = offsetFrom (printedAngle, widestPrinted);
            EXPECT_LT (std::abs (offset), 1.0) << spec.id << " at " << value << " (frame " << frame << ")";
            EXPECT_LT (widest, 2.0) << spec.id << " at " << value;
            worstOffset = juce::jmax (worstOffset, std::abs (offset));
            worstPrinted = juce::jmax (worstPrinted, std::abs (printed));
            ++checked;
        }
    }

    EXPECT_GT (checked, 100);
    std::printf ("pointer line: %d knob settings, off its frame's angle by at most %.2f px, off the printed angle by at most %.2f px\n",
                 checked, worstOffset, worstPrinted);
}

TEST_F (ProductFaceplate, Renders)
{
    // Running with the clip and gain-reduction lamps lit.
    setPlain ("bassComp", 12.0f);
    setPlain ("drive", 3.0f);
    const std::vector<MeterFrame> hot { frameOf (0.5f, 0.999f, 0.1f, 0.1f, 0.0f, 512) };
    faceplate.feed (feedOf (hot));
    EXPECT_TRUE (faceplate.control ("led_clip")->lampLit());
    EXPECT_TRUE (faceplate.control ("led_gr")->lampLit());
    EXPECT_TRUE (faceplate.control ("power")->lampLit());
    quarnel::test::renderToFile (faceplate, "faceplate-lit");
    quarnel::test::renderToFile (faceplate, "faceplate-lit-2x", 2.0f);

    // Bypassed: every lamp dark.
    processor.parameter ("bypass")->setValueNotifyingHost (1.0f);
    processor.parameter ("active")->setValueNotifyingHost (0.0f);
    EXPECT_FALSE (faceplate.control ("led_clip")->lampLit());
    EXPECT_FALSE (faceplate.control ("led_gr")->lampLit());
    EXPECT_FALSE (faceplate.control ("power")->lampLit());
    quarnel::test::renderToFile (faceplate, "faceplate-dark");

    // Learn mode with Drive armed: the armed ring in the learn colour around Drive.
    processor.parameter ("bypass")->setValueNotifyingHost (0.0f);
    const auto before = quarnel::test::renderComponent (faceplate);
    host.learnMode = true;
    host.armed = "drive";
    const auto learn = quarnel::test::renderToFile (faceplate, "faceplate-learn");
    const auto ring = faceplate.control ("drive")->getBounds().expanded (5);
    const auto warmest = [&] (const juce::Image& image)
    {
        int w = -255;
        for (int y = ring.getY() - 1; y <= ring.getY() + 1; ++y)
        {
            const auto c = image.getPixelAt (ring.getCentreX(), y);
            w = juce::jmax (w, (int) c.getRed() - (int) c.getBlue());
        }
        return w;
    };
    EXPECT_GT (warmest (learn), warmest (before) + 60);
}

TEST_F (ProductFaceplate, FinishAndBrand)
{
    const auto finish = faceplate.finish();
    EXPECT_TRUE (finish.isOpaque());
    EXPECT_GT (finish.getPerceivedBrightness(), 0.45f);   // a light panel under dark ink
    EXPECT_EQ (faceplate.inkFor ({ 9.9f, 86.2f, 235.4f, 126.0f }), juce::Colour (0xff222326));
    EXPECT_EQ (faceplate.inkFor ({ 4000.0f, 0.0f, 10.0f, 10.0f }), juce::Colour (0xff222326));
}
