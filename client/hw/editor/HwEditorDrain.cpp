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

template <int Capacity>
int EditorDrain::readStream (SampleStream<Capacity>& stream, float* dest) noexcept
{
    const int ready = stream.fifo.getNumReady();
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    stream.fifo.prepareToRead (ready, start1, size1, start2, size2);

    // Whatever does not fit the scratch list is dropped, but read all the same.
    const int take1 = std::min (size1, scratchCapacity);
    const int take2 = std::min (size2, scratchCapacity - take1);
    std::memcpy (dest, stream.buffer.get() + start1, sizeof (float) * (size_t) take1);
    std::memcpy (dest + take1, stream.buffer.get() + start2, sizeof (float) * (size_t) take2);
    stream.fifo.finishedRead (size1 + size2);
    return take1 + take2;
}

void EditorDrain::drain (Taps& taps) noexcept
{
    taps.takeReset();

    // Meter frames, oldest first; the FIFO never holds more than the list.
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        taps.meterFifo.prepareToRead (taps.meterFifo.getNumReady(), start1, size1, start2, size2);
        const int take1 = std::min (size1, frameCapacity);
        const int take2 = std::min (size2, frameCapacity - take1);
        std::copy (taps.frames.get() + start1, taps.frames.get() + start1 + take1, frameList.get());
        std::copy (taps.frames.get() + start2, taps.frames.get() + start2 + take2, frameList.get() + take1);
        taps.meterFifo.finishedRead (size1 + size2);
        numFrames = take1 + take2;
    }

    counts[0] = readStream (taps.inMid, scratch[0].get());
    counts[1] = readStream (taps.outMid, scratch[1].get());
    counts[2] = readStream (taps.outSide, scratch[2].get());

    if (counts[2] < counts[1])
    {
        std::fill (scratch[2].get() + counts[2], scratch[2].get() + counts[1], 0.0f);
        counts[2] = counts[1];
    }

    const int n = std::min (counts[0], counts[1]);
    fresh = std::max (n, 0);

    if (n <= 0)
        return;

    const int q = std::min (n, windowLength);

    for (size_t i = 0; i < 3; ++i)
    {
        float* window = windows[i].get();
        const float* newest = scratch[i].get() + (n - q);   // the last q of the n kept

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
