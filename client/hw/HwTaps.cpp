#include "client/hw/HwTaps.h"

#include <cmath>

namespace quarnel::hw
{

BlockLevel BlockLevel::measure (const float* left, const float* right, int numSamples) noexcept
{
    float peak = 0.0f;
    double sum = 0.0;
    int count = 0;

    for (const float* channel : { left, right })
    {
        if (channel == nullptr || numSamples <= 0)
            continue;

        for (int i = 0; i < numSamples; ++i)
        {
            const float x = channel[i];
            const float a = std::abs (x);

            if (a > peak)
                peak = a;

            sum += (double) x * (double) x;
        }

        count += numSamples;
    }

    BlockLevel level;
    level.peak = peak;
    level.meanSquare = count > 0 ? (float) (sum / (double) count) : 0.0f;
    return level;
}

Taps::Taps() : frames (new MeterFrame[(size_t) meterCapacity]())
{
}

void Taps::tapOutput (const float* left, const float* right, int numSamples, MeterFrame& frame) noexcept
{
    const auto level = BlockLevel::measure (left, right, numSamples);
    frame.outPeak = level.peak;
    frame.outMeanSquare = level.meanSquare;
    frame.numSamples = numSamples;

    if (streamsEnabled.load())
    {
        outMid.pushMid (left, right, numSamples);
        outSide.pushSide (left, right, numSamples);
    }

    lastGrDb.store (frame.grDb, std::memory_order_relaxed);

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    meterFifo.prepareToWrite (1, start1, size1, start2, size2);

    if (size1 + size2 < 1)
        return;

    frames[(size_t) (size1 > 0 ? start1 : start2)] = frame;
    meterFifo.finishedWrite (1);
}

void Taps::resetFifos() noexcept
{
    meterFifo.reset();
    inMid.fifo.reset();
    outMid.fifo.reset();
    outSide.fifo.reset();
    resetsTaken = resetsAsked.load();
}

void Taps::askReset() noexcept
{
    resetsAsked.fetch_add (1);
}

void Taps::takeReset() noexcept
{
    const auto asked = resetsAsked.load();

    if (asked == resetsTaken)
        return;

    resetsTaken = asked;

    // Reader-side only: the read position moves to the write position.
    for (auto* fifo : { &meterFifo, &inMid.fifo, &outMid.fifo, &outSide.fifo })
        fifo->finishedRead (fifo->getNumReady());
}

} // namespace quarnel::hw
