// The product's editor without a window system: its layout at the base size and
// renders at 100 %, 150 % and the smallest size, fed by ticks over real audio.
#include "client/hw/editor/HwEditor.h"
#include "tests/client/hw/editor/EditorTestAccess.h"
#include "update/UpdateFiles.h"

#include "../client/hw/RenderHelper.h"
#include "../client/hw/TempHome.h"
#include "LustrelTestSupport.h"
#include "tests/support/HangGuard.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lustrel
{
namespace
{
using namespace quarnel::hw;
using R = juce::Rectangle<int>;

struct ProductEditor
{
    ProductEditor()
    {
        processor->prepareToPlay (48000.0, 512);
        editor = std::make_unique<Editor> (*processor);
        EditorTestAccess::clock (*editor) = [this] { return nowMs; };
    }

    ~ProductEditor()
    {
        editor.reset();
        processor->releaseResources();
    }

    /** One tick after 1600 samples of music. */
    void tick()
    {
        music.play (*processor, 1600);
        nowMs += 1000.0 / 30.0;
        editor->timerCallback();
    }

    quarnel::hw::test::TempHome home;
    std::unique_ptr<Processor> processor = test::makeProcessor();
    std::unique_ptr<Editor> editor;
    test::MusicSource music;
    double nowMs = 1000.0;
};
/** A software context that notes every image it is asked to draw that it does not copy
    pixel to pixel: one whose transform is more than a translation, or a translation
    between pixels drawn with resampling (JUCE's renderer blits only the others). */
struct ResampleLog : juce::LowLevelGraphicsSoftwareRenderer
{
    using LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void drawImage (const juce::Image& image, const juce::AffineTransform& t) override
    {
        const auto full = stack->transform.getTransformWith (t);
        const auto within = [] (float a, float b) { return std::abs (a - b) < 0.002f; };
        const bool translation = within (full.mat00, 1.0f) && within (full.mat11, 1.0f) && within (full.mat01, 0.0f) && within (full.mat10, 0.0f);
        const int tx = (int) (full.getTranslationX() * 256.0f), ty = (int) (full.getTranslationY() * 256.0f);

        if (! translation || (stack->interpolationQuality != juce::Graphics::lowResamplingQuality && ((tx | ty) & 224) != 0))
            resampled.add (image.getWidth() * image.getHeight());

        LowLevelGraphicsSoftwareRenderer::drawImage (image, t);
    }

    juce::Array<int> resampled; // the pixel counts of the images resampled
};
} // namespace

TEST (LustrelEditor, LaysOutTheRackStripWithItsPane)
{
    ProductEditor p;
    auto& e = *p.editor;
    EXPECT_EQ (EditorTestAccess::shape (e), EditorLayout::rackStrip);
    EXPECT_EQ (EditorTestAccess::earCrop (e), 0.0f);
    EXPECT_EQ (e.getWidth(), 1480);
    EXPECT_EQ (e.getHeight(), 576);
    EXPECT_EQ (EditorTestAccess::faceplate (e)->getBounds(), R (24, 70, 1432, 132));
    EXPECT_EQ (EditorTestAccess::displayUnit (e)->getBounds(), R (24, 216, 1432, 306));
    EXPECT_EQ (EditorTestAccess::infoBar (e).getBounds(), R (24, 536, 1432, 26));
    auto* limits = e.getConstrainer();
    ASSERT_NE (limits, nullptr);
    // The minimum holds for both pane states (75 % of the closed pane's 256); the aspect
    // ratio keeps a window of the open pane at 432 or more.
    EXPECT_EQ (R (0, 0, limits->getMinimumWidth(), limits->getMinimumHeight()), R (0, 0, 1110, 192));
    EXPECT_DOUBLE_EQ (limits->getFixedAspectRatio(), 1480.0 / 576.0);
    EXPECT_EQ (R (0, 0, limits->getMaximumWidth(), limits->getMaximumHeight()), R (0, 0, 2960, 1152));

    clickKey (e, MenuKey::view);
    EXPECT_EQ (e.getHeight(), 256);
    EXPECT_EQ (EditorTestAccess::infoBar (e).getBounds(), R (24, 216, 1432, 26));
    EXPECT_FALSE (EditorTestAccess::displayUnit (e)->isVisible());
}

// The update checker is named after the product's maker: its folder, job thread and
// user agent, as the update server and the user's file manager see them.
TEST (LustrelEditor, UpdateCheckerCarriesTheMakersName)
{
    ProductEditor p;
    const auto& config = EditorTestAccess::updateChecker (*p.editor).getConfig();
    EXPECT_EQ (config.maker, QN_MAKER_NAME); // the build's
    EXPECT_EQ (config.updaterName(), QN_MAKER_NAME " updater");
    EXPECT_EQ (quarnel::update::updatesFolder (config.maker).getFileName(), QN_MAKER_NAME " Updates");
}

// With the display pane closed, ticks over steady music change nothing that the
// faceplate, the menu bar or the help line show, so nothing of them is repainted.
TEST (LustrelEditor, TicksThatChangeNothingRepaintNothing)
{
    ProductEditor p;
    auto& e = *p.editor;
    e.setVisible (true);
    clickKey (e, MenuKey::view);
    ASSERT_FALSE (EditorTestAccess::displayUnit (e)->isVisible());

    for (int i = 0; i < 10; ++i)
        p.tick();

    e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f); // everything painted once, as it is now
    auto* recorder = new quarnel::test::RepaintRecorder (EditorTestAccess::content (e));
    EditorTestAccess::content (e).setCachedComponentImage (recorder);
    recorder->areas.clear(); // installing it repaints the content once

    for (int i = 0; i < 30; ++i)
        p.tick();

    juce::StringArray areas;

    for (const auto& a : recorder->areas)
        areas.add (a.toString());

    EXPECT_TRUE (areas.isEmpty()) << areas.joinIntoString ("; ").toStdString();
    EditorTestAccess::content (e).setCachedComponentImage (nullptr);
}

