#pragma once

// The plug-in's state chunk with a controller learnt, as a saved session holds it.

#include <juce_audio_processors/juce_audio_processors.h>

namespace quarnel::test
{

/** The plug-in's chunk with controller cc on channel 1 learnt for the parameter paramId
    (in place of any mappings it held). The chunk has no wrapper trailer then, as one
    from an older wrapper. Empty when the chunk is not the plug-in's. */
inline juce::MemoryBlock withLearntController (const juce::MemoryBlock& chunk, int cc, const char* paramId)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    juce::MemoryBlock out;

    if (xml == nullptr)
        return out;

    while (auto* old = xml->getChildByName ("MIDI_MAPPINGS"))
        xml->removeChildElement (old, true);

    auto* map = xml->createNewChildElement ("MIDI_MAPPINGS")->createNewChildElement ("MAP");
    map->setAttribute ("cc", cc);
    map->setAttribute ("ch", 1);
    map->setAttribute ("param", paramId);
    juce::AudioProcessor::copyXmlToBinary (*xml, out);
    return out;
}

} // namespace quarnel::test
