/*
 * Holds two parameter settings, A and B, of which one is live in the parameters and the other
 * rests in otherSlot. Switching trades the two together with their undo stacks, while copying
 * either loads the resting A or overwrites the resting B. Both operations first take over a
 * waiting session, so that it cannot land on top of their result. The tree functions turn the
 * resting slot into saved state and back. otherSlot and activeSlot are written under compareLock.
 */
#include "client/hw/HwProcessor.h"

#include "client/hw/HwNumberText.h"

#include <cmath>

namespace quarnel::hw
{

namespace
{
    const juce::Identifier otherType { "OTHER" };
    const juce::Identifier storedType { "P" };
    const juce::Identifier activeProperty { "active" };
    const juce::Identifier presetProperty { "preset" };
    const juce::Identifier storedValueProperty { "v" };

    juce::String idOf (const juce::AudioProcessorParameter* p)
    {
        if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (p))
            return withId->paramID;

        return {};
    }
}

Snapshot Processor::getOtherSlot() const
{
    const juce::ScopedLock lock (compareLock);
    return otherSlot;
}

void Processor::selectCompareSlot (Slot slot)
{
    applyPendingSession();

    if (slot == activeSlot.load())
        return;

    const auto now = undoHistory.capture();
    Snapshot target;

    {
        const juce::ScopedLock lock (compareLock);
        // An empty otherSlot has not been filled yet, so the first switch carries the current
        // values over and both slots start out equal.
        target = otherSlot.values.empty() ? now : otherSlot;
        otherSlot = now;
        activeSlot = slot;
    }

    // The bypass keeps its current value across a switch.
    const int bypass = bypassIndex();

    if (bypass >= 0 && bypass < (int) target.values.size() && bypass < (int) now.values.size())
        target.values[(size_t) bypass] = now.values[(size_t) bypass];

    // Each slot has its own undo history; trading the stacks along with the values keeps an undo
    // in B from bringing back a state of A.
    undoHistory.exchangeStacks (otherStacks);

    const SuppressUndo quiet (undoHistory);
    undoHistory.apply (target);
}

void Processor::copyAToB()
{
    applyPendingSession();
    const auto now = undoHistory.capture();

    // With B live, A is the resting slot, so copying means loading it into the parameters.
    if (activeSlot.load() == B)
    {
        Snapshot a;

        {
            const juce::ScopedLock lock (compareLock);
            a = otherSlot;
        }

        if (a.values.empty() || a == now)
            return;

        const int bypass = bypassIndex();

        if (bypass >= 0 && bypass < (int) a.values.size() && bypass < (int) now.values.size())
            a.values[(size_t) bypass] = now.values[(size_t) bypass];

        // Taken before the values change and before quiet begins, so that B as it was can be
        // returned to.
        undoHistory.checkpoint();
        const SuppressUndo quiet (undoHistory);
        undoHistory.apply (a);
        return;
    }

    Snapshot previous;

    {
        const juce::ScopedLock lock (compareLock);
        previous = otherSlot;
        otherSlot = now;
    }

    // B is not live here, so its former values go by hand onto its own stack and can be undone
    // once B is selected.
    if (! previous.values.empty() && previous != now)
    {
        otherStacks.undoStack.push_back (std::move (previous));

        // With a limit of 50, the 51st entry pushes out the oldest.
        if ((int) otherStacks.undoStack.size() > undoHistory.getDepthLimit())
            otherStacks.undoStack.erase (otherStacks.undoStack.begin());
    }

    otherStacks.redoStack.clear();
    otherStacks.lastState = now;
}

juce::ValueTree Processor::compareTree (Slot slot, const Snapshot& other) const
{
    juce::ValueTree tree (compareType);
    tree.setProperty (activeProperty, slot == B ? "B" : "A", nullptr);

    if (! other.values.empty())
    {
        juce::ValueTree stored (otherType);
        stored.setProperty (presetProperty, other.label, nullptr);

        const auto& parameters = getParameters();

        for (int j = 0; j < parameters.size() && j < (int) other.values.size(); ++j)
        {
            const auto id = idOf (parameters[j]);

            // Without an ID the value could not be matched to its parameter on reading.
            if (id.isEmpty())
                continue;

            juce::ValueTree value (storedType);
            value.setProperty (idProperty, id, nullptr);
            value.setProperty (storedValueProperty, (double) other.values[(size_t) j], nullptr);
            stored.appendChild (value, nullptr);
        }

        tree.appendChild (stored, nullptr);
    }

    return tree;
}

juce::ValueTree Processor::writeCompare() const
{
    const juce::ScopedLock lock (compareLock);
    return compareTree (activeSlot.load(), otherSlot);
}

// Walks the current parameters, not the stored children, so a stored slot yields one value per
// parameter in getParameters order, whatever its children hold. Without a stored slot the snapshot
// stays empty, which selectCompareSlot takes as not yet filled.
std::pair<Processor::Slot, Snapshot> Processor::parseCompare (const juce::ValueTree& compare) const
{
    Snapshot other;
    const auto stored = compare.getChildWithName (otherType);

    if (stored.isValid())
    {
        other.label = stored.getProperty (presetProperty).toString();

        for (auto* p : getParameters())
        {
            float value = p->getDefaultValue();
            const auto id = idOf (p);

            if (id.isNotEmpty())
            {
                const auto child = stored.getChildWithProperty (idProperty, id);

                if (child.isValid() && child.hasProperty (storedValueProperty))
                {
                    // A stored value that is not a number counts as missing.
                    if (const auto v = NumberText::of (child.getProperty (storedValueProperty)))
                        value = (float) juce::jlimit (0.0, 1.0, *v);
                }
            }

            other.values.push_back (value);
        }
    }

    const Slot slot = compare.getProperty (activeProperty).toString() == "B" ? B : A;
    return { slot, std::move (other) };
}

void Processor::readCompare (const juce::ValueTree& compare)
{
    auto [slot, other] = parseCompare (compare);

    const juce::ScopedLock lock (compareLock);
    otherSlot = std::move (other);
    activeSlot = slot;
}

} // namespace quarnel::hw
