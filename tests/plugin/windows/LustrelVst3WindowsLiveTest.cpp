// The Windows bundle alive under Wine, as a Windows host keeps it: its editor in a
// host window while the host runs its message loop and audio plays (the display's
// timer-driven content, a drag on a knob, a menu closed with Escape, all through the
// input devices and read back from the screen), a learnt controller restored from a
// host state, instances made and deleted on worker threads while the host's own
// thread, the plug-in's message thread on Windows, waits for them, and the first
// alert box of a host's process, in a Wine prefix just made.

#include "../HostThreads.h"
#include "../HostWindow.h"
#include "../MenuPixels.h"
#include "WindowsScreen.h"

#include "../../client/hw/TempHome.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
namespace ws = quarnel::test::winscreen;
using namespace quarnel::test::hostthreads;
using quarnel::test::ownParameters;
using ws::pumpUntil;

/** Lets everything posted so far, here and in the plug-in, run. */
void settle()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

void click (juce::Point<int> at)
{
    ws::moveTo (at);
    settle();
    ws::button (true);
    settle();
    ws::button (false);
    settle();
}

/** The host's audio thread: a block of 512 samples of a tone about every 10 ms. */
class AudioClock
{
public:
    explicit AudioClock (juce::AudioPluginInstance& p) : plugin (p), thread ([this] { run(); }) {}

    ~AudioClock()
    {
        running = false;
        thread.join();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (juce::int64 sample = 0; running.load();)
        {
            for (int i = 0; i < 512; ++i, ++sample)
            {
                const float v = 0.3f * std::sin ((float) sample * 0.0072f) + 0.1f * std::sin ((float) sample * 0.115f);
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, 0.8f * v);
            }

            plugin.processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> running { true };
    std::thread thread;
};

struct GestureCount : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends) += 1; }
    std::atomic<int> begins { 0 }, ends { 0 }, changes { 0 };
};

/** Whether a screen pixel, or one just above or below it, shows the theme's orange
    trace (the process curve). */
bool tracedAt (juce::Point<int> p)
{
    const auto c = ws::grab ({ p.x, p.y - 2, 1, 5 });

    for (int y = 0; y < 5; ++y)
        if (const auto px = c.getPixelAt (0, y); px.getRed() > 170 && px.getGreen() < 140 && px.getBlue() < 120)
            return true;

    return false;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

    return n;
}

void saveShot (const juce::Image& shot, const char* name)
{
    const auto renders = juce::File (QN_RENDER_DIR);
    renders.createDirectory();
    juce::FileOutputStream out (renders.getChildFile (name));

    if (out.openedOk())
    {
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (shot, out);
    }
}

// Where things are in the editor at its base size (1480 x 576 with the pane open).
const juce::Point<int> driveKnob { 185, 142 };
const juce::Point<int> menuKey { 479, 26 };
const juce::Point<int> saveKey { 517, 26 };
const juce::Point<int> settingsKey { 1407, 26 };
const juce::Point<int> viewKey { 1280, 26 };
const juce::Point<int> barePanel { 1200, 100 };
const juce::Point<int> curveAtZeroDb { 700, 357 };

/** Waits until the hosted editor has its base size with the pane open and its panel
    is on the screen. */
::testing::AssertionResult drawnAtBaseSize (const juce::AudioProcessorEditor& editor, const quarnel::test::HostWindow& window)
{
    if (! pumpUntil ([&] { return editor.getWidth() == 1480 && editor.getHeight() == 576; }))
        return ::testing::AssertionFailure() << editor.getWidth() << " x " << editor.getHeight();

    const auto panel = window.getScreenPosition() + barePanel;

    if (! pumpUntil ([&] { return ws::grab ({ panel.x, panel.y, 1, 1 }).getPixelAt (0, 0).getBrightness() > 0.6f; }))
        return ::testing::AssertionFailure() << "the editor is not drawn";

    return ::testing::AssertionSuccess();
}

/** Clicks at a screen point and returns the largest visible window of this process
    (or the one named) that shows up within 10 s at least 40 pixels wide and high: a
    menu, not one of the strips of a shadow around it, which may come first; or null. */
