// Opens the built VST3's editor in a host window on an X server, as a host does,
// while audio runs, and works it from the outside: the screen is read back with
// XGetImage and the pointer is driven through XTest, so every event travels the
// same road as a user's. Runs on a private Xvfb server wider than the editor at
// 150 % (GUI test).

#include "HostedBundle.h"
#include "XScreen.h"

#include "../client/hw/RenderHelper.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>

namespace
{
/** Runs the message loop until the condition holds or about `ms` have passed. */
template <typename Condition>
bool pumpUntil (Condition condition, int ms = 3000)
{
    for (int waited = 0; waited < ms && ! condition(); waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return condition();
}

/** Lets everything posted so far, here and in the plug-in, run. */
void settle()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

/** The host's window: a top-level component holding the plug-in's editor, following its size. */
class HostWindow : public juce::Component
{
public:
    explicit HostWindow (juce::AudioProcessorEditor& e) : editor (e)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        setBounds (0, 0, editor.getWidth(), editor.getHeight());
        addToDesktop (0);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    void childBoundsChanged (juce::Component*) override { setSize (editor.getWidth(), editor.getHeight()); }

    juce::AudioProcessorEditor& editor;
};

/** The host's audio thread: a block of 512 samples about every 10 ms. */
class AudioClock : public juce::HighResolutionTimer
{
public:
    explicit AudioClock (juce::AudioPluginInstance& p) : plugin (p), buffer (2, 512) { startTimer (10); }
    ~AudioClock() override { stopTimer(); }

    void hiResTimerCallback() override
    {
        for (int i = 0; i < 512; ++i, ++sample)
        {
            const float v = 0.3f * std::sin ((float) sample * 0.0072f) + 0.1f * std::sin ((float) sample * 0.115f);
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, 0.8f * v);
        }

        juce::MidiBuffer midi;
        plugin.processBlock (buffer, midi);
        blocks += 1;
    }

    juce::AudioPluginInstance& plugin;
    juce::AudioBuffer<float> buffer;
    juce::int64 sample = 0;
    std::atomic<int> blocks { 0 };
};

struct GestureCount : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends) += 1; }
    std::atomic<int> begins { 0 }, ends { 0 }, changes { 0 };
};

/** The plug-in's own state inside the host's chunk, as text. */
std::string processorState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock chunk;
    plugin.getStateInformation (chunk);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());

    if (xml == nullptr)
        return {};

    juce::MemoryBlock component;
    if (auto* e = xml->getChildByName ("IComponent"))
        component.fromBase64Encoding (e->getAllSubText());

    return std::string (static_cast<const char*> (component.getData()), component.getSize());
}

juce::Image grab (juce::Rectangle<int> area)
{
    const auto pixels = qn_xscreen::grab (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    juce::Image image (juce::Image::ARGB, juce::jmax (1, area.getWidth()), juce::jmax (1, area.getHeight()), true);

    if (pixels.size() == (size_t) area.getWidth() * (size_t) area.getHeight())
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                image.setPixelAt (x, y, juce::Colour (pixels[(size_t) (y * area.getWidth() + x)]));

    return image;
}

/** Whether a screen pixel shows the theme's orange trace (the process curve). */
bool tracedAt (juce::Point<int> p)
{
    const auto c = grab ({ p.x, p.y - 2, 1, 5 });

    for (int y = 0; y < 5; ++y)
        if (const auto px = c.getPixelAt (0, y); px.getRed() > 170 && px.getGreen() < 140 && px.getBlue() < 120)
            return true;

    return false;
}

/** Whether the plug-in's faceplate is on the screen yet (its bare panel is light grey). */
bool faceplateShownAt (juce::Point<int> p)
{
    const auto px = grab ({ p.x, p.y, 1, 1 }).getPixelAt (0, 0);
    return px.getBrightness() > 0.6f;
}

void click (juce::Point<int> at)
{
    qn_xscreen::moveTo (at.x, at.y);
    settle();
    qn_xscreen::press (1);
    settle();
    qn_xscreen::release (1);
    settle();
}

// Where things are in the editor at its base size (1480 x 576 with the pane open).
const juce::Point<int> driveKnob { 185, 142 };
const juce::Point<int> bassSoundKnob { 307, 142 };
const juce::Point<int> viewKey { 1280, 26 };
const juce::Point<int> menuKey { 479, 26 };
const juce::Point<int> curveAtZeroDb { 700, 357 };
const juce::Point<int> barePanel { 1200, 100 };
} // namespace