TEST (LustrelEditor, RenderedAtEachSizeWithRealAudio)
{
    ProductEditor p;
    auto& e = *p.editor;
    p.processor->parameter (ids::intensity)->setValueNotifyingHost (0.7f);
    p.processor->parameter (ids::processAmount)->setValueNotifyingHost (0.6f);
    p.tick();
    ASSERT_TRUE (EditorTestAccess::displayUnit (e)->waitForCurve (quarnel::test::hangGuardMs));

    for (int i = 0; i < 45; ++i)
        p.tick();

    EXPECT_TRUE (p.processor->getTaps().streamsWanted());
    EXPECT_TRUE (EditorTestAccess::displayUnit (e)->getProcessDisplay()->hasCurves());
    EXPECT_TRUE (EditorTestAccess::displayUnit (e)->getProcessDisplay()->spectrumTrace().isPrimed());

    struct Size
    {
        const char* name;
        double factor;
    };

    // Besides the sizes the menu offers, sizes off whole device pixels, where the pane
    // lies between them (130 %, 162 %, 180 % and 2560 x 996, the largest on a 2560-pixel
    // screen).
    for (const auto& size : { Size { "100", 1.0 }, Size { "150", 1.5 }, Size { "75", 0.75 }, Size { "130", 1.3 },
                              Size { "162", 1.62 }, Size { "180", 1.8 }, Size { "2560", 2560.0 / 1480.0 } })
    {
        e.setSize (EditorLayout::roundEven (1480 * size.factor), EditorLayout::roundEven (576 * size.factor));
        p.tick();
        const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
        EXPECT_EQ (image.getWidth(), e.getWidth());
        EXPECT_EQ (image.getHeight(), e.getHeight());
        EXPECT_FALSE (quarnel::test::saveRender (image, juce::String ("editor-") + size.name) == juce::File());
    }

    e.setSize (1480, 576);
    clickKey (e, MenuKey::view);
    p.tick();
    quarnel::test::saveRender (e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f), "editor-100-closed");
}

// The faceplate (its plate and its controls' frames) and the pane (its plate and its
// displays' static drawing) keep images on the device's pixel grid of the size in use,
// wherever they lie between device pixels: at every size the editor allows (75 % to 200 %,
// here in steps of 2.5 %), a paint of each, the first (which builds them) and the next (a
// tick's), copies them and resamples none. (Above about 150 % a control is drawn larger
// than its art holds it and is scaled up from the art itself: the faceplate is checked up
// to 150 %.)
TEST (LustrelEditor, TheFaceplateAndThePaneCopyWhatTheyKeepAtEverySizeTheEditorAllows)
{
    ProductEditor p;
    auto& e = *p.editor;
    p.processor->parameter (ids::processAmount)->setValueNotifyingHost (0.6f);
    p.tick();
    ASSERT_TRUE (EditorTestAccess::displayUnit (e)->waitForCurve (20000));

    for (int i = 0; i < 10; ++i)
        p.tick();

    for (int width = 1110; width <= 2960; width += 37)
    {
        e.setSize (width, juce::roundToInt (width * 576.0 / 1480.0));
        p.tick();
        juce::Image image (juce::Image::RGB, e.getWidth(), e.getHeight(), true, juce::SoftwareImageType());

        for (auto* part : { static_cast<juce::Component*> (EditorTestAccess::faceplate (e).get()), static_cast<juce::Component*> (EditorTestAccess::displayUnit (e).get()) })
        {
            if (part == EditorTestAccess::faceplate (e).get() && width > 2220)
                continue;

            // Where the window paints it: at its place in the scaled content.
            const auto where = juce::AffineTransform::translation (part->getPosition().toFloat()).followedBy (EditorTestAccess::content (e).getTransform());

            for (const char* paint : { "first", "next" })
            {
                ResampleLog log (image);

                {
                    juce::Graphics g (log);
                    g.addTransform (where);
                    part->paintEntireComponent (g, false);
                }

                EXPECT_TRUE (log.resampled.isEmpty()) << "width " << width << ", " << (part == EditorTestAccess::faceplate (e).get() ? "faceplate" : "pane") << ", "
                                                      << paint << " paint: " << log.resampled.size() << " images resampled, the first of "
                                                      << log.resampled[0] << " pixels";
            }
        }
    }
}

} // namespace lustrel
