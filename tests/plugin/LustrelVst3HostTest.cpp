// Loads the built VST3 bundle through JUCE's VST3 hosting, as a host does, and
// checks what the host sees: identity, parameters, latency, audio at the common
// rates, bypass, the state chunk, and how the wrapper takes what hosts get wrong
// (calls larger than prepared, a state chunk's trailer, its MIDI-controller stand-ins).

#include "HostedBundle.h"
#include "unit/LustrelUnit.h"
#include "HostedComponent.h"
#include "LearntState.h"
#include "../support/vst3host/Vst3DirectHost.h"
#include "../support/vst3host/Vst3Module.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

// The VST3 interfaces, to read the parameters' flags as a host reads them.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#ifndef QN_PLUGIN_BUNDLE
 #error "QN_PLUGIN_BUNDLE must name the built .vst3 bundle"
#endif

namespace
{
using quarnel::test::componentOf;
using quarnel::test::ownParameters;
using quarnel::test::withLearntController;

void pump (int ms = 50)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

class HostedPlugin : public ::testing::Test
{
protected:
    static juce::PluginDescription describe()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, QN_PLUGIN_BUNDLE);

        if (types.size() != 1)
            return {};

        return *types[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512)
    {
        juce::VST3PluginFormat format;
        juce::String error;
        auto instance = format.createInstanceFromDescription (describe(), rate, block, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    static std::vector<float> noise (size_t n, std::uint32_t seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-0.3f, 0.3f);
        std::vector<float> v (n);

        for (auto& x : v)
            x = dist (rng);

        return v;
    }

    // Runs a stereo stream (left in, right = -in/2) through the plug-in in blocks
    // of the given sizes (cycled) and returns both output channels.
    static std::pair<std::vector<float>, std::vector<float>>
    stream (juce::AudioPluginInstance& p, const std::vector<float>& in, const std::vector<int>& sizes, int maxBlock)
    {
        std::vector<float> outL, outR;
        juce::AudioBuffer<float> buffer (2, maxBlock);
        juce::MidiBuffer midi;
        size_t pos = 0;

        for (size_t k = 0; pos < in.size(); ++k)
        {
            const int n = (int) std::min ((size_t) sizes[k % sizes.size()], in.size() - pos);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);

            for (int i = 0; i < n; ++i)
            {
                view.setSample (0, i, in[pos + (size_t) i]);
                view.setSample (1, i, -0.5f * in[pos + (size_t) i]);
            }

            p.processBlock (view, midi);
            outL.insert (outL.end(), view.getReadPointer (0), view.getReadPointer (0) + n);
            outR.insert (outR.end(), view.getReadPointer (1), view.getReadPointer (1) + n);
            pos += (size_t) n;
        }

        return { outL, outR };
    }

    static double rms (const std::vector<float>& v, size_t from)
    {
        double sum = 0.0;

        for (size_t i = from; i < v.size(); ++i)
            sum += (double) v[i] * v[i];

        return std::sqrt (sum / (double) std::max<size_t> (1, v.size() - from));
    }
};

TEST_F (HostedPlugin, DescribesItselfAsTheProduct)
{
    const auto d = describe();
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.name, "QN-R38 Enhancer Free Demo");
    EXPECT_EQ (d.manufacturerName, QN_MAKER_NAME); // the build's
    EXPECT_EQ (d.version, QN_PROJECT_VERSION);
    EXPECT_EQ (d.category, "Fx|EQ");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

/** Whether a value text is a number followed by this unit (after one space) and nothing
    else, or a word such as "OFF" or "On"; without a unit, a number or a word alone. */
::testing::AssertionResult showsItsUnitOnce (const juce::String& text, const juce::String& unit)
{
    const auto number = text.upToFirstOccurrenceOf (" ", false, false);
    const auto rest = text.fromFirstOccurrenceOf (" ", false, false);
    const bool isNumber = number.isNotEmpty() && number.containsOnly ("-.0123456789");
    const bool isWord = text.isNotEmpty() && text.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");

    if (isWord || (isNumber && rest == unit))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "\"" << text << "\" is not a number with the unit \"" << unit << "\" once, nor a word";
}

// The version a host lists the bundle under is the one the editor shows and the
// update checker compares a manifest's releases against.
TEST_F (HostedPlugin, CarriesTheVersionTheUpdateCheckerComparesAgainst)
{
    const auto d = describe();
    ASSERT_TRUE (d.version.isNotEmpty());
    EXPECT_EQ (d.version, lustrel::makeUnit().info.version);
}

struct Expected
{
    const char* id;
    const char* name;
    float defaultValue;
    const char* text; // the value text at the default
    const char* unit; // the unit the value texts carry
};

