// Loads the built VST3 bundle through JUCE's VST3 hosting, as a host does, and
// checks what the host sees: identity, parameters, latency, audio at the common
// rates, bypass and the state chunk.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#ifndef QN_PLUGIN_BUNDLE
 #error "QN_PLUGIN_BUNDLE must name the built .vst3 bundle"
#endif

namespace
{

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

    // The plug-in's own parameters; the wrapper's MIDI-controller stand-ins are
    // not automatable and are left out.
    static juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& p)
    {
        juce::Array<juce::AudioProcessorParameter*> own;

        for (auto* param : p.getParameters())
            if (param->isAutomatable())
                own.add (param);

        return own;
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
    EXPECT_EQ (d.manufacturerName, "Quarnel");
    EXPECT_EQ (d.version, "1.0.2");
    EXPECT_EQ (d.category, "Fx|EQ");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

struct Expected
{
    const char* id;
    const char* name;
    float defaultValue;
    const char* text;
};

TEST_F (HostedPlugin, ElevenParametersWithIdsNamesDefaultsAndTexts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    const Expected expected[] = {
        { "drive", "Drive", 0.5f, "0.0 dB" },
        { "bassSound", "Bass Sound", 0.5f, "0.0" },
        { "bassComp", "Bass Compression", 0.0f, "OFF" },
        { "midHiTune", "Mid-Hi Tune", 0.5f, "2.80 kHz" },
        { "processAmount", "Process", 0.0f, "OFF" },
        { "lcEq", "LC-EQ", 0.5f, "10.0" },
        { "intensity", "Intensity", 0.0f, "OFF" },
        { "stereoExpander", "Stereo Expander", 0.0f, "OFF" },
        { "outputGain", "Output", 0.5f, "0.0 dB" },
        { "active", "Active", 1.0f, "On" },
        { "bypass", "Bypass", 0.0f, "Off" },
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
        for (int i : { 4, 6, 7 })   // Process, Intensity, Stereo Expander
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
            same += left[i] == in[i - 16] ? 1 : 0;

        EXPECT_LT (same, in.size() / 100);   // processed, not passed through

        plugin->releaseResources();
    }
}

TEST_F (HostedPlugin, BypassPlaysTheInputDelayedByTheLatency)
{
    auto plugin = load (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    ownParameters (*plugin)[4]->setValueNotifyingHost (1.0f);   // Process up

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
        same += after[i] == in[i - 16] ? 1 : 0;

    EXPECT_LT (same, in.size() / 100);   // processing again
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
        ownParameters (*p)[4]->setValueNotifyingHost (0.9f);   // Process
        ownParameters (*p)[7]->setValueNotifyingHost (0.9f);   // Stereo Expander: no effect on a mono signal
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

    EXPECT_NE (one.getSample (0, 100), in[in.size() - 256 + 100 - 16]);   // processed
}

TEST_F (HostedPlugin, StateSurvivesASaveAndRestore)
{
    auto source = load();
    ASSERT_NE (source, nullptr);
    source->prepareToPlay (48000.0, 512);

    const auto own = ownParameters (*source);
    std::vector<float> values;

    for (int i = 0; i < own.size() - 1; ++i)   // all but bypass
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

} // namespace
