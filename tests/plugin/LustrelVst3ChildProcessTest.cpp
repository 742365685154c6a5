// The child processes the built plug-in starts inside its host. The plug-in's editor is
// opened in a host window while an audio thread runs, "Open presets folder" is chosen
// from its menu and SAVE opens the file dialog, all through clicks on the X server. A
// recording xdg-open and a zenity that answers at once stand in for the desktop's.
//
// A process started with fork() shares the host's memory copy-on-write until it has
// called exec: meanwhile every page the host's audio thread writes takes a fault. The
// second test runs the first under strace -f and reads, from the stack of each clone,
// which of them the plug-in's code made: a thread must share the memory (CLONE_VM), a
// process must be spawned on it (CLONE_VM | CLONE_VFORK, as posix_spawn does).
// Audio block times are printed per phase of the run; nothing bounds them.

#include "HostedBundle.h"
#include "HostWindow.h"
#include "HostedScreen.h"
#include "XScreen.h"

#include "../client/hw/FakeOpener.h"
#include "../client/hw/TempHome.h"
#include "../support/HangGuard.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using quarnel::test::click;
using quarnel::test::clickForWindow;
using quarnel::test::faceplateShownAt;
using quarnel::test::HostWindow;
using quarnel::test::pumpUntil;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;

enum Phase
{
    idle,
    firstOpen,
    laterOpens,
    presetsFolder,
    fileDialog,
    phaseCount
};
constexpr std::array<const char*, phaseCount> phaseNames { "idle", "first editor open", "later editor opens",
                                                           "open presets folder", "file dialog" };

/** The host's audio thread: a block of 128 samples at 48 kHz every 2.67 ms. Before the
    plug-in, each block writes the host's own working memory, 16 MB at one write a page,
    as a DAW's audio thread writes its buses and its other plug-ins' state. Each block's
    wall and CPU time (host and plug-in together) is kept with the phase it ran in. */
class TimedAudio
{
public:
    explicit TimedAudio (juce::AudioPluginInstance& p)
        : plugin (p), buffer (2, blockSize), hostMemory ((size_t) 16 << 20, 1)
    {
        records.resize (maxBlocks);
        thread = std::thread ([this] { run(); });
    }

    ~TimedAudio() { stop(); }

    void stop()
    {
        running = false;

        if (thread.joinable())
            thread.join();
    }

    /** Median and largest wall and CPU time per phase, in microseconds, as text. */
    juce::String summary() const
    {
        std::array<std::vector<double>, phaseCount> wall, cpu;

        for (int i = 0; i < blocks.load(); ++i)
        {
            wall[(size_t) records[(size_t) i].phase].push_back (records[(size_t) i].wallUs);
            cpu[(size_t) records[(size_t) i].phase].push_back (records[(size_t) i].cpuUs);
        }

        const auto median = [] (std::vector<double> v) { std::sort (v.begin(), v.end()); return v.empty() ? 0.0 : v[v.size() / 2]; };
        const auto largest = [] (const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element (v.begin(), v.end()); };
        juce::String text;

        for (size_t p = 0; p < phaseCount; ++p)
        {
            char line[200];
            std::snprintf (line, sizeof (line),
                           "audio blocks, %-20s %5d blocks; wall median %6.0f us, largest %7.0f us; CPU median %6.0f us, largest %7.0f us\n",
                           phaseNames[p], (int) wall[p].size(), median (wall[p]), largest (wall[p]), median (cpu[p]), largest (cpu[p]));
            text << line;
        }

        return text;
    }

    std::atomic<int> phase { idle };
    std::atomic<int> blocks { 0 };

private:
    struct Record
    {
        int phase = idle;
        double wallUs = 0, cpuUs = 0;
    };

    static double threadCpuUs()
    {
        timespec t {};
        ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec * 1.0e6 + (double) t.tv_nsec * 1.0e-3;
    }

