#include "Vst3DirectHost.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#if defined(_WIN32)
 #define WIN32_LEAN_AND_MEAN
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace quarnel::test
{

using namespace Steinberg;

namespace
{

// A host object that lives as long as the host: counting references would only
// cost the plug-in's calls.
template <class Interface>
struct HostObject : Interface
{
    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (queried, Interface::iid.toTUID()) || FUnknownPrivate::iidEqual (queried, FUnknown::iid.toTUID()))
        {
            *obj = this;
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

struct ValueQueue final : HostObject<Vst::IParamValueQueue>
{
    static constexpr int32 capacity = 64;
    Vst::ParamID id = 0;
    int32 count = 0;
    int32 offsets[capacity] {};
    Vst::ParamValue values[capacity] {};

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return count; }

    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= count)
            return kResultFalse;

        offset = offsets[index];
        value = values[index];
        return kResultTrue;
    }

    tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override
    {
        if (count == capacity)
            return kResultFalse;

        offsets[count] = offset;
        values[count] = value;
        index = count++;
        return kResultTrue;
    }
};

struct ParameterChanges final : HostObject<Vst::IParameterChanges>
{
    std::vector<ValueQueue> queues;
    int32 count = 0;

    explicit ParameterChanges (size_t room) : queues (room) {}

    int32 PLUGIN_API getParameterCount() override { return count; }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < count ? &queues[(size_t) index] : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        for (int32 i = 0; i < count; ++i)
            if (queues[(size_t) i].id == id)
                return &queues[(size_t) (index = i)];

        if ((size_t) count == queues.size())
            return nullptr;

        auto& q = queues[(size_t) count];
        q.id = id;
        q.count = 0;
        index = count++;
        return &q;
    }

    void clear() noexcept { count = 0; }
};

struct Events final : HostObject<Vst::IEventList>
{
    static constexpr int32 capacity = 64;
    Vst::Event events[capacity] {};
    int32 count = 0;

    int32 PLUGIN_API getEventCount() override { return count; }

    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        if (index < 0 || index >= count)
            return kResultFalse;

        e = events[index];
        return kResultOk;
    }

    tresult PLUGIN_API addEvent (Vst::Event& e) override
    {
        if (count == capacity)
            return kResultFalse;

        events[count++] = e;
        return kResultOk;
    }

    void clear() noexcept { count = 0; }
};

// A state in memory, read and written as a project file's chunk is.
struct MemoryStream final : HostObject<IBStream>
{
    std::vector<char> bytes;
    size_t position = 0;

    tresult PLUGIN_API read (void* buffer, int32 n, int32* done) override
    {
        const auto k = n > 0 ? std::min ((size_t) n, bytes.size() - std::min (position, bytes.size())) : 0;

        if (k > 0)
            std::memcpy (buffer, bytes.data() + position, k);

        position += k;

        if (done != nullptr)
            *done = (int32) k;

        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 n, int32* done) override
    {
        if (n < 0)
            return kInvalidArgument;

        if (bytes.size() < position + (size_t) n)
            bytes.resize (position + (size_t) n);

        std::memcpy (bytes.data() + position, buffer, (size_t) n);
        position += (size_t) n;

        if (done != nullptr)
            *done = n;

        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position
                                                                      : (int64) bytes.size();

        if (base + pos < 0)
            return kResultFalse;

        position = (size_t) (base + pos);

        if (result != nullptr)
            *result = (int64) position;

        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos == nullptr)
            return kInvalidArgument;

        *pos = (int64) position;
        return kResultOk;
    }
};

struct HostApplication final : HostObject<Vst::IHostApplication>
{
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char text[] = "qn bench host";
        std::fill (name, name + 128, (Vst::TChar) 0);
        std::copy (text, text + sizeof (text) - 1, name);
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kResultFalse;
    }
};

