#pragma once

#include "client/hw/HwTaps.h"
#include "client/hw/face/HwUiFeed.h"

#include <array>
#include <memory>

namespace quarnel::hw
{

/** What the editor's tick takes from the processor's taps: the meter frames ready
    in this tick and three rolling windows of the newest samples of the input mid,
    output mid and output side streams.

    Every tick drains everything that is ready. The output side is padded with
    zeros to the length of the output mid, and all three are cut to the shorter of
    the two mid streams, so the windows line up again after every tick, also after
    one that fell between the audio thread's input and output writes. Nothing is
    carried over from one tick to the next.

    Message thread only (the single reader of the taps). Allocates only when
    constructed. */
class EditorDrain
{
public:
    static constexpr int windowLength = 8192;
    static constexpr int scratchCapacity = Taps::streamCapacity;
    static constexpr int frameCapacity = Taps::meterCapacity;

    EditorDrain();

    EditorDrain (const EditorDrain&) = delete;
    EditorDrain& operator= (const EditorDrain&) = delete;

    /** One tick: reads every ready meter frame and sample and shifts the samples
        into the windows. */
    void drain (Taps& taps) noexcept;

    const MeterFrame* frames() const noexcept { return frameList.get(); }
    int frameCount() const noexcept { return numFrames; }

    const float* inMid() const noexcept { return windows[0].get(); }
    const float* outMid() const noexcept { return windows[1].get(); }
    const float* outSide() const noexcept { return windows[2].get(); }

    /** Samples that entered the windows in the last tick. */
    int newSamples() const noexcept { return fresh; }

    /** The tick's feed over the last drain: the processor's sample rate (44100 when
        it has none yet) and the seconds since the previous tick. Valid until the
        next drain. */
    UiFeed feed (double sampleRate, double dtSeconds) const noexcept;

    /** Seconds between two ticks of the millisecond clock; 1/30 when there was no
        previous tick (lastMs not above 0). */
    static double tickSeconds (double nowMs, double lastMs) noexcept;

private:
    std::unique_ptr<MeterFrame[]> frameList;
    int numFrames = 0;
    std::array<std::unique_ptr<float[]>, 3> windows;
    std::array<std::unique_ptr<float[]>, 3> scratch;
    std::array<int, 3> counts {};
    int fresh = 0;
};

} // namespace quarnel::hw
