#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quarnel::hw
{

/** One recorded setting: a normalised value per processor parameter and its preset tag. */
struct Snapshot
{
    std::vector<float> values;
    juce::String label;

    /** Exact comparison: same count, every float equal (NaN equals nothing), same label. */
    bool operator== (const Snapshot& other) const noexcept;
    bool operator!= (const Snapshot& other) const noexcept { return ! operator== (other); }
};

/** The undo history of the active A/B slot. */
class UndoHistory : public juce::AudioProcessorParameter::Listener
{
public:
    /** One slot's history. */
    struct Stacks
    {
        std::vector<Snapshot> undoStack;
        std::vector<Snapshot> redoStack;
        Snapshot lastState;
    };

    UndoHistory (juce::AudioProcessor& processor, int depthLimit);
    ~UndoHistory() override;

    UndoHistory (const UndoHistory&) = delete;
    UndoHistory& operator= (const UndoHistory&) = delete;

    /** The parameter listener: a gesture that begins on the message thread takes a
        checkpoint; one on any other thread (a host's automation) is ignored. Called
        under the parameter's listener lock. */
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    // Message thread.
    Snapshot capture() const;
    void apply (const Snapshot& snapshot);
    void checkpoint();

    /** Records the setting a gesture began from while a restore waited for the message
        thread: the take-over calls it after it has cleared the history, so the gesture
        stays one undo step, labelled as the restored session is. Nothing when none waits. */
    void recordHeldCheckpoint();
    void undo();
    void redo();
    int firstDifferentFromNow() const;
    void clear();

    bool canUndo() const;
    bool canRedo() const;

    /** Trades this history's stacks for another slot's (an A/B switch). */
    void exchangeStacks (Stacks& other) noexcept { std::swap (stacks, other); }

    /** The most snapshots the undo stack keeps. */
    int getDepthLimit() const noexcept { return maxDepth; }

    /** While raised, parameter changes make no undo step (any thread; see SuppressUndo). */
    void beginSuppress() noexcept { ++suppressCount; }
    void endSuppress() noexcept { --suppressCount; }

    /** Set once by the owning processor. beforeUse is called first by undo, redo,
        checkpoint, canUndo and canRedo: the processor takes over a restore that waits
        for the message thread, so the history acts on it. handOverWaiting (lock-free)
        tells whether a restore waits for the message thread: a gesture's listener runs
        under the parameter's listener lock, where the take-over (which locks what a
        restore on another thread holds while it writes parameters) must not run, so a
        gesture that begins while one waits holds its checkpoint for the take-over. */
    void attachToSession (std::function<void()> beforeUse, std::function<bool()> handOverWaiting);

    /** Set once by the owning processor: reads and restores the preset tag stored with
        every snapshot. */
    void setLabelCallbacks (std::function<juce::String()> getLabel,
                            std::function<void (const juce::String&)> applyLabel);

    /** Reaches inside for tests only (defined in their support code). */
    struct TestAccess;
    friend struct TestAccess;

private:
    void record (Snapshot now);
    void dropStaleFuture();

    std::function<void()> beforeUse;
    std::function<bool()> handOverWaiting;
    std::function<juce::String()> getLabel;
    std::function<void (const juce::String&)> applyLabel;
    std::vector<juce::AudioProcessorParameter*> parameters;
    bool applying = false;
    std::atomic<int> suppressCount { 0 };
    Stacks stacks;
    int maxDepth = 128;
    std::optional<Snapshot> heldCheckpoint;
};

/** While it lives, parameter changes make no undo step (a program or compare slot
    being applied, say). */
struct SuppressUndo
{
    explicit SuppressUndo (UndoHistory& h) : history (h) { history.beginSuppress(); }
    ~SuppressUndo() { history.endSuppress(); }
    UndoHistory& history;
};

} // namespace quarnel::hw
