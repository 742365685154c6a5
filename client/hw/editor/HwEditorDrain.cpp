/*
 * Brings the processor's taps into buffers the editor can read, once per tick. drain() has to run
 * first; the accessors and feed() only expose what it left behind, and a feed points straight into
 * these buffers instead of copying them. In each window the oldest sample comes first and the
 * newest last.
 */
#include "client/hw/editor/HwEditorDrain.h"

#include <algorithm>
#include <cstring>

namespace quarnel::hw
{

EditorDrain::EditorDrain() : frameList (new MeterFrame[(size_t) frameCapacity]())
{
    for (auto& w : windows)
        w.reset (new float[(size_t) windowLength]());

    for (auto& s : scratch)
        s.reset (new float[(size_t) scratchCapacity]());
}

void EditorDrain::drain (Taps& taps) noexcept
{
    taps.takeReset();

    // Meter frames, oldest first; the FIFO never holds more than the list. Whatever
    // does not fit a scratch list is dropped, but read all the same.
    numFrames = taps.readFrames (frameList.get(), frameCapacity);
    counts[0] = taps.readInMid (scratch[0].get(), scratchCapacity);
    counts[1] = taps.readOutMid (scratch[1].get(), scratchCapacity);
    counts[2] = taps.readOutSide (scratch[2].get(), scratchCapacity);

    // With 512 output mid and 480 side samples, the last 32 side values become zeros. Without this
    // the copy below could pick up samples left in the scratch buffer by an earlier tick.
    if (counts[2] < counts[1])
    {
        std::fill (scratch[2].get() + counts[2], scratch[2].get() + counts[1], 0.0f);
        counts[2] = counts[1];
    }

    // The longer mid stream loses its tail: 512 in and 480 out keep the first 480 of both.
    const int n = std::min (counts[0], counts[1]);
    fresh = std::max (n, 0);

    if (n <= 0)
        return;

    // fresh holds n, not q, so newSamples() is not limited to windowLength.
    const int q = std::min (n, windowLength);

    for (size_t i = 0; i < 3; ++i)
    {
        float* window = windows[i].get();
        const float* newest = scratch[i].get() + (n - q); // the last q of the n kept

        if (q < windowLength)
            std::memmove (window, window + q, sizeof (float) * (size_t) (windowLength - q));

        std::memcpy (window + (windowLength - q), newest, sizeof (float) * (size_t) q);
    }
}

UiFeed EditorDrain::feed (double sampleRate, double dtSeconds) const noexcept
{
    UiFeed f;
    f.frames = frames();
    f.count = frameCount();
    f.sampleRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    f.dt = (float) dtSeconds;
    f.inMid = inMid();
    f.outMid = outMid();
    f.outSide = outSide();
    f.windowLength = windowLength;
    f.newSamples = newSamples();
    return f;
}

double EditorDrain::tickSeconds (double nowMs, double lastMs) noexcept
{
    return lastMs > 0.0 ? (nowMs - lastMs) / 1000.0 : 1.0 / 30.0;
}

} // namespace quarnel::hw
