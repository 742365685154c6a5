#include "LustrelTestSupport.h"

#include "unit/LustrelPort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
using lustrel::LustrelPort;
using lustrel::test::Stereo;

constexpr int kMidHiTune = 3, kProcess = 4, kLcEq = 5, kIntensity = 6, kStereo = 7, kActive = 9;

std::vector<float> defaults() { return lustrel::test::defaultValues(); }

// ---- trims ------------------------------------------------------------------------

struct TrimCase
{
    int index;
    float in;
    float calibrated; // after unit 1's trims
};

TEST (LustrelPortTrims, UnitOneTrimsMidHiTuneLcEqAndIntensity)
{
    const TrimCase cases[] = {
        { kMidHiTune, 0.5f, 0.502184f },  // 2.8 kHz -> 2.782528 kHz
        { kMidHiTune, 0.0f, 0.0013728f }, // 22 kHz -> 21.86272 kHz
        { kMidHiTune, 1.0f, 1.0f },       // 1.1 kHz trimmed below the knob's end, clamped back
        { kLcEq, 1.0f, 0.9937402f },      // 20000 Hz -> 19713.8 Hz
        { kLcEq, 0.0f, 0.0f },            // 2000 Hz clamped back to 2000 Hz
        { kLcEq, 0.5f, 0.4937402f },
        { kIntensity, 1.0f, 1.0f }, // clamped
        { kIntensity, 0.0f, 0.0f },
        { kIntensity, 0.5f, 0.508855f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.index) + " at " + juce::String (c.in));
        auto values = defaults();
        values[(size_t) c.index] = c.in;

        LustrelPort port;
        port.apply (values.data());
        EXPECT_NEAR (port.lastValues()[(size_t) c.index], c.calibrated, 2e-7f);

        LustrelPort reference;
        reference.setReference (true);
        EXPECT_TRUE (reference.isReference());
        reference.apply (values.data());
        EXPECT_EQ (reference.lastValues()[(size_t) c.index], c.in);
    }
}

TEST (LustrelPortTrims, UntrimmedSlotsPassAndTheLastTwoAreZero)
{
    std::vector<float> values { 0.1f, 0.2f, 0.3f, 0.4f, 0.55f, 0.6f, 0.7f, 0.8f, 0.9f, 0.0f };
    LustrelPort port;
    port.apply (values.data());

    for (int i : { 0, 1, 2, kProcess, kStereo, 8, kActive })
        EXPECT_EQ (port.lastValues()[(size_t) i], values[(size_t) i]) << i;

    EXPECT_EQ (port.lastValues()[10], 0.0f);
    EXPECT_EQ (port.lastValues()[11], 0.0f);

    // A value that is not a number keeps the parameter's last good one.
    values[0] = std::nanf ("");
    values[kMidHiTune] = INFINITY;
    port.apply (values.data());
    EXPECT_EQ (port.lastValues()[0], 0.1f);
    EXPECT_TRUE (std::isfinite (port.lastValues()[kMidHiTune]));
}

// One port through a run of values, repeats and switches of the reference
// state: every apply trims as a fresh port trims that value alone.
TEST (LustrelPortTrims, EveryApplyTrimsAsAFreshPortWould)
{
    struct Step
    {
        float midHiTune, lcEq;
        bool reference;
    };
    const Step steps[] = {
        { 0.5f, 0.5f, false },
        { 0.5f, 0.5f, false },
        { 0.3f, 0.5f, false },
        { 0.3f, 0.9f, false },
        { 0.3f, 0.9f, true },
        { 0.3f, 0.9f, false },
        { -0.0f, 0.0f, false },
        { 0.0f, -0.0f, false },
        { 1.0f, 1.0f, true },
        { 1.0f, 1.0f, true },
        { 0.5f, 0.5f, false },
    };

    LustrelPort port;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.midHiTune) + " " + juce::String (step.lcEq) + (step.reference ? " reference" : ""));
        auto values = defaults();
        values[(size_t) kMidHiTune] = step.midHiTune;
        values[(size_t) kLcEq] = step.lcEq;

        port.setReference (step.reference);
        port.apply (values.data());

        LustrelPort fresh;
        fresh.setReference (step.reference);
        fresh.apply (values.data());
        for (int i : { kMidHiTune, kLcEq })
            EXPECT_EQ (std::memcmp (&port.lastValues()[(size_t) i], &fresh.lastValues()[(size_t) i], sizeof (float)), 0) << i;
    }
}

