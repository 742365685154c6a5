#pragma once

#include "client/hw/HwTaps.h"

namespace quarnel::hw
{

/** What tests read or drive inside a sample stream: its FIFO and buffer, for a test
    that reads by hand or stops halfway through a read. */
template <int Capacity>
struct SampleStream<Capacity>::TestAccess
{
    static juce::AbstractFifo& fifo (SampleStream& s) { return s.fifo; }
    static const float* buffer (const SampleStream& s) { return s.buffer.get(); }
};

/** What tests read or drive inside the taps, beyond what other code may touch. */
struct Taps::TestAccess
{
    using Stream = SampleStream<streamCapacity>;

    static juce::AbstractFifo& meterFifo (Taps& t) { return t.meterFifo; }
    static const MeterFrame* frames (const Taps& t) { return t.frames.get(); }

    /** The streams, for a test that writes one of them alone. */
    static Stream& inMid (Taps& t) { return t.inMid; }
    static Stream& outMid (Taps& t) { return t.outMid; }
    static Stream& outSide (Taps& t) { return t.outSide; }
    static juce::AbstractFifo& fifo (Stream& s) { return Stream::TestAccess::fifo (s); }
    static const float* buffer (const Stream& s) { return Stream::TestAccess::buffer (s); }

    static void setLastGrDb (Taps& t, float db) { t.lastGrDb.store (db); }
};

} // namespace quarnel::hw