HWND clickForWindow (juce::Point<int> at, DWORD process = GetCurrentProcessId())
{
    const auto before = ws::visibleWindows (process);
    click (at);
    HWND shown = nullptr;
    pumpUntil ([&] {
        for (auto* w : ws::visibleWindows (process))
        {
            RECT r {};
            GetWindowRect (w, &r);
            const auto area = (r.right - r.left) * (r.bottom - r.top);

            if (before.count (w) == 0 && r.right - r.left >= 40 && r.bottom - r.top >= 40)
                if (RECT s {}; shown == nullptr || (GetWindowRect (shown, &s) && area > (s.right - s.left) * (s.bottom - s.top)))
                    shown = w;
        }

        return shown != nullptr;
    });
    return shown;
}

/** Escape, once the menu takes keys (JUCE's menus ignore what comes within a moment of
    their opening); whether the menu then closes. */
bool closedByEscape (HWND menu)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    ws::key (VK_ESCAPE);
    return pumpUntil ([&] { return ! IsWindow (menu) || ! IsWindowVisible (menu); });
}

/** Sends a learnt controller in one block, then runs the host's loop until the
    parameter the host sees takes the controller's value. */
bool controllerMovesItTo (juce::AudioPluginInstance& plugin, juce::AudioProcessorParameter& parameter, int cc, int value)
{
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, value), 0);
    plugin.processBlock (buffer, midi);
    return pumpUntil ([&] { return parameter.getValue() == (float) value / 127.0f; });
}
} // namespace

// Everything that changes an open editor after its first paint comes through the
// plug-in's message thread, which on Windows is the host's: its timers draw the
// display, its repaints reach the screen on the display's tick. With the host's loop
// running and audio playing: the process curve comes on the screen, a drag on Drive
// moves the parameter (one gesture) and the knob on the screen, and the main menu
// opened with a click closes on Escape.
TEST (HostedWindowsEditor, LivesWhileTheHostRunsItsMessageLoop)
{
    quarnel::hw::test::TempHome home;
    quarnel::test::PreparedEditor prepared;
    ASSERT_NE (prepared.plugin, nullptr);
    ASSERT_NE (prepared.editor, nullptr);
    auto& plugin = prepared.plugin;
    auto& editor = prepared.editor;

    {
        const AudioClock audio (*plugin);
        quarnel::test::HostWindow window (*editor);
        const auto at = [&window] (juce::Point<int> p) { return window.getScreenPosition() + p; };
        ASSERT_TRUE (drawnAtBaseSize (*editor, window));

        EXPECT_TRUE (pumpUntil ([&] { return tracedAt (at (curveAtZeroDb)); }, 20000)) << "no process curve on the screen";

        // A drag up on Drive, by the pointer.
        auto* drive = ownParameters (*plugin)[0];
        const float driveBefore = drive->getValue();
        const juce::Rectangle<int> knobArea (at (driveKnob).x - 40, at (driveKnob).y - 40, 80, 80);
        const auto knobBefore = ws::grab (knobArea);
        GestureCount dragged;
        drive->addListener (&dragged);
        click (at (barePanel)); // the window takes the focus, as with a user's first click
        ws::moveTo (at (driveKnob));
        settle();
        ws::button (true);
        settle();

        for (int step = 1; step <= 10; ++step)
        {
            ws::moveTo (at (driveKnob) - juce::Point<int> (0, 4 * step));
            settle();
        }

        ws::button (false);
        pumpUntil ([&] { return dragged.ends > 0; }, 3000);
        settle();
        drive->removeListener (&dragged);
        EXPECT_EQ (dragged.begins, 1);
        EXPECT_EQ (dragged.ends, 1);
        EXPECT_GT (drive->getValue(), driveBefore) << "the drag did not reach the parameter";
        EXPECT_TRUE (pumpUntil ([&] { return differingPixels (knobBefore, ws::grab (knobArea)) > 20; }, 3000))
            << "the knob on the screen did not move";

        // The main menu: open on a click, closed by Escape.
        const HWND menu = clickForWindow (at (menuKey));
        EXPECT_NE (menu, nullptr) << "the main menu did not open";
        juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
        saveShot (ws::grab (window.getScreenBounds().withHeight (window.getHeight() + 300)), "windows-hosted-editor-menu.png");
        EXPECT_TRUE (menu == nullptr || closedByEscape (menu)) << "Escape did not close the menu";
        settle();
        saveShot (ws::grab (window.getScreenBounds()), "windows-hosted-editor-live.png");
    }
}

