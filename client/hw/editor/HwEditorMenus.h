#pragma once

#include "client/hw/HwUnitSpec.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace quarnel::hw
{

class MidiLearn;
class Processor;

/** The editor's popup menus, built from the processor's state: the main menu (with
    or without its actions), the MIDI menu and the settings menu, and the list of
    user preset files shown in the main menu. Message thread only. */
struct EditorMenus
{
    /** Item ids of the main menu. Factory programs are their index + 1. */
    enum MainId : int
    {
        lastProgram = 9999,      // factory programs run from 1 to here
        firstUserPreset = 10000, // + the file's position in the listed files
        lastUserPreset = 20000,
        resetId = 20001,
        saveId = 20002,
        loadId = 20003,
        openFolderId = 20004,
        learnModeId = 20005,
        clearMappingsId = 20006,
        updatesId = 20007,
        manualId = 20008
    };

    /** Item ids of the MIDI and settings menus; window sizes are 100 + their percentage. */
    enum SettingsId : int
    {
        aboutId = 1,
        clearAllId = 2,
        toggleLearnId = 3,
        displaysId = 4,
        firstSizeId = 101
    };

    /** User preset ids run from 10000 to 20000; more files than that are not listed. */
    static constexpr int maxUserPresets = lastUserPreset - firstUserPreset + 1;

    /** Every file directly in the default preset folder with the product's extension,
        through symbolic links, in natural order ignoring case; the first
        maxUserPresets of them. The folder is not created. */
    static juce::Array<juce::File> listUserPresets (const ProductInfo& info);

    static juce::PopupMenu mainMenu (Processor& processor, const juce::Array<juce::File>& userFiles, bool withActions);
    static juce::PopupMenu midiMenu (const MidiLearn& learn);

    /** scale: the editor's width / base width. addNotices puts the notices item in.
        sizeFits tells whether the window at a size factor fits the screen; a size
        that does not is shown disabled (every size is enabled without it). */
    static juce::PopupMenu settingsMenu (Processor& processor, double scale, bool paneEmpty, bool displayOpen,
                                         const std::function<void (juce::PopupMenu&)>& addNotices,
                                         const std::function<bool (double)>& sizeFits = {});

    /** The window-size factors the settings menu offers, smallest first. */
    static constexpr std::array<double, 5> sizeFactors { 0.75, 1.0, 1.25, 1.5, 2.0 };

    /** The window-size factor of a settings id of 101 or above. */
    static double sizeFactor (int id) noexcept { return (id - 100) / 100.0; }

    /** Text followed by the one-character ellipsis. */
    static juce::String withEllipsis (const juce::String& text);
};

} // namespace quarnel::hw