struct ComponentHandler final : HostObject<Vst::IComponentHandler>
{
    mutable std::mutex lock;
    std::map<Vst::ParamID, int> edits;
    Vst3DirectHost::HandlerCalls calls;

    tresult PLUGIN_API beginEdit (Vst::ParamID) override
    {
        const std::lock_guard<std::mutex> hold (lock);
        ++calls.beginEdits;
        return kResultOk;
    }

    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue) override
    {
        const std::lock_guard<std::mutex> hold (lock);
        ++edits[id];
        ++calls.performEdits;
        return kResultOk;
    }

    tresult PLUGIN_API endEdit (Vst::ParamID) override
    {
        const std::lock_guard<std::mutex> hold (lock);
        ++calls.endEdits;
        return kResultOk;
    }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        const std::lock_guard<std::mutex> hold (lock);
        ++calls.restarts;

        if ((flags & Vst::kParamValuesChanged) != 0)
            ++calls.valueRestarts;

        return kResultOk;
    }
};

// The module is entered once while any host holds it, as hosts do.
struct Module
{
#if defined(_WIN32)
    using Handle = HMODULE;
    static constexpr const char* folder = "/Contents/x86_64-win/";
    static constexpr const char* suffix = ".vst3";
#else
    using Handle = void*;
    static constexpr const char* folder = "/Contents/x86_64-linux/";
    static constexpr const char* suffix = ".so";
#endif

    std::mutex lock;
    Handle handle = nullptr;
    int users = 0;
    std::string path;

    template <class Function>
    Function find (const char* name) const
    {
#if defined(_WIN32)
        return reinterpret_cast<Function> (reinterpret_cast<void*> (GetProcAddress (handle, name)));
#else
        return reinterpret_cast<Function> (dlsym (handle, name));
#endif
    }

    bool load (const std::string& file, std::string& error)
    {
#if defined(_WIN32)
        std::wstring wide ((size_t) MultiByteToWideChar (CP_UTF8, 0, file.c_str(), -1, nullptr, 0), L'\0');
        MultiByteToWideChar (CP_UTF8, 0, file.c_str(), -1, wide.data(), (int) wide.size());
        handle = LoadLibraryW (wide.c_str());

        if (handle == nullptr)
        {
            error = "LoadLibrary failed: " + std::to_string (GetLastError());
            return false;
        }

        // Windows modules are entered without an argument.
        auto entry = find<bool (*)()> ("InitDll");
        const bool entered = entry != nullptr && entry();
#else
        handle = dlopen (file.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
        {
            error = std::string ("dlopen: ") + dlerror();
            return false;
        }

        auto entry = find<bool (*) (void*)> ("ModuleEntry");
        const bool entered = entry != nullptr && entry (handle);
#endif

        if (! entered)
        {
            error = "the module's entry failed";
            unload();
            return false;
        }

        return true;
    }

    void unload()
    {
#if defined(_WIN32)
        FreeLibrary (handle);
#else
        dlclose (handle);
#endif
        handle = nullptr;
    }

    IPluginFactory* open (const std::string& bundle, std::string& error)
    {
        const std::lock_guard<std::mutex> hold (lock);
        auto stem = bundle;

        while (! stem.empty() && (stem.back() == '/' || stem.back() == '\\'))
            stem.pop_back();

        const auto root = stem;
        stem = stem.substr (stem.find_last_of ("/\\") + 1);
        stem = stem.substr (0, stem.rfind (".vst3"));
        const auto file = root + folder + stem + suffix;

        if (handle != nullptr && file != path)
        {
            error = "another module is loaded";
            return nullptr;
        }

        if (handle == nullptr)
        {
            if (! load (file, error))
                return nullptr;

            path = file;
        }

        auto get = find<IPluginFactory*(PLUGIN_API*) ()> ("GetPluginFactory");
        auto* factory = get != nullptr ? get() : nullptr;

        if (factory == nullptr)
        {
            error = "no plug-in factory";
            closeLocked();
            return nullptr;
        }

        ++users;
        return factory;
    }

    void close()
    {
        const std::lock_guard<std::mutex> hold (lock);

        if (--users == 0)
            closeLocked();
    }

    void closeLocked()
    {
        if (users > 0 || handle == nullptr)
            return;

#if defined(_WIN32)
        const char* exitName = "ExitDll";
#else
        const char* exitName = "ModuleExit";
#endif

        if (auto exit = find<bool (*)()> (exitName))
            exit();

        unload();
        path.clear();
    }
};

Module& module()
{
    static Module m;
    return m;
}

template <class Interface>
Interface* query (FUnknown* from)
{
    void* obj = nullptr;
    return from != nullptr && from->queryInterface (Interface::iid.toTUID(), &obj) == kResultOk ? static_cast<Interface*> (obj) : nullptr;
}

std::string ascii (const Vst::String128 text)
{
    std::string s;

    for (int i = 0; i < 128 && text[i] != 0; ++i)
        s += text[i] < 128 ? (char) text[i] : '?';

    return s;
}

} // namespace

