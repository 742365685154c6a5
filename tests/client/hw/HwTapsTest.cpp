/*
 * Checks the sample streams and meter frames that Taps fills from audio blocks, and the BlockLevel
 * measure of peak and mean square. The tests push blocks in, then empty the FIFOs through
 * Taps::TestAccess and compare contents and order. Draining also frees the space, so what one step
 * leaves unread counts against the room for the next. BlockLevel keeps no state here and is
 * checked against sums worked out separately.
 */
#include "tests/client/hw/TapsTestAccess.h"
#include "client/hw/HwTaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

using namespace quarnel::hw;

namespace
{
// Returns all waiting samples, oldest first. A ring's readable part can wrap past the end of the
// buffer, so it comes as two runs, the second often empty. Without finishedRead the same samples
// would be read again.
template <int N>
std::vector<float> drain (SampleStream<N>& stream)
{
    std::vector<float> out;
    const int ready = Taps::TestAccess::fifo (stream).getNumReady();
    int s1, n1, s2, n2;
    Taps::TestAccess::fifo (stream).prepareToRead (ready, s1, n1, s2, n2);
    out.insert (out.end(), Taps::TestAccess::buffer (stream) + s1, Taps::TestAccess::buffer (stream) + s1 + n1);
    out.insert (out.end(), Taps::TestAccess::buffer (stream) + s2, Taps::TestAccess::buffer (stream) + s2 + n2);
    Taps::TestAccess::fifo (stream).finishedRead (n1 + n2);
    return out;
}

std::vector<MeterFrame> drainFrames (Taps& taps)
{
    std::vector<MeterFrame> out;
    int s1, n1, s2, n2;
    Taps::TestAccess::meterFifo (taps).prepareToRead (Taps::TestAccess::meterFifo (taps).getNumReady(), s1, n1, s2, n2);
    out.insert (out.end(), Taps::TestAccess::frames (taps) + s1, Taps::TestAccess::frames (taps) + s1 + n1);
    out.insert (out.end(), Taps::TestAccess::frames (taps) + s2, Taps::TestAccess::frames (taps) + s2 + n2);
    Taps::TestAccess::meterFifo (taps).finishedRead (n1 + n2);
    return out;
}
} // namespace

TEST (Taps, FullStreamKeepsTheOldestAndDropsTheNewest)
{
    auto taps = std::make_unique<Taps>();
    std::vector<float> ramp (40000);
    std::iota (ramp.begin(), ramp.end(), 0.0f);

    // Written across the FIFO's wrap point as well.
    Taps::TestAccess::outMid (*taps).pushMid (ramp.data(), nullptr, 100);
    EXPECT_EQ (drain (Taps::TestAccess::outMid (*taps)).size(), 100u);

    Taps::TestAccess::outMid (*taps).pushMid (ramp.data(), nullptr, 40000);
    const auto stored = drain (Taps::TestAccess::outMid (*taps));
    // The ring keeps one slot free to tell full from empty, hence 32767 and not 32768. The ramp's
    // whole numbers are exact in float, so the order can be compared exactly.
    ASSERT_EQ (stored.size(), 32767u);

    for (size_t i = 0; i < stored.size(); ++i)
        ASSERT_EQ (stored[i], (float) i);
}

TEST (Taps, MidAndSideWithAndWithoutRightChannel)
{
    auto taps = std::make_unique<Taps>();
    const float left[] = { 1.0f, 0.5f, -0.25f };
    const float right[] = { 0.0f, 0.5f, 0.25f };

    // Mid is (L + R) / 2 and side is (L - R) / 2. The third pair, -0.25 and 0.25, gives mid 0 and
    // side -0.25.
    Taps::TestAccess::outMid (*taps).pushMid (left, right, 3);
    Taps::TestAccess::outSide (*taps).pushSide (left, right, 3);
    EXPECT_EQ (drain (Taps::TestAccess::outMid (*taps)), (std::vector<float> { 0.5f, 0.5f, 0.0f }));
    EXPECT_EQ (drain (Taps::TestAccess::outSide (*taps)), (std::vector<float> { 0.5f, 0.0f, -0.25f }));

    // Without a right channel, mid is the left unhalved. Side still gets three zeros, so both
    // streams advance by the same count.
    Taps::TestAccess::outMid (*taps).pushMid (left, nullptr, 3);
    Taps::TestAccess::outSide (*taps).pushSide (left, nullptr, 3);
    EXPECT_EQ (drain (Taps::TestAccess::outMid (*taps)), (std::vector<float> { 1.0f, 0.5f, -0.25f }));
    EXPECT_EQ (drain (Taps::TestAccess::outSide (*taps)), (std::vector<float> { 0.0f, 0.0f, 0.0f }));
}

TEST (Taps, MeterFifoHolds1023FramesAndStillTracksGainReduction)
{
    auto taps = std::make_unique<Taps>();
    const float block[4] = { 0.5f, -1.0f, 0.0f, 0.0f };

    for (int i = 0; i < 1024; ++i)
    {
        MeterFrame frame;
        frame.grDb = -(float) i;
        taps->tapOutput (block, block, 4, frame);
    }

    // The 1024th frame finds the FIFO full and is dropped, yet its -1023 is still the latest gain
    // reduction. The newest stored frame is the one before, at -1022.
    EXPECT_EQ (taps->lastGainReductionDb(), -1023.0f);
    const auto frames = drainFrames (*taps);
    ASSERT_EQ (frames.size(), 1023u);
    EXPECT_EQ (frames.back().grDb, -1022.0f);
    EXPECT_EQ (frames.front().outPeak, 1.0f);
    // Each channel's squares sum to 0.25 + 1 = 1.25 over four samples; two equal channels leave
    // the mean unchanged.
    EXPECT_FLOAT_EQ (frames.front().outMeanSquare, 1.25f / 4.0f);
    EXPECT_EQ (frames.front().numSamples, 4);
}

