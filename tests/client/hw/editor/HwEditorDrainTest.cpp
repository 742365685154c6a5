/*
 * Checks the editor's drain, which empties the audio taps on a tick into three sample windows and
 * a list of meter frames, against a plain model and against cases counted by hand. In the first
 * test a scripted writer pushes the same blocks into real taps and into queues, then drain and
 * model tick at the same moment and are compared sample for sample. The later tests look at single
 * rules: alignment, zero padding, discarded surplus, frame order, allocations and the feed's
 * pointers. Writes and ticks share one thread, so a tick falls exactly where the test puts it in
 * the write order.
 */
#include "tests/client/hw/TapsTestAccess.h"
#include "tests/client/hw/HwAllocationCounter.h"

#include "client/hw/editor/HwEditorDrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

using namespace quarnel::hw;
using namespace quarnel::hw::test;

namespace
{
constexpr int W = EditorDrain::windowLength;

/** The tick's drain written the plain way, over queues standing in for the taps. */
struct ReferenceDrain
{
    // Full of zeros from the start, so each window has W samples before the first tick and the
    // newest sample is at index W - 1.
    std::vector<float> windows[3] = { std::vector<float> (W), std::vector<float> (W), std::vector<float> (W) };
    int newSamples = 0;

    // Takes whatever the three queues hold (0 input mid, 1 output mid, 2 output side), brings the
    // streams to one common length and shifts that many samples into the windows.
    void tick (std::deque<float> (&streams)[3])
    {
        std::vector<float> s[3];

        for (int i = 0; i < 3; ++i)
        {
            s[i].assign (streams[i].begin(), streams[i].end());
            // Emptied before the lengths are compared, so samples that find no partner in this
            // tick are dropped and never shift a later one. Keeping them would turn a tick in the
            // middle of a block into a lasting offset.
            streams[i].clear();
        }

        // The side stream is written last, so a tick can find it behind the output mid. Filling it
        // up with zeros lets the mid's samples through: 1000 mid and 900 side samples leave 100
        // zeros at the side's newest end.
        while (s[2].size() < s[1].size())
            s[2].push_back (0.0f);

        const auto n = std::min (s[0].size(), s[1].size());
        // Set before the early return, so a tick without a common sample reports 0 and not the
        // count of the tick before.
        newSamples = (int) n;

        if (n == 0)
            return;

        for (int i = 0; i < 3; ++i)
        {
            // Keeps the oldest n samples of each stream and cuts the newer surplus. After the
            // padding the side is at least as long as the output mid, so this never lengthens a
            // stream.
            s[i].resize (n);
            windows[i].insert (windows[i].end(), s[i].begin(), s[i].end());
            // Drops from the old end until W samples remain. This also holds when one tick brings
            // more than a window: 10000 new samples make 18192, and the oldest 10000 go, some of
            // the new ones among them.
            windows[i].erase (windows[i].begin(), windows[i].end() - W);
        }
    }
};

/** Pushes blocks into real taps and into the reference queues in the processor's
    order: the input stream, then output mid, then output side. Sample values carry
    their position in the audio, so the windows' alignment can be read off them. */
struct ScriptedWriter
{
    // A reference, so the taps must outlive the writer. It is also the first member, which the
    // tests' brace initialisation relies on.
    Taps& taps;
    std::deque<float> queues[3];
    std::vector<float> left, right;
    int position = 0;
    int blockLength = 0;

    // Prepares one block's samples without pushing them. Numbers start at 1, so a real sample
    // differs from the windows' zero padding: at position 0 left is 1 and right 0.5, which gives
    // mid 0.75 and side 0.25.
    void beginBlock (int n)
    {
        blockLength = n;
        left.resize ((size_t) n);
        right.resize ((size_t) n);

        for (int i = 0; i < n; ++i)
        {
            left[(size_t) i] = (float) (position + i) + 1.0f; // mid = 0.75 * left, side = 0.25 * left
            right[(size_t) i] = 0.5f * ((float) (position + i) + 1.0f);
        }
    }

