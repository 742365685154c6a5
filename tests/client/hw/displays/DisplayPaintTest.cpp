// Every display kind painted at two sizes and two scales, with and without data, into an
// image larger than the display: nothing may be drawn outside the display's bounds. The
// renders go to <build>/renders/displays to be looked at.
#include "client/hw/displays/HwDisplays.h"
#include "client/hw/HwProcessor.h"

#include "tests/client/hw/displays/DisplayTestAccess.h"
#include "tests/client/hw/displays/HwDisplayTestSupport.h"
#include "tests/client/hw/HwFeedBuilder.h"
#include "tests/client/hw/HwTestPorts.h"
#include "tests/client/hw/RenderHelper.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarnel::hw
{
namespace
{
FaceSpec paintFace()
{
    auto face = test::productLikeFace ("gain");
    face.readoutParams = { "gain", "mode", "missing", "on" };
    face.modeLine = "MODE {mode}";
    FaceSpec::EqBand low, high;
    low.name = "Low";
    low.mark = "L";
    low.colour = juce::Colour (0xff4fc3f7);
    low.fixedHz = 120.0f;
    high.name = "High";
    high.mark = "H";
    high.colour = juce::Colour (0xffff8a65);
    high.fixedHz = 6000.0f;
    face.eqBands = { low, high };
    return face;
}

/** A response with a bass lift and a presence bump, and the same without the bump. */
std::vector<std::pair<float, float>> responseCurve (float bump)
{
    std::vector<std::pair<float, float>> c;

    for (int i = 0; i <= 240; ++i)
    {
        const auto f = (float) (20.0 * std::pow (1000.0, i / 240.0));
        const float lo = std::log2 (f / 60.0f), hi = std::log2 (f / 5000.0f);
        c.push_back ({ f, 5.0f * std::exp (-lo * lo / 3.0f) + bump * std::exp (-hi * hi / 2.0f) });
    }

    return c;
}

/** A tick of stereo music-like signal and meter frames. */
test::FeedBuilder richFeed (int tick)
{
    test::FeedBuilder b;
    b.sampleRate = 48000.0;

    for (int k = 0; k < 3; ++k)
        b.frame (0.02f + 0.01f * (float) ((tick + k) % 5), 0.03f, -4.0f - (float) ((tick * 3 + k) % 9), 512, false, 0.6f, 0.7f, -18.0f);

    b.windows (8192, [tick] (int i) {
        const double t = (i + tick * 1600) / 48000.0;
        const double w = 2.0 * juce::MathConstants<double>::pi;
        const auto m = (float) (0.3 * std::sin (w * 220.0 * t) + 0.1 * std::sin (w * 660.0 * t) + 0.05 * std::sin (w * 3100.0 * t));
        const auto s = (float) (0.12 * std::sin (w * 310.0 * t + 0.4));
        return std::pair<float, float> { m + s, m - s };
    });
    return b;
}

struct PaintFixture : ::testing::Test
{
    Processor processor { test::makeTestSpec ([] { return std::make_unique<test::DelayPort> (0); }) };
    FaceSpec face = paintFace();
    test::ViewStore view;

    std::unique_ptr<Display> make (int kind, bool withData)
    {
        auto d = makeDisplay ((DisplayKind) kind, test::testLookAndFeel(), face);
        d->viewGet = [this] (const juce::String& k, const juce::var& f) { return view.get (k, f); };
        d->paramLookup = [this] (const juce::String& id) { return processor.parameter (id); };

        if (auto* r = dynamic_cast<ParamReadoutsDisplay*> (d.get()))
            r->modeText = [] { return juce::String ("MODE SOFT"); };

        if (auto* r = dynamic_cast<ReadoutsDisplay*> (d.get()))
            r->modeText = [] { return juce::String ("stereo link"); };

        if (auto* eq = dynamic_cast<EqCurveDisplay*> (d.get()))
            eq->setBands (face.eqBands, face.curveRangeDb, [this] (const juce::String& id) { return processor.parameter (id); });

        if (! withData)
            return d;

        for (int t = 0; t < 30; ++t)
        {
            const auto b = richFeed (t);
            d->feed (b.feed());
        }

        if (auto* p = dynamic_cast<ProcessCurveDisplay*> (d.get()))
        {
            p->setCurve (0, responseCurve (6.0f));
            p->setCurve (1, responseCurve (0.0f));
        }

        if (auto* t = dynamic_cast<TransferDisplay*> (d.get()))
            for (float in = -60.0f; in <= 0.001f; in += 3.0f)
                test::TransferAccess::measured (*t).push_back ({ in, in <= -24.0f ? in : -24.0f + (in + 24.0f) / 4.0f });

        if (auto* eq = dynamic_cast<EqCurveDisplay*> (d.get()))
            test::EqAccess::measured (*eq) = responseCurve (4.0f);

        if (auto* s = dynamic_cast<SineCaptureDisplay*> (d.get()))
            test::SineCaptureAccess::capture (*s) = test::shapedCapture();

        return d;
    }
};

TEST_F (PaintFixture, EveryKindPaintsInsideItsBoundsAtTwoSizesAndScales)
{
    constexpr int margin = 16;
    // A sheet of every kind at 360 x 212 and scale 1, empty on the left, with data on the right.
    juce::Image sheet (juce::Image::ARGB, 2 * (360 + 2 * margin), displayKindCount * (212 + 2 * margin), true, juce::SoftwareImageType());
    juce::Graphics sheetGraphics (sheet);
    sheetGraphics.fillAll (test::testLookAndFeel().theme.displayBezel);
    quarnel::test::renderFolder().getChildFile ("displays").createDirectory();

    for (int kind = 0; kind < displayKindCount; ++kind)
    {
        for (const bool withData : { false, true })
        {
            for (const auto size : { juce::Point<int> (360, 212), juce::Point<int> (150, 90), juce::Point<int> (6, 5) })
            {
                for (const float scale : { 1.0f, 2.0f })
                {
                    auto d = make (kind, withData);
                    d->setBounds (0, 0, size.x, size.y);
                    const int w = size.x + 2 * margin, h = size.y + 2 * margin;
                    const auto image = quarnel::test::renderDrawing (w, h, scale, [&] (juce::Graphics& g) {
                        g.setOrigin (margin, margin);
                        d->paintEntireComponent (g, false);
                    });

                    const juce::String name = "displays/kind" + juce::String (kind).paddedLeft ('0', 2) + "-" + d->getTitle().removeCharacters (" ")
                                              + "-" + juce::String (size.x) + "x" + juce::String (size.y) + "-s" + juce::String ((int) scale)
                                              + (withData ? "-data" : "-empty");

                    if (size.x > 100)
                    {
                        // Looked at over the pane's glass, as the pane shows it.
                        juce::Image shown (juce::Image::ARGB, image.getWidth(), image.getHeight(), true, juce::SoftwareImageType());
                        juce::Graphics sg (shown);
                        sg.fillAll (test::testLookAndFeel().theme.displayGlass);
                        sg.drawImageAt (image, 0, 0);
                        quarnel::test::saveRender (shown, name);

                        if (size.x == 360 && scale == 1.0f)
                            sheetGraphics.drawImageAt (shown, withData ? w : 0, kind * h);
                    }

                    const juce::Rectangle<int> inside (juce::roundToInt (margin * scale), juce::roundToInt (margin * scale),
                                                       juce::roundToInt ((float) size.x * scale), juce::roundToInt ((float) size.y * scale));
                    int outside = 0;
                    bool drawn = false;
                    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

                    for (int y = 0; y < image.getHeight(); ++y)
                    {
                        const bool rowInside = y >= inside.getY() && y < inside.getBottom();

                        for (int x = 0; x < image.getWidth(); ++x)
                        {
                            if (rowInside && x == inside.getX() && drawn)
                                x = inside.getRight(); // inside rows: only the margins once something showed

                            if (x >= image.getWidth())
                                break;

                            const bool in = inside.contains (x, y);
                            const bool opaque = pixels.getPixelPointer (x, y)[3] != 0; // ARGB, alpha last in memory
                            outside += (! in && opaque) ? 1 : 0;
                            drawn = drawn || (in && opaque);
                        }
                    }

                    EXPECT_EQ (outside, 0) << name;

                    if (size.x > 100)
                        EXPECT_TRUE (drawn) << name;
                }
            }
        }
    }

    quarnel::test::saveRender (sheet, "displays/sheet");
}

TEST (StereoScopeDisplay, TheKeptGridFollowsEveryChangeOfSizeScaleAndPlace)
{
    // The scope's grid, labels and bar track are drawn once and kept: after each change the
    // scope with data paints exactly what a scope that never painted before paints.
    int width = 210, height = 180, x = 4;
    float scale = 1.0f;
    juce::Component parent;
    parent.setSize (600, 400);
    const auto feed = richFeed (3);

    const auto setUp = [&] (StereoScopeDisplay& d) {
        parent.addAndMakeVisible (d);
        d.setBounds (x, 6, width, height);
        d.feed (feed.feed());
    };

    const auto shown = [&] (StereoScopeDisplay& d) {
        // Painted in its parent, at the parent's scale, as a window paints it.
        auto image = quarnel::test::renderComponent (parent, scale);
        return image.getClippedImage ((d.getBounds().toFloat() * scale).getSmallestIntegerContainer()).createCopy();
    };

    StereoScopeDisplay kept (test::testLookAndFeel());
    setUp (kept);
    auto before = shown (kept);

    struct Step
    {
        const char* name;
        std::function<void()> change;
    };

    const Step steps[] = {
        { "a new size", [&] { kept.setSize (width = 240, height = 230); } },
        { "scale 2", [&] { scale = 2.0f; } },
        { "between device pixels", [&] { scale = 1.2f; } },                                     // its origin at (4.8, 7.2)
        { "moved to another place between them", [&] { kept.setTopLeftPosition (x = 5, 6); } }, // at (6, 7.2)
    };

    for (const auto& step : steps)
    {
        step.change();
        const auto now = shown (kept);
        parent.removeChildComponent (&kept);
        StereoScopeDisplay fresh (test::testLookAndFeel());
        setUp (fresh);
        EXPECT_EQ (quarnel::test::differingPixels (now, shown (fresh)), 0) << step.name;
        parent.removeChildComponent (&fresh);
        parent.addAndMakeVisible (kept);
        EXPECT_GT (quarnel::test::differingPixels (now, before), 200) << step.name << " should change the picture";
        before = now;
    }
}

} // namespace
} // namespace quarnel::hw
