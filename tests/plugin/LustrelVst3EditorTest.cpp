// Opens the built VST3's editor in a host window on an X server, as a host does,
// while audio runs, and works it from the outside: the screen is read back with
// XGetImage and the pointer is driven through XTest, so every event travels the
// same road as a user's. Runs on a private Xvfb server wider than the editor at
// 150 % (GUI test).

#include "HostedBundle.h"
#include "HostWindow.h"
#include "HostedScreen.h"
#include "MenuPixels.h"
#include "XErrorWatch.h"
#include "XFocusStorm.h"
#include "XScreen.h"

#include "../client/hw/RenderHelper.h"
#include "../client/hw/TempHome.h"
#include "../support/HangGuard.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace
{
using quarnel::test::click;
using quarnel::test::clickForWindow;
using quarnel::test::faceplateShownAt;
using quarnel::test::grab;
using quarnel::test::HostWindow;
using quarnel::test::pumpUntil;
using quarnel::test::settle;
using quarnel::test::waitForWindow;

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

        if (const int cc = controllerToSend.exchange (-1); cc >= 0)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, controllerValue.load()), 0);

        if (const std::unique_lock<std::mutex> lock { messagesLock, std::try_to_lock }; lock.owns_lock())
        {
            for (const auto& m : messagesToSend)
                midi.addEvent (m, 0);

            messagesToSend.clear();
        }

        plugin.processBlock (buffer, midi);
        blocks += 1;
    }

    /** Sends these messages in the next block and waits for a few blocks. */
    void sendMessages (const std::vector<juce::MidiMessage>& messages)
    {
        {
            const std::lock_guard<std::mutex> lock { messagesLock };
            messagesToSend = messages;
        }

        const int from = blocks;

        for (int waited = 0; waited < 3000 && blocks < from + 3; waited += 10)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    /** Sends a controller on channel 1 in the next block and waits for a few blocks. */
    void sendController (int cc, int value)
    {
        controllerValue = value;
        controllerToSend = cc;
        const int from = blocks;

        for (int waited = 0; waited < 3000 && (controllerToSend >= 0 || blocks < from + 3); waited += 10)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    juce::AudioPluginInstance& plugin;
    juce::AudioBuffer<float> buffer;
    juce::int64 sample = 0;
    std::atomic<int> blocks { 0 };
    std::atomic<int> controllerToSend { -1 }, controllerValue { 0 };
    std::mutex messagesLock;
    std::vector<juce::MidiMessage> messagesToSend;
};

/** Every size the host's side of the plug-in view takes: each is a resize request
    of the plug-in (the frame's resizeView) or the host's own resize. */
struct SizeLog : juce::ComponentListener
{
    explicit SizeLog (juce::Component& c) : component (c) { component.addComponentListener (this); }
    ~SizeLog() override { component.removeComponentListener (this); }

    void componentMovedOrResized (juce::Component& c, bool, bool wasResized) override
    {
        if (wasResized)
            sizes.push_back (juce::String (c.getWidth()) + " x " + juce::String (c.getHeight()));
    }

    juce::String text() const
    {
        juce::StringArray all;
        for (const auto& size : sizes)
            all.add (size);
        return all.joinIntoString (", ");
    }

    juce::Component& component;
    std::vector<juce::String> sizes;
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

/** Whether a screen pixel shows the theme's orange trace (the process curve). */
bool tracedAt (juce::Point<int> p)
{
    const auto c = grab ({ p.x, p.y - 2, 1, 5 });

    for (int y = 0; y < 5; ++y)
        if (const auto px = c.getPixelAt (0, y); px.getRed() > 170 && px.getGreen() < 140 && px.getBlue() < 120)
            return true;

    return false;
}

/** The centre of row `row` of a popup menu of plain items at 100 % (6-pixel border, 28-pixel items). */
juce::Point<int> menuRow (const qn_xscreen::WindowArea& menu, int row)
{
    return { menu.x + menu.width / 2, menu.y + 6 + 28 * row + 14 };
}

// Where things are in the editor at its base size (1480 x 576 with the pane open).
const juce::Point<int> driveKnob { 185, 142 };
const juce::Point<int> bassSoundKnob { 307, 142 };
const juce::Point<int> viewKey { 1280, 26 };
const juce::Point<int> menuKey { 479, 26 };
const juce::Point<int> saveKey { 517, 26 };
const juce::Point<int> midiKey { 1340, 26 };
const juce::Point<int> settingsKey { 1407, 26 };
const juce::Point<int> barePanel { 1200, 100 };

/** The bundle loaded and prepared; show() opens its editor in a host window and waits
    until it is drawn at its base size with the pane open. */
struct OpenEditor
{
    OpenEditor()
    {
        if ((plugin = quarnel::test::loadBundle (48000.0, 512)) != nullptr)
            plugin->prepareToPlay (48000.0, 512);
    }

    ~OpenEditor()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        window.reset();
        editor.reset();

        if (plugin != nullptr)
            plugin->releaseResources();
    }

    bool show()
    {
        editor.reset (plugin->createEditorIfNeeded());

        if (editor == nullptr)
            return false;

        window = std::make_unique<HostWindow> (*editor);
        return pumpUntil ([this] { return size() == "1480 x 576"; })
               && pumpUntil ([this] { return faceplateShownAt (at (barePanel)); }, 5000);
    }

    juce::Point<int> at (juce::Point<int> p) const { return window->getScreenPosition() + p; }
    juce::String size() const { return juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight()); }

    /** SETTINGS, then the pointer on "Window size": the menu of window sizes. */
    std::optional<qn_xscreen::WindowArea> sizesMenu() const
    {
        click (at (barePanel));
        const auto settings = clickForWindow (at (settingsKey));

        if (! settings.has_value())
            return std::nullopt;

        const auto before = qn_xscreen::mappedTopLevelAreas();
        const auto row = menuRow (*settings, 0);
        qn_xscreen::moveTo (row.x, row.y);
        return waitForWindow (before);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostWindow> window;
};
const juce::Point<int> curveAtZeroDb { 700, 357 };

/** The row of a size in the menu of window sizes. */
int sizeRow (int percent)
{
    return percent == 75 ? 0 : percent == 100 ? 1
                           : percent == 125   ? 2
                           : percent == 150   ? 3
                                              : 4;
}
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

TEST (HostedEditor, EachViewPressAsksTheHostForOneSizeTheFinalOne)
{
    ASSERT_TRUE (qn_xscreen::available()) << "no X server with the XTest extension";
    OpenEditor e;
    ASSERT_NE (e.plugin, nullptr);
    ASSERT_TRUE (e.show()) << "the editor is drawn at its base size, not " << e.size();
    auto& editor = e.editor;
    auto& window = e.window;
    const auto at = [&e] (juce::Point<int> p) { return e.at (p); };

    struct Case
    {
        int width;          // the host's window, pane open
        const char* closed; // the one size asked for on closing the pane
        const char* opened; // and on opening it again
    };

    const Case cases[] = { { 1480, "1480 x 256", "1480 x 576" }, { 2220, "2220 x 384", "2220 x 864" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        const float scale = (float) c.width / 1480.0f;
        editor->setSize (c.width, juce::roundToInt (576 * scale));
        ASSERT_TRUE (pumpUntil ([&] { return window->getWidth() == c.width && editor->getHeight() == juce::roundToInt (576 * scale); }))
            << editor->getWidth() << " x " << editor->getHeight();
        settle();

        for (const auto* expected : { c.closed, c.opened })
        {
            SizeLog log (*editor);
            click (at (viewKey * scale));
            pumpUntil ([&] { return log.text().endsWith (expected); });
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
            EXPECT_EQ (log.text(), juce::String (expected));
        }
    }
}

// The pane hidden and shown again by clicks on its key, each after the pointer rested
// on the key long enough for its tooltip, as a user's pointer does: then one click on
// the main menu key opens the main menu.
TEST (HostedEditor, TheMainMenuOpensOnTheFirstClickAfterThePaneIsHiddenAndShown)
{
    ASSERT_TRUE (qn_xscreen::available()) << "no X server with the XTest extension";
    OpenEditor e;
    ASSERT_NE (e.plugin, nullptr);
    ASSERT_TRUE (e.show()) << "the editor is drawn at its base size, not " << e.size();
    const auto at = [&e] (juce::Point<int> p) { return e.at (p); };
    const auto restOn = [] (juce::Point<int> p) {
        qn_xscreen::moveTo (p.x, p.y);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
    };
    click (at (barePanel));

    for (const auto* expected : { "1480 x 256", "1480 x 576" })
    {
        restOn (at (viewKey));
        click (at (viewKey));
        ASSERT_TRUE (pumpUntil ([&] { return e.size() == expected; })) << e.size();
    }

    // The menu counts as open when the screen inside its window shows it drawn, as the
    // user sees it: a window mapped but never painted shows what was there before.
    restOn (at (menuKey));
    int screenWidth = 0, screenHeight = 0;
    qn_xscreen::screenSize (screenWidth, screenHeight);
    const auto before = grab ({ 0, 0, screenWidth, screenHeight });
    const auto menu = clickForWindow (at (menuKey));
    ASSERT_TRUE (menu.has_value()) << "no window opened on the first click on MENU";
    const juce::Rectangle<int> area { menu->x, menu->y, menu->width, menu->height };
    ::testing::AssertionResult drawn = ::testing::AssertionFailure();
    pumpUntil ([&] {
        drawn = quarnel::test::cardDrawn (before.getClippedImage (area), grab (area));
        return (bool) drawn;
    },
               5000);
    quarnel::test::saveRender (grab (area.getUnion (e.window->getScreenBounds())), "hosted-editor-menu-first-click");
    EXPECT_TRUE (drawn) << "the main menu's window opened on the first click, but " << drawn.message();
}

TEST (HostedEditor, HidingTheHostWindowEndsLearnAndClosesTheEditorsWindowsButKeepsTheEditor)
{
    ASSERT_TRUE (qn_xscreen::available()) << "no X server with the XTest extension";
    quarnel::hw::test::TempHome home; // the Save dialog opens in the user's presets folder

    OpenEditor e;
    ASSERT_NE (e.plugin, nullptr);
    auto& plugin = e.plugin;
    auto audio = std::make_unique<AudioClock> (*plugin);
    const int windowsBefore = qn_xscreen::mappedTopLevelWindows();
    ASSERT_TRUE (e.show()) << "the editor is drawn at its base size, not " << e.size();
    auto& editor = e.editor;
    auto& window = e.window;
    const auto at = [&e] (juce::Point<int> p) { return e.at (p); };
    const auto mapped = [&plugin] { return processorState (*plugin).find ("<MAP ") != std::string::npos; };
    auto* drive = plugin->getParameters()[0];

    // Learn mode from the MIDI menu, then a click on Drive arms it; the Save dialog last.
    click (at (barePanel));
    const auto midiMenu = clickForWindow (at (midiKey));
    ASSERT_TRUE (midiMenu.has_value()) << "the MIDI menu opened";
    click (menuRow (*midiMenu, 0));
    ASSERT_TRUE (pumpUntil ([&] { return qn_xscreen::mappedTopLevelWindows() == windowsBefore + 1; })) << "the menu closed";
    click (at (driveKnob));
    EXPECT_TRUE (clickForWindow (at (saveKey)).has_value()) << "the Save dialog opened";

    // The host closes its window by hiding it; the view lives on.
    window->setVisible (false);
    EXPECT_TRUE (pumpUntil ([&] { return qn_xscreen::mappedTopLevelWindows() == windowsBefore; }))
        << qn_xscreen::mappedTopLevelWindows() - windowsBefore << " windows of the plug-in stay on the screen";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);

    // A controller the host sends while the window is hidden maps nothing and moves nothing.
    const float driveBefore = drive->getValue();
    audio->sendController (21, 100);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    audio->sendController (21, 10);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_FALSE (mapped()) << "the hidden editor learnt a controller";
    EXPECT_FLOAT_EQ (drive->getValue(), driveBefore);
    EXPECT_EQ (qn_xscreen::mappedTopLevelWindows(), windowsBefore) << "a window of the plug-in came up";

    // Shown again: the same editor, its size and learn mode kept. A click on Drive arms
    // it again (so the arming above was real), and now the controller maps.
    window->setVisible (true);
    EXPECT_TRUE (pumpUntil ([&] { return faceplateShownAt (at (barePanel)); }, 5000)) << "the editor is drawn again";
    EXPECT_EQ (editor->getWidth(), 1480);
    EXPECT_EQ (editor->getHeight(), 576);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    click (at (driveKnob));

    // What Ardour sends when the transport stops or locates (Home, End, a loop's wrap):
    // sustain off and all notes off on every channel. None of it is learnt.
    std::vector<juce::MidiMessage> locate;

    for (int channel = 1; channel <= 16; ++channel)
        for (int cc : { 64, 123 })
            locate.push_back (juce::MidiMessage::controllerEvent (channel, cc, 0));

    for (int move = 0; move < 3; ++move)
        audio->sendMessages (locate);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_FALSE (mapped()) << "a host's reset was learnt";

    // The user turns a knob: learnt.
    audio->sendController (21, 100);
    audio->sendController (21, 101);
    EXPECT_TRUE (pumpUntil (mapped)) << "learn mode was lost, or the click does not arm";
    EXPECT_NE (processorState (*plugin).find ("cc=\"21\""), std::string::npos);
}

// Runs on the 2560 x 1440 screen of this program's other tests, and once more on a
// 1920 x 1080 screen of its own (tests/plugin/CMakeLists.txt).
TEST (HostedEditorScreen, SizesThatDoNotFitTheScreenAreDisabledAndTheLimitsKeepTheWindowOnIt)
{
    ASSERT_TRUE (qn_xscreen::available()) << "no X server with the XTest extension";
    int screenWidth = 0, screenHeight = 0;
    qn_xscreen::screenSize (screenWidth, screenHeight);

    struct Case
    {
        int width, height;   // the screen
        int offPercent;      // the smallest window size that does not fit: disabled
        int onPercent;       // the largest that does
        const char* onSize;  // the window at that size
        const char* largest; // the largest window the host may make, at the panel's aspect ratio
    };

    const Case cases[] = { { 1920, 1080, 150, 125, "1850 x 720", "1920 x 747" },
                           { 2560, 1440, 200, 150, "2220 x 864", "2560 x 996" } };
    const auto* c = std::find_if (std::begin (cases), std::end (cases),
                                  [&] (const Case& k) { return k.width == screenWidth && k.height == screenHeight; });
    ASSERT_NE (c, std::end (cases)) << "no case for a screen of " << screenWidth << " x " << screenHeight;

    OpenEditor e;
    ASSERT_NE (e.plugin, nullptr);
    ASSERT_TRUE (e.show()) << "the editor is drawn at its base size, not " << e.size();
    auto& editor = e.editor;
    const auto size = [&e] { return e.size(); };

    // The host makes the window as large as it may be, then the base size again.
    editor->setSize (2960, 1152);
    EXPECT_TRUE (pumpUntil ([&] { return size() == c->largest; })) << size();
    editor->setSize (1480, 576);
    ASSERT_TRUE (pumpUntil ([&] { return size() == "1480 x 576"; })) << size();
    settle();

    auto sizes = e.sizesMenu();
    ASSERT_TRUE (sizes.has_value()) << "the window sizes opened";
    click (menuRow (*sizes, sizeRow (c->offPercent)));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    EXPECT_EQ (size(), "1480 x 576") << c->offPercent << " % does not fit and must do nothing";

    sizes = e.sizesMenu();
    ASSERT_TRUE (sizes.has_value()) << "the window sizes opened again";
    click (menuRow (*sizes, sizeRow (c->onPercent)));
    EXPECT_TRUE (pumpUntil ([&] { return size() == c->onSize; })) << size();
}

// Anything that waits for the X server's reply reads the events that came before it
// into Xlib's own queue, where the host's poll of the connection cannot see them. Here
// a click arrives just after the host's loop has polled, and the plug-in's callback in
// the same round (a popup menu's timer, which asks the server where the pointer is)
// reads it. Nothing else happens in the idle editor: the click must still be handled,
// not wait for the next event from the server.
TEST (HostedEditor, AClickReadByAnotherCallbackIsStillHandled)
{
    ASSERT_TRUE (qn_xscreen::available()) << "no X server with the XTest extension";

    const auto hostFds = juce::LinuxEventLoopInternal::getRegisteredFds();
    OpenEditor e;
    ASSERT_NE (e.plugin, nullptr);
    ASSERT_TRUE (e.show()) << "the editor is drawn at its base size, not " << e.size();
    settle();

    // The host's loop runs its ready descriptors in ascending order: its own message
    // queue's must come before the plug-in's, so that a message posted here runs
    // first in a round.
    const auto allFds = juce::LinuxEventLoopInternal::getRegisteredFds();
    ASSERT_GT (allFds.size(), hostFds.size()) << "the plug-in registered no descriptor with the host";
    for (const auto fd : allFds)
        if (std::find (hostFds.begin(), hostFds.end(), fd) == hostFds.end())
            ASSERT_GT (fd, *std::max_element (hostFds.begin(), hostFds.end()));

    const auto sizes = e.sizesMenu();
    ASSERT_TRUE (sizes.has_value()) << "the window sizes opened";
    const auto row = menuRow (*sizes, sizeRow (125));
    qn_xscreen::moveTo (row.x, row.y);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500); // the row lit and drawn

    // The click is sent from the host's first callback of the next round. The wait
    // without running the loop lets every timer of the plug-in fall due (JUCE's timer
    // thread counts down again when its message has waited 300 ms), so the plug-in's
    // message queue is ready in the same round and the menu's timer runs in it.
    juce::MessageManager::callAsync ([] {
        qn_xscreen::press (1);
        qn_xscreen::release (1);
        qn_xscreen::sync();
        juce::Thread::sleep (20);
    });
    juce::Thread::sleep (700);

    EXPECT_TRUE (pumpUntil ([&] { return e.size() == "1850 x 720"; }, 3000))
        << "the click on 125 % was not handled; the window is " << e.size();
}

