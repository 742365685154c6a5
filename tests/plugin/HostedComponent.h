#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The VST3 interfaces, to drive the loaded instance as a host of the SDK does (with
// our own host's calls, tests/support/vst3host/).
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

} // namespace quarnel::test
