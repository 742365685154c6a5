#pragma once

#include "client/hw/HwMidiLearn.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace quarnel::hw
{

class Processor;

/** The editor's MIDI-learn interaction and tooltips over one control: its label,
    its learn popup and what each item does, its composed tooltip, the learn banner
    of the menu bar and the reaction to MIDI learn's state changes.
    Message thread only. */
struct EditorLearn
{
    /** What these rules read of a control's description. */
    struct Control
    {
        juce::String id;
        juce::String param; // parameter id, "view:" + a view property, or empty
        juce::String label;
        juce::StringArray stateLabels;
    };

    /** Item ids of the learn popup. */
    enum ItemId : int
    {
        learnId = 1,
        forgetId = 2,
        clearAllId = 3,
        cancelId = 4
    };

    /** The parameter of the processor's tree that the control's binding names, if any. */
    static juce::RangedAudioParameter* parameterOf (Processor& processor, const Control& control);

    /** The control's label, else its parameter's name (at most 64 characters), else its id. */
    static juce::String labelFor (Processor& processor, const Control& control);

    /** The armed parameter while a learn listens, else empty. */
    static juce::String armedParam (const MidiLearn& learn);

    /** Empty for a control without a parameter. */
    static juce::PopupMenu learnMenu (Processor& processor, const Control& control);
    static void choose (Processor& processor, const Control& control, int itemId);

    static juce::String tooltip (Processor& processor, const Control& control);

    /** The menu bar's learn banner; a completed learn shows for 2.5 s after learnedAtMs. */
    static juce::String banner (Processor& processor, double nowMs, double learnedAtMs);
    static constexpr double bannerMs = 2500.0;

    /** MIDI learn's state changed: a controller heard with nothing to learn it for ends
        the learn; a learn that has just completed returns nowMs as the new learnedAtMs,
        otherwise learnedAtMs comes back as it was. seenState is the state of the
        previous notification (its owner starts it at the state it first finds) and is
        updated here: MIDI learn stays learned after a learn and keeps notifying (learn
        mode, mappings removed), and only the change into learned is a new learn. */
    static double stateChanged (MidiLearn& learn, MidiLearn::State& seenState, double nowMs, double learnedAtMs);
};

} // namespace quarnel::hw