TEST_F (HostedPlugin, ElevenParametersWithIdsNamesDefaultsAndTexts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    const Expected expected[] = {
        { "drive", "Drive", 0.5f, "0.0 dB", "dB" },
        { "bassSound", "Bass Sound", 0.5f, "0.0", "" },
        { "bassComp", "Bass Compression", 0.0f, "OFF", "" },
        { "midHiTune", "Mid-Hi Tune", 0.5f, "2.80 kHz", "kHz" },
        { "processAmount", "Process", 0.0f, "OFF", "" },
        { "lcEq", "LC-EQ", 0.5f, "10.0", "" },
        { "intensity", "Intensity", 0.0f, "OFF", "" },
        { "stereoExpander", "Stereo Expander", 0.0f, "OFF", "" },
        { "outputGain", "Output", 0.5f, "0.0 dB", "dB" },
        { "active", "Active", 1.0f, "On", "" },
        { "bypass", "Bypass", 0.0f, "Off", "" },
    };

    const auto own = ownParameters (*plugin);
    ASSERT_EQ (own.size(), (int) std::size (expected));

    for (int i = 0; i < own.size(); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.id);
        auto* p = own[i];

        // The wrapper publishes each parameter under the hash of its id.
        auto hash = (juce::uint32) juce::String (e.id).hashCode();
        hash &= 0x7fffffffu;
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), juce::String (hash));

        EXPECT_EQ (p->getName (128), e.name);
        EXPECT_NEAR (p->getDefaultValue(), e.defaultValue, 1e-6f);
        EXPECT_NEAR (p->getValue(), e.defaultValue, 1e-6f);
        EXPECT_EQ (p->getText (p->getValue(), 128), e.text);

        // Some hosts show the text alone, others the text with the label beside it: the
        // text carries its unit, the label is empty, and either shows the unit once.
        EXPECT_EQ (p->getLabel(), "");

        for (int k = 0; k <= 8; ++k)
            EXPECT_TRUE (showsItsUnitOnce (p->getText ((float) k / 8.0f, 128), e.unit)) << k << "/8";
    }

    // The plug-in's own switch is the host's bypass; the wrapper adds none.
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass, own.getLast());
}

TEST_F (HostedPlugin, ReportsSixteenSamplesOfLatency)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    for (double rate : { 44100.0, 96000.0 })
    {
        plugin->prepareToPlay (rate, 256);
        pump();
        EXPECT_EQ (plugin->getLatencySamples(), 16) << rate;
        plugin->releaseResources();
    }
}

// The voluntary context switches (wake-ups) of each thread of this process but
// the main one that carries no name of its own (the kernel gives it the
// process's). JUCE names its timer thread; the module's message thread asks for a
// name longer than the kernel keeps, so it keeps the process's.
std::vector<long long> wakeUpsOfUnnamedThreads()
{
    std::vector<long long> counts;
    const auto readLine = [] (const std::string& path) {
        std::string line;
        std::ifstream in (path);
        std::getline (in, line);
        return line;
    };
    const std::string processName = readLine ("/proc/self/comm");
    const std::string self = std::to_string (getpid());

    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (dir))
        {
            const std::string tid = entry->d_name;
            const std::string task = "/proc/self/task/" + tid;

            if (tid[0] == '.' || tid == self || readLine (task + "/comm") != processName)
                continue;

            std::ifstream status (task + "/status");

            for (std::string line; std::getline (status, line);)
                if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                    counts.push_back (std::stoll (line.substr (line.find (':') + 1)));
        }

        closedir (dir);
    }

    return counts;
}

// With no editor open the module runs a message thread of its own. Idle, with no
// controller mapped, it wakes for the latency watch's 10 Hz timer and for posted
// messages, not every millisecond to look for them, nor for MIDI learn's 60 Hz.
TEST_F (HostedPlugin, ItsMessageThreadSleepsUntilThereIsSomethingToDo)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    pump (200);

    const auto before = wakeUpsOfUnnamedThreads();
    ASSERT_EQ (before.size(), 1u) << "the module's message thread is not running";

    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for (std::chrono::seconds (2));
    const auto after = wakeUpsOfUnnamedThreads();
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ (after.size(), 1u);

    // The latency watch alone wakes it ten times a second: a thread that no longer
    // woke for its timers would be as wrong as one that polls.
    const double perSecond = (double) (after[0] - before[0]) / seconds;
    RecordProperty ("wake_ups_per_second", std::to_string (perSecond));
    EXPECT_LT (perSecond, 40.0);
    EXPECT_GT (perSecond, 6.0);
    plugin->releaseResources();
}

TEST_F (HostedPlugin, PlaysAtTheCommonRatesWithSeveralBlockSizes)
{
    const std::vector<int> sizes { 512, 64, 1, 333, 512, 17 };

    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto plugin = load (rate, 512);
        ASSERT_NE (plugin, nullptr);
        plugin->setPlayConfigDetails (2, 2, rate, 512);
        plugin->prepareToPlay (rate, 512);

        // A lot of processing, so the output clearly differs from the input.
        for (int i : { 4, 6, 7 }) // Process, Intensity, Stereo Expander
            ownParameters (*plugin)[i]->setValueNotifyingHost (0.8f);

        const auto in = noise ((size_t) rate / 2, 21);
        const auto [left, right] = stream (*plugin, in, sizes, 512);

        ASSERT_EQ (left.size(), in.size());

        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << i;

        const double inRms = rms (in, 0), outRms = rms (left, left.size() / 2);
        EXPECT_GT (outRms, 0.1 * inRms);
        EXPECT_LT (outRms, 10.0 * inRms);

        size_t same = 0;

        for (size_t i = 16; i < in.size(); ++i)
            same += left[i] == in[i - 16] ? 1u : 0u;

        EXPECT_LT (same, in.size() / 100); // processed, not passed through

        plugin->releaseResources();
    }
}

