/*
 * Plays a VST3 bundle's audio effect in the calling process, straight through the SDK's
 * interfaces. A Module shared by the whole process loads the binary and counts its users. Each
 * host's Impl builds its own component, processor and controller from the factory and undoes that
 * in reverse order when destroyed. Between process calls, change () gathers points in a fixed set
 * of queues; process () hands these to the plug-in, then empties them and moves the play position
 * on. An empty error string is what marks a host as loaded.
 */
#include "Vst3DirectHost.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace qnbench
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

    // A constant count means no release by the plug-in can delete the object, so these can be
    // plain members and vector elements owned by the host.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// One parameter's points for one block, in fixed arrays so that adding a point allocates nothing.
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

    // Points are stored in call order without sorting, so the caller must bring offsets in rising
    // order. The index handed back is the new point's place: the first gets 0 and leaves count at
    // 1. With 64 points held, the next is refused and nothing changes.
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

// The queues are built once and reused for every block; only the first count of them are in use.
// The vector never grows after construction, so pointers handed to the plug-in stay valid.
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
        // An id that already has a queue in this block gets the same one again, so each parameter
        // has at most one queue.
        for (int32 i = 0; i < count; ++i)
            if (queues[(size_t) i].id == id)
                return &queues[(size_t) (index = i)];

        // Null when the room is used up: growing would allocate inside a process call and move
        // queues whose addresses are already out.
        if ((size_t) count == queues.size())
            return nullptr;

        auto& q = queues[(size_t) count];
        q.id = id;
        // clear () resets only the outer count, so a reused queue still holds the points of an
        // earlier block until this line.
        q.count = 0;
        index = count++;
        return &q;
    }

    void clear() noexcept { count = 0; }
};

struct EmptyEvents final : HostObject<Vst::IEventList>
{
    int32 PLUGIN_API getEventCount() override { return 0; }
    tresult PLUGIN_API getEvent (int32, Vst::Event&) override { return kResultFalse; }
    tresult PLUGIN_API addEvent (Vst::Event&) override { return kResultFalse; }
};

struct HostApplication final : HostObject<Vst::IHostApplication>
{
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char text[] = "qn bench host";
        // Zeroing all 128 characters first provides the terminator, since the copy below leaves
        // out the literal's own: sizeof is 14, and 13 characters are copied.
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

// Accepts the controller's edits and restart requests and does nothing with them; the only changes
// that reach the input queues are those made through change ().
struct ComponentHandler final : HostObject<Vst::IComponentHandler>
{
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }
};

// The module is entered once while any host holds it, as hosts do.
struct Module
{
    // Guards handle, users and path, as several hosts may open and close the module from different
    // threads.
    std::mutex lock;
    void* handle = nullptr;
    int users = 0;
    std::string path;

