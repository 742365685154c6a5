#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quarnel::hw
{

/** The editor's keyboard shortcuts. A key is used only when it acts; every other key
    goes on to the host. */
struct EditorShortcuts
{
    enum class Action
    {
        none,     // not the editor's: left to the host
        endLearn, // Escape while learning: learn mode off, then cancel
        undo,     // the UNDO key
        redo      // the REDO key
    };

    /** learning: the learn state is not idle or learn mode is on. */
    static Action actionFor (const juce::KeyPress& key, bool learning);
};

} // namespace quarnel::hw