TEST (LustrelPortTrims, OffsetTrimsAddInHertz)
{
    // An entry of any mode other than 0 adds its value.
    EXPECT_NEAR (LustrelPort::trimMidHiTune (0.5f, true, 1, -100.0), 0.5125f, 1e-6f); // 2.7 kHz
    EXPECT_NEAR (LustrelPort::trimLcEq (0.0f, true, 1, 2000.0), std::log10 (2.0f), 1e-6f);
    EXPECT_NEAR (LustrelPort::trimIntensity (0.25f, true, 1, 0.5), 0.75f, 1e-6f);
    EXPECT_EQ (LustrelPort::trimIntensity (0.25f, false, 1, 0.5), 0.25f);
    EXPECT_EQ (LustrelPort::trimMidHiTune (0.5f, false, 0, 2.0), 0.5f); // round trip only
}

// ---- preparation, latency and settling ---------------------------------------------

TEST (LustrelPortPreparation, LatencyIsSixteenInEveryState)
{
    LustrelPort port;
    EXPECT_EQ (port.latencySamples(), 16);

    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0, 0.0 })
    {
        port.prepare (rate, 64);
        EXPECT_EQ (port.latencySamples(), 16) << rate;
    }

    port.reconfigure (88200.0, 128);
    EXPECT_EQ (port.latencySamples(), 16);
    port.stop();
    EXPECT_EQ (port.latencySamples(), 16);
}

TEST (LustrelPortPreparation, BlockSizesBelowTwoBecomeOne)
{
    for (int size : { -5, 0, 1 })
    {
        LustrelPort port;
        port.prepare (48000.0, size);
        EXPECT_EQ (port.blockSize(), 1) << size;

        auto values = defaults();
        port.apply (values.data());
        auto left = lustrel::test::noise (37, 3), right = lustrel::test::noise (37, 4);
        port.process (left.data(), right.data(), 37);
        EXPECT_EQ (port.engine().getProcessCount(), 37);
    }
}

TEST (LustrelPortPreparation, AReconfigureToLargerBlocksGrowsTheBuffers)
{
    LustrelPort port;
    port.prepare (48000.0, 64);
    port.reconfigure (44100.0, 1024);
    EXPECT_EQ (port.blockSize(), 1024);

    auto values = defaults();
    port.apply (values.data());
    const auto before = port.engine().getProcessCount();
    auto left = lustrel::test::noise (1024, 8), right = lustrel::test::noise (1024, 9);
    port.process (left.data(), right.data(), 1024);
    EXPECT_EQ (port.engine().getProcessCount() - before, 1024);
    EXPECT_EQ (port.engine().getBlockLength(), 1024); // one engine block, not sixteen
}

struct SettleCase
{
    double rate;
    int block;
    std::int64_t samples;
};

