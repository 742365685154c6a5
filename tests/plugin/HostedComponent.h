#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The VST3 interfaces, to drive the loaded instance as a host of the SDK does.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

namespace quarnel::test
{

/** The loaded instance's component as JUCE's hosting holds it; null if it has none. */
inline Steinberg::Vst::IComponent* componentOf (juce::AudioPluginInstance& p)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;

    p.getExtensions (visitor);
    return visitor.component;
}

/** One process call of n samples from a stereo input bus into a stereo output bus, in
    single precision, as a host makes it, with these parameter changes (or none). */
inline Steinberg::tresult processStereo (Steinberg::Vst::IAudioProcessor& processor, float** inputs, float** outputs,
                                         int n, Steinberg::Vst::IParameterChanges* changes = nullptr)
{
    using namespace Steinberg::Vst;
    AudioBusBuffers inBus, outBus;
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers32 = inputs;
    outBus.channelBuffers32 = outputs;

    ProcessData data;
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = n;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = changes;
    return processor.process (data);
}

} // namespace quarnel::test