TEST_F (HostedPlugin, BypassPlaysTheInputDelayedByTheLatency)
{
    auto plugin = load (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    ownParameters (*plugin)[4]->setValueNotifyingHost (1.0f); // Process up

    const auto warm = noise (48000, 5);
    stream (*plugin, warm, { 256 }, 256);

    plugin->getBypassParameter()->setValueNotifyingHost (1.0f);
    const auto in = noise (8192, 6);
    const auto [left, right] = stream (*plugin, in, { 256, 100, 256 }, 256);

    // The switch reaches the plug-in with the first block after it; from the
    // second block on the output is the input exactly 16 samples late.
    for (size_t i = 256 + 16; i < in.size(); ++i)
    {
        ASSERT_EQ (left[i], in[i - 16]) << i;
        ASSERT_EQ (right[i], -0.5f * in[i - 16]) << i;
    }

    plugin->getBypassParameter()->setValueNotifyingHost (0.0f);
    const auto [after, afterRight] = stream (*plugin, in, { 256 }, 256);
    size_t same = 0;

    for (size_t i = 512; i < in.size(); ++i)
        same += after[i] == in[i - 16] ? 1u : 0u;

    EXPECT_LT (same, in.size() / 100); // processing again
}

TEST_F (HostedPlugin, AMonoBusPlaysLikeTheLeftOfTwoEqualChannels)
{
    auto mono = load (48000.0, 256);
    auto stereo = load (48000.0, 256);
    ASSERT_NE (mono, nullptr);
    ASSERT_NE (stereo, nullptr);

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (mono->setBusesLayout (layout));
    EXPECT_EQ (mono->getTotalNumInputChannels(), 1);
    EXPECT_EQ (mono->getTotalNumOutputChannels(), 1);

    for (auto* p : { mono.get(), stereo.get() })
    {
        p->prepareToPlay (48000.0, 256);
        ownParameters (*p)[4]->setValueNotifyingHost (0.9f); // Process
        ownParameters (*p)[7]->setValueNotifyingHost (0.9f); // Stereo Expander: no effect on a mono signal
    }

    const auto in = noise (256 * 40, 33);
    juce::AudioBuffer<float> one (1, 256), two (2, 256);
    juce::MidiBuffer midi;

    for (size_t offset = 0; offset < in.size(); offset += 256)
    {
        one.copyFrom (0, 0, in.data() + offset, 256);
        two.copyFrom (0, 0, in.data() + offset, 256);
        two.copyFrom (1, 0, in.data() + offset, 256);
        mono->processBlock (one, midi);
        stereo->processBlock (two, midi);

        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (one.getSample (0, i), two.getSample (0, i)) << offset + (size_t) i;
    }

    EXPECT_NE (one.getSample (0, 100), in[in.size() - 256 + 100 - 16]); // processed
}

TEST_F (HostedPlugin, StateSurvivesASaveAndRestore)
{
    auto source = load();
    ASSERT_NE (source, nullptr);
    source->prepareToPlay (48000.0, 512);

    const auto own = ownParameters (*source);
    std::vector<float> values;

    for (int i = 0; i < own.size() - 1; ++i) // all but bypass
    {
        const float v = i == 9 ? 0.0f : 0.05f + 0.09f * (float) i;
        own[i]->setValueNotifyingHost (v);
        values.push_back (v);
    }

    stream (*source, noise (2048, 1), { 512 }, 512);
    pump();

    juce::MemoryBlock state;
    source->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto target = load();
    ASSERT_NE (target, nullptr);
    target->prepareToPlay (48000.0, 512);
    target->setStateInformation (state.getData(), (int) state.getSize());
    pump (300);

    const auto restored = ownParameters (*target);
    ASSERT_EQ (restored.size(), own.size());

    for (size_t i = 0; i < values.size(); ++i)
    {
        SCOPED_TRACE ((int) i);
        EXPECT_NEAR (restored[(int) i]->getValue(), values[i], 1e-5f);
        EXPECT_EQ (restored[(int) i]->getText (restored[(int) i]->getValue(), 128),
                   own[(int) i]->getText (own[(int) i]->getValue(), 128));
    }

    // The restored plug-in sounds like the saved one, once both have taken their
    // settings and been reset.
    stream (*target, noise (2048, 1), { 512 }, 512);
    source->reset();
    target->reset();
    pump();
    const auto in = noise (4096, 9);
    const auto a = stream (*source, in, { 512 }, 512);
    const auto b = stream (*target, in, { 512 }, 512);
    EXPECT_EQ (a.first, b.first);

    // A state that is not the plug-in's changes nothing.
    const char junk[] = "not a state chunk";
    target->setStateInformation (junk, (int) sizeof (junk));
    pump();

    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR (restored[(int) i]->getValue(), values[i], 1e-5f) << i;
}

//==============================================================================
// What hosts get wrong, and what the wrapper then does.

// The component's state chunk inside a host state of JUCE's hosting (an IComponent
// element, base64), and a host state that carries only the given chunk.
juce::MemoryBlock componentChunk (juce::AudioPluginInstance& p)
{
    juce::MemoryBlock state, chunk;
    p.getStateInformation (state);

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            chunk.fromBase64Encoding (component->getAllSubText());

    return chunk;
}

void setComponentChunk (juce::AudioPluginInstance& p, const juce::MemoryBlock& chunk)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());
    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary (state, data);
    p.setStateInformation (data.getData(), (int) data.getSize());
}

// Learns controller 21 for Active (which is on) through a restored state, then sends
// the controller at 0 on channel 1 at the given position of calls of callSize samples
// until Active reads off (learn applies controllers on the plug-in's message thread, and
// a restored mapping arrives there too), for up to 10 s.
bool learntControllerReaches (juce::AudioPluginInstance& p, juce::AudioProcessorParameter& active,
                              int callSize, int position)
{
    constexpr int cc = 21;
    setComponentChunk (p, withLearntController (componentChunk (p), cc, "active"));
    pump (200);

    if (active.getValue() < 0.5f)
    {
        ADD_FAILURE() << "Active is off before the controller";
        return false;
    }

    juce::AudioBuffer<float> buffer (2, callSize);

    for (int attempt = 0; attempt < 200; ++attempt)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, 0), position);
        p.processBlock (buffer, midi);
        pump (50);

        if (active.getValue() < 0.5f)
            return true;
    }

    return false;
}

size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    const auto n = std::min (a.size(), b.size());

    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return i;

    return a.size() == b.size() ? std::numeric_limits<size_t>::max() : n;
}

