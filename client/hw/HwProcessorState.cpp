#include "client/hw/HwProcessor.h"

namespace quarnel::hw
{

void Processor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameterTree.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void Processor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (parameterTree.state.getType()))
        return;

    parameterTree.replaceState (juce::ValueTree::fromXml (*xml));
    midiLearn.restoreFromState();
    undoHistory.clear();
    otherStacks = {};
}

juce::var Processor::getViewProperty (const juce::Identifier& key, const juce::var& defaultValue) const
{
    return viewTree.getProperty (key, defaultValue);
}

void Processor::setViewProperty (const juce::Identifier& key, const juce::var& value)
{
    if (viewTree.hasProperty (key) && viewTree.getProperty (key) == value)
        return;

    viewTree.setProperty (key, value, nullptr);
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

} // namespace quarnel::hw