    void run()
    {
        using clock = std::chrono::steady_clock;
        const auto period = std::chrono::nanoseconds ((long long) (1.0e9 * blockSize / sampleRate));
        auto next = clock::now();
        juce::MidiBuffer midi;
        juce::int64 sample = 0;

        while (running && blocks.load() < maxBlocks)
        {
            next += period;
            std::this_thread::sleep_until (next);

            for (int i = 0; i < blockSize; ++i, ++sample)
            {
                const auto v = 0.3f * std::sin ((float) sample * 0.0072f);
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, 0.8f * v);
            }

            const int blockPhase = phase.load();
            const auto wallStart = clock::now();
            const auto cpuStart = threadCpuUs();

            for (size_t i = 0; i < hostMemory.size(); i += 4096)
                hostMemory[i] = (char) (hostMemory[i] + 1);

            plugin.processBlock (buffer, midi);
            midi.clear();

            auto& r = records[(size_t) blocks.load()];
            r.phase = blockPhase;
            r.cpuUs = threadCpuUs() - cpuStart;
            r.wallUs = std::chrono::duration<double, std::micro> (clock::now() - wallStart).count();
            blocks += 1;
        }
    }

    static constexpr int maxBlocks = 60 * 375; // a minute of blocks

    juce::AudioPluginInstance& plugin;
    juce::AudioBuffer<float> buffer;
    std::vector<char> hostMemory;
    std::vector<Record> records;
    std::atomic<bool> running { true };
    std::thread thread;
};

/** Runs the message loop for this long, whatever happens. */
void runFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** Whether this process has a child, running or ended and not yet reaped. */
bool hasChildren()
{
    siginfo_t info {};
    return ::waitid (P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// Where things are in the editor at its base size (1480 x 576 with the pane open).
const juce::Point<int> menuKey { 479, 26 };
const juce::Point<int> saveKey { 517, 26 };
const juce::Point<int> barePanel { 1200, 100 };

/** The centre of "Open presets folder" in the main menu, counted from its bottom at
    100 %: 6-pixel border, 28-pixel items, 9-pixel separators, and below it a separator,
    "MIDI Learn", "Clear all MIDI mappings", a separator, "Check for updates..." and
    "Manual". */
juce::Point<int> openPresetsFolderRow (const qn_xscreen::WindowArea& menu)
{
    return { menu.x + menu.width / 2, menu.y + menu.height - 6 - 4 * 28 - 2 * 9 - 14 };
}

/** A zenity that takes the file name it is offered in the folder it starts in, as a
    user who presses Enter does, using only the shell's builtins. */
void installAnsweringZenity (const juce::File& folder)
{
    const auto script = folder.getChildFile ("zenity");
    script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in --filename=*) name=\"${a#--filename=}\";; esac; done\n"
                            "printf '%s\\n' \"$PWD/$name\"\n",
                            false, false, "\n");
    ::chmod (script.getFullPathName().toRawUTF8(), 0700);
}

const char* const workerName = "HostedChildProcesses.EditorMenuAndFileDialogWhileAudioRuns";
} // namespace