struct Vst3DirectHost::Impl
{
    std::string error;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    bool active = false, processing = false;

    HostApplication application;
    ComponentHandler handler;
    Events events;
    ParameterChanges input { 16 }, output { 16 };
    Vst::ProcessContext context {};
    Vst::ProcessSetup setup {};
    std::vector<Parameter> parameters;
    std::vector<float> left, right;

    bool load (const std::string& bundle)
    {
        factory = module().open (bundle, error);

        if (factory == nullptr)
            return false;

        TUID componentClass {};
        bool found = false;

        for (int32 i = 0; i < factory->countClasses() && ! found; ++i)
        {
            PClassInfo info {};

            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                std::memcpy (componentClass, info.cid, sizeof (TUID));
                found = true;
            }
        }

        if (! found)
            return fail ("no audio component class");

        if (factory->createInstance (componentClass, Vst::IComponent::iid.toTUID(), (void**) &component) != kResultOk || component == nullptr)
            return fail ("the audio component was not made");

        if (component->initialize (&application) != kResultOk)
            return fail ("the audio component did not initialise");

        processor = query<Vst::IAudioProcessor> (component);

        if (processor == nullptr)
            return fail ("no IAudioProcessor");

        TUID controllerClass {};

        if (component->getControllerClassId (controllerClass) != kResultOk
            || factory->createInstance (controllerClass, Vst::IEditController::iid.toTUID(), (void**) &controller) != kResultOk
            || controller == nullptr)
            return fail ("the edit controller was not made");

        if (controller->initialize (&application) != kResultOk)
            return fail ("the edit controller did not initialise");

