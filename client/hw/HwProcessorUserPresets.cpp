#include "client/hw/HwProcessor.h"

#include "client/hw/HwNumberText.h"

#include <cfloat>
#include <cmath>

namespace quarnel::hw
{

namespace
{
    const juce::Identifier midiMappingsType { "MIDI_MAPPINGS" };
}

std::unique_ptr<juce::XmlElement> Processor::userPresetXml()
{
    auto state = parameterTree.copyState();
    state.setProperty (programProperty, currentProgram.load(), nullptr);
    state.removeChild (state.getChildWithName (midiMappingsType), nullptr);

    // The preset check refuses a file with a PARAM whose value is not a number. A
    // restore keeps such a PARAM of an id this unit does not know (in the host's
    // chunk); a user preset leaves it out rather than be written unloadable.
    for (int i = state.getNumChildren(); --i >= 0;)
    {
        const auto child = state.getChild (i);

        if (child.hasType (paramType) && ! NumberText::of (child.getProperty (valueProperty)).has_value())
            state.removeChild (i, nullptr);
    }

    return state.createXml();
}

bool Processor::loadUserPresetState (const juce::XmlElement& document, const juce::String& name)
{
    {
        // A host restoring on its own thread replaces the tree under the session lock.
        const juce::ScopedLock lock (sessionLock);

        if (! document.getTagName().equalsIgnoreCase (parameterTree.state.getType().toString()))
            return false;
    }

    applyPendingSession();
    const auto tree = juce::ValueTree::fromXml (document);

    // The whole load is one undo step.
    undoHistory.checkpoint();
    undoHistory.beginSuppress();

    for (size_t i = 0; i < params.size(); ++i)
    {
        auto* p = params[i];
        const auto& id = spec.params[(size_t) valueSlots[i]].id;
        float target = p->getDefaultValue();

        for (const auto& child : tree)
        {
            if (child.getProperty (idProperty).toString() != id)
                continue;

            if (const auto value = NumberText::of (child.getProperty (valueProperty)))
                target = p->convertTo0to1 ((float) juce::jlimit (-(double) FLT_MAX, (double) FLT_MAX, *value));

            break;
        }

        if (std::abs (p->getValue() - target) > 1.0e-7f)
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (target);
            p->endChangeGesture();
        }
    }

    undoHistory.endSuppress();

    const int program = NumberText::intOf (tree.getProperty (programProperty)).value_or (0);
    currentProgram = (program >= 0 && program < getNumPrograms()) ? program : 0;

    const juce::ScopedLock lock (sessionLock);
    userPresetName = name;
    return true;
}

void Processor::setUserPresetName (const juce::String& name)
{
    const juce::ScopedLock lock (sessionLock);
    userPresetName = name;
}

juce::String Processor::stateTag() const
{
    const juce::ScopedLock lock (sessionLock);
    return parameterTree.state.getType().toString();
}

} // namespace quarnel::hw
