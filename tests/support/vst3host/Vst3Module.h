#pragma once

// The part of our VST3 host that every host has: a bundle's module, loaded and
// entered as hosts do, its factory, and the instances a host makes of it (the audio
// component and its edit controller, created, initialised and connected, then torn
// down in the host's order). Vst3DirectHost is built on it; tests that host the
// bundle through JUCE's hosting use it beside that for the instances a host makes
// itself: on worker threads, or a controller of its own for a loaded component.

#include <string>

namespace Steinberg
{
class FUnknown;
class IPluginFactory;

namespace Vst
{
class IAudioProcessor;
class IComponent;
class IComponentHandler;
class IConnectionPoint;
class IEditController;
} // namespace Vst
} // namespace Steinberg

namespace quarnel::test
{

/** The module inside a bundle (its .vst3 folder), loaded and entered by the first of
    these in the process and left and unloaded after the last (ModuleEntry and
    ModuleExit on Linux, InitDll and ExitDll on Windows), as a host holds it while any
    of its plug-ins lives. One the process has loaded already (JUCE's hosting) is the
    same module, entered once more. Open and close it on one thread; its factory
    makes instances on any. */
class Vst3Module
{
public:
    explicit Vst3Module (const std::string& bundle);
    ~Vst3Module();

    Vst3Module (const Vst3Module&) = delete;
    Vst3Module& operator= (const Vst3Module&) = delete;

    /** Whether the module and its audio component's class were found; error () says
        why not. */
    bool loaded() const noexcept;
    const std::string& error() const noexcept;

    Steinberg::IPluginFactory& factory() const noexcept;

    /** The class of the factory's first audio component. */
    const char* componentClass() const noexcept;

private:
    Steinberg::IPluginFactory* pluginFactory = nullptr;
    char audioClass[16] {};
    std::string why;
};

/** One instance of a module's plug-in as a host makes it on the calling thread, held
    until deleted: torn down then in the host's order (disconnected, the handler
    taken back, terminated, released). made () tells whether every step succeeded;
    what did is torn down all the same. */
class Vst3Instance
{
public:
    /** The audio component and the edit controller of the class it names, both
        initialised with this host context (which may be null), the handler given to
        the controller, and the two connected to each other. */
    Vst3Instance (const Vst3Module& module, Steinberg::FUnknown* context, Steinberg::Vst::IComponentHandler* handler = nullptr);

    /** An edit controller of its own for a component another host made and holds
        (one that JUCE's hosting loaded), of the class the component names,
        initialised with this context and connected to the component from its own
        side only: the component keeps its own controller. */
    Vst3Instance (const Vst3Module& module, Steinberg::Vst::IComponent& hosted, Steinberg::FUnknown* context);

    ~Vst3Instance();

    Vst3Instance (const Vst3Instance&) = delete;
    Vst3Instance& operator= (const Vst3Instance&) = delete;

    bool made() const noexcept;
    const std::string& error() const noexcept;

    /** Its component and processor (the hosted component for a controller of its
        own, and no processor), and its controller; valid when made (). */
    Steinberg::Vst::IComponent& component() const noexcept;
    Steinberg::Vst::IAudioProcessor& processor() const noexcept;
    Steinberg::Vst::IEditController& controller() const noexcept;

private:
    bool makeController (const Vst3Module& module, Steinberg::FUnknown* context);
    bool fail (const char* reason);

    Steinberg::Vst::IComponent* audio = nullptr;
    Steinberg::Vst::IAudioProcessor* audioProcessor = nullptr;
    Steinberg::Vst::IEditController* edit = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    Steinberg::Vst::IComponentHandler* componentHandler = nullptr;
    bool ownsComponent = false, componentConnected = false, controllerConnected = false;
    std::string why;
};

} // namespace quarnel::test