TEST (HostedEditor, OpensWorksAndClosesInAHostWindowWhileAudioRuns)
{
    ASSERT_TRUE (qn_xscreen::available()) << "no X server with the XTest extension";

    auto plugin = quarnel::test::loadBundle (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (plugin->hasEditor());
    auto audio = std::make_unique<AudioClock> (*plugin);
    const int windowsBefore = qn_xscreen::mappedTopLevelWindows();

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        auto window = std::make_unique<HostWindow> (*editor);
        const auto at = [&window] (juce::Point<int> p) { return window->getScreenPosition() + p; };

        // Opens at the product's base size (the previous round closed the pane).
        const bool open = round == 0;
        EXPECT_TRUE (pumpUntil ([&] { return editor->getWidth() == 1480 && editor->getHeight() == (open ? 576 : 256); }))
            << editor->getWidth() << " x " << editor->getHeight();
        EXPECT_TRUE (pumpUntil ([&] { return faceplateShownAt (at (barePanel)); }, 5000)) << "the editor is drawn";

        if (round == 0)
        {
            // The process curve is measured and drawn while audio runs.
            EXPECT_TRUE (pumpUntil ([&] { return tracedAt (at (curveAtZeroDb)); }, 5000)) << "no process curve";
            quarnel::test::saveRender (grab (window->getScreenBounds()), "hosted-editor-100");

            // A drag on the Drive knob: exactly one gesture of the host.
            auto* drive = plugin->getParameters()[0];
            GestureCount dragged;
            drive->addListener (&dragged);
            qn_xscreen::moveTo (at (driveKnob).x, at (driveKnob).y);
            settle();
            qn_xscreen::press (1);
            settle();
            for (int step = 1; step <= 10; ++step)
            {
                qn_xscreen::moveTo (at (driveKnob).x, at (driveKnob).y - 4 * step);
                settle();
            }
            qn_xscreen::release (1);
            pumpUntil ([&] { return dragged.ends > 0; }, 1000);
            settle();
            drive->removeListener (&dragged);
            EXPECT_EQ (dragged.begins, 1);
            EXPECT_EQ (dragged.ends, 1);
            EXPECT_GT (dragged.changes, 0);

            // Three wheel steps on Bass Sound: one gesture, ended after the turns stop.
            auto* bass = plugin->getParameters()[1];
            GestureCount turned;
            bass->addListener (&turned);
            qn_xscreen::moveTo (at (bassSoundKnob).x, at (bassSoundKnob).y);
            settle();
            for (int step = 0; step < 3; ++step)
            {
                qn_xscreen::wheel (true);
                settle();
            }
            EXPECT_TRUE (pumpUntil ([&] { return turned.ends > 0; }, 3000));
            settle();
            bass->removeListener (&turned);
            EXPECT_EQ (turned.begins, 1);
            EXPECT_EQ (turned.ends, 1);
            EXPECT_GT (turned.changes, 0);

            // VIEW closes the pane: the host sees the new height, the state keeps it.
            click (at (viewKey));
            EXPECT_TRUE (pumpUntil ([&] { return editor->getHeight() == 256; }))
                << editor->getWidth() << " x " << editor->getHeight();
            EXPECT_NE (processorState (*plugin).find ("displayOpen=\"0\""), std::string::npos);
            click (at (viewKey));
            EXPECT_TRUE (pumpUntil ([&] { return editor->getHeight() == 576; }));
            EXPECT_NE (processorState (*plugin).find ("displayOpen=\"1\""), std::string::npos);

            // 150 %, through the host's resize.
            editor->setSize (2220, 864);
            EXPECT_TRUE (pumpUntil ([&] { return window->getWidth() == 2220 && window->getHeight() == 864; }));
            EXPECT_TRUE (pumpUntil ([&] { return tracedAt (at (curveAtZeroDb * 1.5f)); }, 5000)) << "no process curve at 150 %";
            quarnel::test::saveRender (grab (window->getScreenBounds()), "hosted-editor-150");
            editor->setSize (1480, 576);
            EXPECT_TRUE (pumpUntil ([&] { return window->getWidth() == 1480; }));

            // Closed for the next round.
            click (at (viewKey));
            EXPECT_TRUE (pumpUntil ([&] { return editor->getHeight() == 256; }));
        }

        // A menu of the plug-in open as the host closes the editor. A click on the bare
        // panel first gives the new window the focus, as a user's first click does: JUCE
        // closes a menu at once while none of its windows has the focus.
        click (at (barePanel));
        const int windowsOpen = qn_xscreen::mappedTopLevelWindows();
        click (at (menuKey));
        EXPECT_TRUE (pumpUntil ([&] { return qn_xscreen::mappedTopLevelWindows() > windowsOpen; })) << "the main menu opened";

        const int blocks = audio->blocks;
        window.reset();
        editor.reset();
        EXPECT_TRUE (pumpUntil ([&] { return qn_xscreen::mappedTopLevelWindows() == windowsBefore; }))
            << "a window of the editor is left";
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
        EXPECT_TRUE (pumpUntil ([&] { return audio->blocks > blocks + 2; })) << "audio runs on";
    }

    audio.reset();
    plugin->releaseResources();
}
