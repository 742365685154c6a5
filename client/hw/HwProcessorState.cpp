#include "client/hw/HwProcessor.h"

#include "client/hw/HwSafeXml.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace quarnel::hw
{

namespace
{
    const juce::Identifier userPresetProperty { "userPreset" };
    const juce::Identifier compareType { "COMPARE" };
    const juce::Identifier viewType { "HW_VIEW" };
    const juce::Identifier paramType { "PARAM" };
    const juce::Identifier idProperty { "id" };
    const juce::Identifier valueProperty { "value" };

    bool elsewhereThanMessageThread()
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        return mm != nullptr && ! mm->isThisTheMessageThread();
    }

    // A stored value that is not a finite number counts as missing, and a
    // missing one (or a missing element) is written in as the parameter's
    // default: the parameter takes its default either way, and the live tree then
    // holds a value for every parameter, so a preset saved from it loads again.
    // One outside the parameter's range is held at the range's edge, where the
    // parameter ends up anyway; the tree then keeps, and the next save writes,
    // the value the parameter really has.
    void sanitiseStoredValues (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters,
                               const juce::Array<juce::AudioProcessorParameter*>& all)
    {
        for (auto child : tree)
        {
            auto* parameter = parameters.getParameter (child.getProperty (idProperty).toString());

            if (parameter == nullptr)
                continue;

            const double value = child.getProperty (valueProperty, std::numeric_limits<double>::quiet_NaN());

            if (! std::isfinite (value))
            {
                child.setProperty (valueProperty, (double) parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
                continue;
            }

            const auto& range = parameter->getNormalisableRange();
            const double start = range.start, end = range.end;

            if (value < start || value > end)
                child.setProperty (valueProperty, value < start ? start : end, nullptr);
        }

        for (auto* p : all)
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);

            if (ranged == nullptr || parameters.getParameter (ranged->paramID) == nullptr
                || tree.getChildWithProperty (idProperty, ranged->paramID).isValid())
                continue;

            juce::ValueTree child (paramType);
            child.setProperty (idProperty, ranged->paramID, nullptr);
            child.setProperty (valueProperty, (double) ranged->convertFrom0to1 (ranged->getDefaultValue()), nullptr);
            tree.appendChild (child, nullptr);
        }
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
    const auto xml = SafeXml::fromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameterTree.state.getType().toString()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return;

    PendingSession session;
    session.restore = true;

    const int program = tree.getProperty (programProperty, 0);
    session.program = (program >= 0 && program < getNumPrograms()) ? program : 0;
    session.userPreset = tree.getProperty (userPresetProperty).toString();
    tree.removeProperty (programProperty, nullptr);
    tree.removeProperty (userPresetProperty, nullptr);

    const auto compare = tree.getChildWithName (compareType);
    tree.removeChild (compare, nullptr);
    const auto view = tree.getChildWithName (viewType);
    tree.removeChild (view, nullptr);

    session.view = view.isValid() ? view.createCopy() : juce::ValueTree (viewType);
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
        const float plain = (float) (double) stored.getProperty (valueProperty,
                                                                 ranged->convertFrom0to1 (ranged->getDefaultValue()));

        if (std::isfinite (plain))
            resend.emplace_back (ranged, plain);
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
        }
    }

    undoHistory.recordHeldCheckpoint();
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

    if (viewTree.getProperty (key) == value)   // void when absent
        return;

    {
        const juce::ScopedLock lock (sessionLock);
        viewTree.setProperty (key, value, nullptr);
    }

    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

} // namespace quarnel::hw
