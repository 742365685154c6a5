#pragma once

#include "client/hw/HwProcessor.h"
#include "ProcessorTestAccess.h"

namespace quarnel::hw::test
{

/** Stops the processor's own timers, MIDI learn's ticks and the latency watch, for a
    test or benchmark that drives them by hand or wants nothing on the message thread
    beside its own work. Call it right after making the processor. */
inline void stopOwnTimers (Processor& p)
{
    p.getMidiLearn().stopTimer();
    Processor::TestAccess::latencyWatch (p).stopTimer();
}

} // namespace quarnel::hw::test