        controller->setComponentHandler (&handler);
        componentPoint = query<Vst::IConnectionPoint> (component);
        controllerPoint = query<Vst::IConnectionPoint> (controller);

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }

        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};

            // Hidden ones (the wrapper's MIDI controller stand-ins) are no host's to move.
            if (controller->getParameterInfo (i, info) != kResultOk || (info.flags & Vst::ParameterInfo::kIsHidden) != 0)
                continue;

            parameters.push_back ({ info.id, ascii (info.title), info.defaultNormalizedValue,
                                    (info.flags & Vst::ParameterInfo::kCanAutomate) != 0,
                                    (info.flags & Vst::ParameterInfo::kIsBypass) != 0 });
        }

        return true;
    }

    bool setUpAudio (double rate, int maxBlock)
    {
        Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;

        if (processor->setBusArrangements (&stereo, 1, &stereo, 1) != kResultTrue)
            return fail ("stereo in and out was refused");

        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

        if (component->getBusCount (Vst::kEvent, Vst::kInput) > 0)
            component->activateBus (Vst::kEvent, Vst::kInput, 0, true);

        setup.processMode = Vst::kRealtime;
        setup.symbolicSampleSize = Vst::kSample32;
        setup.maxSamplesPerBlock = maxBlock;
        setup.sampleRate = rate;
        left.assign ((size_t) maxBlock, 0.0f);
        right.assign ((size_t) maxBlock, 0.0f);

        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid;
        context.sampleRate = rate;
        context.tempo = 120.0;

        return start();
    }

    bool start()
    {
        if (processor->setupProcessing (setup) != kResultOk)
            return fail ("setupProcessing failed");

        if (component->setActive (true) != kResultOk)
            return fail ("setActive failed");

        active = true;
        processor->setProcessing (true);
        processing = true;
        return true;
    }

    void stop()
    {
        if (processing)
            processor->setProcessing (false);

        if (active)
            component->setActive (false);

        processing = active = false;
    }

    bool fail (const char* why)
    {
        error = why;
        return false;
    }

    ~Impl()
    {
        if (processor != nullptr)
            stop();

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }

        for (auto* point : { componentPoint, controllerPoint })
            if (point != nullptr)
                point->release();

        if (controller != nullptr)
        {
            controller->setComponentHandler (nullptr);
            controller->terminate();
            controller->release();
        }

        if (processor != nullptr)
            processor->release();

        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }

        if (factory != nullptr)
        {
            factory->release();
            module().close();
        }
    }
};

Vst3DirectHost::Vst3DirectHost (const std::string& bundle, double rate, int maxBlock) : impl (std::make_unique<Impl>())
{
    if (! (impl->load (bundle) && impl->setUpAudio (rate, maxBlock)) && impl->error.empty())
        impl->error = "the bundle did not load";
}

Vst3DirectHost::Vst3DirectHost (const std::string& bundle) : impl (std::make_unique<Impl>())
{
    if (! impl->load (bundle) && impl->error.empty())
        impl->error = "the bundle did not load";
}

Vst3DirectHost::~Vst3DirectHost() = default;

bool Vst3DirectHost::loaded() const noexcept { return impl->error.empty(); }
const std::string& Vst3DirectHost::error() const noexcept { return impl->error; }
const std::vector<Vst3DirectHost::Parameter>& Vst3DirectHost::parameters() const noexcept { return impl->parameters; }
const float* Vst3DirectHost::output (int channel) const noexcept { return channel == 0 ? impl->left.data() : impl->right.data(); }

void Vst3DirectHost::change (int index, int offset, double value) noexcept
{
    changeId (impl->parameters[(size_t) index].id, offset, value);
}

void Vst3DirectHost::process (const float* left, const float* right, int n) noexcept
{
    auto& d = *impl;
    float* in[2] = { const_cast<float*> (left), const_cast<float*> (right) };
    float* out[2] = { d.left.data(), d.right.data() };

    Vst::AudioBusBuffers inBus {}, outBus {};
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers32 = in;
    outBus.channelBuffers32 = out;

    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = n;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    process (data);
}

int Vst3DirectHost::process (Vst::ProcessData& data) noexcept
{
    auto& d = *impl;

    if (data.inputParameterChanges == nullptr)
        data.inputParameterChanges = &d.input;

    if (data.outputParameterChanges == nullptr)
        data.outputParameterChanges = &d.output;

    if (data.inputEvents == nullptr)
        data.inputEvents = &d.events;

    if (data.processContext == nullptr)
        data.processContext = &d.context;

    d.output.clear();
    const auto result = d.processor->process (data);
    d.input.clear();
    d.events.clear();
    d.context.projectTimeSamples += std::max (0, data.numSamples);
    d.context.continousTimeSamples += std::max (0, data.numSamples);
    return result;
}

void Vst3DirectHost::stopAndStart()
{
    impl->stop();
    impl->start();
}

std::vector<char> Vst3DirectHost::componentState()
{
    MemoryStream stream;

    if (impl->component->getState (&stream) != kResultOk)
        return {};

    return std::move (stream.bytes);
}

