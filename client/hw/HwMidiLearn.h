#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace quarnel::hw
{

/** MIDI controller mappings, the learn itself and the hand-over of controller values
    from the audio thread to the message thread. */
class MidiLearn : public juce::Timer
{
public:
    enum State : int
    {
        idle = 0,
        listening = 1,
        heard = 2,
        learned = 3
    };

    struct Mapping
    {
        int cc = -1;
        int channel = -1;
        juce::String paramId;
    };

    struct PendingValue
    {
        juce::RangedAudioParameter* parameter = nullptr;
        float value = 0.0f;
    };

    struct Glide
    {
        juce::RangedAudioParameter* parameter = nullptr;
        float target = 0.0f;
    };

    static constexpr int numChannels = 16;
    static constexpr int numControllers = 128;
    static constexpr int queueSize = 512;

    explicit MidiLearn (juce::AudioProcessorValueTreeState& tree);
    ~MidiLearn() override;

    MidiLearn (const MidiLearn&) = delete;
    MidiLearn& operator= (const MidiLearn&) = delete;

    /** Audio thread: while listening, notes the first controller that changes value;
        otherwise queues the values of mapped controllers. Lock-free, allocation-free. */
    void processMidi (const juce::MidiBuffer& midi) noexcept;

    /** Message thread, at 60 Hz while there is something to do: writes the queued
        values (gliding continuous parameters) and completes a learn that heard a
        controller. */
    void timerCallback() override;

    // The learn (message thread)
    void armFor (const juce::String& paramId);
    void startLearn();
    void completeLearn (const juce::String& paramId);
    void cancel();
    void setLearnMode (bool shouldLearn);

    // The mappings (message thread)
    bool getMappingFor (const juce::String& paramId, int& cc, int& channel) const;
    void removeMapping (const juce::String& paramId);
    void clearAllMappings();

    /** Reads the mappings back from the parameter tree's state after a restore. */
    void restoreFromState();

    // What the editor shows (message thread)
    State getState() const noexcept { return state; }
    bool isLearnMode() const noexcept { return learnMode; }
    const std::vector<Mapping>& getMappings() const noexcept { return mappings; }
    bool hasMappings() const noexcept { return ! mappings.empty(); }
    /** The parameter the current learn is for; empty for a learn of any control. */
    const juce::String& getArmedParamId() const noexcept { return armedParamId; }
    /** The parameter, controller and channel of the last completed learn. */
    const juce::String& getLastLearnedParamId() const noexcept { return lastLearnedParamId; }
    int getLearnedCc() const noexcept { return learnedCc; }
    int getLearnedChannel() const noexcept { return learnedChannel; }

    /** Message thread: called on every change of the learn state; empty to stop. */
    void setChangeCallback (std::function<void()> callback) { onChange = std::move (callback); }

    /** Set once by the owning processor. beforeUse is called first by the message-thread
        operations on the mappings and the learn (timer, arm, start, complete, look-up,
        remove, clear): the processor takes over a restore that waits for the message
        thread, so they act on its mappings. stateLock is held while the mappings are
        written into the parameter tree's state, which a host may save or replace on
        another thread under the same lock. */
    void attachToSession (std::function<void()> beforeUse, juce::CriticalSection& stateLock);

    /** Whether a queued value for this parameter glides rather than jumps. */
    static bool shouldGlide (const juce::RangedAudioParameter& parameter);

    /** Reaches inside for tests only (defined in their support code). */
    struct TestAccess;
    friend struct TestAccess;

private:
    void pushValue (juce::RangedAudioParameter* parameter, float value) noexcept;
    void applyPendingValues();
    void stepGlides();

    /** Message thread: runs the timer only while it has something to do (a learn
        listening, mappings whose values the audio thread may queue, values still
        queued, glides), so an instance nobody maps costs no wake-ups. */
    void updateTimer();

    void setState (State newState);
    void notify();
    void rebuildAtomicTable();
    void saveToState();

    std::function<void()> onChange;
    std::function<void()> beforeUse;
    juce::AudioProcessorValueTreeState& parameterTree;
    /** Message thread only; the audio thread reads the table built from them. */
    std::vector<Mapping> mappings;
    std::array<std::array<std::atomic<juce::RangedAudioParameter*>, numControllers>, numChannels> table;
    juce::AbstractFifo valueFifo { queueSize };
    std::array<PendingValue, queueSize> pendingValues {};
    /** Counts the learns started (armFor, startLearn), so the audio thread knows when the
        values it noted belong to an earlier learn. */
    std::atomic<std::uint32_t> learnRun { 0 };

    /** Audio thread only, while listening: the first value of each controller heard in
        the current learn (-1 for none yet), and the learn they belong to. A controller is
        heard once it sends a value different from its first. */
    std::array<std::array<std::int8_t, numControllers>, numChannels> firstValues {};
    std::uint32_t firstValuesRun = 0;

    std::atomic<bool> heardFlag { false };
    std::atomic<int> heardCc { -1 };
    std::atomic<int> heardChannel { -1 };
    std::atomic<State> audioState { idle };
    State state = idle;
    juce::String armedParamId;
    juce::String lastLearnedParamId;
    int learnedCc = -1;
    int learnedChannel = -1;
    bool learnMode = false;
    std::vector<Glide> glides;
    juce::CriticalSection* stateLock = nullptr;
};

} // namespace quarnel::hw
