#pragma once

// What the host-thread tests of the built bundle share, on Linux and under Wine: a
// host state with learnt controllers, a guard that ends a hung test, and the bundle's
// folder for a host's own module of it (Vst3Module), which makes instances itself.

#include "HostedBundle.h"
#include "../support/vst3host/Vst3Module.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace quarnel::test::hostthreads
{

inline constexpr int firstCc = 21;
inline constexpr int numMapped = 4;

// The plug-in's first four parameters, in its order; all continuous, so they glide.
inline const char* const mappedIds[numMapped] = { "drive", "bassSound", "bassComp", "midHiTune" };

/** The host's state of a fresh instance with the plug-in's first parameters learnt
    to controllers firstCc, firstCc + 1, ... on channel 1, as a saved project holds
    them. Empty when the state does not have the expected form. */
inline juce::MemoryBlock stateWithMappings (juce::AudioPluginInstance& instance)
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

/** A fresh instance at 48 kHz in blocks of 64, its state restored with the first
    parameters learnt (stateWithMappings) and prepared, as a host reopens a saved
    project; null when the bundle does not load or its state is not of the expected form. */
inline std::unique_ptr<juce::AudioPluginInstance> loadWithLearntControllers()
{
    auto instance = quarnel::test::loadBundle (48000.0, 64);

    if (instance == nullptr)
        return nullptr;

    const auto state = stateWithMappings (*instance);

    if (state.isEmpty())
        return nullptr;

    instance->setStateInformation (state.getData(), (int) state.getSize());
    instance->prepareToPlay (48000.0, 64);
    return instance;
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

/** Ends the process with a message if it is still armed after `seconds`: a hang
    fails the test with its cause named instead of waiting for the runner's limit.
    Generous, for ThreadSanitizer on a loaded machine. */
class HangGuard
{
public:
    HangGuard (const char* what, int seconds)
        : thread ([this, what, seconds] {
              std::unique_lock<std::mutex> lock (mutex);

              if (! done.wait_for (lock, std::chrono::seconds (seconds), [this] { return disarmed; }))
              {
                  std::fprintf (stderr, "hang: %s did not end in %d s\n", what, seconds);
                  std::abort();
              }
          })
    {
    }

    ~HangGuard()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            disarmed = true;
        }

        done.notify_all();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable done;
    bool disarmed = false;
    std::thread thread;
};

/** The bundle's folder, for a host's own Vst3Module of it (the library JUCE's hosting
    has loaded already, entered once more): on Windows QN_PLUGIN_BUNDLE names the
    module inside the bundle, by which JUCE's hosting finds a plug-in there. */
inline std::string bundleFolder()
{
#if defined(_WIN32)
    return juce::File (QN_PLUGIN_BUNDLE).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName().toStdString();
#else
    return QN_PLUGIN_BUNDLE;
#endif
}

} // namespace quarnel::test::hostthreads
