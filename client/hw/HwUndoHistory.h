#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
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

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    Snapshot capture() const;
    void apply (const Snapshot& snapshot);
    void checkpoint();
    void undo();
    void redo();
    int firstDifferentFromNow() const;
    void dropStaleFuture();
    void clear();

    bool canUndo() const   { return firstDifferentFromNow() != -1; }
    bool canRedo() const   { return ! stacks.redoStack.empty() && capture() == stacks.lastState; }

    std::function<juce::String()> getLabel;
    std::function<void (const juce::String&)> applyLabel;
    std::vector<juce::AudioProcessorParameter*> parameters;
    bool applying = false;
    std::atomic<int> suppressCount { 0 };
    Stacks stacks;
    int maxDepth = 128;
};

} // namespace quarnel::hw
