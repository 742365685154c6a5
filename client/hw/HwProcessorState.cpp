#include "client/hw/HwProcessor.h"

#include "client/hw/HwNumberText.h"
#include "base/HwSafeXml.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace quarnel::hw
{

namespace
{
    const juce::Identifier userPresetProperty { "userPreset" };
    const juce::Identifier viewType { "HW_VIEW" };

    bool elsewhereThanMessageThread()
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        return mm != nullptr && ! mm->isThisTheMessageThread();
    }

    // Every known parameter's stored value is replaced by the plain value the
    // parameter takes from it, in plain number form: a value that is not a number
    // (as NumberText reads it) counts as missing, a missing one (or a missing
    // element) is the parameter's default, and one outside the range is held at
    // the range's edge. The live tree then holds a number for every parameter and
    // the next save writes what the parameter really has, so a preset saved from
    // it loads again. Of several elements for one id the first counts, as for a
    // preset file; the others go.
    void sanitiseStoredValues (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters,
                               const juce::Array<juce::AudioProcessorParameter*>& all)
    {
        juce::StringArray seen;

        for (int i = 0; i < tree.getNumChildren();)
        {
            auto child = tree.getChild (i);
            const auto id = child.getProperty (idProperty).toString();
            auto* parameter = parameters.getParameter (id);

            if (parameter == nullptr)
            {
                ++i;
                continue;
            }

            if (seen.contains (id))
            {
                tree.removeChild (i, nullptr);
                continue;
            }

            seen.add (id);
            const auto& range = parameter->getNormalisableRange();
            const double value = juce::jlimit ((double) range.start, (double) range.end,
                                               NumberText::of (child.getProperty (valueProperty))
                                                   .value_or ((double) parameter->convertFrom0to1 (parameter->getDefaultValue())));
            const float held = parameter->convertFrom0to1 (parameter->convertTo0to1 ((float) value));
            child.setProperty (valueProperty, (double) held, nullptr);
            ++i;
        }

        for (auto* p : all)
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);

            if (ranged == nullptr || parameters.getParameter (ranged->paramID) == nullptr
                || seen.contains (ranged->paramID))
                continue;

            juce::ValueTree child (paramType);
            child.setProperty (idProperty, ranged->paramID, nullptr);
            child.setProperty (valueProperty, (double) ranged->convertFrom0to1 (ranged->getDefaultValue()), nullptr);
            tree.appendChild (child, nullptr);
        }
    }

    // The view properties are whole numbers (switches as 0 and 1, indices): a
    // restored one that is not is left out, so its readers take their default,
    // and what the next save writes is what the readers see.
    juce::ValueTree sanitisedView (const juce::ValueTree& stored)
    {
        juce::ValueTree view (viewType);

        if (! stored.isValid())
            return view;

        for (int i = 0; i < stored.getNumProperties(); ++i)
        {
            const auto key = stored.getPropertyName (i);

            if (const auto value = NumberText::intOf (stored.getProperty (key)))
                view.setProperty (key, *value, nullptr);
        }

        return view;
    }

    // The first child of a type, with every child of that type taken out of the tree.
    juce::ValueTree takeFirst (juce::ValueTree& tree, const juce::Identifier& type)
    {
        const auto first = tree.getChildWithName (type);

        for (int i = tree.getNumChildren(); --i >= 0;)
            if (tree.getChild (i).hasType (type))
                tree.removeChild (i, nullptr);

        return first;
    }
}

