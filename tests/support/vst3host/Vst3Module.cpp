#include "Vst3Module.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#if defined(_WIN32)
 #define WIN32_LEAN_AND_MEAN
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

#include <cstring>
#include <mutex>

namespace quarnel::test
{

using namespace Steinberg;

namespace
{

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

} // namespace

Vst3Module::Vst3Module (const std::string& bundle)
{
    pluginFactory = module().open (bundle, why);

    if (pluginFactory == nullptr)
        return;

    for (int32 i = 0; i < pluginFactory->countClasses(); ++i)
    {
        PClassInfo info {};

        if (pluginFactory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            static_assert (sizeof (audioClass) == sizeof (TUID));
            std::memcpy (audioClass, info.cid, sizeof (TUID));
            return;
        }
    }

    why = "no audio component class";
}

Vst3Module::~Vst3Module()
{
    if (pluginFactory != nullptr)
    {
        pluginFactory->release();
        module().close();
    }
}

bool Vst3Module::loaded() const noexcept { return why.empty(); }
const std::string& Vst3Module::error() const noexcept { return why; }
IPluginFactory& Vst3Module::factory() const noexcept { return *pluginFactory; }
const char* Vst3Module::componentClass() const noexcept { return audioClass; }

Vst3Instance::Vst3Instance (const Vst3Module& module, FUnknown* context, Vst::IComponentHandler* handler)
    : ownsComponent (true)
{
    if (! module.loaded())
    {
        fail ("the module did not load");
        return;
    }

    if (module.factory().createInstance (module.componentClass(), Vst::IComponent::iid.toTUID(), (void**) &audio) != kResultOk || audio == nullptr)
    {
        audio = nullptr;
        fail ("the audio component was not made");
        return;
    }

    if (audio->initialize (context) != kResultOk)
    {
        fail ("the audio component did not initialise");
        return;
    }

    audioProcessor = query<Vst::IAudioProcessor> (audio);

    if (audioProcessor == nullptr)
    {
        fail ("no IAudioProcessor");
        return;
    }

    if (! makeController (module, context))
        return;

    if (handler != nullptr)
    {
        componentHandler = handler;
        edit->setComponentHandler (handler);
    }

    if (componentPoint == nullptr || controllerPoint == nullptr)
    {
        fail ("no connection points");
        return;
    }

    componentConnected = componentPoint->connect (controllerPoint) == kResultOk;
    controllerConnected = controllerPoint->connect (componentPoint) == kResultOk;

    if (! (componentConnected && controllerConnected))
        fail ("the component and the controller did not connect");
}

Vst3Instance::Vst3Instance (const Vst3Module& module, Vst::IComponent& hosted, FUnknown* context)
    : audio (&hosted)
{
    if (! module.loaded())
    {
        fail ("the module did not load");
        return;
    }

    if (! makeController (module, context))
        return;

    if (componentPoint == nullptr || controllerPoint == nullptr)
    {
        fail ("no connection points");
        return;
    }

    controllerConnected = controllerPoint->connect (componentPoint) == kResultOk;

    if (! controllerConnected)
        fail ("the controller did not connect to the component");
}

bool Vst3Instance::makeController (const Vst3Module& module, FUnknown* context)
{
    TUID controllerClass {};

    if (audio->getControllerClassId (controllerClass) != kResultOk)
        return fail ("the component names no controller class");

    if (module.factory().createInstance (controllerClass, Vst::IEditController::iid.toTUID(), (void**) &edit) != kResultOk || edit == nullptr)
    {
        edit = nullptr;
        return fail ("the edit controller was not made");
    }

    if (edit->initialize (context) != kResultOk)
        return fail ("the edit controller did not initialise");

    componentPoint = query<Vst::IConnectionPoint> (audio);
    controllerPoint = query<Vst::IConnectionPoint> (edit);
    return true;
}

bool Vst3Instance::fail (const char* reason)
{
    why = reason;
    return false;
}

Vst3Instance::~Vst3Instance()
{
    if (componentConnected)
        componentPoint->disconnect (controllerPoint);

    if (controllerConnected)
        controllerPoint->disconnect (componentPoint);

    for (auto* point : { componentPoint, controllerPoint })
        if (point != nullptr)
            point->release();

    if (edit != nullptr)
    {
        if (componentHandler != nullptr)
            edit->setComponentHandler (nullptr);

        edit->terminate();
        edit->release();
    }

    if (audioProcessor != nullptr)
        audioProcessor->release();

    if (ownsComponent && audio != nullptr)
    {
        audio->terminate();
        audio->release();
    }
}

bool Vst3Instance::made() const noexcept { return why.empty(); }
const std::string& Vst3Instance::error() const noexcept { return why; }
Vst::IComponent& Vst3Instance::component() const noexcept { return *audio; }
Vst::IAudioProcessor& Vst3Instance::processor() const noexcept { return *audioProcessor; }
Vst::IEditController& Vst3Instance::controller() const noexcept { return *edit; }

} // namespace quarnel::test