    // Writes the prepared block to one tap and its queue. Call it for streams 0, 1 and 2 in turn
    // after beginBlock; a tick may come between the calls.
    void pushTo (int stream)
    {
        const int n = blockLength;
        auto& q = queues[stream];

        if (stream == 0)
            Taps::TestAccess::inMid (taps).pushMid (left.data(), right.data(), n);
        else if (stream == 1)
            Taps::TestAccess::outMid (taps).pushMid (left.data(), right.data(), n);
        else
            Taps::TestAccess::outSide (taps).pushSide (left.data(), right.data(), n);

        // The queue stops at one sample less than the tap's capacity and drops the newest samples
        // beyond that, so the model loses the same samples as a full tap.
        for (int i = 0; i < n && (int) q.size() < Taps::streamCapacity - 1; ++i)
            q.push_back (stream == 2 ? (left[(size_t) i] - right[(size_t) i]) * 0.5f
                                     : (left[(size_t) i] + right[(size_t) i]) * 0.5f);

        // Moves on only after the last stream, so all three streams of a block carry the same
        // positions.
        if (stream == 2)
            position += n;
    }
};

// Compares exactly, without a tolerance, and names the first index that differs. A failed ASSERT
// leaves only this helper; the calling test goes on.
void expectSame (const EditorDrain& drain, const ReferenceDrain& model, const std::string& where)
{
    ASSERT_EQ (drain.newSamples(), model.newSamples) << where;
    const float* windows[3] = { drain.inMid(), drain.outMid(), drain.outSide() };

    for (int i = 0; i < 3; ++i)
    {
        const auto mismatch = std::mismatch (windows[i], windows[i] + W, model.windows[i].begin());
        ASSERT_EQ (mismatch.first, windows[i] + W)
            << where << " window " << i << " at " << (mismatch.first - windows[i]);
    }
}

/** The audio position of the newest sample in each window (0 for zero padding). */
float newestPosition (const float* window, float factor) { return window[W - 1] / factor; }
} // namespace

TEST (EditorDrain, MatchesTheReferenceAtEveryPointOfTheWriteOrder)
{
    // The fixed seed repeats the same block lengths and tick positions on each run with a given
    // standard library, so a failure can be reproduced.
    std::mt19937 random (7);
    std::uniform_int_distribution<int> blockLength (1, 700);
    std::uniform_int_distribution<int> where (0, 3); // 0: no tick, 1..3: after stream 0..2

    for (int run = 0; run < 40; ++run)
    {
        auto taps = std::make_unique<Taps>();
        EditorDrain drain;
        ReferenceDrain model;
        ScriptedWriter writer { *taps, {}, {}, {} };

        for (int block = 0; block < 60; ++block)
        {
            writer.beginBlock (run == 0 ? 5000 : blockLength (random)); // run 0 overflows the windows
            const int tickAfter = where (random);

            for (int stream = 0; stream < 3; ++stream)
            {
                writer.pushTo (stream);

                if (tickAfter == stream + 1)
                {
                    drain.drain (*taps);
                    model.tick (writer.queues);
                    expectSame (drain, model, "run " + std::to_string (run) + " block " + std::to_string (block));
                }
            }
        }
    }
}