namespace
{
/** The whole screen, to compare a window that is about to open with what was there. */
juce::Image wholeScreen()
{
    return ws::grab ({ 0, 0, GetSystemMetrics (SM_CXSCREEN), GetSystemMetrics (SM_CYSCREEN) });
}

juce::Rectangle<int> screenArea (HWND window)
{
    RECT r {};
    GetWindowRect (window, &r);
    return { (int) r.left, (int) r.top, (int) (r.right - r.left), (int) (r.bottom - r.top) };
}

/** An editor in a host's window, as the menu test drives it: where its top-left
    corner is on the screen, how high the editor is now, and the process whose
    windows its menus are. */
struct HostedView
{
    std::function<juce::Point<int>()> origin;
    std::function<int()> height;
    DWORD process = GetCurrentProcessId();
};

/** Our host program, qn_window_host, started with the bundle in a process of its
    own as a user starts a host: the editor in its plain Win32 window. What the
    program prints ("editor at X Y, W x H" whenever that changes) says where the
    editor is and how large. Closed through its window, as a user closes it. */
class HostProgram
{
public:
    HostProgram()
    {
        SECURITY_ATTRIBUTES inherit { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
        HANDLE write = nullptr;

        if (! CreatePipe (&output, &write, &inherit, 0))
            return;

        SetHandleInformation (output, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup {};
        startup.cb = sizeof (startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = startup.hStdError = write;
        startup.hStdInput = GetStdHandle (STD_INPUT_HANDLE);
        auto line = (L"\"" + juce::String (QN_WINDOW_HOST) + "\" \"" + juce::String (QN_BUNDLE_FOLDER) + "\"").toWideCharPointer();
        std::wstring command (line);

        if (CreateProcessW (nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
            CloseHandle (process.hThread);
        else
            process = {};

        CloseHandle (write);
    }

    ~HostProgram()
    {
        if (process.hProcess != nullptr)
        {
            for (auto* w : ws::visibleWindows (process.dwProcessId))
                PostMessageW (w, WM_CLOSE, 0, 0);

            if (WaitForSingleObject (process.hProcess, 15000) != WAIT_OBJECT_0)
                TerminateProcess (process.hProcess, 1);

            CloseHandle (process.hProcess);
        }

        if (output != nullptr)
            CloseHandle (output);
    }

    bool started() const { return process.hProcess != nullptr; }
    DWORD id() const { return process.dwProcessId; }

    /** What the program said last about its editor: where it is, and its size. */
    juce::Rectangle<int> editor()
    {
        DWORD waiting = 0;

        while (PeekNamedPipe (output, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0)
        {
            char buffer[512];
            DWORD got = 0;

            if (! ReadFile (output, buffer, std::min<DWORD> (waiting, sizeof (buffer)), &got, nullptr) || got == 0)
                break;

            said += juce::String (buffer, (size_t) got);
        }

        const auto lines = juce::StringArray::fromLines (said);

        for (int i = lines.size(); --i >= 0;)
            if (lines[i].startsWith ("editor at "))
            {
                // "X Y, W x H"
                auto n = juce::StringArray::fromTokens (lines[i].substring (10).removeCharacters (","), " ", "");
                n.removeEmptyStrings();

                if (n.size() == 5)
                    return { n[0].getIntValue(), n[1].getIntValue(), n[2].getIntValue(), n[4].getIntValue() };
            }

        return {};
    }

    /** Everything the program printed so far. */
    const juce::String& printed() const { return said; }

private:
    PROCESS_INFORMATION process {};
    HANDLE output = nullptr;
    juce::String said;
};

/** Whether the program's editor comes up drawn in its window, at its base size with
    the pane open, within 30 s; then a click on its panel gives the window the focus,
    as a user's first click does. */
::testing::AssertionResult drawnAndFocused (HostProgram& host)
{
    if (! host.started())
        return ::testing::AssertionFailure() << "qn_window_host did not start";

    const bool drawn = pumpUntil ([&] {
        const auto e = host.editor();
        return e.getHeight() == 576 && ws::grab ({ e.getX() + barePanel.x, e.getY() + barePanel.y, 1, 1 }).getPixelAt (0, 0).getBrightness() > 0.6f;
    },
                                  30000);

    if (! drawn)
    {
        saveShot (wholeScreen(), "windows-host-not-drawn.png");
        return ::testing::AssertionFailure() << "the editor is not drawn in the host's window; it said: " << host.printed();
    }

    click (host.editor().getPosition() + barePanel);
    return ::testing::AssertionSuccess();
}

/** The display pane hidden and shown by `viewClicks` clicks on its key, each after
    the pointer rested on the key long enough for its tooltip, then one click on the
    main menu key: the menu's window opens and shows the menu drawn (its items, not
    the screen that was there before) within 5 s, and Escape closes it. */
void mainMenuShownOnTheFirstClick (const HostedView& view, int viewClicks, const char* render)
{
    const auto at = [&view] (juce::Point<int> p) { return view.origin() + p; };
    const auto restOn = [] (juce::Point<int> p, int ms) {
        ws::moveTo (p);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    };

    for (int i = 0; i < viewClicks; ++i)
    {
        const int height = i % 2 == 0 ? 256 : 576;
        restOn (at (viewKey), 1000);
        click (at (viewKey));

        if (! pumpUntil ([&] { return view.height() == height; }))
        {
            saveShot (wholeScreen(), "windows-menu-first-click-view-failed.png");
            FAIL() << view.height() << " high after VIEW click " << i + 1;
        }
    }

    restOn (at (menuKey), 2000); // the key's tooltip shows after 0.7 s
    const auto before = wholeScreen();
    const HWND menu = clickForWindow (at (menuKey), view.process);
    ASSERT_NE (menu, nullptr) << "no window opened on the first click on MENU";

    juce::Rectangle<int> area;
    ::testing::AssertionResult drawn = ::testing::AssertionFailure();
    pumpUntil ([&] {
        area = screenArea (menu);
        drawn = quarnel::test::cardDrawn (before.getClippedImage (area), ws::grab (area));
        return (bool) drawn;
    },
               5000);
    saveShot (ws::grab (area.getUnion (juce::Rectangle<int> (at ({}), at ({ 1480, 600 })))), render);
    EXPECT_TRUE (drawn) << "the main menu's window opened on the first click, but " << drawn.message();
    EXPECT_TRUE (closedByEscape (menu));

    // A menu left open would take the next click: a click beside the editor closes it.
    if (IsWindow (menu) && IsWindowVisible (menu))
        click (at ({ 1500, 700 }));

    pumpUntil ([&] { return ! IsWindow (menu) || ! IsWindowVisible (menu); });
    settle();
}
} // namespace

// The main menu on the first click after the display pane was hidden and shown, read
// from the screen inside the menu's window, with the editor in our host program, whose
// plain Win32 window is made as the SDK's small hosts make theirs, started afresh for
// each count of clicks on VIEW before the click on MENU (the first menu of a process is
// the one that came up unpainted).
TEST (HostedWindowsEditor, MainMenuOpensOnTheFirstClickAfterThePaneIsHiddenAndShown)
{
    quarnel::hw::test::TempHome home;

    for (const int viewClicks : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE (juce::String ("qn_window_host, ") + juce::String (viewClicks) + " clicks on VIEW");
        HostProgram host;
        ASSERT_TRUE (drawnAndFocused (host));
        const HostedView view { [&host] { return host.editor().getPosition(); },
                                [&host] { return host.editor().getHeight(); },
                                host.id() };
        mainMenuShownOnTheFirstClick (view, viewClicks, "windows-menu-first-click-window-host.png");
    }
}

namespace
{
/** A box that comes later than this after the click or key that asked for it is a
    freeze the user sees. Far above the time such a box takes here (a tenth of a
    second), far below the wait that held it back where COM started its service for
    it on the message thread (3 s and more). */
constexpr double noticedSeconds = 1.5;

/** The first new window of the host's process, at least 300 pixels wide, that shows
    an alert box drawn on the screen (the card colour over most of it, rows of text,
    not what was there before) after `ask`, and how long after `ask` it was seen;
    looked for about every 10 ms, for 20 s at most. */
struct AlertSeen
{
    HWND window = nullptr;
    double seconds = 0.0;
    juce::String lastLook { "no new window" };
};

AlertSeen alertDrawnAfter (DWORD process, const std::function<void()>& ask)
{
    const auto before = wholeScreen();
    const auto windowsBefore = ws::visibleWindows (process);
    AlertSeen seen;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    ask();
    pumpUntil ([&] {
        const auto now = juce::Time::getMillisecondCounterHiRes(); // a box drawn now was drawn by then

        for (auto* w : ws::visibleWindows (process))
        {
            const auto area = screenArea (w);

            if (windowsBefore.count (w) != 0 || area.getWidth() < 300)
                continue;

            const auto drawn = quarnel::test::cardDrawn (before.getClippedImage (area), ws::grab (area));
            seen.lastLook = drawn.message();

            if (drawn)
            {
                seen.window = w;
                seen.seconds = (now - start) / 1000.0;
                return true;
            }
        }

        return false;
    },
               20000);

    if (seen.window == nullptr)
        seen.seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

    return seen;
}

/** Whether a key closes the alert box. */
bool closedBy (WORD key, HWND box)
{
    ws::key (key);
    return pumpUntil ([&] { return ! IsWindow (box) || ! IsWindowVisible (box); }, 5000);
}
} // namespace

// The first alert box of a host's process, with the editor in our host program, in a
// Wine prefix made for the run and used in the session that made it, as a new user's
// first start finds it (tools/wine-run.sh --new-prefix), under a window manager: the
// About box from the settings menu, and the message after the Save dialog for a name
// the preset cannot take, each the first box of a process of its own, are drawn soon
// after the click or key that asks for them, and Return and Escape answer them. (The
// question before a preset file is replaced never comes under Wine's Save dialog: it
// gives a typed name the preset extension itself and asks its own question about a
// file that exists.)
TEST (HostedWindowsEditorInANewPrefix, TheFirstAlertBoxOfAProcessIsDrawnAtOnce)
{
    quarnel::hw::test::TempHome home;
    // A folder inside the preset folder, which the User menu would never list.
    const auto presets = home.documents.getChildFile (juce::File::createLegalFileName (QN_MAKER_NAME)).getChildFile ("QN-R38").getChildFile ("Presets");
    ASSERT_TRUE (presets.getChildFile ("sub").createDirectory());

    {
        SCOPED_TRACE ("the About box");
        HostProgram host;
        ASSERT_TRUE (drawnAndFocused (host));
        const HWND menu = clickForWindow (host.editor().getPosition() + settingsKey, host.id());
        ASSERT_NE (menu, nullptr) << "the settings menu did not open";

        // "About QN-R38...", its last row but one; the pointer rests on it first, as a user's does.
        ws::moveTo (screenArea (menu).getPosition() + juce::Point<int> (63, 210));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
        ws::button (true);
        settle();
        const auto about = alertDrawnAfter (host.id(), [] { ws::button (false); });
        saveShot (wholeScreen(), "windows-first-alert-about.png");
        ASSERT_NE (about.window, nullptr) << "no About box drawn " << about.seconds << " s after the click: " << about.lastLook;
        std::printf ("the About box drawn %.3f s after the click\n", about.seconds);
        EXPECT_LT (about.seconds, noticedSeconds) << "the About box was drawn " << about.seconds << " s after the click";
        EXPECT_TRUE (closedBy (VK_RETURN, about.window)) << "Return did not close the About box";
    }

    {
        SCOPED_TRACE ("the message for a preset that was not saved");
        HostProgram host;
        ASSERT_TRUE (drawnAndFocused (host));
        const HWND dialog = clickForWindow (host.editor().getPosition() + saveKey, host.id());
        ASSERT_NE (dialog, nullptr) << "the Save dialog did not open";
        ASSERT_TRUE (pumpUntil ([dialog] { return GetForegroundWindow() == dialog; })) << "the Save dialog did not take the focus";
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
        // The name in the box replaced by a full path into that folder.
        ws::key (VK_END);

        for (int i = 0; i < 80; ++i)
            ws::key (VK_BACK);

        ws::type (presets.getChildFile ("sub").getChildFile ("mix").getFullPathName().toWideCharPointer());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        const auto message = alertDrawnAfter (host.id(), [] { ws::key (VK_RETURN); });
        saveShot (wholeScreen(), "windows-first-alert-not-saved.png");
        ASSERT_NE (message.window, nullptr) << "no message drawn " << message.seconds << " s after Return in the Save dialog: "
                                            << message.lastLook;
        std::printf ("the message drawn %.3f s after Return\n", message.seconds);
        EXPECT_LT (message.seconds, noticedSeconds) << "the message was drawn " << message.seconds << " s after Return";
        EXPECT_TRUE (closedBy (VK_ESCAPE, message.window)) << "Escape did not close the message";
        EXPECT_FALSE (presets.getChildFile ("sub").getChildFile ("mix.lustrelpreset").exists());
    }
}

// A session's learnt controller, restored with the host's state into a fresh
// instance, moves its parameter to the top and back as the host sees it.
TEST (HostedWindowsBundle, ALearntControllerRestoredFromAStateMovesItsParameter)
{
    juce::MemoryBlock state;

    {
        auto first = quarnel::test::loadBundle (48000.0, 64);
        ASSERT_NE (first, nullptr);
        state = stateWithMappings (*first);
    }

    ASSERT_FALSE (state.isEmpty());
    auto instance = quarnel::test::loadBundle (48000.0, 64);
    ASSERT_NE (instance, nullptr);
    instance->setStateInformation (state.getData(), (int) state.getSize());
    instance->prepareToPlay (48000.0, 64);
    settle();

    // The third learnt controller drives the third parameter (Bass Compression).
    auto* parameter = ownParameters (*instance)[2];
    EXPECT_TRUE (controllerMovesItTo (*instance, *parameter, firstCc + 2, 127)) << parameter->getValue();
    EXPECT_TRUE (controllerMovesItTo (*instance, *parameter, firstCc + 2, 0)) << parameter->getValue();
    instance->releaseResources();
}

// A host that makes and deletes instances on worker threads (a scan, a parallel
// session load) and waits for them on its own thread, which on Windows is the
// plug-in's message thread and serves no message while it waits; one instance lives
// on and plays, its learnt controllers moving. Every instance is made and deleted,
// and the live one still follows its controller afterwards.
TEST (HostedWindowsBundle, InstancesMadeAndDeletedOnThreadsWhileTheHostWaitsLeaveTheLiveOneWorking)
{
    auto live = loadWithLearntControllers();
    ASSERT_NE (live, nullptr);
    settle();
    auto* driven = ownParameters (*live)[0];
    ASSERT_TRUE (controllerMovesItTo (*live, *driven, firstCc, 127));

    constexpr int numThreads = 4, perThread = 15;
    std::atomic<int> made { 0 }, failed { 0 };

    {
        const quarnel::test::Vst3Module bundle (bundleFolder());
        ASSERT_TRUE (bundle.loaded()) << bundle.error();
        const AudioThread audio (*live);
        const HangGuard guard ("making and deleting instances on four threads while the host's thread waits", 400);
        std::vector<std::thread> hosts;

        for (int t = 0; t < numThreads; ++t)
            hosts.emplace_back ([&] {
                for (int i = 0; i < perThread; ++i)
                    (quarnel::test::Vst3Instance (bundle, nullptr).made() ? made : failed) += 1;
            });

        for (auto& host : hosts)
            host.join();
    }

    EXPECT_EQ (failed.load(), 0);
    EXPECT_EQ (made.load(), numThreads * perThread);

    // What the controllers sent while the host's thread waited (more than the 511
    // values the learn's queue holds between two ticks) is taken in first.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_TRUE (controllerMovesItTo (*live, *driven, firstCc, 0)) << "the live instance's learnt controller does nothing";
    EXPECT_TRUE (controllerMovesItTo (*live, *driven, firstCc, 127));

    const HangGuard guard ("deleting the live instance", 300);
    live->releaseResources();
    live.reset();
    settle();
}