// A call with more samples than the last preparation announced plays exactly as the
// same samples sent in calls of the prepared size (and a last, shorter one) do.
TEST_F (HostedPlugin, ACallLargerThanPreparedPlaysLikeThePreparedSizeCalls)
{
    auto sliced = load (48000.0, 512);
    auto reference = load (48000.0, 512);
    ASSERT_NE (sliced, nullptr);
    ASSERT_NE (reference, nullptr);

    for (auto* p : { sliced.get(), reference.get() })
        for (int i : { 4, 6, 7 }) // Process, Intensity, Stereo Expander
            ownParameters (*p)[i]->setValueNotifyingHost (0.8f);

    struct Case
    {
        int prepared, call;
    };

    const Case cases[] = { { 64, 65 }, { 64, 513 }, { 64, 4096 }, { 64, 8192 }, { 512, 513 }, { 512, 4096 }, { 512, 8192 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.call) + " samples after preparing " + juce::String (c.prepared));

        for (auto* p : { sliced.get(), reference.get() })
        {
            p->prepareToPlay (48000.0, c.prepared);
            p->reset();
        }

        std::vector<int> slices ((size_t) (c.call / c.prepared), c.prepared);

        if (c.call % c.prepared != 0)
            slices.push_back (c.call % c.prepared);

        const auto in = noise ((size_t) c.call * 3, (std::uint32_t) c.call);
        const auto [left, right] = stream (*sliced, in, { c.call }, c.call);
        const auto [refLeft, refRight] = stream (*reference, in, slices, c.prepared);

        ASSERT_EQ (left.size(), in.size());
        EXPECT_EQ (firstDifference (left, refLeft), std::numeric_limits<size_t>::max());
        EXPECT_EQ (firstDifference (right, refRight), std::numeric_limits<size_t>::max());
        EXPECT_LT (std::count (left.begin(), left.end(), 0.0f), (long) in.size() / 10); // played, not silenced
    }

    // An event late in such a call reaches the plug-in: a learnt controller in the
    // last slice still moves its parameter.
    sliced->prepareToPlay (48000.0, 64);
    EXPECT_TRUE (learntControllerReaches (*sliced, *ownParameters (*sliced)[9], 4096, 4000));
}

// The state chunk ends with the wrapper's trailer: [8 bytes 0] [private data]
// [8-byte size of the private data] "JUCEPrivateData". A size field that does not fit
// the chunk is read as no trailer at all; the plug-in then gets the whole chunk and
// restores it (its own data ends at the first zero byte, whatever its length field
// says), or refuses it whole when the chunk is larger than it takes.
TEST_F (HostedPlugin, AStateTrailerSizeThatDoesNotFitTheChunkIsIgnored)
{
    auto source = load();
    auto target = load();
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);

    const auto own = ownParameters (*source);
    const auto targetOwn = ownParameters (*target);

    for (int i = 0; i < 9; ++i)
        own[i]->setValueNotifyingHost (0.1f + 0.08f * (float) i);

    pump();
    const auto chunk = componentChunk (*source);
    const auto defaults = componentChunk (*target);
    const std::string identifier = "JUCEPrivateData";
    const auto length = (std::uint64_t) chunk.getSize();
    const auto sizeField = (size_t) length - identifier.size() - 8;
    ASSERT_GT (length, identifier.size() + 16);
    ASSERT_EQ (std::memcmp ((const char*) chunk.getData() + length - identifier.size(), identifier.data(), identifier.size()), 0);

    std::uint64_t written = 1;
    std::memcpy (&written, (const char*) chunk.getData() + sizeField, 8);
    ASSERT_EQ (written, 0u); // no private data: the plug-in has a bypass of its own

    enum Expect
    {
        restores,
        refuses
    };

    struct Case
    {
        const char* what;
        std::uint64_t size;
        std::uint32_t xmlLength; // 0: as written
        size_t padding;          // bytes of zeros between the plug-in's data and the trailer
        Expect expect;
    };

    constexpr auto huge = std::numeric_limits<std::uint64_t>::max();
    // A size that would make the plug-in's share of the chunk 4 KiB longer than the chunk.
    const auto inflating = huge - (identifier.size() + 16 + 4096) + 1;
    const Case cases[] = {
        { "zero", 0, 0, 0, restores },
        { "the chunk's length", length, 0, 0, restores },
        { "one more", length + 1, 0, 0, restores },
        { "2^63", std::uint64_t { 1 } << 63, 0, 0, restores },
        { "all ones", huge, 0, 0, restores },
        { "4 KiB past the chunk", inflating, 0, 0, restores },
        { "4 KiB past the chunk, with an XML length to match", inflating, (std::uint32_t) length + 4000, 0, restores },
        { "zero, the chunk past 1 MiB", 0, 0, 1 << 20, refuses },
        { "all ones, the chunk past 1 MiB", huge, 0, 1 << 20, refuses },
    };

    const auto pluginPart = (size_t) length - identifier.size() - 16;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setComponentChunk (*target, defaults);
        pump();

        juce::MemoryBlock crafted (chunk.getData(), pluginPart);
        crafted.setSize (pluginPart + c.padding, true);
        crafted.append ((const char*) chunk.getData() + pluginPart, (size_t) length - pluginPart);
        crafted.copyFrom (&c.size, (int) (crafted.getSize() - identifier.size() - 8), 8);

        if (c.xmlLength != 0)
            crafted.copyFrom (&c.xmlLength, 4, 4);

        setComponentChunk (*target, crafted);
        pump (200);

        int asSource = 0, asBefore = 0;

        for (int i = 0; i < 9; ++i)
        {
            asSource += std::abs (targetOwn[i]->getValue() - own[i]->getValue()) < 1.0e-5f ? 1 : 0;
            asBefore += std::abs (targetOwn[i]->getValue() - targetOwn[i]->getDefaultValue()) < 1.0e-5f ? 1 : 0;
        }

        if (c.expect == restores)
            EXPECT_EQ (asSource, 9);
        else
            EXPECT_EQ (asBefore, 9);
    }
}