TEST (HostedChildProcesses, EditorMenuAndFileDialogWhileAudioRuns)
{
    ASSERT_TRUE (qn_xscreen::available()) << "no X server with the XTest extension";
    quarnel::hw::test::TempHome home;
    quarnel::hw::test::FakeOpener opener;
    installAnsweringZenity (opener.folder);
    // The stand-ins first; JUCE's chooser also runs `which`, a script of the system's.
    ::setenv ("PATH", (opener.folder.getFullPathName() + ":/usr/bin:/bin").toRawUTF8(), 1);

    // The host's own desktop exists before the measurement, as a host's does.
    juce::Desktop::getInstance().getDisplays();

    auto plugin = quarnel::test::loadBundle (sampleRate, blockSize);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (sampleRate, blockSize);
    TimedAudio audio (*plugin);
    runFor (300);

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostWindow> window;
    const auto at = [&window] (juce::Point<int> p) { return window->getScreenPosition() + p; };

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        window.reset();
        editor.reset();
        runFor (300);

        audio.phase = round == 0 ? firstOpen : laterOpens;
        editor.reset (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<HostWindow> (*editor);
        ASSERT_TRUE (pumpUntil ([&] { return editor->getWidth() == 1480 && editor->getHeight() == 576; }))
            << editor->getWidth() << " x " << editor->getHeight();
        ASSERT_TRUE (pumpUntil ([&] { return faceplateShownAt (at (barePanel)); }, 5000)) << "the editor is drawn";
        runFor (300);
        audio.phase = idle;
    }

    // MENU, then "Open presets folder": the folder goes to xdg-open as its one argument.
    click (at (barePanel));
    audio.phase = presetsFolder;
    const auto menu = clickForWindow (at (menuKey));
    ASSERT_TRUE (menu.has_value()) << "the main menu opened";
    click (openPresetsFolderRow (*menu));
    const auto opened = opener.record();
    runFor (300);
    audio.phase = idle;
    ASSERT_EQ (opened.size(), 2) << opened.joinIntoString (" | ");
    EXPECT_EQ (opened[0], "1");
    const juce::File presets (opened[1]);
    EXPECT_TRUE (presets.isDirectory() && presets.isAChildOf (home.root)) << opened[1];

    // SAVE: the file dialog runs as zenity, whose answer the preset is saved to.
    audio.phase = fileDialog;
    click (at (saveKey));
    EXPECT_TRUE (pumpUntil ([&] { return presets.getNumberOfChildFiles (juce::File::findFiles) == 1; }))
        << "no preset saved through the dialog";
    runFor (300);
    audio.phase = idle;

    EXPECT_TRUE (pumpUntil ([] { return ! hasChildren(); })) << "a child of the plug-in is left unreaped";

    window.reset();
    editor.reset();
    runFor (300);
    audio.stop();
    plugin->releaseResources();

    const auto summary = audio.summary();
    std::printf ("%s", summary.toRawUTF8());
    RecordProperty ("blocks", summary.toStdString());
}

