#pragma once

#include "client/hw/HwProcessor.h"

namespace quarnel::hw
{

/** What tests and benchmarks read or drive inside a processor, beyond what other code
    may touch. */
struct Processor::TestAccess
{
    /** The unit's description, for a test that changes it after the processor is built. */
    static UnitSpec& spec (Processor& p) { return p.spec; }

    /** Sets the program index alone, as a restore would have left it, applying nothing. */
    static void setProgramIndex (Processor& p, int index) { p.currentProgram = index; }

    static LatencyWatch& latencyWatch (Processor& p) { return p.latencyWatch; }
    static int pendingLatency (const Processor& p) { return p.pendingLatency.load(); }
    static int reportedLatency (const Processor& p) { return p.reportedLatency.load(); }

    /** Runs the message thread's part of a restore now, if one waits. */
    static void handleSessionNow (Processor& p) { p.sessionUpdater.handleUpdateNowIfNeeded(); }
    static bool hasPendingSession (const Processor& p) { return p.pendingSession.has_value(); }
    static const juce::ValueTree& viewTree (const Processor& p) { return p.viewTree; }
    static const UndoHistory::Stacks& otherStacks (const Processor& p) { return p.otherStacks; }

    static const Port* port (const Processor& p) { return p.port.get(); }
    static const std::vector<float>& values (const Processor& p) { return p.values; }
    static double lastSampleRate (const Processor& p) { return p.lastSampleRate; }
    static int dryLength (const Processor& p) { return p.dryLength; }
    static const std::vector<float>& dryRing (const Processor& p) { return p.dryRing; }
    static void clearDry (Processor& p) { p.clearDry(); }
    static int dryLengthFor (int latencySamples) { return Processor::dryLengthFor (latencySamples); }
};

} // namespace quarnel::hw