// An edit controller made by the bundle's factory (our host's own module of it, the
// library JUCE's hosting has loaded) and connected to the loaded instance's component,
// as hosts connect the two, handed to use while it is connected; false when there is none.
template <typename Use>
bool withConnectedController (juce::AudioPluginInstance& p, Use&& use)
{
    auto* component = componentOf (p);

    if (component == nullptr)
    {
        ADD_FAILURE() << "the loaded instance has no component";
        return false;
    }

    const quarnel::test::Vst3Module module (QN_PLUGIN_BUNDLE);
    const quarnel::test::Vst3Instance own (module, *component, nullptr);

    if (! own.made())
    {
        ADD_FAILURE() << "no edit controller from the bundle's factory: " << (module.loaded() ? own.error() : module.error());
        return false;
    }

    use (own.controller());
    return true;
}

// Every parameter's info as a host reads it from a connected edit controller.
std::vector<Steinberg::Vst::ParameterInfo> parameterInfos (juce::AudioPluginInstance& p)
{
    std::vector<Steinberg::Vst::ParameterInfo> infos;

    withConnectedController (p, [&infos] (Steinberg::Vst::IEditController& controller) {
        for (Steinberg::int32 i = 0; i < controller.getParameterCount(); ++i)
        {
            Steinberg::Vst::ParameterInfo info {};

            if (controller.getParameterInfo (i, info) == Steinberg::kResultOk)
                infos.push_back (info);
        }
    });

    return infos;
}

// What a host reads through the VST3 interfaces: every parameter's unit label is empty
// and its value texts carry the unit once (a host that shows the text alone and one that
// puts the label beside it then both show it once); a text typed back with its unit is
// read as the value it shows.
TEST_F (HostedPlugin, ValueTextsCarryTheirUnitAndTheUnitLabelsAreEmpty)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    using namespace Steinberg;
    const auto text = [] (const Vst::String128 t) { return juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) t)); };
    const auto idOf = [] (const char* id) { return (Vst::ParamID) ((juce::uint32) juce::String (id).hashCode() & 0x7fffffffu); };

    const std::pair<const char*, const char*> units[] = {
        { "drive", "dB" },
        { "bassSound", "" },
        { "bassComp", "" },
        { "midHiTune", "kHz" },
        { "processAmount", "" },
        { "lcEq", "" },
        { "intensity", "" },
        { "stereoExpander", "" },
        { "outputGain", "dB" },
        { "active", "" },
        { "bypass", "" },
    };

    struct Shown
    {
        const char* id;
        double normalised;
        const char* text;
    };
    const Shown shown[] = {
        { "drive", 0.5, "0.0 dB" },
        { "drive", 0.525, "0.5 dB" },
        { "drive", 0.0, "-20.7 dB" },
        { "drive", 1.0, "5.6 dB" },
        { "midHiTune", 0.5, "2.80 kHz" },
        { "midHiTune", 0.525, "2.60 kHz" },
        { "midHiTune", 0.0, "22.00 kHz" },
        { "outputGain", 0.0, "-20.7 dB" },
        { "outputGain", 0.5, "0.0 dB" },
        { "bassComp", 0.0, "OFF" },
        { "bassSound", 0.5, "0.0" },
        { "active", 1.0, "On" },
        { "bypass", 0.0, "Off" },
    };

    int checked = 0;

    const bool connected = withConnectedController (*plugin, [&] (Vst::IEditController& controller) {
        std::map<Vst::ParamID, Vst::ParameterInfo> byId;

        for (int32 i = 0; i < controller.getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};

            if (controller.getParameterInfo (i, info) == kResultOk)
                byId[info.id] = info;
        }

        for (const auto& [id, unit] : units)
        {
            SCOPED_TRACE (id);
            const auto found = byId.find (idOf (id));
            ASSERT_NE (found, byId.end());
            EXPECT_EQ (text (found->second.units), juce::String());

            for (int k = 0; k <= 8; ++k)
            {
                Vst::String128 t {};
                ASSERT_EQ (controller.getParamStringByValue (idOf (id), (double) k / 8.0, t), kResultOk);
                EXPECT_TRUE (showsItsUnitOnce (text (t), unit)) << k << "/8";
                ++checked;
            }
        }

        for (const auto& s : shown)
        {
            SCOPED_TRACE (juce::String (s.id) + " at " + juce::String (s.normalised));
            Vst::String128 t {};
            ASSERT_EQ (controller.getParamStringByValue (idOf (s.id), s.normalised, t), kResultOk);
            EXPECT_EQ (text (t), juce::String (s.text));

            if (juce::String (s.text).containsAnyOf ("0123456789"))
            {
                Vst::String128 typed {};
                juce::String (s.text).copyToUTF16 ((juce::CharPointer_UTF16::CharType*) typed, sizeof (typed));
                Vst::ParamValue back = -1.0;
                ASSERT_EQ (controller.getParamValueByString (idOf (s.id), typed, back), kResultOk);
                Vst::String128 again {};
                controller.getParamStringByValue (idOf (s.id), back, again);
                EXPECT_EQ (text (again), juce::String (s.text)) << "read back as " << back;
            }
        }
    });

    EXPECT_TRUE (connected);
    EXPECT_EQ (checked, 11 * 9);
}