TEST (EditorDrain, ATickBetweenInputAndOutputLeavesNoLastingOffset)
{
    auto taps = std::make_unique<Taps>();
    EditorDrain drain;
    ScriptedWriter writer { *taps, {}, {}, {} };
    // Dividing by each stream's factor (0.75 for mid, 0.25 for side) gives back the audio
    // position, so windows of different streams can be compared.
    const auto aligned = [&] {
        return newestPosition (drain.inMid(), 0.75f) == newestPosition (drain.outMid(), 0.75f)
               && newestPosition (drain.outMid(), 0.75f) == newestPosition (drain.outSide(), 0.25f);
    };

    for (int i = 0; i < 3; ++i)
    {
        writer.beginBlock (256);
        writer.pushTo (0);
        writer.pushTo (1);
        writer.pushTo (2);
    }

    drain.drain (*taps);
    EXPECT_EQ (drain.newSamples(), 768);
    EXPECT_TRUE (aligned());

    // A tick between the input write and the output writes of one block: the input
    // block is cut away, the windows stay aligned.
    writer.beginBlock (256);
    writer.pushTo (0);
    drain.drain (*taps);
    // 256 input samples met no output, so the common length is 0 and the input is thrown away.
    EXPECT_EQ (drain.newSamples(), 0);
    writer.pushTo (1);
    writer.pushTo (2);

    // The next tick finds one output block more than input: cut to the input.
    writer.beginBlock (256);
    writer.pushTo (0);
    writer.pushTo (1);
    writer.pushTo (2);
    drain.drain (*taps);
    // Input holds block five, output holds blocks four and five. The oldest 256 of each are fed,
    // so the newest input position is 1280 and the newest output position 1024; the output's block
    // five is discarded.
    EXPECT_EQ (drain.newSamples(), 256);
    EXPECT_FALSE (aligned()) << "this tick's input starts one block later than its output";

    // And the tick after that is aligned again: nothing was carried over.
    writer.beginBlock (256);
    writer.pushTo (0);
    writer.pushTo (1);
    writer.pushTo (2);
    drain.drain (*taps);
    EXPECT_EQ (drain.newSamples(), 256);
    EXPECT_TRUE (aligned());
}

TEST (EditorDrain, MissingSideSamplesEnterAsZerosAndExtraOutputIsDiscarded)
{
    auto taps = std::make_unique<Taps>();
    EditorDrain drain;
    std::vector<float> ones (1000, 1.0f), zeros (1000, 0.0f);

    Taps::TestAccess::inMid (*taps).pushMid (ones.data(), nullptr, 1000);
    Taps::TestAccess::outMid (*taps).pushMid (ones.data(), nullptr, 1000);
    // Left 1 and right 0 give a side value of 0.5, which can be told from the zero padding.
    Taps::TestAccess::outSide (*taps).pushSide (ones.data(), zeros.data(), 900);
    drain.drain (*taps);

    EXPECT_EQ (drain.newSamples(), 1000);
    // The tick fills the last 1000 places. Index W - 1001 is still the initial zero, W - 1000 to W
    // - 101 hold the 900 real side samples, and the last 100 are padding.
    EXPECT_EQ (drain.outSide()[W - 1001], 0.0f);
    EXPECT_EQ (drain.outSide()[W - 1000], 0.5f);
    EXPECT_EQ (drain.outSide()[W - 101], 0.5f);
    for (int k = W - 100; k < W; ++k)
        ASSERT_EQ (drain.outSide()[k], 0.0f);

    // More output than input: only the input's count is fed, the rest is gone.
    Taps::TestAccess::inMid (*taps).pushMid (ones.data(), nullptr, 300);
    Taps::TestAccess::outMid (*taps).pushMid (ones.data(), nullptr, 800);
    Taps::TestAccess::outSide (*taps).pushSide (ones.data(), zeros.data(), 800);
    drain.drain (*taps);
    EXPECT_EQ (drain.newSamples(), 300);
    EXPECT_EQ (Taps::TestAccess::outMid (*taps).numReady(), 0);

    // Nothing new: the windows keep their contents.
    drain.drain (*taps);
    EXPECT_EQ (drain.newSamples(), 0);
    EXPECT_EQ (drain.inMid()[W - 1], 1.0f);
}