    // The first caller loads the binary and runs ModuleEntry; later callers for the same file only
    // fetch the factory and add a user. Only a successful open counts, so only that may be paired
    // with close ().
    IPluginFactory* open (const std::string& bundle, std::string& error)
    {
        const std::lock_guard<std::mutex> hold (lock);
        auto stem = bundle;

        // With a trailing slash left on, the name after the last slash would be empty.
        // "plugins/Foo.vst3" gives the stem "Foo" and the file
        // "plugins/Foo.vst3/Contents/x86_64-linux/Foo.so".
        while (! stem.empty() && stem.back() == '/')
            stem.pop_back();

        stem = stem.substr (stem.find_last_of ('/') + 1);
        stem = stem.substr (0, stem.rfind (".vst3"));
        const auto file = bundle + "/Contents/x86_64-linux/" + stem + ".so";

        if (handle != nullptr && file != path)
        {
            error = "another module is loaded";
            return nullptr;
        }

        if (handle == nullptr)
        {
            // RTLD_NOW binds every function at load, so a missing symbol fails here and no lazy
            // binding falls into a timed call.
            handle = dlopen (file.c_str(), RTLD_NOW | RTLD_LOCAL);

            if (handle == nullptr)
            {
                error = std::string ("dlopen: ") + dlerror();
                return nullptr;
            }

            using Entry = bool (*) (void*);

            if (auto entry = (Entry) dlsym (handle, "ModuleEntry"); entry == nullptr || ! entry (handle))
            {
                error = "ModuleEntry failed";
                dlclose (handle);
                handle = nullptr;
                return nullptr;
            }

            path = file;
        }

        using GetFactory = IPluginFactory* (*)();
        auto get = (GetFactory) dlsym (handle, "GetPluginFactory");
        auto* factory = get != nullptr ? get() : nullptr;

        if (factory == nullptr)
        {
            error = "no plug-in factory";
            // Unloads a module that nobody uses yet; if other hosts hold it, users is above zero
            // and this does nothing.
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

    // The caller must hold lock. The mutex is not recursive, so open () needs this variant rather
    // than close ().
    void closeLocked()
    {
        if (users > 0 || handle == nullptr)
            return;

        using Exit = bool (*)();

        if (auto exit = (Exit) dlsym (handle, "ModuleExit"))
            exit();

        dlclose (handle);
        handle = nullptr;
        path.clear();
    }
};

Module& module()
{
    static Module m;
    return m;
}

// A successful queryInterface adds a reference, so the caller owns the result and must release it.
// Null comes back for a null source or an interface that is not supported.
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

// The pointers stay null until load () reaches them, which is how the destructor knows how much
// there is to undo.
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

    // The plug-in is given the addresses of these objects. As members they outlive the
    // destructor's body, where the plug-in is terminated.
    HostApplication application;
    ComponentHandler handler;
    EmptyEvents events;
    ParameterChanges input { 16 }, output { 16 };
    Vst::ProcessContext context {};
    Vst::ProcessSetup setup {};
    std::vector<Parameter> parameters;
    std::vector<float> left, right;

    // Each step relies on the ones before it. A failure returns at once with error set and leaves
    // what was already made to the destructor.
    bool load (const std::string& bundle, double rate, int maxBlock)
    {
        factory = module().open (bundle, error);

        if (factory == nullptr)
            return false;

        TUID componentClass {};
        bool found = false;

        // The first class in the audio effect category wins, even if the factory offers more.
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

        // The controller has to be a class of its own that the factory can make; a component that
        // names none fails here.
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

        // Linked both ways so that either half can send messages to the other. A plug-in without
        // connection points still loads.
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

        // process () passes two channels each way in every call, so another layout cannot be used.
        // Buses are arranged and switched on before start () activates the component.
        Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;

        if (processor->setBusArrangements (&stereo, 1, &stereo, 1) != kResultTrue)
            return fail ("stereo in and out was refused");

        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

        setup.processMode = Vst::kRealtime;
        setup.symbolicSampleSize = Vst::kSample32;
        setup.maxSamplesPerBlock = maxBlock;
        setup.sampleRate = rate;
        // The plug-in writes straight into these buffers, so a block longer than maxBlock would
        // run past their end.
        left.assign ((size_t) maxBlock, 0.0f);
        right.assign ((size_t) maxBlock, 0.0f);

        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid;
        context.sampleRate = rate;
        context.tempo = 120.0;

        return start();
    }

    // Used by load () and again by stopAndStart (), with the setup kept from loading. Each flag is
    // set only once its step is done, so stop () undoes just what was reached. The result of
    // setProcessing is not checked: the SDK's own base class answers kNotImplemented there.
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

    // The reverse of start (); the flags make a second call, or one after a failed start, do
    // nothing more than is needed.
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

    // Works from whatever point load () reached, since every pointer is tested before use.
    ~Impl()
    {
        if (processor != nullptr)
            stop();

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }

        // Each point holds its own reference from query (), to be given back even when the other
        // is missing and no connection was made.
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

        // The factory's code lives in the module, so it is released before close () may unload
        // that. A null factory means open () failed and counted no user, so there is nothing to
        // close.
        if (factory != nullptr)
        {
            factory->release();
            module().close();
        }
    }
};

Vst3DirectHost::Vst3DirectHost (const std::string& bundle, double rate, int maxBlock) : impl (std::make_unique<Impl>())
{
    // loaded () reads an empty error as success, so a failed load must never leave the text empty.
    if (! impl->load (bundle, rate, maxBlock) && impl->error.empty())
        impl->error = "the bundle did not load";
}

Vst3DirectHost::~Vst3DirectHost() = default;

bool Vst3DirectHost::loaded() const noexcept { return impl->error.empty(); }
const std::string& Vst3DirectHost::error() const noexcept { return impl->error; }
const std::vector<Vst3DirectHost::Parameter>& Vst3DirectHost::parameters() const noexcept { return impl->parameters; }
const float* Vst3DirectHost::output (int channel) const noexcept { return channel == 0 ? impl->left.data() : impl->right.data(); }

// index is not checked and must be valid for parameters (). A point that finds no room in the
// queues is left out without notice.
void Vst3DirectHost::change (int index, int offset, double value) noexcept
{
    int32 slot = 0, point = 0;

    if (auto* queue = impl->input.addParameterData (impl->parameters[(size_t) index].id, slot))
        queue->addPoint (offset, value, point);
}

void Vst3DirectHost::process (const float* left, const float* right, int n) noexcept
{
    auto& d = *impl;
    // The SDK's buffer type is not const, hence the cast; the plug-in reads the caller's own
    // samples, with no copy made.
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
    data.inputParameterChanges = &d.input;
    data.outputParameterChanges = &d.output;
    data.inputEvents = &d.events;
    data.processContext = &d.context;

    // The output queues are emptied before the call, so what the plug-in reports stays there until
    // the next one. The input queues are emptied after it, so that each change is delivered once
    // and change () can start on the next block.
    d.output.clear();
    d.processor->process (data);
    d.input.clear();
    // The play position is that of the block's first sample: with blocks of 512, the third call
    // sees 1024.
    d.context.projectTimeSamples += n;
    d.context.continousTimeSamples += n;
}

// The play position and any queued changes carry over, as only the processing state is touched. If
// the restart fails, error is set and loaded () turns false.
void Vst3DirectHost::stopAndStart()
{
    impl->stop();
    impl->start();
}

} // namespace qnbench
