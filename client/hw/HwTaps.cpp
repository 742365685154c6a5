/*
 * Measures audio blocks and carries meter frames and samples from the audio thread to one reader
 * without locks. tapOutput completes the caller's frame, feeds the output streams while they are
 * enabled, and queues the frame for readFrames. A reset from another thread is a handshake:
 * askReset raises a counter, and takeReset, on the reader's side, compares it with the count
 * already served and discards what is ready.
 */
#include "client/hw/HwTaps.h"

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

#include <cmath>

namespace quarnel::hw
{

BlockLevel BlockLevel::measure (const float* left, const float* right, int numSamples) noexcept
{
    // Eight peaks and eight sums side by side (lane k takes the samples k, k + 8, ...),
    // combined at the end: no sum waits for the one before it. The vector form and the
    // plain one give the same lanes. A NaN passes no peak.
    constexpr int lanes = 8;
    // The aligned vector loads and stores below need these arrays on 16-byte boundaries.
    alignas (16) float peaks[lanes] {};
    alignas (16) double sums[lanes] {};
    int count = 0;

    for (const float* channel : { left, right })
    {
        if (channel == nullptr || numSamples <= 0)
            continue;

        int i = 0;

#if defined(__SSE2__) || defined(_M_X64)
        if (numSamples >= lanes)
        {
            // Masking off the sign bit gives the absolute value.
            const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
            // The lanes are loaded from the arrays, not zeroed, so the second channel continues
            // from the first one's results.
            __m128 peakLo = _mm_load_ps (peaks), peakHi = _mm_load_ps (peaks + 4);
            __m128d s0 = _mm_load_pd (sums), s1 = _mm_load_pd (sums + 2);
            __m128d s2 = _mm_load_pd (sums + 4), s3 = _mm_load_pd (sums + 6);

            for (; i <= numSamples - lanes; i += lanes)
            {
                const __m128 lo = _mm_loadu_ps (channel + i), hi = _mm_loadu_ps (channel + i + 4);
                // _mm_max_ps returns its second operand when either is NaN, so the running peak
                // must stay second; swapped, a NaN sample would replace it.
                peakLo = _mm_max_ps (_mm_and_ps (lo, magnitude), peakLo);
                peakHi = _mm_max_ps (_mm_and_ps (hi, magnitude), peakHi);
                // The conversion to double takes only the low two floats, so movehl first brings
                // the upper pair down.
                const __m128d x0 = _mm_cvtps_pd (lo), x1 = _mm_cvtps_pd (_mm_movehl_ps (lo, lo));
                const __m128d x2 = _mm_cvtps_pd (hi), x3 = _mm_cvtps_pd (_mm_movehl_ps (hi, hi));
                s0 = _mm_add_pd (s0, _mm_mul_pd (x0, x0));
                s1 = _mm_add_pd (s1, _mm_mul_pd (x1, x1));
                s2 = _mm_add_pd (s2, _mm_mul_pd (x2, x2));
                s3 = _mm_add_pd (s3, _mm_mul_pd (x3, x3));
            }

            _mm_store_ps (peaks, peakLo);
            _mm_store_ps (peaks + 4, peakHi);
            _mm_store_pd (sums, s0);
            _mm_store_pd (sums + 2, s1);
            _mm_store_pd (sums + 4, s2);
            _mm_store_pd (sums + 6, s3);
        }
#endif

        // Takes what the vector loop left: of 20 samples, 16 to 19 fall into lanes 0 to 3. Without
        // SSE2 it takes the whole block.
        for (; i < numSamples; ++i)
        {
            const float x = channel[i];
            const float a = std::abs (x);
            const int k = i % lanes;
            peaks[k] = a > peaks[k] ? a : peaks[k];
            sums[k] += (double) x * (double) x;
        }

        // Counts samples of both channels, so the mean square is per sample and does not double
        // for stereo.
        count += numSamples;
    }

    float peak = 0.0f;

    for (float p : peaks)
        peak = p > peak ? p : peak;

    const double sum = ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));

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

    // The caller must have set grDb beforehand. It is stored ahead of the queue test, so the last
    // gain reduction stays current even when the frame is dropped.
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
    inMid.reset();
    outMid.reset();
    outSide.reset();
    // Marks earlier requests as served, so the next takeReset does not throw away fresh data for
    // them.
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

    // Records the count loaded above, not a fresh one: a request that arrives during the discards
    // still differs and is served by the next call.
    resetsTaken = asked;

    // Reader-side only: the read position moves to the write position.
    meterFifo.finishedRead (meterFifo.getNumReady());
    inMid.discardReady();
    outMid.discardReady();
    outSide.discardReady();
}

int Taps::readFrames (MeterFrame* dest, int capacity) noexcept
{
    return readReady (meterFifo, frames.get(), dest, capacity);
}

} // namespace quarnel::hw