TEST (LustrelPortPreparation, SettleLengths)
{
    const SettleCase cases[] = {
        { 48000.0, 512, 40960 }, // 80 blocks
        { 96000.0, 512, 81920 },
        { 44100.0, 441, 41013 }, // 40960 rounded up to 93 blocks
        { 88200.0, 512, 75264 }, // 1.8375 x 40960, exactly 147 blocks
        { 88200.0, 500, 75500 },
        { 32000.0, 100, 41000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " / " + juce::String (c.block));
        EXPECT_EQ (LustrelPort::settleLength (c.rate, c.block), c.samples);

        // Observed: the rebuilt engine has run exactly that many samples.
        LustrelPort port;
        port.prepare (c.rate, c.block);
        auto values = defaults();
        port.apply (values.data());
        std::vector<float> l ((size_t) c.block, 0.1f), r ((size_t) c.block, -0.1f);
        port.process (l.data(), r.data(), c.block);

        port.stop();
        EXPECT_EQ (port.engine().getProcessCount(), c.samples);
        EXPECT_FALSE (port.engine().isFading());

        LustrelPort other;
        other.prepare (c.rate == 48000.0 ? 96000.0 : 48000.0, c.block);
        other.reconfigure (c.rate, c.block);
        EXPECT_EQ (other.engine().getProcessCount(), c.samples);
        EXPECT_EQ (other.sampleRate(), c.rate);
    }

    EXPECT_EQ (LustrelPort::settleLength (std::nan (""), 512), 40960);
}

// A host's stop and restart at the same rate stops the port twice (reset, then
// a new preparation): the second finds the engine as the first left it and does
// not settle again. Audio or a changed value in between, or another rate or
// block size, settle anew.
TEST (LustrelPortPreparation, AStopWithNothingPlayedOrChangedSinceSettlesOnce)
{
    LustrelPort port;
    port.prepare (48000.0, 512);
    auto values = defaults();
    port.apply (values.data());
    std::vector<float> l (512, 0.1f), r (512, -0.1f);
    port.process (l.data(), r.data(), 512);
    EXPECT_EQ (port.settles(), 0u);

    port.stop();
    EXPECT_EQ (port.settles(), 1u);
    const auto count = port.engine().getProcessCount();

    port.stop();                     // nothing since
    port.apply (values.data());      // the same values again
    port.reconfigure (48000.0, 512); // same rate, same block size
    port.stop();
    EXPECT_EQ (port.settles(), 1u);
    EXPECT_EQ (port.engine().getProcessCount(), count);

    values[kProcess] = 0.7f;
    port.apply (values.data());
    port.stop();
    EXPECT_EQ (port.settles(), 2u);

    port.process (l.data(), r.data(), 512);
    port.stop();
    EXPECT_EQ (port.settles(), 3u);

    port.reconfigure (48000.0, 256);
    EXPECT_EQ (port.settles(), 4u);
    port.reconfigure (96000.0, 256);
    EXPECT_EQ (port.settles(), 5u);
    port.stop();
    EXPECT_EQ (port.settles(), 5u);

    // The first preparation leaves an engine that never settled: a stop settles it.
    LustrelPort fresh;
    fresh.prepare (48000.0, 512);
    fresh.stop();
    EXPECT_EQ (fresh.settles(), 1u);
}

TEST (LustrelPortPreparation, FirstPrepareDoesNotSettle)
{
    LustrelPort port;
    port.prepare (48000.0, 512);
    EXPECT_EQ (port.engine().getProcessCount(), 0);
    EXPECT_EQ (port.sampleRate(), 48000.0);
}

// ---- processing -------------------------------------------------------------------

Stereo noiseBlock (size_t n, std::uint32_t seed)
{
    return { lustrel::test::noise (n, seed), lustrel::test::noise (n, seed + 1000) };
}

std::vector<float> busyValues()
{
    auto values = defaults();
    values[kProcess] = 1.0f;
    values[kIntensity] = 0.8f;
    values[kStereo] = 0.7f;
    values[2] = 0.6f; // bass compression
    return values;
}