// Hosts list every parameter that is not hidden: the wrapper's stand-ins for the MIDI
// controllers of 16 channels (128 controllers, aftertouch and pitch bend each) are
// hidden and read-only, the plug-in's own eleven are not, and a controller sent by the
// host still reaches the plug-in's MIDI learn.
TEST_F (HostedPlugin, TheWrappersMidiControllerParametersAreHiddenAndControllersStillReachLearn)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    juce::StringArray ownIds;

    for (auto* p : ownParameters (*plugin))
        ownIds.add (dynamic_cast<juce::HostedAudioProcessorParameter&> (*p).getParameterID());

    ASSERT_EQ (ownIds.size(), 11);

    using Info = Steinberg::Vst::ParameterInfo;
    const auto infos = parameterInfos (*plugin);
    int own = 0, programs = 0, others = 0, othersHiddenReadOnly = 0, othersAutomatable = 0;

    for (const auto& info : infos)
    {
        if (ownIds.contains (juce::String (info.id)))
        {
            ++own;
            EXPECT_EQ (info.flags & (Info::kIsHidden | Info::kIsReadOnly), 0) << info.id;
            EXPECT_NE (info.flags & Info::kCanAutomate, 0) << info.id;
        }
        else if ((info.flags & Info::kIsProgramChange) != 0)
        {
            ++programs; // the host's program list
        }
        else
        {
            ++others;
            constexpr auto both = Info::kIsHidden | Info::kIsReadOnly;
            othersHiddenReadOnly += (info.flags & both) == both ? 1 : 0;
            othersAutomatable += (info.flags & Info::kCanAutomate) != 0 ? 1 : 0;
        }
    }

    EXPECT_EQ (own, 11);
    EXPECT_LE (programs, 1);
    EXPECT_EQ (others, 16 * 130);
    EXPECT_EQ (othersHiddenReadOnly, others);
    EXPECT_EQ (othersAutomatable, 0);

    plugin->prepareToPlay (48000.0, 512);
    EXPECT_TRUE (learntControllerReaches (*plugin, *ownParameters (*plugin)[9], 512, 100));
}

// The stand-ins are made on request rather than kept as parameter objects, and read as
// such objects did: under the id the MIDI mapping gives for a channel and controller,
// titled by the two, hidden, read-only, valued 0 until the host sets a value, which is
// their own and clamped into 0..1, with the SDK's value text. An index past the list
// or below it is refused, not thrown out of the call.
TEST_F (HostedPlugin, TheMidiControllerStandInsReadAsParametersOfTheirOwn)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    using namespace Steinberg;
    const auto text = [] (const Vst::String128 t) { return juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) t)); };
    bool checked = false;

    withConnectedController (*plugin, [&] (Vst::IEditController& controller) {
        Vst::IMidiMapping* mapping = nullptr;
        ASSERT_EQ (controller.queryInterface (Vst::IMidiMapping::iid, (void**) &mapping), kResultOk);
        const auto count = controller.getParameterCount();
        std::map<Vst::ParamID, Vst::ParameterInfo> byId;

        for (int32 i = 0; i < count; ++i)
        {
            Vst::ParameterInfo info {};
            ASSERT_EQ (controller.getParameterInfo (i, info), kResultTrue) << i;
            EXPECT_TRUE (byId.emplace (info.id, info).second) << "id " << info.id << " twice";
        }

        const auto idOf = [&] (int16 channel, Vst::CtrlNumber number) {
            Vst::ParamID id = 0;
            EXPECT_EQ (mapping->getMidiControllerAssignment (0, channel, number, id), kResultTrue);
            return id;
        };

        for (int16 channel : std::initializer_list<int16> { 0, 7, 15 })
            for (Vst::CtrlNumber number : std::initializer_list<Vst::CtrlNumber> { 0, 64, 127, Vst::kAfterTouch, Vst::kPitchBend })
            {
                const auto id = idOf (channel, number);
                const auto found = byId.find (id);
                ASSERT_NE (found, byId.end()) << channel << "|" << number;
                const auto& info = found->second;
                EXPECT_EQ (text (info.title), "MIDI CC " + juce::String (channel) + "|" + juce::String (number));
                EXPECT_EQ (text (info.units), "");
                EXPECT_EQ (info.flags, Vst::ParameterInfo::kIsHidden | Vst::ParameterInfo::kIsReadOnly);
                EXPECT_EQ (info.stepCount, 0);
                EXPECT_EQ (info.defaultNormalizedValue, 0.0);
                EXPECT_EQ (info.unitId, Vst::kRootUnitId);
                EXPECT_EQ (controller.getParamNormalized (id), 0.0);
            }

        const auto a = idOf (0, 1), b = idOf (15, (int) Vst::kPitchBend), c = idOf (0, 2);
        EXPECT_EQ (controller.setParamNormalized (a, 0.25), kResultTrue);
        EXPECT_EQ (controller.setParamNormalized (b, 1.5), kResultTrue);
        EXPECT_EQ (controller.getParamNormalized (a), 0.25);
        EXPECT_EQ (controller.getParamNormalized (b), 1.0);
        EXPECT_EQ (controller.getParamNormalized (c), 0.0);
        EXPECT_EQ (controller.setParamNormalized (b, -2.0), kResultTrue);
        EXPECT_EQ (controller.getParamNormalized (b), 0.0);
        EXPECT_EQ (controller.normalizedParamToPlain (a, 0.3), 0.3);
        EXPECT_EQ (controller.plainParamToNormalized (a, 0.3), 0.3);

        Vst::String128 shown {};
        EXPECT_EQ (controller.getParamStringByValue (a, 0.5, shown), kResultTrue);
        EXPECT_EQ (text (shown), "0.5000");

        Vst::ParamValue read = 0.0;
        Vst::String128 typed {};
        juce::String ("0.75").copyToUTF16 ((juce::CharPointer_UTF16::CharType*) typed, sizeof (typed));
        EXPECT_EQ (controller.getParamValueByString (a, typed, read), kResultTrue);
        EXPECT_EQ (read, 0.75);

        // An index outside the list is refused (the SDK's container threw out of the call).
        Vst::ParameterInfo outside {};
        EXPECT_EQ (controller.getParameterInfo (count, outside), kResultFalse);
        EXPECT_EQ (controller.getParameterInfo (-1, outside), kResultFalse);
        EXPECT_EQ (controller.getParameterInfo (std::numeric_limits<int32>::min(), outside), kResultFalse);

        mapping->release();
        checked = true;
    });

    EXPECT_TRUE (checked);
}