std::vector<char> Vst3DirectHost::controllerState()
{
    MemoryStream stream;

    if (impl->controller->getState (&stream) != kResultOk)
        return {};

    return std::move (stream.bytes);
}

bool Vst3DirectHost::restore (const std::vector<char>& state)
{
    MemoryStream stream;
    stream.bytes = state;

    if (impl->component->setState (&stream) != kResultOk)
        return false;

    // What the controller answers is its own: the SDK's base answers "not implemented".
    stream.position = 0;
    impl->controller->setComponentState (&stream);
    return true;
}

bool Vst3DirectHost::restoreWithoutComponentState (const std::vector<char>& state, const std::vector<char>& controllerState)
{
    MemoryStream stream;
    stream.bytes = state;

    if (impl->component->setState (&stream) != kResultOk)
        return false;

    // The controller's answer is its own again (the SDK's base keeps no state).
    MemoryStream own;
    own.bytes = controllerState;
    impl->controller->setState (&own);
    return true;
}

bool Vst3DirectHost::midiControllerParameter (int channel, int cc, std::uint32_t& id)
{
    auto* mapping = query<Vst::IMidiMapping> (impl->controller);

    if (mapping == nullptr)
        return false;

    Vst::ParamID found = 0;
    const bool mapped = mapping->getMidiControllerAssignment (0, (int16) channel, (Vst::CtrlNumber) cc, found) == kResultTrue;
    mapping->release();
    id = found;
    return mapped;
}

void Vst3DirectHost::changeId (std::uint32_t id, int offset, double value) noexcept
{
    int32 slot = 0, point = 0;

    if (auto* queue = impl->input.addParameterData (id, slot))
        queue->addPoint (offset, value, point);
}

void Vst3DirectHost::controllerEvent (int channel, int cc, int value, int offset) noexcept
{
    Vst::Event e {};
    e.type = Vst::Event::kLegacyMIDICCOutEvent;
    e.sampleOffset = offset;
    e.midiCCOut.controlNumber = (uint8) cc;
    e.midiCCOut.channel = (int8) channel;
    e.midiCCOut.value = (int8) value;
    impl->events.addEvent (e);
}

Vst::IEditController& Vst3DirectHost::controller() const noexcept
{
    return *impl->controller;
}

Vst::IComponent& Vst3DirectHost::component() const noexcept
{
    return *impl->component;
}

Vst::IAudioProcessor& Vst3DirectHost::processor() const noexcept
{
    return *impl->processor;
}

int Vst3DirectHost::setComponentState (const std::vector<char>& state)
{
    MemoryStream stream;
    stream.bytes = state;
    return impl->component->setState (&stream);
}

int Vst3DirectHost::setControllerComponentState (const std::vector<char>& state)
{
    MemoryStream stream;
    stream.bytes = state;
    return impl->controller->setComponentState (&stream);
}

int Vst3DirectHost::setControllerState (const std::vector<char>& state)
{
    MemoryStream stream;
    stream.bytes = state;
    return impl->controller->setState (&stream);
}

double Vst3DirectHost::normalized (std::uint32_t id)
{
    return impl->controller->getParamNormalized (id);
}

std::string Vst3DirectHost::valueText (std::uint32_t id)
{
    Vst::String128 text {};

    if (impl->controller->getParamStringByValue (id, impl->controller->getParamNormalized (id), text) != kResultOk)
        return {};

    return ascii (text);
}

int Vst3DirectHost::edits (std::uint32_t id) const
{
    const std::lock_guard<std::mutex> hold (impl->handler.lock);
    const auto found = impl->handler.edits.find (id);
    return found != impl->handler.edits.end() ? found->second : 0;
}

Vst3DirectHost::HandlerCalls Vst3DirectHost::handlerCalls() const
{
    const std::lock_guard<std::mutex> hold (impl->handler.lock);
    return impl->handler.calls;
}

} // namespace quarnel::test
