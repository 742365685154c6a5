// The product's editor without a window system: its layout at the base size and
// renders at 100 %, 150 % and the smallest size, fed by ticks over real audio.
#include "client/hw/editor/HwEditor.h"

#include "../client/hw/RenderHelper.h"
#include "../client/hw/TempHome.h"
#include "LustrelTestSupport.h"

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
        editor->clock = [this] { return nowMs; };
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
} // namespace

TEST (LustrelEditor, LaysOutTheRackStripWithItsPane)
{
    ProductEditor p;
    auto& e = *p.editor;
    EXPECT_EQ (e.shape(), EditorLayout::rackStrip);
    EXPECT_EQ (e.earCrop(), 0.0f);
    EXPECT_EQ (e.getWidth(), 1480);
    EXPECT_EQ (e.getHeight(), 576);
    EXPECT_EQ (e.faceplate->getBounds(), R (24, 70, 1432, 132));
    EXPECT_EQ (e.displayUnit->getBounds(), R (24, 216, 1432, 306));
    EXPECT_EQ (e.infoBar.getBounds(), R (24, 536, 1432, 26));
    auto* limits = e.getConstrainer();
    ASSERT_NE (limits, nullptr);
    // The minimum holds for both pane states (75 % of the closed pane's 256); the aspect
    // ratio keeps a window of the open pane at 432 or more.
    EXPECT_EQ (R (0, 0, limits->getMinimumWidth(), limits->getMinimumHeight()), R (0, 0, 1110, 192));
    EXPECT_DOUBLE_EQ (limits->getFixedAspectRatio(), 1480.0 / 576.0);
    EXPECT_EQ (R (0, 0, limits->getMaximumWidth(), limits->getMaximumHeight()), R (0, 0, 2960, 1152));

    e.keyClicked ("VIEW");
    EXPECT_EQ (e.getHeight(), 256);
    EXPECT_EQ (e.infoBar.getBounds(), R (24, 216, 1432, 26));
    EXPECT_FALSE (e.displayUnit->isVisible());
}

// With the display pane closed, ticks over steady music change nothing that the
// faceplate, the menu bar or the help line show, so nothing of them is repainted.
TEST (LustrelEditor, TicksThatChangeNothingRepaintNothing)
{
    ProductEditor p;
    auto& e = *p.editor;
    e.setVisible (true);
    e.keyClicked ("VIEW");
    ASSERT_FALSE (e.displayUnit->isVisible());

    for (int i = 0; i < 10; ++i)
        p.tick();

    e.snapshot (1.0f);   // everything painted once, as it is now
    auto* recorder = new quarnel::test::RepaintRecorder (e.content);
    e.content.setCachedComponentImage (recorder);
    recorder->areas.clear();   // installing it repaints the content once

    for (int i = 0; i < 30; ++i)
        p.tick();

    juce::StringArray areas;

    for (const auto& a : recorder->areas)
        areas.add (a.toString());

    EXPECT_TRUE (areas.isEmpty()) << areas.joinIntoString ("; ").toStdString();
    e.content.setCachedComponentImage (nullptr);
}

TEST (LustrelEditor, RenderedAtEachSizeWithRealAudio)
{
    ProductEditor p;
    auto& e = *p.editor;
    p.processor->parameter (ids::intensity)->setValueNotifyingHost (0.7f);
    p.processor->parameter (ids::processAmount)->setValueNotifyingHost (0.6f);
    p.tick();
    ASSERT_TRUE (e.displayUnit->waitForCurve (20000));

    for (int i = 0; i < 45; ++i)
        p.tick();

    EXPECT_TRUE (p.processor->taps.streamsEnabled.load());
    EXPECT_TRUE (e.displayUnit->processDisplay->hasCurves());
    EXPECT_TRUE (e.displayUnit->processDisplay->spectrumTrace().isPrimed());

    struct Size
    {
        const char* name;
        double factor;
    };

    for (const auto& size : { Size { "100", 1.0 }, Size { "150", 1.5 }, Size { "75", 0.75 } })
    {
        e.setSize (EditorLayout::roundEven (1480 * size.factor), EditorLayout::roundEven (576 * size.factor));
        p.tick();
        const auto image = e.snapshot (1.0f);
        EXPECT_EQ (image.getWidth(), e.getWidth());
        EXPECT_EQ (image.getHeight(), e.getHeight());
        EXPECT_FALSE (quarnel::test::saveRender (image, juce::String ("editor-") + size.name) == juce::File());
    }

    e.setSize (1480, 576);
    e.keyClicked ("VIEW");
    p.tick();
    quarnel::test::saveRender (e.snapshot (1.0f), "editor-100-closed");
}

} // namespace lustrel