// A host that opens and closes the editor again and again, the instance living on:
// after the first opens, nothing of an editor piles up in the process (typefaces,
// their glyphs, images), whatever the number of opens.
TEST (HostedEditor, OpeningAndClosingAgainAndAgainKeepsTheHeapFlat)
{
    ASSERT_TRUE (qn_xscreen::available()) << "no X server with the XTest extension";

    auto plugin = quarnel::test::loadBundle (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    auto audio = std::make_unique<AudioClock> (*plugin);

    // Each time drawn whole, with the measured process curve, while audio runs.
    const auto openDrawAndClose = [&plugin] {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        auto window = std::make_unique<HostWindow> (*editor);
        const auto at = [&window] (juce::Point<int> p) { return window->getScreenPosition() + p; };
        EXPECT_TRUE (pumpUntil ([&] { return faceplateShownAt (at (barePanel)); }, 5000)) << "the editor is drawn";
        EXPECT_TRUE (pumpUntil ([&] { return tracedAt (at (curveAtZeroDb)); }, 5000)) << "no process curve";
        settle();
        window.reset();
        editor.reset();
        settle();
    };

    const auto heapInUse = [] { return (double) mallinfo2().uordblks; };

    // The first opens grow the heap by JUCE's own design: its glyph cache adds slots
    // of about 6 KiB (a glyph's edge table) while many glyphs drawn are not in it, and
    // settles once it holds what the editor draws (about 0.5 MiB over the first 80
    // opens here, 550-680 KiB in all). Measured over opens 80-120: 0.45-2.2 KiB per
    // open, still the glyph cache (the most beside another window test), after 200
    // opens 0.1-0.2 KiB (Xlib's records). So the bounds: 1 MiB in all, 4 KiB per open
    // from the 80th; an editor object of ours kept per open (an image, a typeface, a
    // component tree) is more. QN_EDITOR_CYCLES runs more by hand; each open and close
    // takes about 0.35 s.
    const char* asked = std::getenv ("QN_EDITOR_CYCLES");
    const int cycles = std::max (120, asked != nullptr ? std::atoi (asked) : 0);
    constexpr int settled = 80;

    openDrawAndClose();
    const double afterFirst = heapInUse();
    double atSettled = 0.0;

    for (int cycle = 1; cycle <= cycles && ! ::testing::Test::HasFailure(); ++cycle)
    {
        openDrawAndClose();

        if (cycle == settled)
            atSettled = heapInUse();
    }

    const double total = heapInUse() - afterFirst;
    const double perCycle = (heapInUse() - atSettled) / (cycles - settled);
    EXPECT_LT (total, 1024.0 * 1024.0) << "the heap grew by " << total / 1024.0 << " KiB over " << cycles << " opens";
    EXPECT_LT (perCycle, 4096.0) << "after " << settled << " opens the heap still grows by " << perCycle / 1024.0
                                 << " KiB per open";
    std::printf ("heap: +%.1f KiB over %d opens, +%.2f KiB per open from open %d\n", total / 1024.0, cycles,
                 perCycle / 1024.0, settled);
    audio.reset();
    plugin->releaseResources();
}

// Right after a menu choice the keyboard must reach the editor: Escape pressed with
// nothing else done in between (no click on the card first) closes the notices card
// that "Third-party notices…" opened, and ends the learn mode that "MIDI Learn" began.
TEST (HostedEditor, EscapeRightAfterAMenuChoiceClosesTheCardAndEndsLearn)
{
    ASSERT_TRUE (qn_xscreen::available()) << "no X server with the XTest extension";
    OpenEditor e;
    ASSERT_NE (e.plugin, nullptr);
    auto& plugin = e.plugin;
    auto audio = std::make_unique<AudioClock> (*plugin);
    ASSERT_TRUE (e.show()) << "the editor is drawn at its base size, not " << e.size();
    const auto at = [&e] (juce::Point<int> p) { return e.at (p); };
    const auto carded = [&] { return ! faceplateShownAt (at (barePanel)); }; // the card's shade over the panel

    // SETTINGS, then "Third-party notices…": the row under the two items, a separator,
    // the MIDI header, its two items and a separator (6-pixel border, 28-pixel items,
    // 9-pixel separators, a 28-pixel header).
    click (at (barePanel));
    const auto settings = clickForWindow (at (settingsKey));
    ASSERT_TRUE (settings.has_value()) << "the settings menu opened";
    click ({ settings->x + settings->width / 2, settings->y + 6 + 28 + 28 + 9 + 28 + 28 + 28 + 9 + 14 });
    ASSERT_TRUE (pumpUntil (carded)) << "the notices card did not open";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    qn_xscreen::key ("Escape");
    EXPECT_TRUE (pumpUntil ([&] { return ! carded(); }, 3000)) << "Escape right after the menu left the card open";
    if (carded())
    {
        click (at (barePanel)); // outside the card: it closes
        pumpUntil ([&] { return ! carded(); });
    }

    // MIDI, then "MIDI Learn", then Escape: learn mode is off, so a click on Drive arms
    // nothing and a controller maps nothing.
    const auto midi = clickForWindow (at (midiKey));
    ASSERT_TRUE (midi.has_value()) << "the MIDI menu opened";
    const int windowsWithMenu = qn_xscreen::mappedTopLevelWindows();
    click (menuRow (*midi, 0));
    ASSERT_TRUE (pumpUntil ([&] { return qn_xscreen::mappedTopLevelWindows() < windowsWithMenu; })) << "the menu closed";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    qn_xscreen::key ("Escape");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    click (at (driveKnob));
    audio->sendController (21, 100);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (processorState (*plugin).find ("<MAP "), std::string::npos) << "Escape right after the menu left learn mode on";
}

// "Check for updates…" in a build without an update server: the card that answers
// closes with Escape, right after the menu and again after a click on the card.
TEST (HostedEditor, EscapeClosesTheUpdateCardOfABuildWithoutAServer)
{
    ASSERT_TRUE (qn_xscreen::available()) << "no X server with the XTest extension";
    OpenEditor e;
    ASSERT_NE (e.plugin, nullptr);
    auto audio = std::make_unique<AudioClock> (*e.plugin);
    ASSERT_TRUE (e.show()) << "the editor is drawn at its base size, not " << e.size();
    const auto at = [&e] (juce::Point<int> p) { return e.at (p); };
    const auto carded = [&] { return ! faceplateShownAt (at (barePanel)); };

    for (const bool clickFirst : { false, true })
    {
        SCOPED_TRACE (clickFirst ? "after a click on the card" : "right after the menu");
        click (at (barePanel));
        const auto menu = clickForWindow (at (menuKey));
        ASSERT_TRUE (menu.has_value()) << "the main menu opened";
        // "Check for updates…" is the row above the last ("Manual").
        click ({ menu->x + menu->width / 2, menu->y + menu->height - 6 - 28 - 14 });
        ASSERT_TRUE (pumpUntil (carded)) << "the update card did not open";
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

        if (clickFirst)
        {
            click (at ({ 740, 288 })); // the card's middle
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        }

        qn_xscreen::key ("Escape");
        EXPECT_TRUE (pumpUntil ([&] { return ! carded(); }, 3000)) << "Escape left the update card open";

        if (carded())
        {
            click (at ({ 100, 40 })); // on the shade outside the card: nothing; close it the long way
            qn_xscreen::key ("Escape");
            pumpUntil ([&] { return ! carded(); }, 2000);
        }
    }
}

// A host's X error handler is the one of the whole process, so it sees the errors of
// the plug-in's own connection too, and some hosts end the process there. The
// plug-in's windowing asks the server about windows that are not its own (the one
// with the input focus and its parents, the window a focus message names), which
// their client may destroy at any moment. Here another client moves the focus to
// windows it destroys at once and sends the plug-in's window an embedding host's
// focus messages, while the host opens the editor, hides its window now and then (a
// host that closes a plug-in's window that way), and closes it again, audio running.
TEST (HostedEditor, FocusOnWindowsThatGoRaisesNoXErrorInTheHost)
{
    ASSERT_TRUE (qn_xscreen::available()) << "no X server with the XTest extension";

    auto plugin = quarnel::test::loadBundle (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    auto audio = std::make_unique<AudioClock> (*plugin);
    qn_xscreen::FocusStorm storm;
    ASSERT_NE (storm.connection(), nullptr);
    qn_xerrors::watch ({ storm.connection(), qn_xscreen::connection() });

    const auto errorsText = [] {
        std::string text;
        for (const auto& e : qn_xerrors::take())
            text += "\n  " + e.text + " on window " + std::to_string (e.resource);
        return text;
    };

    constexpr int cycles = 16;

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        SCOPED_TRACE (cycle);
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        auto window = std::make_unique<HostWindow> (*editor);
        const auto at = [&window] (juce::Point<int> p) { return window->getScreenPosition() + p; };
        EXPECT_TRUE (pumpUntil ([&] { return faceplateShownAt (at (barePanel)); }, 5000)) << "the editor is drawn";

        // The plug-in's window: the host window holds the embedding window, which holds it.
        const auto hostWindow = (unsigned long) reinterpret_cast<juce::pointer_sized_uint> (window->getPeer()->getNativeHandle());
        const auto pluginWindows = qn_xscreen::windowsBelow (hostWindow, 2);
        ASSERT_EQ (pluginWindows.size(), 1u);
        storm.aimAt (pluginWindows[0]);

        const int rounds = storm.rounds();
        pumpUntil ([&] { return storm.rounds() > rounds + 200; }, 3000);

        if (cycle % 2 == 1)
        {
            window->setVisible (false);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (400); // the editor sees itself hidden
        }

        // Closed with the storm's events for its window still coming.
        window.reset();
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        storm.aimAt (0);
        settle();

        EXPECT_EQ (errorsText(), "") << "X errors reached the host's handler";
    }

    qn_xerrors::unwatch();
    EXPECT_GT (storm.rounds(), cycles * 200) << "the storm ran";
    const int blocks = audio->blocks;
    EXPECT_TRUE (pumpUntil ([&] { return audio->blocks > blocks + 2; })) << "audio runs on";
    audio.reset();
    plugin->releaseResources();
}
