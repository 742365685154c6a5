#pragma once

// What the host-thread tests of the built bundle share, on Linux and under Wine: a
// host state with learnt controllers, a guard that ends a hung test, and the bundle's
// own factory as a host that makes instances itself reaches it.

#include "HostedBundle.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#if defined(_WIN32)
 #define WIN32_LEAN_AND_MEAN
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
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

/** The bundle's own factory, as a host that makes instances itself reaches it: the
    library JUCE's hosting has loaded already, entered once more (ModuleEntry on
    Linux, InitDll on Windows). */
class BundleFactory
{
public:
    BundleFactory()
    {
#if defined(_WIN32)
        // The module inside the bundle, which JUCE's hosting has loaded already.
        library = LoadLibraryW (juce::File (QN_PLUGIN_BUNDLE).getFullPathName().toWideCharPointer());

        if (library == nullptr)
            return;

        using Entry = bool (*)();
        auto* entry = reinterpret_cast<Entry> (reinterpret_cast<void*> (GetProcAddress (library, "InitDll")));
        auto* getFactory = reinterpret_cast<GetFactory> (reinterpret_cast<void*> (GetProcAddress (library, "GetPluginFactory")));
        entered = entry != nullptr && entry();
#else
        const auto libraries = juce::File (QN_PLUGIN_BUNDLE).getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");

        if (libraries.size() != 1
            || (library = dlopen (libraries[0].getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD)) == nullptr)
            return;

        using Entry = bool (*) (void*);
        auto* entry = reinterpret_cast<Entry> (dlsym (library, "ModuleEntry"));
        auto* getFactory = reinterpret_cast<GetFactory> (dlsym (library, "GetPluginFactory"));
        entered = entry != nullptr && entry (library);
#endif
        factory = entered && getFactory != nullptr ? getFactory() : nullptr;

        for (Steinberg::int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info {};

            if (factory->getClassInfo (i, &info) == Steinberg::kResultOk)
            {
                if (std::strcmp (info.category, kVstAudioEffectClass) == 0)
                    std::memcpy (componentClass, info.cid, sizeof (Steinberg::TUID));
                else if (std::strcmp (info.category, kVstComponentControllerClass) == 0)
                    std::memcpy (controllerClass, info.cid, sizeof (Steinberg::TUID));
            }
        }
    }

    ~BundleFactory()
    {
        if (factory != nullptr)
            factory->release();

        if (entered)
        {
#if defined(_WIN32)
            if (auto* exit = reinterpret_cast<bool (*)()> (reinterpret_cast<void*> (GetProcAddress (library, "ExitDll"))))
                exit();
#else
            if (auto* exit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit")))
                exit();
#endif
        }

#if defined(_WIN32)
        if (library != nullptr)
            FreeLibrary (library);
#else
        if (library != nullptr)
            dlclose (library);
#endif
    }

    bool valid() const { return factory != nullptr; }

    /** One instance as a host makes it on the calling thread: the component and the
        edit controller created, initialised and connected, then disconnected,
        terminated and released. False if a step failed. */
    bool makeAndDeleteOne() const
    {
        using namespace Steinberg;
        Vst::IComponent* component = nullptr;
        Vst::IEditController* controller = nullptr;
        Vst::IConnectionPoint* componentPoint = nullptr;
        Vst::IConnectionPoint* controllerPoint = nullptr;

        const bool made = factory->createInstance (componentClass, Vst::IComponent::iid, (void**) &component) == kResultOk
                          && component != nullptr
                          && component->initialize (nullptr) == kResultOk
                          && factory->createInstance (controllerClass, Vst::IEditController::iid, (void**) &controller) == kResultOk
                          && controller != nullptr
                          && controller->initialize (nullptr) == kResultOk
                          && component->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentPoint) == kResultOk
                          && controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerPoint) == kResultOk
                          && componentPoint->connect (controllerPoint) == kResultOk
                          && controllerPoint->connect (componentPoint) == kResultOk;

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }

        if (controller != nullptr)
            controller->terminate();

        if (component != nullptr)
            component->terminate();

        for (FUnknown* object : std::initializer_list<FUnknown*> { componentPoint, controllerPoint, controller, component })
            if (object != nullptr)
                object->release();

        return made;
    }

private:
    using GetFactory = Steinberg::IPluginFactory*(PLUGIN_API*) ();
#if defined(_WIN32)
    HMODULE library = nullptr;
#else
    void* library = nullptr;
#endif
    bool entered = false;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::TUID componentClass {}, controllerClass {};
};

} // namespace quarnel::test::hostthreads