// A host asks the edit controller's MIDI mapping which parameter carries a controller,
// with whatever bus, channel and controller number it likes (Steinberg's validator asks
// for controller 130 on all 16 channels). Only bus 0, channels 0 to 15 and controllers 0
// to 129 (128 controllers, aftertouch, pitch bend) name a parameter, each its own hidden
// stand-in; anything else is answered false and names nothing.
TEST_F (HostedPlugin, TheMidiMappingAnswersOnlyForControllersItHas)
{
    using namespace Steinberg;
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    std::set<Vst::ParamID> hiddenStandIns;

    for (const auto& info : parameterInfos (*plugin))
        if ((info.flags & Vst::ParameterInfo::kIsHidden) != 0)
            hiddenStandIns.insert (info.id);

    ASSERT_EQ (hiddenStandIns.size(), 16u * 130u);

    struct Case
    {
        int32 bus;
        int16 channel;
        Vst::CtrlNumber controller;
        bool answers;
    };

    constexpr auto maxShort = std::numeric_limits<int16>::max();
    constexpr auto minShort = std::numeric_limits<int16>::min();
    const Case cases[] = {
        { 0, 0, 0, true },
        { 0, 0, 7, true },
        { 0, 15, 127, true },
        { 0, 15, 128, true }, // aftertouch
        { 0, 15, 129, true }, // pitch bend
        { 0, 9, 64, true },
        { 0, 15, 130, false }, // the validator's question
        { 0, 0, 130, false },
        { 0, 16, 0, false },
        { 0, -1, 0, false },
        { 0, 0, -1, false },
        { 0, maxShort, maxShort, false },
        { 0, minShort, 0, false },
        { 0, 0, minShort, false },
        { 0, minShort, minShort, false },
        { 1, 0, 0, false },
        { -1, 0, 0, false },
        { std::numeric_limits<int32>::max(), 15, 129, false },
        { std::numeric_limits<int32>::min(), 0, 0, false },
    };

    const bool connected = withConnectedController (*plugin, [&] (Vst::IEditController& controller) {
        Vst::IMidiMapping* mapping = nullptr;
        ASSERT_EQ (controller.queryInterface (Vst::IMidiMapping::iid, (void**) &mapping), kResultOk);
        ASSERT_NE (mapping, nullptr);
        std::set<Vst::ParamID> named;

        for (const auto& c : cases)
        {
            SCOPED_TRACE ("bus " + std::to_string (c.bus) + ", channel " + std::to_string (c.channel)
                          + ", controller " + std::to_string (c.controller));
            constexpr Vst::ParamID untouched = 0xdeadbeef;
            Vst::ParamID id = untouched;
            const auto result = mapping->getMidiControllerAssignment (c.bus, c.channel, c.controller, id);

            if (c.answers)
            {
                EXPECT_EQ (result, kResultTrue);
                EXPECT_EQ (hiddenStandIns.count (id), 1u) << id << " is not a stand-in";
                EXPECT_TRUE (named.insert (id).second) << "two controllers name " << id;
            }
            else
            {
                EXPECT_EQ (result, kResultFalse);
                EXPECT_EQ (id, untouched);
            }
        }

        // Every controller of every channel has a stand-in of its own.
        std::set<Vst::ParamID> all;

        for (int16 channel = 0; channel < 16; ++channel)
            for (Vst::CtrlNumber cc = 0; cc < Vst::kCountCtrlNumber; ++cc)
                if (Vst::ParamID id = 0; mapping->getMidiControllerAssignment (0, channel, cc, id) == kResultTrue)
                    all.insert (id);

        EXPECT_EQ (all, hiddenStandIns);
        mapping->release();
    });

    EXPECT_TRUE (connected);
}

// A host's parameter points with sample offsets, which JUCE's hosting never sends (it
// sets every value at the start of a call): a parameter queue per parameter, read-only.
struct ParameterPoints : Steinberg::Vst::IParameterChanges
{
    struct Queue : Steinberg::Vst::IParamValueQueue
    {
        Steinberg::Vst::ParamID id = 0;
        std::vector<std::pair<Steinberg::int32, double>> points;

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
        {
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32) points.size(); }

        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset,
                                                Steinberg::Vst::ParamValue& value) override
        {
            if (index < 0 || (size_t) index >= points.size())
                return Steinberg::kResultFalse;

            std::tie (offset, value) = points[(size_t) index];
            return Steinberg::kResultTrue;
        }

        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override
        {
            return Steinberg::kResultFalse;
        }
    };

    std::vector<Queue> queues;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) queues.size(); }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index >= 0 && (size_t) index < queues.size() ? &queues[(size_t) index] : nullptr;
    }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&, Steinberg::int32&) override
    {
        return nullptr;
    }

    // The points of [from, from + length), moved to that range's start.
    ParameterPoints within (Steinberg::int32 from, Steinberg::int32 length) const
    {
        ParameterPoints part;

        for (const auto& q : queues)
        {
            Queue moved;
            moved.id = q.id;

            for (const auto& [offset, value] : q.points)
                if (offset >= from && offset < from + length)
                    moved.points.emplace_back (offset - from, value);

            if (! moved.points.empty())
                part.queues.push_back (moved);
        }

        return part;
    }
};