TEST (HostedChildProcesses, NoneIsMadeByCopyingTheHostsMemory)
{
    juce::String strace;

    if (const char* path = std::getenv ("PATH"))
        for (const auto& folder : juce::StringArray::fromTokens (path, ":", ""))
            if (folder.startsWithChar ('/') && ::access ((folder + "/strace").toRawUTF8(), X_OK) == 0 && strace.isEmpty())
                strace = folder + "/strace";

    ASSERT_TRUE (strace.isNotEmpty()) << "strace is not installed (tools/setup.sh installs it)";

    char self[4096] = {};
    ASSERT_GT (::readlink ("/proc/self/exe", self, sizeof (self) - 1), 0);
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("qn-trace-XXXXXX").getFullPathName().toStdString();
    ASSERT_NE (::mkdtemp (pattern.data()), nullptr);
    const juce::File logs { juce::String (pattern) };

    // One log per thread and process (-ff), each call with its stack (-k) and whole
    // strings (-s); only these calls stop the traced process (--seccomp-bpf).
    juce::ChildProcess tracer;
    juce::StringArray command { "-f", "-ff", "-qq", "-k", "-s", "4096", "--seccomp-bpf",
                                "-e", "trace=fork,vfork,clone,clone3,execve", "-e", "signal=none", "-o" };
    command.insert (0, strace);
    command.add (logs.getChildFile ("t").getFullPathName());
    command.add (juce::String (self));
    command.add ("--gtest_filter=" + juce::String (workerName));
    ASSERT_TRUE (tracer.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto output = tracer.readAllProcessOutput();
    ASSERT_TRUE (tracer.waitForProcessToFinish (quarnel::test::hangGuardMs));
    std::printf ("under strace:\n%s", output.fromFirstOccurrenceOf ("audio blocks", true, false).toRawUTF8());
    EXPECT_EQ (tracer.getExitCode(), 0u) << output;

    struct Call
    {
        juce::String text;       // the call and its result
        juce::StringArray stack; // innermost frame first
    };

    std::map<int, std::vector<Call>> calls; // by thread or process id

    for (const auto& file : logs.findChildFiles (juce::File::findFiles, false, "t.*"))
    {
        auto& list = calls[file.getFileExtension().substring (1).getIntValue()];
        juce::StringArray lines;
        file.readLines (lines);

        for (const auto& line : lines)
        {
            if (line.startsWith (" > ") && ! list.empty())
                list.back().stack.add (line.substring (3));
            else if (line.isNotEmpty())
                list.push_back ({ line, {} });
        }
    }

    logs.deleteRecursively();

    // A clone's kind and what it made.
    struct Clone
    {
        bool isClone = false, thread = false, spawned = false, fromPlugIn = false;
        int child = 0;
        juce::String flags, frame;
    };

    // The plug-in's own code: its shared object inside the bundle. glibc's fork unwinds
    // to its caller; clone3 (threads and posix_spawn) ends its unwind data before the
    // call, so what those made is known by the thread that made it instead.
    const auto plugInFrame = [] (const juce::String& frame) { return frame.contains (QN_PLUGIN_BUNDLE "/Contents/"); };
    const auto kindOf = [&plugInFrame] (const Call& call) {
        Clone c;
        const auto& text = call.text;
        const bool vfork = text.startsWith ("vfork(");
        c.isClone = vfork || text.startsWith ("fork(") || text.startsWith ("clone(") || text.startsWith ("clone3(");
        c.flags = vfork ? juce::String ("vfork") : text.fromFirstOccurrenceOf ("flags=", false, false).upToFirstOccurrenceOf (",", false, false);
        c.thread = c.flags.contains ("CLONE_THREAD");
        c.spawned = vfork || (c.flags.contains ("CLONE_VM") && c.flags.contains ("CLONE_VFORK"));
        c.child = text.fromLastOccurrenceOf ("= ", false, false).getIntValue();
        const auto frame = std::find_if (call.stack.begin(), call.stack.end(), plugInFrame);
        c.fromPlugIn = frame != call.stack.end();
        c.frame = c.fromPlugIn ? *frame : juce::String();
        return c;
    };
    const auto programOf = [&calls] (int pid) -> juce::String {
        for (const auto& call : calls[pid])
            if (call.text.startsWith ("execve(") && call.text.trimEnd().endsWith ("= 0"))
                return call.text.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false);

        return "(no exec)";
    };

    // The host's threads: from the one that ran this program's run, every thread they made.
    std::vector<int> host;

    for (auto& [tid, list] : calls)
        if (programOf (tid).contains (workerName))
            host.push_back (tid);

    ASSERT_EQ (host.size(), 1u) << "the traced run is not in the trace";

    for (size_t i = 0; i < host.size(); ++i)
        for (const auto& call : calls[host[i]])
            if (const auto c = kindOf (call); c.isClone && c.thread && c.child > 0)
                host.push_back (c.child);

    juce::StringArray processes, faults;

    for (const auto& [tid, list] : calls)
        for (const auto& call : list)
        {
            const auto c = kindOf (call);

            if (! c.isClone || c.thread)
                continue;

            if (std::find (host.begin(), host.end(), tid) != host.end())
                processes.add (programOf (c.child) + "   [" + c.flags + "]");

            if (c.fromPlugIn && ! c.spawned)
                faults.add (juce::String (tid) + ": " + call.text + "\n      from " + c.frame);
        }

    std::printf ("processes started in the host's process:\n  %s\n", processes.joinIntoString ("\n  ").toRawUTF8());
    EXPECT_TRUE (faults.isEmpty()) << "the plug-in's code made a process that copies the host's memory:\n"
                                   << faults.joinIntoString ("\n");

    // Every process the host's threads made was spawned on the shared memory: the host's
    // own code starts none, so these are the plug-in's too.
    for (const auto& p : processes)
        EXPECT_TRUE (p.contains ("CLONE_VM|CLONE_VFORK") || p.endsWith ("[vfork]")) << p;

    // What the run did is in the trace: the opener and the dialog, and no question about
    // the desktop's theme, which neither the editor nor this host uses.
    const auto started = [&processes] (const char* what) {
        return std::any_of (processes.begin(), processes.end(), [what] (const juce::String& p) { return p.contains (what); });
    };
    EXPECT_TRUE (started ("xdg-open\", \"")) << "no xdg-open seen";
    EXPECT_TRUE (started ("zenity\", \"--file-selection\"")) << "no zenity seen";
    EXPECT_FALSE (started ("gtk-theme")) << "the plug-in asked for the desktop's theme";
}
