// The built VST3 bundle on the threads a host uses: the test's main thread is the
// host's thread (it creates, sets, restores and deletes instances and runs the host's
// message loop), one more thread plays audio with MIDI, and the plug-in runs its own
// message thread beside them, as it does in a Linux host with no editor open. Learnt
// controllers glide on that thread while the host sets the same parameters and then
// deletes the instance. tools/test.sh runs this program under ThreadSanitizer, where
// a data race fails it; anywhere a crash does.

#include "HostedBundle.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// The plug-in's own parameters, in its order; the wrapper's MIDI-controller
// stand-ins are not automatable and are left out.
juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& p)
{
    juce::Array<juce::AudioProcessorParameter*> own;

    for (auto* param : p.getParameters())
        if (param->isAutomatable())
            own.add (param);

    return own;
}

constexpr int firstCc = 21;
constexpr int numMapped = 4;

// The plug-in's first four parameters, in its order; all continuous, so they glide.
const char* const mappedIds[numMapped] = { "drive", "bassSound", "bassComp", "midHiTune" };

/** The host's state of a fresh instance with the plug-in's first parameters learnt
    to controllers firstCc, firstCc + 1, ... on channel 1, as a saved project holds
    them. Empty when the state does not have the expected form. */
juce::MemoryBlock stateWithMappings (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    auto outer = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = outer != nullptr ? outer->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock chunk;

    if (component == nullptr || ! chunk.fromBase64Encoding (component->getAllSubText()))
        return {};

    auto state = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());

    if (state == nullptr)
        return {};

    auto* mappings = state->createNewChildElement ("MIDI_MAPPINGS");

    for (int i = 0; i < numMapped; ++i)
    {
        if (state->getChildByAttribute ("id", mappedIds[i]) == nullptr)
            return {};

        auto* map = mappings->createNewChildElement ("MAP");
        map->setAttribute ("cc", firstCc + i);
        map->setAttribute ("ch", 1);
        map->setAttribute ("param", mappedIds[i]);
    }

    juce::MemoryBlock newChunk;
    juce::AudioProcessor::copyXmlToBinary (*state, newChunk);
    component->deleteAllTextElements();
    component->addTextElement (newChunk.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*outer, result);
    return result;
}

/** Plays blocks with the learnt controllers moving on every block until stopped. */
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& p) : instance (p), thread ([this] { run(); }) {}

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        for (int k = 0; running.load(); ++k)
        {
            buffer.clear();
            midi.clear();

            for (int i = 0; i < numMapped; ++i)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, firstCc + i, (k * 37 + i * 29) % 128), i);

            instance.processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    }

    juce::AudioPluginInstance& instance;
    std::atomic<bool> running { true };
    std::thread thread;
};

int cycles()
{
    if (const char* text = std::getenv ("QN_THREAD_CYCLES"))
        return std::max (1, std::atoi (text));

    return 300;
}

} // namespace

// The road the loop below relies on: a learnt controller moves its parameter on the
// plug-in's message thread, in steps, and the host hears of it.
TEST (HostThreads, ALearntControllerGlidesAndTheHostHearsIt)
{
    auto instance = quarnel::test::loadBundle (48000.0, 64);
    ASSERT_NE (instance, nullptr);
    const auto state = stateWithMappings (*instance);
    ASSERT_FALSE (state.isEmpty());
    instance->setStateInformation (state.getData(), (int) state.getSize());
    instance->prepareToPlay (48000.0, 64);
    pump (100);

    auto* drive = ownParameters (*instance)[0];
    const float before = drive->getValue();
    const int target = before > 0.5f ? 0 : 127;
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, firstCc, target), 0);
    instance->processBlock (buffer, midi);

    std::vector<float> seen;

    for (int i = 0; i < 300 && (seen.empty() || seen.back() != (float) target / 127.0f); ++i)
    {
        pump (10);

        if (seen.empty() || seen.back() != drive->getValue())
            seen.push_back (drive->getValue());
    }

    ASSERT_FALSE (seen.empty());
    EXPECT_FLOAT_EQ (seen.back(), (float) target / 127.0f) << "the controller's value reached the host";
    EXPECT_GT (seen.size(), 2u) << "it came in glide steps, not in one jump";
    instance->releaseResources();
}

// Several hundred instances, each created, restored with learnt controllers, played
// with those controllers moving while the host sets the same parameters and restores
// the state again, and deleted while its glides still run on the plug-in's message
// thread.
TEST (HostThreads, InstancesGlideWhileTheHostSetsTheirParametersAndGoMidGlide)
{
    std::unique_ptr<juce::AudioPluginInstance> first = quarnel::test::loadBundle (48000.0, 64);
    ASSERT_NE (first, nullptr);
    const auto state = stateWithMappings (*first);
    ASSERT_FALSE (state.isEmpty());
    first.reset();

    const int count = cycles();
    int glidingAtDeletion = 0;

    for (int cycle = 0; cycle < count; ++cycle)
    {
        auto instance = quarnel::test::loadBundle (48000.0, 64);
        ASSERT_NE (instance, nullptr) << "cycle " << cycle;
        instance->setStateInformation (state.getData(), (int) state.getSize());
        instance->prepareToPlay (48000.0, 64);
        const auto own = ownParameters (*instance);
        ASSERT_GE (own.size(), numMapped);

        // Parameters 0 and 1 only glide; 2 and 3 are also set by the host.
        auto* glideOnly = own[1];
        const float start = glideOnly->getValue();
        bool moved = false;

        {
            const AudioThread audio (*instance);

            for (int step = 0; step < 1000 && ! (moved && step >= 8); ++step)
            {
                own[2]->setValueNotifyingHost ((float) ((step * 7 + cycle) % 20) / 19.0f);
                own[3]->setValueNotifyingHost ((float) ((step * 11 + cycle) % 20) / 19.0f);

                // A project reloaded while the controllers glide.
                if (moved && step % 4 == 0)
                    instance->setStateInformation (state.getData(), (int) state.getSize());

                pump (1);
                moved = moved || glideOnly->getValue() != start;
            }
        }

        ASSERT_TRUE (moved) << "cycle " << cycle << ": the learnt controller never moved its parameter";

        // The last controller values glide on for 14 ticks: one more step seen, and
        // the instance goes at once, in the middle of its glides.
        const float last = glideOnly->getValue();

        for (int i = 0; i < 500 && glideOnly->getValue() == last; ++i)
            pump (1);

        glidingAtDeletion += glideOnly->getValue() != last ? 1 : 0;
        instance.reset();
    }

    std::printf ("%d of %d instances were deleted in the middle of a glide\n", glidingAtDeletion, count);
    EXPECT_GT (glidingAtDeletion, count / 2);
}