TEST (EditorDrain, FramesComeOldestFirstAcrossTheRingsWrap)
{
    auto taps = std::make_unique<Taps>();
    EditorDrain drain;
    MeterFrame frame;

    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 700; ++i)
        {
            // The value carries round and index, so a frame left from an earlier round or out of
            // order shows: round 1 begins at 1000, while round 0 ended at 699.
            frame.grDb = (float) (round * 1000 + i);
            float x = 0.0f;
            taps->tapOutput (&x, nullptr, 1, frame);
        }

        drain.drain (*taps);
        // The input tap was never written here, so no samples can be fed; the frames must arrive
        // all the same.
        ASSERT_EQ (drain.frameCount(), 700);
        for (int i = 0; i < 700; ++i)
            ASSERT_EQ (drain.frames()[i].grDb, (float) (round * 1000 + i));
    }

    drain.drain (*taps);
    EXPECT_EQ (drain.frameCount(), 0);
}

TEST (EditorDrain, DrainingAllocatesNothing)
{
    if (! AllocationCounter::available())
        GTEST_SKIP() << "the sanitizer owns operator new";

    auto taps = std::make_unique<Taps>();
    EditorDrain drain;
    std::vector<float> block (32767, 0.25f);
    MeterFrame frame;

    for (int i = 0; i < 1023; ++i)
        taps->tapOutput (block.data(), nullptr, 1, frame);
    Taps::TestAccess::inMid (*taps).pushMid (block.data(), nullptr, 32767);
    Taps::TestAccess::outMid (*taps).pushMid (block.data(), nullptr, 32767);
    // Shorter than the output mid, so the measured drain also goes through the zero padding.
    Taps::TestAccess::outSide (*taps).pushSide (block.data(), nullptr, 20000);

    // Opened after the taps, the drain and the block exist, so their own allocations stay out of
    // the count.
    AllocationCounter::Window window;
    drain.drain (*taps);
    // The second drain covers the empty case, and it is the one the frame count of 0 below belongs
    // to.
    drain.drain (*taps);
    EXPECT_EQ (window.count(), 0u);
    EXPECT_EQ (drain.frameCount(), 0);
}

TEST (EditorDrain, TheFeedPointsIntoTheWindows)
{
    auto taps = std::make_unique<Taps>();
    EditorDrain drain;
    std::vector<float> block (300, 0.5f);
    MeterFrame frame;
    taps->tapOutput (block.data(), nullptr, 300, frame);
    Taps::TestAccess::inMid (*taps).pushMid (block.data(), nullptr, 300);
    Taps::TestAccess::outMid (*taps).pushMid (block.data(), nullptr, 300);
    drain.drain (*taps);

    const auto feed = drain.feed (48000.0, 0.034);
    EXPECT_EQ (feed.frames, drain.frames());
    // One tapOutput call leaves one meter frame, however many samples it carries; here 300.
    EXPECT_EQ (feed.count, 1);
    EXPECT_EQ (feed.sampleRate, 48000.0);
    EXPECT_FLOAT_EQ (feed.dt, 0.034f);
    EXPECT_EQ (feed.inMid, drain.inMid());
    EXPECT_EQ (feed.outMid, drain.outMid());
    EXPECT_EQ (feed.outSide, drain.outSide());
    EXPECT_EQ (feed.windowLength, 8192);
    EXPECT_EQ (feed.newSamples, 300);

    EXPECT_EQ (drain.feed (0.0, 0.0).sampleRate, 44100.0) << "no rate before the host prepared the processor";
    EXPECT_EQ (drain.feed (-1.0, 0.0).sampleRate, 44100.0);

    // The arguments are now and the last tick in milliseconds. A last tick of 0 means there was
    // none yet and gives a thirtieth of a second; otherwise the difference counts, 40 ms being
    // 0.04 s.
    EXPECT_DOUBLE_EQ (EditorDrain::tickSeconds (5000.0, 0.0), 1.0 / 30.0);
    EXPECT_DOUBLE_EQ (EditorDrain::tickSeconds (5040.0, 5000.0), 0.04);
}
