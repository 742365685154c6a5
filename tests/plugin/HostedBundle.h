#pragma once

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

#ifndef QN_PLUGIN_BUNDLE
 #error "QN_PLUGIN_BUNDLE must name the built .vst3 bundle"
#endif

namespace quarnel::test
{

/** The built VST3 bundle loaded through JUCE's VST3 hosting, as a host loads it;
    null when the bundle holds other than one plug-in or does not load. */
inline std::unique_ptr<juce::AudioPluginInstance> loadBundle (double rate, int block)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, QN_PLUGIN_BUNDLE);

    if (types.size() != 1)
        return {};

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], rate, block, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

/** The bundle loaded and prepared at 48 kHz in blocks of 512, as a host does before it
    opens the editor, and the editor it made; either is null where that failed. The
    editor goes first, then the plug-in is released. */
struct PreparedEditor
{
    PreparedEditor() : plugin (loadBundle (48000.0, 512))
    {
        if (plugin == nullptr)
            return;

        plugin->prepareToPlay (48000.0, 512);
        editor.reset (plugin->createEditorIfNeeded());
    }

    ~PreparedEditor()
    {
        editor.reset();

        if (plugin != nullptr)
            plugin->releaseResources();
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** The plug-in's own parameters in their order; the wrapper's MIDI-controller
    stand-ins are not automatable and are left out. */
inline juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& p)
{
    juce::Array<juce::AudioProcessorParameter*> own;

    for (auto* param : p.getParameters())
        if (param->isAutomatable())
            own.add (param);

    return own;
}

} // namespace quarnel::test
