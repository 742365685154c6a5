#pragma once

#include "client/hw/HwParamLayout.h"
#include "client/hw/HwUnitSpec.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace quarnel::hw
{

/** Reads the host parameters' normalised values on the audio thread, each bit for
    bit what its getValue() returns.

    A continuous parameter with a value law keeps its plain value and converts it
    as getValue() does, through its range; an unchanged plain value gives the last
    result without converting again. Every other parameter is read through getValue().

    Parameters are added on the message thread before audio runs; read() allocates
    nothing and takes no lock. One audio thread reads.
*/
class ParamReader
{
public:
    /** Adds the parameter that makeLayout built from spec. */
    void add (juce::RangedAudioParameter* parameter, const ParamSpec& spec);

    /** The normalised value of the index-th parameter added. */
    float read (size_t index) noexcept;

    size_t size() const noexcept { return entries.size(); }

private:
    struct Entry
    {
        juce::RangedAudioParameter* parameter = nullptr;
        juce::AudioParameterFloat* lawParameter = nullptr;   // set when read through its law
        bool known = false;
        float lastPlain = 0.0f;
        float lastValue = 0.0f;
    };

    std::vector<Entry> entries;
};

} // namespace quarnel::hw
