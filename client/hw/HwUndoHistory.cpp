/*
 * Stores the values of all parameters plus a label as snapshots and steps back and forth between
 * them. A gesture or an explicit checkpoint captures the setting before it changes and hands it to
 * record, which puts it on the undo stack. undo and redo put the present setting on the opposite
 * stack and apply the one they take off their own. The redo stack counts only while the live
 * setting still matches lastState, which record, undo and redo refresh.
 */
#include "client/hw/HwUndoHistory.h"

namespace quarnel::hw
{

bool Snapshot::operator== (const Snapshot& other) const noexcept
{
    if (values.size() != other.values.size())
        return false;

    for (size_t i = 0; i < values.size(); ++i)
        if (! (values[i] == other.values[i]))
            return false;

    return label == other.label;
}

// The parameters are not owned and must outlive this object, because the destructor calls
// removeListener on each. Their order here is the order of Snapshot::values.
UndoHistory::UndoHistory (juce::AudioProcessor& processor, int depthLimit) : maxDepth (depthLimit)
{
    for (auto* parameter : processor.getParameters())
    {
        parameters.push_back (parameter);
        parameter->addListener (this);
    }
}

void UndoHistory::attachToSession (std::function<void()> beforeUseToCall, std::function<bool()> waiting)
{
    beforeUse = std::move (beforeUseToCall);
    handOverWaiting = std::move (waiting);
}

void UndoHistory::setLabelCallbacks (std::function<juce::String()> get, std::function<void (const juce::String&)> set)
{
    getLabel = std::move (get);
    applyLabel = std::move (set);
}

UndoHistory::~UndoHistory()
{
    for (auto* parameter : parameters)
        parameter->removeListener (this);
}

void UndoHistory::parameterValueChanged (int, float)
{
}

void UndoHistory::parameterGestureChanged (int, bool gestureIsStarting)
{
    // The thread is tested first: a gesture on a host's thread must not read
    // `applying`, which the message thread writes.
    if (! gestureIsStarting || ! juce::MessageManager::existsAndIsCurrentThread()
        || applying || suppressCount.load() != 0)
        return;

    // Called under the parameter's listener lock: no take-over here (see handOverWaiting).
    if (handOverWaiting && handOverWaiting())
    {
        // Only the first gesture's setting is held; a second gesture before the take-over would
        // replace the starting point with a half-changed setting.
        if (! heldCheckpoint.has_value())
            heldCheckpoint = capture();

        return;
    }

    record (capture());
}

Snapshot UndoHistory::capture() const
{
    Snapshot snapshot;
    snapshot.values.reserve (parameters.size());

    for (auto* parameter : parameters)
        snapshot.values.push_back (parameter->getValue());

    if (getLabel)
        snapshot.label = getLabel();

    return snapshot;
}

void UndoHistory::apply (const Snapshot& snapshot)
{
    // The gestures sent below call parameterGestureChanged back on this thread; the flag keeps
    // them from being recorded as new steps.
    const juce::ScopedValueSetter<bool> applyingNow (applying, true);
    const size_t count = std::min (parameters.size(), snapshot.values.size());

    for (size_t j = 0; j < count; ++j)
    {
        auto* parameter = parameters[j];
        const float value = snapshot.values[j];

        if (parameter->getValue() == value)
            continue;

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        parameter->endChangeGesture();
    }

    if (applyLabel)
        applyLabel (snapshot.label);
}

void UndoHistory::checkpoint()
{
    if (beforeUse)
        beforeUse();

    record (capture());
}

void UndoHistory::recordHeldCheckpoint()
{
    if (! heldCheckpoint.has_value())
        return;

    auto held = std::move (*heldCheckpoint);
    heldCheckpoint.reset();

    if (getLabel)
        held.label = getLabel();

    record (std::move (held));
}

void UndoHistory::record (Snapshot now)
{
    dropStaleFuture();
    auto& undoStack = stacks.undoStack;

    if (undoStack.empty() || undoStack.back() != now)
    {
        undoStack.push_back (now);

        if ((int) undoStack.size() > maxDepth)
            undoStack.erase (undoStack.begin());
    }

    stacks.lastState = std::move (now);
}

int UndoHistory::firstDifferentFromNow() const
{
    const auto now = capture();

    for (int i = (int) stacks.undoStack.size() - 1; i >= 0; --i)
        if (stacks.undoStack[(size_t) i] != now)
            return i;

    return -1;
}

bool UndoHistory::canUndo() const
{
    if (beforeUse)
        beforeUse();

    return firstDifferentFromNow() != -1;
}

bool UndoHistory::canRedo() const
{
    if (beforeUse)
        beforeUse();

    return ! stacks.redoStack.empty() && capture() == stacks.lastState;
}

void UndoHistory::undo()
{
    if (beforeUse)
        beforeUse();

    dropStaleFuture();
    auto now = capture();
    // With A, B, C on the undo stack and C live, k is 1: C goes to the redo stack, the undo stack
    // shrinks to A, and B is applied. Entries above k equal the present setting, so dropping them
    // loses no step.
    const int k = firstDifferentFromNow();

    if (k == -1)
        return;

    stacks.redoStack.push_back (std::move (now));
    const Snapshot target = stacks.undoStack[(size_t) k];
    stacks.undoStack.resize ((size_t) k);
    apply (target);
    // Read back rather than copied from target, so that a parameter that alters the value it is
    // given does not make the redo stack look stale.
    stacks.lastState = capture();
}

void UndoHistory::redo()
{
    if (beforeUse)
        beforeUse();

    dropStaleFuture();

    if (stacks.redoStack.empty())
        return;

    stacks.undoStack.push_back (capture());
    const Snapshot target = std::move (stacks.redoStack.back());
    stacks.redoStack.pop_back();
    apply (target);
    stacks.lastState = capture();
}

void UndoHistory::dropStaleFuture()
{
    if (stacks.redoStack.empty())
        return;

    // A change made without a checkpoint, such as host automation, leaves redo entries that follow
    // from a setting no longer live.
    if (capture() != stacks.lastState)
        stacks.redoStack.clear();
}

void UndoHistory::clear()
{
    // heldCheckpoint is left alone, because recordHeldCheckpoint runs after the clearing and needs
    // it.
    stacks.undoStack.clear();
    stacks.redoStack.clear();
    stacks.lastState = {};
}

} // namespace quarnel::hw