TEST (LustrelPortProcess, ALongHostBlockIsProcessedAsEngineBlocks)
{
    LustrelPort whole, parts;
    whole.prepare (48000.0, 512);
    parts.prepare (48000.0, 512);

    auto values = busyValues();
    auto a = noiseBlock (3000, 11);
    auto b = a;

    for (int offset = 0; offset < 3000; offset += 1000)
    {
        values[kProcess] = offset == 1000 ? 0.3f : 1.0f; // ramps running across the split

        whole.apply (values.data());
        whole.process (a.left.data() + offset, a.right.data() + offset, 1000);

        parts.apply (values.data());
        parts.process (b.left.data() + offset, b.right.data() + offset, 512);
        parts.apply (values.data());
        parts.process (b.left.data() + offset + 512, b.right.data() + offset + 512, 488);
    }

    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
    EXPECT_EQ (whole.engine().getBlockLength(), 488);
}

TEST (LustrelPortProcess, MonoInputGivesIdenticalChannels)
{
    LustrelPort reference, withRight, withoutRight;

    for (auto* p : { &reference, &withRight, &withoutRight })
        p->prepare (44100.0, 256);

    reference.setReference (true);
    const auto values = busyValues();

    for (int block = 0; block < 30; ++block)
    {
        const auto mono = lustrel::test::noise (256, 50 + (std::uint32_t) block);
        auto l1 = mono, r1 = mono, l2 = mono, r2 = mono, l3 = mono;

        reference.apply (values.data());
        reference.process (l1.data(), r1.data(), 256);
        ASSERT_EQ (l1, r1) << block; // the engine keeps a mono signal mono

        withRight.apply (values.data());
        withRight.process (l2.data(), r2.data(), 256);
        withoutRight.apply (values.data());
        withoutRight.process (l3.data(), nullptr, 256);
        ASSERT_EQ (l2, l3) << block; // no right channel: a copy of the left is processed

        if (block > 20)
            ASSERT_NE (l2, r2); // the unit's calibration differs per channel
    }
}

TEST (LustrelPortProcess, NothingOfEarlierAudioSurvivesStop)
{
    LustrelPort used, fresh;
    used.prepare (48000.0, 512);
    fresh.prepare (48000.0, 512);

    const auto values = busyValues();
    used.apply (values.data());
    fresh.apply (values.data());

    for (int block = 0; block < 20; ++block)
    {
        auto loud = noiseBlock (512, 90 + (std::uint32_t) block);
        used.apply (values.data());
        used.process (loud.left.data(), loud.right.data(), 512);
    }

    used.stop();
    fresh.stop();

    for (int block = 0; block < 10; ++block)
    {
        auto a = noiseBlock (512, 300 + (std::uint32_t) block);
        auto b = a;
        used.apply (values.data());
        used.process (a.left.data(), a.right.data(), 512);
        fresh.apply (values.data());
        fresh.process (b.left.data(), b.right.data(), 512);
        ASSERT_EQ (a.left, b.left) << block;
        ASSERT_EQ (a.right, b.right) << block;
    }
}

// restart() is the audio thread's stop: after a settle it brings back the engine that
// settle left, so with the values it settled with the port plays on exactly as after a
// full stop; before any settle, as after the first preparation. Either way nothing of
// the audio before it survives.
TEST (LustrelPortProcess, RestartPlaysAsAStopDoes)
{
    const auto values = busyValues();
    auto otherValues = values;
    otherValues[kProcess] = 0.2f;

    struct Case
    {
        const char* name;
        bool settledFirst;
        bool valuesChanged;
    };

    const Case cases[] = {
        { "after a settle", true, false },
        { "after a settle, values changed since", true, true },
        { "before any settle", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LustrelPort restarted, stopped;

        for (auto* port : { &restarted, &stopped })
        {
            port->prepare (48000.0, 512);
            port->apply (values.data());

            if (c.settledFirst)
                port->stop();
        }

        const auto& later = c.valuesChanged ? otherValues : values;

        for (int block = 0; block < 20; ++block)
        {
            auto loud = noiseBlock (512, 90 + (std::uint32_t) block);
            restarted.apply (later.data());
            restarted.process (loud.left.data(), loud.right.data(), 512);
        }

        const auto settles = restarted.settles();
        restarted.restart();
        EXPECT_EQ (restarted.settles(), settles) << "a restart runs no settle";

        // The reference: the same values, no audio, then the stop that restart stands for:
        // a settle where one was made, none where the port was only prepared.
        if (c.settledFirst)
        {
            stopped.apply (later.data());
            stopped.stop();
        }

        bool same = true;

        for (int block = 0; block < 10; ++block)
        {
            auto a = noiseBlock (512, 300 + (std::uint32_t) block);
            auto b = a;
            restarted.apply (later.data());
            restarted.process (a.left.data(), a.right.data(), 512);
            stopped.apply (later.data());
            stopped.process (b.left.data(), b.right.data(), 512);

            for (size_t i = 0; i < a.left.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (a.left[i]) && std::isfinite (a.right[i])) << block;
                same = same && a.left[i] == b.left[i] && a.right[i] == b.right[i];
            }
        }

        // With changed values the copy the restart takes settled with the old ones: it
        // moves to the new ones as it does while playing, and so differs from a settle.
        EXPECT_EQ (same, ! c.valuesChanged);
    }
}