void Processor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state;

    {
        // Under the session lock the tree cannot be replaced by a restore on
        // another thread, nor have its MIDI mappings rewritten, while it is copied.
        const juce::ScopedLock lock (sessionLock);
        state = parameterTree.copyState();
        const bool pending = pendingSession.has_value();
        const auto name = pending ? pendingSession->userPreset : userPresetName;

        state.setProperty (programProperty, pending ? pendingSession->program : currentProgram.load(), nullptr);

        if (name.isNotEmpty())
            state.setProperty (userPresetProperty, name, nullptr);

        if (pending && pendingSession->restore)
        {
            state.appendChild (compareTree (pendingSession->compareSlot, pendingSession->compareOther), nullptr);
            state.appendChild (pendingSession->view.createCopy(), nullptr);
        }
        else
        {
            state.appendChild (writeCompare(), nullptr);
            state.appendChild (viewTree.createCopy(), nullptr);
        }
    }

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void Processor::setStateInformation (const void* data, int sizeInBytes)
{
    // Unwrapped and scanned before parsing: a crafted chunk can neither overflow
    // the parser's stack nor declare entities. A refused chunk changes nothing.
    if (sizeInBytes > maxStateSize)
        return;

    const auto xml = SafeXml::fromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameterTree.state.getType().toString()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return;

    PendingSession session;
    session.restore = true;

    const int program = NumberText::intOf (tree.getProperty (programProperty)).value_or (0);
    session.program = (program >= 0 && program < getNumPrograms()) ? program : 0;
    session.userPreset = tree.getProperty (userPresetProperty).toString();
    tree.removeProperty (programProperty, nullptr);
    tree.removeProperty (userPresetProperty, nullptr);

    const auto compare = takeFirst (tree, compareType);
    session.view = sanitisedView (takeFirst (tree, viewType));
    std::tie (session.compareSlot, session.compareOther) = parseCompare (compare);

    sanitiseStoredValues (tree, parameterTree, getParameters());

    // The values to re-send are read while the tree is still this thread's own:
    // once it is the parameter tree's state, the message thread writes parameter
    // values into it (under the parameter tree's lock, which is not ours to take).
    std::vector<std::pair<juce::RangedAudioParameter*, float>> resend;

    for (auto* p : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (ranged == nullptr || parameterTree.getParameter (ranged->paramID) == nullptr)
            continue;

        const auto stored = tree.getChildWithProperty (idProperty, ranged->paramID);

        if (const auto plain = NumberText::of (stored.getProperty (valueProperty)))
            resend.emplace_back (ranged, (float) *plain);
    }

    {
        const juce::ScopedLock lock (sessionLock);

        // Parameter values now, on the host's thread.
        parameterTree.replaceState (tree);
        currentProgram = session.program;

        for (const auto& [ranged, plain] : resend)
        {
            const float normalised = ranged->convertTo0to1 (plain);

            if (std::abs (ranged->getValue() - normalised) > 1.0e-6f)
                ranged->setValueNotifyingHost (normalised);
        }

        // The rest belongs to the message thread: a newer restore replaces one
        // that has not been applied yet.
        pendingSession = std::move (session);
        sessionWaiting = true;
    }

    if (elsewhereThanMessageThread())
        sessionUpdater.triggerAsyncUpdate();
    else
        applyPendingSession();
}

void Processor::applyPendingSession()
{
    // Only the message thread takes the session over; anywhere else it waits. The
    // session lock is taken before any parameter's or the parameter tree's lock (a
    // restore holds it while it writes the parameters), so this runs only where the
    // message thread holds neither: first in the operations, never from a parameter's
    // listener, which the gesture checkpoint defers for (UndoHistory::handOverWaiting).
    if (elsewhereThanMessageThread())
        return;

    bool restored = false;

    {
        const juce::ScopedLock lock (sessionLock);

        if (! pendingSession.has_value())
            return;

        auto session = std::move (*pendingSession);
        pendingSession.reset();
        sessionWaiting = false;

        currentProgram = session.program;
        userPresetName = session.userPreset;

        if (session.restore)
        {
            viewTree = session.view;
            midiLearn.restoreFromState();

            {
                const juce::ScopedLock compare (compareLock);
                otherSlot = std::move (session.compareOther);
                activeSlot = session.compareSlot;
            }

            undoHistory.clear();
            otherStacks = {};
            restored = true;
        }
    }

    undoHistory.recordHeldCheckpoint();

    if (restored && onStateRestored)
        onStateRestored();
}

void Processor::SessionUpdater::handleAsyncUpdate()
{
    owner.applyPendingSession();
}

juce::var Processor::getViewProperty (const juce::Identifier& key, const juce::var& defaultValue) const
{
    // A restore that still waits for the message thread already holds the view
    // properties the host restored.
    const juce::ScopedLock lock (sessionLock);

    if (pendingSession.has_value() && pendingSession->restore)
        return pendingSession->view.getProperty (key, defaultValue);

    return viewTree.getProperty (key, defaultValue);
}

void Processor::setViewProperty (const juce::Identifier& key, const juce::var& value)
{
    applyPendingSession();

    if (viewTree.getProperty (key) == value) // void when absent
        return;

    {
        const juce::ScopedLock lock (sessionLock);
        viewTree.setProperty (key, value, nullptr);
    }

    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

} // namespace quarnel::hw
