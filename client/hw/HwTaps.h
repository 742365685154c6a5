#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

namespace quarnel::hw
{

/** The meter record of one audio block. */
struct MeterFrame
{
    float inPeak = 0.0f;
    float outPeak = 0.0f;
    float inMeanSquare = 0.0f;
    float outMeanSquare = 0.0f;
    float grDb = 0.0f;
    float thresholdDb = 0.0f;
    std::int32_t numSamples = 0;
    bool bypassed = false;
};

/** Peak and mean square over the present channels of a block, summed in double (in eight
    partial sums, so the last bit of the mean square may differ from one running sum). */
struct BlockLevel
{
    float peak = 0.0f;
    float meanSquare = 0.0f;

    static BlockLevel measure (const float* left, const float* right, int numSamples) noexcept;
};

/** The reader's side of a FIFO over `source`: takes every ready item, copying the first
    up to capacity of them to dest, oldest first; the rest are dropped. Returns the
    number copied. */
template <typename Item>
int readReady (juce::AbstractFifo& fifo, const Item* source, Item* dest, int capacity) noexcept
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead (fifo.getNumReady(), start1, size1, start2, size2);

    const int take1 = std::min (size1, capacity);
    const int take2 = std::min (size2, capacity - take1);
    std::copy (source + start1, source + start1 + take1, dest);
    std::copy (source + start2, source + start2 + take2, dest + take1);
    fifo.finishedRead (size1 + size2);
    return take1 + take2;
}

/** A single-writer, single-reader FIFO of samples written on the audio thread.
    When the stream is full the newest samples are dropped, never the oldest. */
template <int Capacity>
class SampleStream
{
public:
    // The buffer is left uninitialised: the FIFO hands out only what was written, and an
    // instance whose editor never wants samples then never touches its pages.
    SampleStream() : fifo (Capacity), buffer (new float[(size_t) Capacity])
    {
    }

    SampleStream (const SampleStream&) = delete;
    SampleStream& operator= (const SampleStream&) = delete;

    /** (left + right) * 0.5, or left alone when right is null. */
    void pushMid (const float* left, const float* right, int numSamples) noexcept
    {
        push<false> (left, right, numSamples);
    }

    /** (left - right) * 0.5, or 0 when right is null. */
    void pushSide (const float* left, const float* right, int numSamples) noexcept
    {
        push<true> (left, right, numSamples);
    }

    /** Reader: samples ready to read. */
    int numReady() const noexcept { return fifo.getNumReady(); }

    /** Reader: takes every ready sample, copying the first up to capacity of them to
        dest, oldest first; the rest are dropped. Returns the number copied. */
    int read (float* dest, int capacity) noexcept { return readReady (fifo, buffer.get(), dest, capacity); }

    /** Reader: drops every ready sample. */
    void discardReady() noexcept { fifo.finishedRead (fifo.getNumReady()); }

    /** Empties the stream; only where neither side is in use. */
    void reset() noexcept { fifo.reset(); }

    /** Reaches inside for tests only (defined in their support code). */
    struct TestAccess;
    friend struct TestAccess;

private:
    juce::AbstractFifo fifo;
    std::unique_ptr<float[]> buffer;

    template <bool side>
    static float combine (const float* left, const float* right, int i) noexcept
    {
        if (right == nullptr)
            return side ? 0.0f : left[i];

        return side ? (left[i] - right[i]) * 0.5f : (left[i] + right[i]) * 0.5f;
    }

    template <bool side>
    void push (const float* left, const float* right, int numSamples) noexcept
    {
        if (numSamples <= 0 || left == nullptr)
            return;

        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToWrite (numSamples, start1, size1, start2, size2);

        for (int i = 0; i < size1; ++i)
            buffer[(size_t) (start1 + i)] = combine<side> (left, right, i);

        for (int i = 0; i < size2; ++i)
            buffer[(size_t) (start2 + i)] = combine<side> (left, right, size1 + i);

        fifo.finishedWrite (size1 + size2);
    }
};

/** Carries meter frames and sample streams from the audio thread to the editor. */
class Taps
{
public:
    static constexpr int meterCapacity = 1024;
    static constexpr int streamCapacity = 32768;

    Taps();

    Taps (const Taps&) = delete;
    Taps& operator= (const Taps&) = delete;

    // Audio thread: the only writer. Lock-free, allocation-free; right may be null.

    /** Feeds the input stream while the editor wants samples. */
    void tapInput (const float* left, const float* right, int numSamples) noexcept
    {
        if (streamsEnabled.load())
            inMid.pushMid (left, right, numSamples);
    }

    /** Measures the output, feeds the output streams, stores the last gain reduction and
        pushes the frame (dropped when the FIFO is full). */
    void tapOutput (const float* left, const float* right, int numSamples, MeterFrame& frame) noexcept;

    /** Discards whatever was not yet read from the four FIFOs. Only where no reader can
        be reading (on the reader's thread, the message thread, or before any reader
        exists); never while audio runs. */
    void resetFifos() noexcept;

    /** The same from any other thread, while the reader may be reading: it touches
        neither FIFO (a reset there would move the read position under the reader's feet
        and leave the FIFO claiming stale or unwritten samples as ready) but asks the
        reader, which discards everything ready before its next read. Lock-free; the
        samples written in between are discarded with the rest. */
    void askReset() noexcept;

    // The reader: the editor's tick on the message thread.

    /** Empties the four FIFOs when a reset has been asked since the last call.
        The reader calls it before every read. */
    void takeReset() noexcept;

    /** Takes every ready meter frame, copying the first up to capacity of them to dest,
        oldest first. Returns the number copied. */
    int readFrames (MeterFrame* dest, int capacity) noexcept;

    /** Takes every ready sample of one stream, as SampleStream::read. */
    int readInMid (float* dest, int capacity) noexcept { return inMid.read (dest, capacity); }
    int readOutMid (float* dest, int capacity) noexcept { return outMid.read (dest, capacity); }
    int readOutSide (float* dest, int capacity) noexcept { return outSide.read (dest, capacity); }

    /** Whether the audio thread writes the sample streams; the reader switches them on
        and off and hears back the previous setting. */
    bool setStreamsWanted (bool wanted) noexcept { return streamsEnabled.exchange (wanted); }
    bool streamsWanted() const noexcept { return streamsEnabled.load(); }

    /** The gain reduction of the last tapped block, in dB; any thread. */
    float lastGainReductionDb() const noexcept { return lastGrDb.load (std::memory_order_relaxed); }

    /** Reaches inside for tests only (defined in their support code). */
    struct TestAccess;
    friend struct TestAccess;

private:
    juce::AbstractFifo meterFifo { meterCapacity };
    std::unique_ptr<MeterFrame[]> frames;
    SampleStream<streamCapacity> inMid, outMid, outSide;
    std::atomic<bool> streamsEnabled { false };
    std::atomic<float> lastGrDb { 0.0f };
    std::atomic<std::uint32_t> resetsAsked { 0 };
    std::uint32_t resetsTaken = 0; // the reader's
};

} // namespace quarnel::hw
