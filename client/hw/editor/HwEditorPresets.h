#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quarnel::hw
{

class Processor;

/** The editor's user preset files: the two file dialogs it asks for, and saving
    and loading a chosen file through PresetFile with the messages and the
    confirmation the user sees. Message thread only. */
struct EditorPresets
{
    /** One file dialog. */
    struct ChooserRequest
    {
        juce::String title;
        int flags = 0;         // juce::FileBrowserComponent flags
        juce::String patterns; // the wildcard of the listed files
        juce::File initial;    // the folder, or the file, the dialog starts at
    };

    /** What the file work needs from the window around it. */
    struct Ui
    {
        /** A message box with one OK button. */
        std::function<void (const juce::String& title, const juce::String& message)> showMessage;

        /** Asks whether to replace an existing file; answer(true) for OK. The answer
            may come later, or never when the window goes first. */
        std::function<void (const juce::File& existing, std::function<void (bool)> answer)> askReplace;

        std::function<void()> repaintBar;
    };

    static constexpr int saveFlags = juce::FileBrowserComponent::saveMode
                                     | juce::FileBrowserComponent::canSelectFiles
                                     | juce::FileBrowserComponent::warnAboutOverwriting;
    static constexpr int loadFlags = juce::FileBrowserComponent::openMode
                                     | juce::FileBrowserComponent::canSelectFiles;

    /** Starts in the default preset folder (created when missing) at the file named
        after the current preset. */
    static ChooserRequest saveRequest (Processor& processor);

    /** Starts in the default preset folder (created when missing). */
    static ChooserRequest loadRequest (Processor& processor);

    /** Saves to the chosen file. When fixing its extension would replace another
        existing file, asks first and saves only on OK; returns false meanwhile. */
    static bool save (Processor& processor, const juce::File& chosen, const Ui& ui);

    static bool load (Processor& processor, const juce::File& file, const Ui& ui);

    static const juce::String notSavedTitle, notLoadedTitle, replaceTitle;
};

} // namespace quarnel::hw
