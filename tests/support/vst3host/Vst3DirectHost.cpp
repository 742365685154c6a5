#include "Vst3DirectHost.h"

#include "Vst3Module.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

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

// The buses and data of a host's process call of n samples from a stereo input bus
// into a stereo output bus, in single or double precision (the buffers' type), in
// real time: the changes, events and context are the caller's to add.
struct StereoCall
{
    Vst::AudioBusBuffers in {}, out {};
    Vst::ProcessData data {};

    StereoCall (float** inputs, float** outputs, int n) noexcept
        : StereoCall (n, Vst::kSample32)
    {
        in.channelBuffers32 = inputs;
        out.channelBuffers32 = outputs;
    }

    StereoCall (double** inputs, double** outputs, int n) noexcept
        : StereoCall (n, Vst::kSample64)
    {
        in.channelBuffers64 = inputs;
        out.channelBuffers64 = outputs;
    }

    StereoCall (const StereoCall&) = delete;
    StereoCall& operator= (const StereoCall&) = delete;

private:
    StereoCall (int n, Vst::SymbolicSampleSizes size) noexcept
    {
        in.numChannels = out.numChannels = 2;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = size;
        data.numSamples = n;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
    }
};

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
    HostApplication application;
    ComponentHandler handler;
    std::unique_ptr<Vst3Module> module;
    std::unique_ptr<Vst3Instance> instance;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IEditController* controller = nullptr;
    bool active = false, processing = false;

    Events events;
    ParameterChanges input { 16 }, output { 16 };
    Vst::ProcessContext context {};
    Vst::ProcessSetup setup {};
    std::vector<Parameter> parameters;
    std::vector<float> left, right;

    bool load (const std::string& bundle)
    {
        module = std::make_unique<Vst3Module> (bundle);

        if (! module->loaded())
            return fail (module->error());

        instance = std::make_unique<Vst3Instance> (*module, &application, &handler);

        if (! instance->made())
            return fail (instance->error());

        component = &instance->component();
        processor = &instance->processor();
        controller = &instance->controller();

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

    bool fail (const std::string& why)
    {
        error = why;
        return false;
    }

    ~Impl()
    {
        if (processor != nullptr)
            stop();

        instance.reset();
        module.reset();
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
    float* in[2] = { const_cast<float*> (left), const_cast<float*> (right) };
    float* out[2] = { impl->left.data(), impl->right.data() };
    StereoCall call (in, out, n);
    process (call.data);
}

int Vst3DirectHost::processDoubles (double** inputs, double** outputs, int n) noexcept
{
    StereoCall call (inputs, outputs, n);
    return process (call.data);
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
    Vst::IMidiMapping* mapping = nullptr;

    if (impl->controller->queryInterface (Vst::IMidiMapping::iid.toTUID(), (void**) &mapping) != kResultOk || mapping == nullptr)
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

int processStereo (Vst::IAudioProcessor& processor, float** inputs, float** outputs, int n, Vst::IParameterChanges* changes) noexcept
{
    StereoCall call (inputs, outputs, n);
    call.data.inputParameterChanges = changes;
    return processor.process (call.data);
}

} // namespace quarnel::test