TEST (LustrelPortProcess, ActiveOffAfterSettlingIsTheCalibratedDelayedInput)
{
    // With Active off and the fade finished, the engine passes its input 16
    // samples late; the port then applies the unit's calibration. In reference
    // mode that leaves the delayed input itself.
    LustrelPort port;
    port.prepare (48000.0, 128);
    port.setReference (true);
    auto values = busyValues();
    values[kActive] = 0.0f;
    port.apply (values.data());
    port.stop();

    const auto in = noiseBlock (1024, 5);
    auto out = in;

    for (int offset = 0; offset < 1024; offset += 128)
    {
        port.apply (values.data());
        port.process (out.left.data() + offset, out.right.data() + offset, 128);
    }

    for (size_t i = 16; i < 1024; ++i)
    {
        ASSERT_EQ (out.left[i], in.left[i - 16]) << i;
        ASSERT_EQ (out.right[i], in.right[i - 16]) << i;
    }
}

TEST (LustrelPortProcess, ANonFiniteBlockPoisonsNeitherEngineNorCalibration)
{
    LustrelPort port;
    port.prepare (48000.0, 256);
    const auto values = busyValues();
    double previous = 0.0;

    for (int block = 0; block < 40; ++block)
    {
        auto b = noiseBlock (256, 700 + (std::uint32_t) block);

        if (block == 10)
            b.left[100] = std::nanf ("");
        if (block == 20)
            b.right[3] = INFINITY;

        port.apply (values.data());
        port.process (b.left.data(), b.right.data(), 256);

        double energy = 0.0;

        for (size_t i = 0; i < 256; ++i)
        {
            ASSERT_TRUE (std::isfinite (b.left[i]) && std::isfinite (b.right[i])) << block << " " << i;
            energy += (double) b.left[i] * b.left[i];
        }

        // The bad block comes out as the engine's silence, through no more than the
        // output coupling's decay; then the audio comes back.
        if (block == 10 || block == 20)
            EXPECT_LT (energy, 1e-3 * previous) << block;
        else if (block > 12)
            EXPECT_GT (energy, 0.1 * previous) << block;

        if (block != 10 && block != 20)
            previous = energy;
    }
}

TEST (LustrelPortProcess, EmptyAndUnpreparedCallsChangeNothing)
{
    LustrelPort port;
    auto block = noiseBlock (64, 1);
    const auto before = block;

    port.process (block.left.data(), block.right.data(), 64); // not prepared
    EXPECT_EQ (block.left, before.left);

    port.prepare (48000.0, 64);
    port.process (block.left.data(), block.right.data(), 0);
    port.process (nullptr, nullptr, 64);
    port.apply (nullptr);
    EXPECT_EQ (block.left, before.left);
    EXPECT_EQ (port.engine().getProcessCount(), 0);
}

} // namespace