TEST (Taps, StreamsOnlyWhileEnabledAndResetEmptiesEverything)
{
    auto taps = std::make_unique<Taps>();
    const float block[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    MeterFrame frame;

    // Streams start switched off, but the meter frame is stored regardless.
    taps->tapOutput (block, block, 8, frame);
    EXPECT_EQ (Taps::TestAccess::outMid (*taps).numReady(), 0);
    EXPECT_EQ (Taps::TestAccess::outSide (*taps).numReady(), 0);
    EXPECT_EQ (Taps::TestAccess::meterFifo (*taps).getNumReady(), 1);

    taps->setStreamsWanted (true);
    taps->tapOutput (block, block, 8, frame);
    EXPECT_EQ (Taps::TestAccess::outMid (*taps).numReady(), 8);
    EXPECT_EQ (Taps::TestAccess::outSide (*taps).numReady(), 8);
    // Filled directly so that the reset has something to empty in the input stream too.
    Taps::TestAccess::inMid (*taps).pushMid (block, nullptr, 8);

    taps->resetFifos();

    for (auto* fifo : { &Taps::TestAccess::meterFifo (*taps), &Taps::TestAccess::fifo (Taps::TestAccess::inMid (*taps)), &Taps::TestAccess::fifo (Taps::TestAccess::outMid (*taps)), &Taps::TestAccess::fifo (Taps::TestAccess::outSide (*taps)) })
        EXPECT_EQ (fifo->getNumReady(), 0);
}

// Blocks of every length round the eight lanes the measure runs side by side, the
// loudest sample placed at each position in turn, against one running sum: a sample a
// lane drops, takes twice or leaves out of the peak shows.
TEST (BlockLevel, EverySampleCountsAtEveryLengthAndPosition)
{
    for (int n : { 1, 7, 8, 9, 15, 16, 17, 32, 33, 511, 512, 1000 })
    {
        std::vector<float> left ((size_t) n), right ((size_t) n);

        for (int i = 0; i < n; ++i)
        {
            // Both channels stay within about 0.12 of zero, so the 0.9 placed below is the peak
            // wherever it lands.
            left[(size_t) i] = 0.01f * (float) ((i * 37) % 23) - 0.1f;
            right[(size_t) i] = -0.5f * left[(size_t) i] + 0.003f * (float) (i % 5);
        }

        // Lengths up to 17 try every position, longer ones about ten. The max keeps the step at 1
        // when n / 9 is 0, which would loop forever.
        for (int loud = 0; loud < n; loud += std::max (1, n / 9))
        {
            auto l = left, r = right;
            (loud % 2 == 0 ? l : r)[(size_t) loud] = loud % 3 == 0 ? -0.9f : 0.9f;

            double sum = 0.0;
            float peak = 0.0f;

            for (const auto* channel : { &l, &r })
                for (float x : *channel)
                {
                    sum += (double) x * (double) x;
                    peak = std::max (peak, std::abs (x));
                }

            const auto level = BlockLevel::measure (l.data(), r.data(), n);
            // Peak is exact because abs and max do not round. The mean square gets a tolerance, as
            // adding in lanes rounds differently from one running sum.
            EXPECT_EQ (level.peak, peak) << n << " samples, loud at " << loud;
            EXPECT_FLOAT_EQ (level.meanSquare, (float) (sum / (2.0 * n))) << n << " samples, loud at " << loud;
        }
    }
}

// A NaN passes no peak in any lane; an infinity is the peak.
TEST (BlockLevel, NanPassesNoPeakAndInfinityIsThePeak)
{
    // Seventeen samples make two groups of eight and one left over; the positions cover both
    // groups and the remainder.
    for (int at : { 0, 3, 7, 8, 12, 16 })
    {
        std::vector<float> x (17, 0.25f);
        x[(size_t) at] = std::nanf ("");
        EXPECT_EQ (BlockLevel::measure (x.data(), nullptr, 17).peak, 0.25f) << at;

        x[(size_t) at] = -std::numeric_limits<float>::infinity();
        EXPECT_EQ (BlockLevel::measure (x.data(), nullptr, 17).peak, std::numeric_limits<float>::infinity()) << at;
    }
}

TEST (BlockLevel, PeakAndMeanSquareOverPresentChannels)
{
    const float left[4] = { 0.5f, 0.5f, 0.5f, 0.5f };
    const float right[4] = { -1.0f, -1.0f, -1.0f, -1.0f };
    const float silence[4] = {};

    const auto both = BlockLevel::measure (left, right, 4);
    EXPECT_EQ (both.peak, 1.0f);
    // (4 * 0.25 + 4 * 1) / 8 = 0.625. The mono case below divides by 4, so a missing channel does
    // not halve the level.
    EXPECT_FLOAT_EQ (both.meanSquare, 0.625f);

    const auto mono = BlockLevel::measure (left, nullptr, 4);
    EXPECT_EQ (mono.peak, 0.5f);
    EXPECT_FLOAT_EQ (mono.meanSquare, 0.25f);

    const auto quiet = BlockLevel::measure (silence, silence, 4);
    EXPECT_EQ (quiet.peak, 0.0f);
    EXPECT_EQ (quiet.meanSquare, 0.0f);
    // No samples must give 0, not the NaN of 0 / 0.
    EXPECT_EQ (BlockLevel::measure (left, right, 0).meanSquare, 0.0f);
}
