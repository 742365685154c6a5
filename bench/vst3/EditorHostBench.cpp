// What an instance of the built VST3 costs the host's message thread: with its
// editor open in a host window (at 100 % and 200 %) while audio runs in real time,
// and with the editor closed, against the same host with no plug-in loaded. Runs
// on an X server (tools/xvfb-test.sh bench/vst3/bench_vst3_editor); JUCE paints
// with its software renderer.
//
// The host runs its message loop as a host does, blocking until an event or a
// timer is due (JUCE's own runDispatchLoopUntil polls every millisecond, which
// would be the host's cost, not the plug-in's).
//
// QN_VST3_BUNDLE in the environment names another bundle to load (an older build
// to compare with); without it the one built here is loaded.
//
// Argument: 0 no plug-in loaded, 1 loaded with the editor closed, 2 editor open at
// 100 %, 3 editor open at 200 %. QN_EDITOR_SIZE in the environment (for example
// 1924x749, 130 %) gives mode 2 another window size.
//
// Each iteration is one second of the message loop. The reported time is the
// message thread's CPU time in that second (thread CPU time), so 40 ms is 4 % of
// a core. Counters:
//   msg_cpu_pct     the message thread's CPU time per second of wall time, in %
//   msg_wakes_s     the message thread's voluntary context switches per second (its
//                   wake-ups; a loaded machine's preemptions are left out)
//   other_cpu_pct   CPU of every other thread of the process but the audio thread
//                   (the plug-in's own threads: probe workers, JUCE's timer and
//                   message threads), in % of a core
//   other_wakes_s   their voluntary context switches per second
// After each run the threads that woke more than 50 times a second are listed on
// standard error with their names, CPU and wake-ups.
//
// Instructions per editor tick, steadier than times on a loaded machine: run under
// valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no with
// --toggle-collect for quarnel::hw::Editor::timerCallback() and
// juce::LinuxComponentPeer::LinuxRepaintManager::performAnyPendingRepaintsNow(), and
// divide the collected count by the calls of the editor's timerCallback
// (callgrind_annotate --tree=caller).

#include "../PinkNoise.h"
#include "../../tests/plugin/HostWindow.h"

#include <benchmark/benchmark.h>

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
#else
 #define CALLGRIND_START_INSTRUMENTATION
#endif

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

#ifndef QN_PLUGIN_BUNDLE
 #error "QN_PLUGIN_BUNDLE must name the built .vst3 bundle"
#endif

