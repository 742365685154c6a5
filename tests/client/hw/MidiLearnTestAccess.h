#pragma once

#include "client/hw/HwMidiLearn.h"

#include <vector>

namespace quarnel::hw
{

/** What tests read or drive inside MIDI learn, beyond what other code may touch. */
struct MidiLearn::TestAccess
{
    static bool hasChangeCallback (const MidiLearn& m) { return static_cast<bool> (m.onChange); }
    static const std::vector<Glide>& glides (const MidiLearn& m) { return m.glides; }
    static void addGlide (MidiLearn& m, Glide glide) { m.glides.push_back (glide); }

    /** The learn state as the audio thread sees it, and what it heard. */
    static State audioState (const MidiLearn& m) { return m.audioState.load(); }
    static bool heard (const MidiLearn& m) { return m.heardFlag.load(); }
    static int heardCc (const MidiLearn& m) { return m.heardCc.load(); }
    static int heardChannel (const MidiLearn& m) { return m.heardChannel.load(); }

    /** Controller values queued by the audio thread and not yet written. */
    static int queuedValues (const MidiLearn& m) { return m.valueFifo.getNumReady(); }

    /** Adds a mapping as a stored state would, without saving it anywhere. */
    static void addMapping (MidiLearn& m, Mapping mapping)
    {
        m.mappings.push_back (std::move (mapping));
        m.rebuildAtomicTable();
    }
};

} // namespace quarnel::hw
