#include "client/hw/editor/HwEditorPresets.h"

#include "client/hw/HwPresetFile.h"
#include "client/hw/HwProcessor.h"

namespace quarnel::hw
{

const juce::String EditorPresets::notSavedTitle { "The preset was not saved" };
const juce::String EditorPresets::notLoadedTitle { "The preset was not loaded" };
const juce::String EditorPresets::replaceTitle { "Replace the preset?" };

EditorPresets::ChooserRequest EditorPresets::saveRequest (Processor& processor)
{
    const auto& info = processor.getSpec().info;
    const auto folder = PresetFile::ensureDefaultFolder (info);
    const auto name = PresetFile::suggestedFileName (processor.presetDisplayName()) + info.presetExtension;
    return { "Save preset", saveFlags, "*" + info.presetExtension, folder.getChildFile (name) };
}

EditorPresets::ChooserRequest EditorPresets::loadRequest (Processor& processor)
{
    const auto& info = processor.getSpec().info;
    return { "Load preset", loadFlags, "*" + info.presetExtension, PresetFile::ensureDefaultFolder (info) };
}

namespace
{
    bool finish (const PresetFile::Outcome& outcome, const juce::String& title, const EditorPresets::Ui& ui)
    {
        if (! outcome.ok && ui.showMessage)
            ui.showMessage (title, outcome.message);

        if (ui.repaintBar)
            ui.repaintBar();

        return outcome.ok;
    }
} // namespace

bool EditorPresets::save (Processor& processor, const juce::File& chosen, const Ui& ui)
{
    const auto outcome = PresetFile::save (processor, chosen);

    if (! outcome.wouldReplace)
        return finish (outcome, notSavedTitle, ui);

    // The dialog asked about the name as typed; the file really written is another
    // one, which exists: ask again, naming it.
    if (ui.askReplace)
    {
        auto* target = &processor;
        ui.askReplace (outcome.file, [target, chosen, ui] (bool replace) {
            if (replace)
                finish (PresetFile::save (*target, chosen, true), notSavedTitle, ui);
        });
    }

    return false;
}

bool EditorPresets::load (Processor& processor, const juce::File& file, const Ui& ui)
{
    return finish (PresetFile::load (processor, file), notLoadedTitle, ui);
}

} // namespace quarnel::hw
