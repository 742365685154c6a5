#pragma once

#include "client/hw/HwIds.h"
#include "client/hw/HwMidiLearn.h"
#include "client/hw/HwParamLayout.h"
#include "client/hw/HwPort.h"
#include "client/hw/HwTaps.h"
#include "client/hw/HwUndoHistory.h"
#include "client/hw/HwUnitSpec.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quarnel::hw
{

/** The plug-in's audio processor for one modelled unit. */
class Processor : public juce::AudioProcessor
{
public:
    /** The A/B compare slots. */
    enum Slot : int
    {
        A = 0,
        B = 1
    };

    /** Reports a changed port latency to the host from the message thread, at 10 Hz. */
    class LatencyWatch : public juce::Timer
    {
    public:
        explicit LatencyWatch (Processor& ownerToUse) : owner (ownerToUse) {}
        ~LatencyWatch() override { stopTimer(); }
        void timerCallback() override;

    private:
        Processor& owner;
    };

    /** The part of a restore, or of a program change, that a host delivered on
        another thread, waiting for the message thread: program, user preset
        name and, for a restore, view properties, A/B slot, MIDI mappings and
        the clearing of both undo histories. */
    struct PendingSession
    {
        int program = 0;
        juce::String userPreset;
        bool restore = false;
        juce::ValueTree view;
        Slot compareSlot = A;
        Snapshot compareOther;
    };

    /** Runs the pending session on the message thread; cancelled when the processor goes. */
    class SessionUpdater : public juce::AsyncUpdater
    {
    public:
        explicit SessionUpdater (Processor& ownerToUse) : owner (ownerToUse) {}
        ~SessionUpdater() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override;

    private:
        Processor& owner;
    };

    /** Holds the message thread between two of its messages while a processor is
        built or destroyed on another thread (hosts create and delete instances on
        their own thread): the timers of MIDI learn, the latency watch and the
        parameter tree start while the processor is still being built, and a stopped
        JUCE timer may still be called once, since JUCE calls timers back without its
        lock. While held, no timer or asynchronous callback can run on a part that is
        not built yet or is being destroyed. Nothing is held on the message thread.
        On Linux that is the message manager's lock, which JUCE's own message thread
        serves. On Windows the message thread is the host's, which may be waiting for
        the very thread that builds the processor (a scan, a parallel session load):
        the hold there is the lock the message thread keeps while a message's
        callback runs, so it waits only for a callback that is running. */
    class MessageThreadHold
    {
    public:
        enum Engaged
        {
            engaged
        };

        explicit MessageThreadHold (Engaged) { engage(); }
        void engage();
        void release() { lock.reset(); }

    private:
#if JUCE_WINDOWS
        std::optional<juce::ScopedLock> lock;
#else
        std::optional<juce::MessageManagerLock> lock;
#endif
    };

    explicit Processor (UnitSpec unitSpec);
    ~Processor() override;

    // juce::AudioProcessor
    const juce::String getName() const override;
    juce::StringArray getAlternateDisplayNames() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    void reset() override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    /** How createEditor makes the editor. The editor sits in a library above the
        framework and installs itself (editor/HwEditor.h, installEditor). */
    using EditorFactory = juce::AudioProcessorEditor* (*) (Processor&);
    static void setEditorFactory (EditorFactory factory) noexcept;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    /** Largest host state chunk restored, in bytes (as large as the largest preset
        file); no real state comes near it, and a larger one changes nothing. */
    static constexpr int maxStateSize = 1048576;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Lookups (message thread)
    const ParamSpec* paramSpec (const juce::String& id) const;
    juce::RangedAudioParameter* parameter (const juce::String& id) const;
    int bypassIndex() const;

    // Latency
    void reportLatency (int samples);

    // Programs and preset tags
    void applyPreset (const Preset& preset);
    void stepPreset (int delta);
    juce::String presetDisplayName() const;
    void resetToDefaults();
    juce::String presetTag() const;
    void applyPresetTag (const juce::String& tag);

    // A/B compare
    void selectCompareSlot (Slot slot);
    void copyAToB();
    Snapshot getOtherSlot() const;
    juce::ValueTree writeCompare() const;
    void readCompare (const juce::ValueTree& compare);

    /** The COMPARE tree for a slot mark and an inactive setting. */
    juce::ValueTree compareTree (Slot slot, const Snapshot& other) const;

    /** Reads a COMPARE tree (or an invalid one) into a slot mark and an inactive
        setting; non-finite stored values count as missing. */
    std::pair<Slot, Snapshot> parseCompare (const juce::ValueTree& compare) const;

    // Host state: the message-thread part of a restore
    /** Applies the pending session now, on the message thread; nothing when none waits. */
    void applyPendingSession();

    /** Called on the message thread once a restored host state is in place, after
        every lock is released: the open editor takes the view properties over at
        once, so that a host asking for its size next hears the restored one. */
    std::function<void()> onStateRestored;

    // View properties
    juce::var getViewProperty (const juce::Identifier& key, const juce::var& defaultValue) const;
    void setViewProperty (const juce::Identifier& key, const juce::var& value);

    // User preset state
    std::unique_ptr<juce::XmlElement> userPresetXml();
    bool loadUserPresetState (const juce::XmlElement& document, const juce::String& name);

    // What the editor, the displays and the preset files use (message thread)
    const UnitSpec& getSpec() const noexcept { return spec; }
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameterTree; }
    const juce::AudioProcessorValueTreeState& getParameterTree() const noexcept { return parameterTree; }
    /** The host parameters in host order; fixed once the processor is built. */
    const std::vector<juce::RangedAudioParameter*>& getParams() const noexcept { return params; }
    juce::RangedAudioParameter* getBypassParam() const noexcept { return bypassParam; }
    /** Every host parameter's normalised value, in ParamSpec order (a setting without
        a host parameter reads 0). */
    std::vector<float> currentValues() const;
    /** Whether the bypass parameter is on; false for a unit without one. */
    bool isBypassed() const;
    const std::vector<int>& getProgramOrder() const noexcept { return programOrder; }
    Taps& getTaps() noexcept { return taps; }
    UndoHistory& getUndoHistory() noexcept { return undoHistory; }
    const UndoHistory& getUndoHistory() const noexcept { return undoHistory; }
    MidiLearn& getMidiLearn() noexcept { return midiLearn; }
    const MidiLearn& getMidiLearn() const noexcept { return midiLearn; }
    Slot getActiveSlot() const noexcept { return activeSlot.load(); }

    /** The loaded user preset's name, empty when none (message thread). */
    const juce::String& getUserPresetName() const noexcept { return userPresetName; }
    /** Names the loaded user preset (message thread); takes the session lock. */
    void setUserPresetName (const juce::String& name);
    /** The type of the parameter tree's state, which a preset file must carry; taken
        under the session lock, since a host's restore on its own thread replaces it. */
    juce::String stateTag() const;

    /** Program order: uncategorised presets in list order, then each category's presets,
        categories in first-seen order. */
    static std::vector<int> buildProgramOrder (const std::vector<Preset>& presets);

    /** Reaches inside for tests and benchmarks only (defined in their support code). */
    struct TestAccess;

private:
    // Audio path: the dry ring of the bypass. Audio thread (and prepareToPlay, which
    // never runs with it): no lock, no allocation.
    /** Stores a block in the dry ring and leaves it untouched; either pointer may be null. */
    void keepDry (const float* left, const float* right, int numSamples) noexcept;
    /** Replaces a block, in place, by the stored input delayed by the reported latency. */
    void delayDry (float* left, float* right, int numSamples) noexcept;
    void clearDry() noexcept;
    /** Carries out a pending reset(): the port's restart and an empty dry ring. */
    void resetBeforeBlock() noexcept;

    /** Samples per channel of the dry ring for a reported latency: the smallest power of
        two strictly greater than the larger of the latency and 4096. */
    static int dryLengthFor (int latencySamples) noexcept;

    /** First, so that it is held before every other member is built and after every
        other member has gone. */
    MessageThreadHold messageThreadHold { MessageThreadHold::engaged };
    /** Written on the message thread only, under sessionLock; read there freely. */
    juce::String userPresetName;
    UnitSpec spec;
    juce::AudioProcessorValueTreeState parameterTree;
    std::unique_ptr<Port> port;
    std::vector<juce::RangedAudioParameter*> params;
    juce::RangedAudioParameter* bypassParam = nullptr;
    std::vector<float> values;
    std::vector<int> valueSlots; // for each entry of params, its index in values (ParamSpec order)
    std::vector<float> scratch;
    std::vector<float> dryRing;
    int dryLength = 0;
    int dryWrite = 0;
    std::vector<int> programOrder;
    Taps taps;
    double lastSampleRate = 0.0;
    /** Set by reset() on any thread; the next block restarts the port and empties the
        dry ring before it plays. A preparation drops it: it starts the port anew itself. */
    std::atomic<bool> resetPending { false };
    std::atomic<int> currentProgram { 0 };
    UndoHistory undoHistory;
    MidiLearn midiLearn;
    std::atomic<Slot> activeSlot { A };
    Snapshot otherSlot;
    UndoHistory::Stacks otherStacks;
    juce::CriticalSection compareLock;
    /** Written on the message thread only, under sessionLock; read there freely. */
    juce::ValueTree viewTree;
    std::atomic<int> pendingLatency { 0 };
    std::atomic<int> reportedLatency { 0 };
    LatencyWatch latencyWatch;

    /** Guards userPresetName, viewTree and pendingSession against hosts that save or
        restore their state on a thread other than the message thread. The message
        thread writes those members only under it; other threads only read them under
        it. Taken by no audio-thread code. */
    juce::CriticalSection sessionLock;
    std::optional<PendingSession> pendingSession;

    /** Whether pendingSession holds a session: set after it is stored, cleared when the
        message thread takes it over; read without the lock where no lock may be taken. */
    std::atomic<bool> sessionWaiting { false };
    SessionUpdater sessionUpdater { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};

} // namespace quarnel::hw
