#pragma once

// A small VST3 host of our own, which the tests and the benchmarks share: it loads a
// bundle's module, makes its audio component and edit controller, connects them,
// sets up stereo processing (unless made for the view alone) and runs process calls
// as a host's audio thread does, with the host's own parameter changes (points at
// sample offsets inside the block) in ProcessData, MIDI controllers as events, a play
// context and a queue for the plug-in's own output changes. Its component handler
// counts the controller's edits and update requests. It speaks the SDK's interfaces
// alone, on Linux (dlopen) and Windows (LoadLibrary), as any host does; the module
// and the instance are Vst3Module's and Vst3Instance's.
//
// Setup, teardown, states and the controller's values belong on the thread that
// made the host (a host's UI thread; a test may restore a state from another, as
// hosts that load projects off it do); process () on the audio thread, one call at a
// time. Nothing in process () allocates: the parameter queues and the event list
// have fixed room.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Steinberg::Vst
{
class IAudioProcessor;
class IComponent;
class IEditController;
class IParameterChanges;
struct ProcessData;
} // namespace Steinberg::Vst

namespace quarnel::test
{

class Vst3DirectHost
{
public:
    struct Parameter
    {
        std::uint32_t id = 0;
        std::string title;
        double defaultValue = 0.0;
        bool automatable = false, bypass = false;
    };

    /** Loads the bundle (its .vst3 folder) and prepares it at this rate and largest
        block size; error () says why when it fails. */
    Vst3DirectHost (const std::string& bundle, double rate, int maxBlock);

    /** Loads the bundle and connects its component and controller with no audio set
        up, as a host that shows the plug-in's view before it plays: process () and
        stopAndStart () are not for such a host. */
    explicit Vst3DirectHost (const std::string& bundle);
    ~Vst3DirectHost();

    bool loaded() const noexcept;
    const std::string& error() const noexcept;

    /** The controller's parameters that are not hidden, in its order. */
    const std::vector<Parameter>& parameters() const noexcept;

    /** Queues a change of parameters()[index] at this sample offset for the next
        process call; points of one parameter come in rising offsets. */
    void change (int index, int offset, double value) noexcept;

    /** One process call of n samples (1..maxBlock) from these inputs into outputs (),
        with the changes queued since the last call. */
    void process (const float* left, const float* right, int n) noexcept;

    const float* output (int channel) const noexcept;

    /** A host's stop and start: processing off, deactivated, set up again at the
        same rate and block size, activated, processing on. */
    void stopAndStart();

    /** The audio component's state as a host saves it with a project (getState);
        empty if the component gave none. */
    std::vector<char> componentState();

    /** The edit controller's own state (its getState); empty if it gave none. */
    std::vector<char> controllerState();

    /** A project's state restored as hosts load one: setState on the component, then
        the same bytes to the controller's setComponentState. False if the
        component refused them. */
    bool restore (const std::vector<char>& state);

    /** A project's state restored as hosts restore it that never call
        setComponentState: setState on the component, then the controller's own
        saved state to its setState. False if the component refused its state. */
    bool restoreWithoutComponentState (const std::vector<char>& state, const std::vector<char>& controllerState);

    /** The parameter the controller's MIDI mapping gives controller cc on channel
        (0-based) of the first event input, as a host asks before it sends that
        controller as parameter changes; false where there is none. */
    bool midiControllerParameter (int channel, int cc, std::uint32_t& id);

    /** Queues a change of the parameter of this id (any, hidden ones too). */
    void changeId (std::uint32_t id, int offset, double value) noexcept;

    /** Queues controller cc at value (0..127) on channel (0-based) as a MIDI
        controller event for the next process call. */
    void controllerEvent (int channel, int cc, int value, int offset) noexcept;

    /** The edit controller, for what a host does with it beside the audio (its view). */
    Steinberg::Vst::IEditController& controller() const noexcept;

    /** The audio component and its processor, for a host's own calls in any order (a
        test of the interfaces themselves): what such calls set up and activate, they
        also stop and deactivate before the host is deleted. */
    Steinberg::Vst::IComponent& component() const noexcept;
    Steinberg::Vst::IAudioProcessor& processor() const noexcept;

    /** One process call on the caller's buffers and setup (sample size, count, buses,
        silence flags), with the host's changes and events queued since the last call
        and its play context where the call names none; the processor's answer. */
    int process (Steinberg::Vst::ProcessData& data) noexcept;

    /** One stereo process call of n samples in double precision on the caller's
        buffers, as process() makes it; the processor's answer. */
    int processDoubles (double** inputs, double** outputs, int n) noexcept;

    /** These bytes handed to the component's setState, the controller's
        setComponentState and the controller's setState, each alone; their answers. */
    int setComponentState (const std::vector<char>& state);
    int setControllerComponentState (const std::vector<char>& state);
    int setControllerState (const std::vector<char>& state);

    /** The controller's normalised value of this parameter. */
    double normalized (std::uint32_t id);

    /** The controller's text for this parameter's current value. */
    std::string valueText (std::uint32_t id);

    /** How many performEdit calls for this parameter the component handler has seen. */
    int edits (std::uint32_t id) const;

    /** Every call the component handler has seen, counted by kind. */
    struct HandlerCalls
    {
        int beginEdits = 0, performEdits = 0, endEdits = 0;
        int restarts = 0, valueRestarts = 0; // restartComponent; those with kParamValuesChanged
    };

    HandlerCalls handlerCalls() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

/** One process call of n samples from a stereo input bus into a stereo output bus, in
    single precision, in real time, as a host makes it, with these parameter changes (or
    none) and no events or context: the call Vst3DirectHost makes of its own buffers,
    for a processor another host made (one JUCE's hosting loaded). The processor's
    answer. */
int processStereo (Steinberg::Vst::IAudioProcessor& processor, float** inputs, float** outputs, int n,
                   Steinberg::Vst::IParameterChanges* changes = nullptr) noexcept;

} // namespace quarnel::test
