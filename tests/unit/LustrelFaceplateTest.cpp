// The product's faceplate over its panel art, at the width the editor gives it.
#include "tests/client/hw/face/FaceTestSupport.h"
#include "tests/client/hw/RenderHelper.h"

#include "client/hw/face/HwFaceplate.h"
#include "client/hw/face/HwTheme.h"
#include "unit/LustrelUnit.h"

#include <array>
#include <cmath>
#include <algorithm>
#include <set>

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
        : processor (lustrel::makeUnit()), lookAndFeel (productTheme (processor.getSpec())),
          layout (FaceLayout::forUnit (processor.getSpec())),
          faceplate (processor, host, lookAndFeel, processor.getSpec().face, layout)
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

/** The premultiplied mean of the source pixels of `area` under one output pixel
    when the area is laid over `size` output pixels from `origin` (both fractional):
    each source pixel weighted by the part of it that the output pixel covers, a plain
    two-dimensional box filter. */
std::array<double, 4> boxMean (const juce::Image::BitmapData& source, juce::Rectangle<int> area,
                               juce::Point<double> origin, juce::Point<double> size, int x, int y)
{
    const double sx = area.getWidth() / size.x, sy = area.getHeight() / size.y;
    const double x0 = area.getX() + (x - origin.x) * sx, x1 = area.getX() + (x + 1 - origin.x) * sx;
    const double y0 = area.getY() + (y - origin.y) * sy, y1 = area.getY() + (y + 1 - origin.y) * sy;
    std::array<double, 4> sum {};
    double total = 0.0;

    for (int py = (int) std::floor (y0); (double) py < y1; ++py)
        for (int px = (int) std::floor (x0); (double) px < x1; ++px)
        {
            const double weight = (std::min (px + 1.0, x1) - std::max ((double) px, x0)) * (std::min (py + 1.0, y1) - std::max ((double) py, y0));
            const auto* p = reinterpret_cast<const juce::PixelARGB*> (source.getPixelPointer (px, py));
            sum[0] += weight * p->getAlpha();
            sum[1] += weight * p->getRed();
            sum[2] += weight * p->getGreen();
            sum[3] += weight * p->getBlue();
            total += weight;
        }

    for (auto& v : sum)
        v /= total;

    return sum;
}

/** How far a rendered image is from the box-filtered source, in premultiplied 8-bit
    steps: the largest difference of any channel and the mean over the pixels
    compared. `area` of the source lies over `size` pixels of the image from `origin`;
    only the pixels wholly inside it are compared, and of those not the ones for which
    `skip` is true, nor with `opaqueOnly` those where the source is not opaque. */
struct Difference
{
    double worst = 0.0, mean = 0.0;
    int compared = 0;
};

template <typename Skip>
Difference differenceFromBox (const juce::Image& rendered, const juce::Image& source, juce::Rectangle<int> area,
                              juce::Point<double> origin, juce::Point<double> size, Skip skip, bool opaqueOnly = false)
{
    const juce::Image::BitmapData in (source.convertedToFormat (juce::Image::ARGB), juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (rendered, juce::Image::BitmapData::readOnly);
    Difference d;
    double sum = 0.0;

    for (int y = (int) std::ceil (origin.y); y + 1 <= origin.y + size.y + 1e-9; ++y)
        for (int x = (int) std::ceil (origin.x); x + 1 <= origin.x + size.x + 1e-9; ++x)
        {
            if (skip (x, y))
                continue;

            const auto want = boxMean (in, area, origin, size, x, y);

            if (opaqueOnly && want[0] < 254.999)
                continue;

            const auto* p = reinterpret_cast<const juce::PixelARGB*> (out.getPixelPointer (x, y));
            const double got[4] = { (double) p->getAlpha(), (double) p->getRed(), (double) p->getGreen(), (double) p->getBlue() };
            double pixel = 0.0;

            for (int c = 0; c < 4; ++c)
                pixel = std::max (pixel, std::abs (got[c] - want[(size_t) c]));

            d.worst = std::max (d.worst, pixel);
            sum += pixel;
            ++d.compared;
        }

    d.mean = d.compared > 0 ? sum / d.compared : 0.0;
    return d;
}

/** A light, neutral pixel of the knob's pointer line. */
bool isPointer (juce::Colour c)
{
    return c.getPerceivedBrightness() > 0.72f && c.getSaturation() < 0.2f && c.getAlpha() > 200;
}
} // namespace