// One process call straight to the loaded instance's audio processor, as a host makes it:
// samples [offset, offset + n) of the stereo buffers, with the given parameter points.
Steinberg::tresult callProcess (Steinberg::Vst::IAudioProcessor& processor, std::vector<float>* in, std::vector<float>* out,
                                int offset, int n, ParameterPoints& points)
{
    float* inputs[2] = { in[0].data() + offset, in[1].data() + offset };
    float* outputs[2] = { out[0].data() + offset, out[1].data() + offset };
    return quarnel::test::processStereo (processor, inputs, outputs, n, &points);
}

void processDirectly (Steinberg::Vst::IAudioProcessor& processor, std::vector<float>* in, std::vector<float>* out,
                      int offset, int n, ParameterPoints& points)
{
    EXPECT_EQ (callProcess (processor, in, out, offset, n, points), Steinberg::kResultOk);
}

// Parameter points inside a call larger than prepared take effect in the slice they fall
// in, as they would in the call of the prepared size that holds them.
TEST_F (HostedPlugin, ParameterPointsInACallLargerThanPreparedLandInTheirSlice)
{
    constexpr int prepared = 64, call = 256;
    auto sliced = load (48000.0, prepared);
    auto reference = load (48000.0, prepared);
    ASSERT_NE (sliced, nullptr);
    ASSERT_NE (reference, nullptr);

    const auto vstId = [] (juce::AudioPluginInstance& p, int index) {
        return (Steinberg::Vst::ParamID) dynamic_cast<juce::HostedAudioProcessorParameter&> (*ownParameters (p)[index])
            .getParameterID()
            .getLargeIntValue();
    };

    // Output (index 8) at 10 and 150, Drive (0) twice in the second slice, Process (4) late.
    ParameterPoints points;
    points.queues.resize (3);
    points.queues[0].id = vstId (*sliced, 8);
    points.queues[0].points = { { 10, 0.2 }, { 150, 0.8 } };
    points.queues[1].id = vstId (*sliced, 0);
    points.queues[1].points = { { 70, 0.9 }, { 120, 0.7 } };
    points.queues[2].id = vstId (*sliced, 4);
    points.queues[2].points = { { 250, 1.0 } };

    std::vector<std::vector<float>> outputs;
    std::vector<juce::MemoryBlock> states; // before and after the calls, of each

    for (auto* p : { sliced.get(), reference.get() })
    {
        p->prepareToPlay (48000.0, prepared);
        ownParameters (*p)[4]->setValueNotifyingHost (0.6f);
        stream (*p, noise (4096, 3), { prepared }, prepared); // the settings in, the engine warm
        states.push_back (componentChunk (*p));

        Steinberg::Vst::IAudioProcessor* processor = nullptr;
        auto* component = componentOf (*p);
        ASSERT_NE (component, nullptr);
        ASSERT_EQ (component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor), Steinberg::kResultOk);

        const auto left = noise ((size_t) call * 4, 11);
        std::vector<float> in[2] = { left, left }, out[2] = { std::vector<float> (left.size()), std::vector<float> (left.size()) };

        for (auto& x : in[1])
            x *= -0.5f;

        for (int at = 0; at < (int) left.size(); at += call)
        {
            if (p == sliced.get())
            {
                processDirectly (*processor, in, out, at, call, points);
                continue;
            }

            for (int part = 0; part < call; part += prepared)
            {
                auto partPoints = points.within (part, prepared);
                processDirectly (*processor, in, out, at + part, prepared, partPoints);
            }
        }

        processor->release();
        states.push_back (componentChunk (*p));
        outputs.push_back (out[0]);
        outputs.push_back (out[1]);
    }

    EXPECT_EQ (firstDifference (outputs[0], outputs[2]), std::numeric_limits<size_t>::max());
    EXPECT_EQ (firstDifference (outputs[1], outputs[3]), std::numeric_limits<size_t>::max());

    // The points reached both: their states moved, and to the same values.
    EXPECT_NE (states[0], states[1]);
    EXPECT_EQ (states[1], states[3]);
}

// A call with a negative sample count is refused before anything is read or written:
// the host's output buffers stay as they were, and the next call plays as usual.
TEST_F (HostedPlugin, ANegativeSampleCountIsRefused)
{
    constexpr int prepared = 64;
    auto plugin = load (48000.0, prepared);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, prepared);

    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    auto* component = componentOf (*plugin);
    ASSERT_NE (component, nullptr);
    ASSERT_EQ (component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor), Steinberg::kResultOk);

    const auto left = noise ((size_t) prepared, 5);
    std::vector<float> in[2] = { left, left }, out[2] = { std::vector<float> (left.size(), 0.25f),
                                                          std::vector<float> (left.size(), 0.25f) };
    ParameterPoints none;

    for (const int n : { -1, -prepared, std::numeric_limits<int>::min() })
    {
        EXPECT_EQ (callProcess (*processor, in, out, 0, n, none), Steinberg::kInvalidArgument) << n;
        EXPECT_EQ (std::count (out[0].begin(), out[0].end(), 0.25f), prepared) << n;
        EXPECT_EQ (std::count (out[1].begin(), out[1].end(), 0.25f), prepared) << n;
    }

    processDirectly (*processor, in, out, 0, prepared, none);
    EXPECT_LT (std::count (out[0].begin(), out[0].end(), 0.25f), prepared) << "the next call played";
    processor->release();
    plugin->releaseResources();
}

} // namespace