namespace juce
{
// JUCE's Linux message loop step; with false it blocks until an event or timer is due.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
/** JUCE's GUI for the whole program, started on first use (after every static of
    JUCE's own is constructed) and kept to the end of the process: shutting it down
    from a static destructor, after the benchmark library's own statics, crashes. */
void startJuce()
{
    [[maybe_unused]] static const auto* const juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
}

constexpr int baseWidth = 1480, baseHeight = 576;

double threadCpuSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

pid_t threadId() { return (pid_t)::syscall (SYS_gettid); }

/** CPU seconds and voluntary context switches (wake-ups) of every thread of this process, by thread id. */
struct ThreadSample
{
    std::string name;
    double cpu = 0.0;
    long long switches = 0;
};

std::map<pid_t, ThreadSample> sampleThreads()
{
    std::map<pid_t, ThreadSample> threads;
    const double tick = (double) ::sysconf (_SC_CLK_TCK);

    for (const auto& entry : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        const auto tid = (pid_t) entry.getFileName().getIntValue();
        ThreadSample s;
        std::ifstream stat (entry.getChildFile ("stat").getFullPathName().toStdString());
        std::string line;
        std::getline (stat, line);
        const auto open = line.find ('('), close = line.rfind (')');

        if (open == std::string::npos || close == std::string::npos)
            continue;

        s.name = line.substr (open + 1, close - open - 1);
        std::istringstream rest (line.substr (close + 2));
        std::string field;
        // Fields after the name: state (3) ... utime (14), stime (15).
        for (int i = 3; i <= 13 && rest >> field; ++i)
        {}
        long long utime = 0, stime = 0;
        rest >> utime >> stime;
        s.cpu = (double) (utime + stime) / tick;

        std::ifstream status (entry.getChildFile ("status").getFullPathName().toStdString());
        while (std::getline (status, line))
            if (line.rfind ("voluntary_ctxt_switches:", 0) == 0) // its own waits, not preemption
                s.switches += std::stoll (line.substr (line.find (':') + 1));

        threads[tid] = s;
    }

    return threads;
}

/** The host's audio thread: stereo pink noise in 512-sample blocks, in real time. */
class AudioThread
{
public:
    AudioThread (juce::AudioPluginInstance& p, double r, int b) : plugin (p), rate (r), block (b), buffer (2, b)
    {
        const auto n = (size_t) (10.0 * rate) / (size_t) block * (size_t) block;
        left = qnbench::pinkNoise (n, 1);
        right = qnbench::pinkNoise (n, 2);
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    std::atomic<pid_t> tid { 0 };

private:
    void run()
    {
        tid = threadId();
        const auto period = std::chrono::duration<double> (block / rate);
        auto next = std::chrono::steady_clock::now();
        juce::MidiBuffer midi;

        while (running)
        {
            buffer.copyFrom (0, 0, left.data() + position, block);
            buffer.copyFrom (1, 0, right.data() + position, block);
            position = (position + (size_t) block) % left.size();
            plugin.processBlock (buffer, midi);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    juce::AudioPluginInstance& plugin;
    double rate;
    int block;
    juce::AudioBuffer<float> buffer;
    std::vector<float> left, right;
    size_t position = 0;
    std::atomic<bool> running { true };
    std::thread thread;
};

/** Wakes the blocking loop when a stretch of it is over. */
struct Alarm : juce::Timer
{
    void timerCallback() override { stopTimer(); }
};

/** Runs the message loop as a host does for `seconds` of wall time. The alarm is armed
    once for the stretch (again only if it went off a little early): arming a JUCE timer
    takes a lock and wakes JUCE's timer thread, so arming it before every message would
    charge the host's own loop a futex wake-up per message. */
void runHostLoop (double seconds)
{
    Alarm alarm;
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * seconds;

    for (double now = juce::Time::getMillisecondCounterHiRes(); now < end; now = juce::Time::getMillisecondCounterHiRes())
    {
        if (! alarm.isTimerRunning())
            alarm.startTimer (juce::jmax (1, (int) std::ceil (end - now)));

        juce::dispatchNextMessageOnSystemQueue (false);
    }

    alarm.stopTimer();
}

std::unique_ptr<juce::AudioPluginInstance> loadBundle (double rate, int block)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    const char* other = std::getenv ("QN_VST3_BUNDLE");
    format.findAllTypesForFile (types, other != nullptr && *other != 0 ? other : QN_PLUGIN_BUNDLE);

    if (types.size() != 1)
        return {};

    juce::String error;
    return format.createInstanceFromDescription (*types[0], rate, block, error);
}

void BM_HostMessageThread (benchmark::State& state)
{
    startJuce();
    const int mode = (int) state.range (0);
    const double rate = 48000.0;
    const int block = 512;

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<AudioThread> audio;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<quarnel::test::HostWindow> window;
    auto size = mode == 3 ? juce::Point<int> (2 * baseWidth, 2 * baseHeight) : juce::Point<int> (baseWidth, baseHeight);

    if (const char* asked = std::getenv ("QN_EDITOR_SIZE"); asked != nullptr && mode == 2)
    {
        const auto text = juce::String (asked);
        size = { text.upToFirstOccurrenceOf ("x", false, false).getIntValue(), text.fromFirstOccurrenceOf ("x", false, false).getIntValue() };
    }

    if (mode >= 1)
    {
        plugin = loadBundle (rate, block);

        if (plugin == nullptr)
        {
            state.SkipWithError ("the VST3 bundle did not load");
            return;
        }

        plugin->setPlayConfigDetails (2, 2, rate, block);
        plugin->prepareToPlay (rate, block);
        audio = std::make_unique<AudioThread> (*plugin, rate, block);
    }

    if (mode >= 2)
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            state.SkipWithError ("no X server: run under tools/xvfb-test.sh");
            return;
        }

        editor.reset (plugin->createEditorIfNeeded());

        if (editor == nullptr)
        {
            state.SkipWithError ("the plug-in gave no editor");
            return;
        }

        window = std::make_unique<quarnel::test::HostWindow> (*editor);
        editor->setSize (size.x, size.y);
    }

