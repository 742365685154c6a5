#include "client/hw/editor/HwEditorMenus.h"

#include "client/hw/HwPresetFile.h"
#include "client/hw/HwProcessor.h"

#include <cmath>
#include <vector>

namespace quarnel::hw
{

juce::String EditorMenus::withEllipsis (const juce::String& text)
{
    return text + juce::String::charToString ((juce::juce_wchar) 0x2026);
}

juce::Array<juce::File> EditorMenus::listUserPresets (const ProductInfo& info)
{
    const auto folder = PresetFile::defaultFolder (info);

    if (! folder.isDirectory())
        return {};

    auto files = folder.findChildFiles (juce::File::findFiles, false, "*" + info.presetExtension,
                                        juce::File::FollowSymlinks::yes);

    struct NaturalNoCase
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            return a.getFileName().compareNatural (b.getFileName(), false);
        }
    } order;

    files.sort (order, true);

    if (files.size() > maxUserPresets)
        files.removeRange (maxUserPresets, files.size() - maxUserPresets);

    return files;
}

juce::PopupMenu EditorMenus::mainMenu (Processor& processor, const juce::Array<juce::File>& userFiles, bool withActions)
{
    juce::PopupMenu menu;
    const bool userCurrent = processor.getUserPresetName().isNotEmpty();
    const int current = processor.getCurrentProgram();

    std::vector<std::pair<juce::String, juce::PopupMenu>> groups;

    for (const int index : processor.getProgramOrder())
    {
        const auto name = processor.getProgramName (index);
        const bool ticked = ! userCurrent && index == current;
        const int split = name.indexOf (" / ");

        if (split < 0)
        {
            menu.addItem (index + 1, name, true, ticked);
            continue;
        }

        const auto group = name.substring (0, split);
        auto it = std::find_if (groups.begin(), groups.end(), [&] (const auto& g) { return g.first == group; });

        if (it == groups.end())
        {
            groups.emplace_back (group, juce::PopupMenu());
            it = groups.end() - 1;
        }

        it->second.addItem (index + 1, name.substring (split + 3), true, ticked);
    }

    if (! groups.empty())
    {
        menu.addSeparator();

        for (auto& g : groups)
            menu.addSubMenu (g.first, g.second);
    }

    juce::PopupMenu user;

    for (int i = 0; i < userFiles.size(); ++i)
    {
        const auto name = userFiles[i].getFileNameWithoutExtension();
        user.addItem (firstUserPreset + i, name, true, name == processor.getUserPresetName());
    }

    if (userFiles.isEmpty())
        user.addItem (-1, "No saved presets yet", false, false);

    menu.addSeparator();
    menu.addSubMenu ("User", user);

    if (withActions)
    {
        const auto& learn = processor.getMidiLearn();
        menu.addSeparator();
        menu.addItem (resetId, "Reset to default");
        menu.addItem (saveId, withEllipsis ("Save preset"));
        menu.addItem (loadId, withEllipsis ("Load preset"));
        menu.addItem (openFolderId, "Open presets folder");
        menu.addSeparator();
        menu.addItem (learnModeId, "MIDI Learn", true, learn.isLearnMode());
        menu.addItem (clearMappingsId, "Clear all MIDI mappings", learn.hasMappings(), false);
        menu.addSeparator();
        menu.addItem (updatesId, withEllipsis ("Check for updates"));
        menu.addItem (manualId, "Manual", processor.getSpec().info.manualUrl.isNotEmpty(), false);
    }

    return menu;
}

juce::PopupMenu EditorMenus::midiMenu (const MidiLearn& learn)
{
    juce::PopupMenu menu;
    menu.addItem (toggleLearnId, "MIDI Learn", true, learn.isLearnMode());
    menu.addItem (-1, "Or right-click any control", false, false);
    menu.addSeparator();
    menu.addItem (clearAllId, "Clear all MIDI mappings", learn.hasMappings(), false);
    return menu;
}

juce::PopupMenu EditorMenus::settingsMenu (Processor& processor, double scale, bool paneEmpty, bool displayOpen,
                                           const std::function<void (juce::PopupMenu&)>& addNotices,
                                           const std::function<bool (double)>& sizeFits)
{
    juce::PopupMenu sizes;

    for (const double factor : sizeFactors)
    {
        const int percent = juce::roundToInt (factor * 100.0);
        sizes.addItem (100 + percent, juce::String (percent) + " %", ! sizeFits || sizeFits (factor),
                       std::abs (scale - factor) < 0.01);
    }

    const auto& learn = processor.getMidiLearn();
    const auto& info = processor.getSpec().info;

    juce::PopupMenu menu;
    menu.addSubMenu ("Window size", sizes);
    menu.addItem (displaysId, "Show displays and advanced", ! paneEmpty, displayOpen);
    menu.addSeparator();
    menu.addSectionHeader ("MIDI");
    menu.addItem (toggleLearnId, "MIDI Learn", true, learn.isLearnMode());
    menu.addItem (clearAllId, "Clear all MIDI mappings", learn.hasMappings(), false);
    menu.addSeparator();

    if (addNotices)
        addNotices (menu);

    menu.addSeparator();
    menu.addItem (aboutId, withEllipsis ("About " + info.shortName));
    menu.addItem (-1, "Version " + info.version, false, false);
    return menu;
}

} // namespace quarnel::hw