TEST_F (ProductFaceplate, ReadsWithoutProblemsAndPlacesEveryControl)
{
    ASSERT_TRUE (layout.problems.isEmpty()) << layout.problems.joinIntoString ("\n");
    ASSERT_TRUE (faceplate.getArt().isValid());
    ASSERT_EQ (faceplate.controls().size(), layout.controls.size());

    for (const int width : { 1110, 1200, 1432, 2148, 2864 })
    {
        faceplate.setBounds (0, 0, width, juce::roundToInt ((float) width * 295.0f / 3200.0f));
        const float k = (float) width / 3200.0f;

        for (size_t i = 0; i < layout.controls.size(); ++i)
        {
            const auto& spec = layout.controls[i];
            auto& control = *faceplate.controls()[i];
            const auto area = spec.artArea() * k;
            EXPECT_EQ (control.getSpec().id, spec.id);
            EXPECT_EQ (faceplate.control (spec.id), &control);
            EXPECT_EQ (control.getBounds(), area.getSmallestIntegerContainer()) << spec.id << " at " << width;
            EXPECT_TRUE (control.isOverArt());
            EXPECT_EQ (control.getPixelScale(), k);
        }
    }

    faceplate.setBounds (0, 0, 1200, 111);
    const auto* drive = faceplate.control ("drive");
    ASSERT_NE (drive, nullptr);
    const auto area = faceplate.areaOf (drive->getSpec());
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
    EXPECT_EQ (comp.stripFrame(), 32); // 31.5 goes to the even neighbour
    setPlain ("bassComp", 0.0f);
    EXPECT_EQ (comp.stripFrame(), 0);
    setPlain ("bassComp", 20.0f);
    EXPECT_EQ (comp.stripFrame(), 63);

    // Every knob at its default sits on the frame its legend angle gives.
    for (const auto& id : { "drive", "bass_sound", "mid_hi_tune", "lc_eq" })
    {
        auto& knob = *faceplate.control (id);
        const float plain = knob.getParameter()->convertFrom0to1 (knob.getParameter()->getDefaultValue());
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
            const auto offsetFrom = [&] (float angleDegrees, double& worstPixel) {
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
    const auto warmest = [&] (const juce::Image& image) {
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

// The panel art and the controls' frames come out as the mean of the art pixels
// each device pixel covers, not as a resample of a few neighbours that drops the
// thin print of the legends ("TIGHT", "19", the minus of "-8.1") below 150 %.
TEST_F (ProductFaceplate, PanelArtAndStripsAreAreaAveraged)
{
    // The faceplate alone, and inside the editor's content where at 75 % it starts half a
    // device pixel down (y = 70): the art still lands on whole device pixels.
    juce::Component holder;
    holder.setBounds (0, 0, editorWidth + 48, editorHeight + 100);

    for (const auto& [scale, at] : { std::pair { 0.75f, juce::Point<int>() }, std::pair { 1.0f, juce::Point<int>() },
                                     std::pair { 0.75f, juce::Point<int> (24, 70) } })
    {
        SCOPED_TRACE (juce::String (scale) + " at " + at.toString());
        const bool held = ! at.isOrigin();

        if (held)
        {
            holder.addAndMakeVisible (faceplate);
            faceplate.setTopLeftPosition (at);
        }

        const auto image = quarnel::test::renderComponent (held ? holder : static_cast<juce::Component&> (faceplate), scale);
        const juce::Point<double> origin ((float) at.x * scale, (float) at.y * scale), size (editorWidth * scale, editorHeight * scale);

        // The art wherever no control or badge is drawn over it.
        std::vector<juce::Rectangle<int>> covered;
        const float k = faceplate.scale();

        for (const auto& c : faceplate.controls())
            covered.push_back (((c->getBounds() + at).toFloat() * scale).getSmallestIntegerContainer().expanded (2));

        for (const auto& badge : faceplate.getLayout().badges)
            covered.push_back (((badge.rect * k + at.toFloat()) * scale).getSmallestIntegerContainer().expanded (2));

        const auto art = differenceFromBox (image, faceplate.getArt(), faceplate.getArt().getBounds(), origin, size, [&] (int x, int y) {
            return std::any_of (covered.begin(), covered.end(), [&] (const auto& r) { return r.contains (x, y); });
        });
        std::printf ("art at %.0f %% from (%.1f, %.1f): %d pixels, worst %.2f, mean %.3f steps off the box filter\n",
                     100.0 * scale, origin.x, origin.y, art.compared, art.worst, art.mean);
        EXPECT_GT (art.compared, (int) (size.x * size.y / 2));
        EXPECT_LE (art.worst, 2.0);
        EXPECT_LT (art.mean, 0.6);

        // Each kind of strip in place over the art: a knob, lamps and the switch, where
        // their frames are opaque.
        for (const auto* id : { "drive", "led_clip", "power", "active" })
        {
            auto& control = *faceplate.control (id);
            const auto& strip = control.getSpec().strip;
            const int frame = control.stripFrame();
            const int fw = strip.horizontal ? control.getStripImage().getWidth() / strip.count : control.getStripImage().getWidth();
            const int fh = strip.horizontal ? control.getStripImage().getHeight() : control.getStripImage().getHeight() / strip.count;
            const juce::Rectangle<int> frameArea (strip.horizontal ? frame * fw : 0, strip.horizontal ? 0 : frame * fh, fw, fh);
            const auto at2 = (control.getPosition() + at).toDouble() * (double) scale;
            const auto d = differenceFromBox (
                image, control.getStripImage(), frameArea, at2,
                { control.getWidth() * (double) scale, control.getHeight() * (double) scale },
                [] (int, int) { return false; }, true);
            std::printf ("  %s frame %d: %.2f x %.2f from %d x %d, %d pixels, worst %.2f, mean %.3f\n", id, frame,
                         (float) control.getWidth() * scale, (float) control.getHeight() * scale, fw, fh, d.compared, d.worst, d.mean);
            EXPECT_GT (d.compared, 10) << id;
            EXPECT_LE (d.worst, 2.0) << id;
        }

        if (held)
        {
            holder.removeChildComponent (&faceplate);
            faceplate.setTopLeftPosition (0, 0);
        }
    }

    for (const auto& [name, scale] : { std::pair { "75", 0.75f }, std::pair { "100", 1.0f }, std::pair { "150", 1.5f } })
        quarnel::test::renderToFile (faceplate, juce::String ("faceplate-art-") + name, scale);
}

// The editor's tick feeds the faceplate 30 times a second: a tick repaints only the
// lamps whose state it changed, and nothing at all when nothing changed.
TEST_F (ProductFaceplate, ATickRepaintsOnlyTheLampsItChanged)
{
    setPlain ("bassComp", 12.0f);
    const std::vector<MeterFrame> hot { frameOf (0.5f, 0.999f, 0.1f, 0.1f, 0.0f, 512) };
    const std::vector<MeterFrame> quiet { frameOf (0.3f, 0.5f, 0.05f, 0.05f, 0.0f, 512) };
    faceplate.setVisible (true);
    faceplate.feed (feedOf (hot));
    quarnel::test::renderComponent (faceplate);

    auto* recorder = new quarnel::test::RepaintRecorder (faceplate);
    faceplate.setCachedComponentImage (recorder);

    struct Tick
    {
        const char* what;
        std::vector<MeterFrame> frames;
        std::set<juce::String> repainted;
    };

    const Tick ticks[] = {
        { "the same levels again", hot, {} },
        { "a tick without frames", {}, {} },
        { "the output falls below the clip level", quiet, { "led_clip" } },
        { "quiet again", quiet, {} },
        { "the output clips again", hot, { "led_clip" } },
        { "and again", hot, {} },
    };

    for (const auto& tick : ticks)
    {
        recorder->areas.clear();
        faceplate.feed (feedOf (tick.frames));
        std::multiset<juce::String> got;

        for (const auto& area : recorder->areas)
        {
            juce::String name = "elsewhere " + area.toString();

            for (const auto& c : faceplate.controls())
                if (c->getBounds() == area)
                    name = c->getSpec().id;

            got.insert (name);
        }

        EXPECT_EQ (got, std::multiset<juce::String> (tick.repainted.begin(), tick.repainted.end())) << tick.what;
    }

    faceplate.setCachedComponentImage (nullptr);
}

TEST_F (ProductFaceplate, FinishAndBrand)
{
    const auto finish = faceplate.finish();
    EXPECT_TRUE (finish.isOpaque());
    EXPECT_GT (finish.getPerceivedBrightness(), 0.45f); // a light panel under dark ink
    EXPECT_EQ (faceplate.inkFor ({ 9.9f, 86.2f, 235.4f, 126.0f }), juce::Colour (0xff222326));
    EXPECT_EQ (faceplate.inkFor ({ 4000.0f, 0.0f, 10.0f, 10.0f }), juce::Colour (0xff222326));
}