    // Settle: the editor's first paints, the first curve measurements (QN_SETTLE_SECONDS,
    // 2 unless given; under callgrind give it 20 or more, or the first paints fall into
    // the measured seconds).
    const char* settle = std::getenv ("QN_SETTLE_SECONDS");
    runHostLoop (settle != nullptr && std::atof (settle) > 0.0 ? std::atof (settle) : 2.0);

    if (window != nullptr && window->getWidth() != size.x)
    {
        state.SkipWithError ("the editor did not take the size asked for");
        return;
    }

    const pid_t self = threadId();
    const pid_t audioTid = audio != nullptr ? audio->tid.load() : 0;
    double msgCpu = 0.0, wall = 0.0, otherCpu = 0.0;
    long long msgWakes = 0, otherWakes = 0;
    std::map<pid_t, ThreadSample> firstSample, lastSample;

    // Under callgrind with --instr-atstart=no only the measured seconds are counted.
    CALLGRIND_START_INSTRUMENTATION;

    for (auto _ : state)
    {
        const auto before = sampleThreads();
        const double cpu0 = threadCpuSeconds();
        const double t0 = juce::Time::getMillisecondCounterHiRes();
        runHostLoop (1.0);
        const double cpu = threadCpuSeconds() - cpu0;
        const double seconds = (juce::Time::getMillisecondCounterHiRes() - t0) / 1000.0;
        const auto after = sampleThreads();
        state.SetIterationTime (cpu);

        msgCpu += cpu;
        wall += seconds;

        for (const auto& [tid, s] : after)
        {
            const auto was = before.find (tid);
            const double c = s.cpu - (was != before.end() ? was->second.cpu : 0.0);
            const long long w = s.switches - (was != before.end() ? was->second.switches : 0);

            if (tid == self)
                msgWakes += w;
            else if (tid != audioTid)
            {
                otherCpu += c;
                otherWakes += w;
            }
        }

        if (firstSample.empty())
            firstSample = before;

        lastSample = after;
    }

    state.counters["msg_cpu_pct"] = wall > 0.0 ? 100.0 * msgCpu / wall : 0.0;
    state.counters["msg_wakes_s"] = wall > 0.0 ? (double) msgWakes / wall : 0.0;
    state.counters["other_cpu_pct"] = wall > 0.0 ? 100.0 * otherCpu / wall : 0.0;
    state.counters["other_wakes_s"] = wall > 0.0 ? (double) otherWakes / wall : 0.0;

    for (const auto& [tid, s] : lastSample)
    {
        const auto was = firstSample.find (tid);
        const double c = s.cpu - (was != firstSample.end() ? was->second.cpu : 0.0);
        const long long w = s.switches - (was != firstSample.end() ? was->second.switches : 0);

        if (wall > 0.0 && (double) w / wall > 50.0)
            std::fprintf (stderr, "  mode %d thread %-16s%s: %6.2f %% of a core, %7.0f wakes/s\n", mode, s.name.c_str(),
                          tid == self ? " (message)" : tid == audioTid ? " (audio)"
                                                                       : "",
                          100.0 * c / wall, (double) w / wall);
    }

    window.reset();
    editor.reset();
    audio.reset();

    if (plugin != nullptr)
        plugin->releaseResources();
}

} // namespace

BENCHMARK (BM_HostMessageThread)->ArgName ("mode")->DenseRange (0, 3)->Iterations (10)->UseManualTime()->Unit (benchmark::kMillisecond);
