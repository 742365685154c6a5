/*
 * Drives the processor's audio callback with small blocks and compares port calls, samples,
 * latency and meter frames with exact expected values. Most tests keep a record shared with the
 * port inside the processor: they set the port's behaviour through it, even between blocks, and
 * read back what the port was asked to do. One test uses a delaying port instead, so that
 * processed and dry output can both be held against earlier input. A processor needs prepareToPlay
 * before its port runs, and a new preparation also empties the meter and stream queues that the
 * frame checks read.
 */
#include "tests/client/hw/TapsTestAccess.h"
#include "tests/client/hw/MidiLearnTestAccess.h"
#include "tests/client/hw/ProcessorTestAccess.h"
#include "HwTestPorts.h"

#include "client/hw/HwProcessor.h"

#include <gtest/gtest.h>

using namespace quarnel::hw;
using namespace quarnel::hw::test;

namespace
{
using Calls = std::vector<std::string>;

int readyFrames (Processor& p) { return Taps::TestAccess::meterFifo (p.getTaps()).getNumReady(); }

// Returns the newest waiting frame and discards all the others, so a later call sees only frames
// pushed since. At least one frame must be waiting, or the computed index would lie before the
// start of the region.
MeterFrame lastFrame (Processor& p)
{
    int s1, n1, s2, n2;
    const int ready = Taps::TestAccess::meterFifo (p.getTaps()).getNumReady();
    Taps::TestAccess::meterFifo (p.getTaps()).prepareToRead (ready, s1, n1, s2, n2);
    // The fifo hands out two regions when the waiting frames wrap around its end, and the newest
    // is then in the second. With s1 = 30, n1 = 2, s2 = 0, n2 = 3 it is at 2; with s1 = 4, n1 = 3,
    // n2 = 0 it is at 6.
    const int last = n2 > 0 ? s2 + n2 - 1 : s1 + n1 - 1;
    // Copied before finishedRead, which gives the slot back to the writer.
    MeterFrame frame = Taps::TestAccess::frames (p.getTaps())[(size_t) last];
    Taps::TestAccess::meterFifo (p.getTaps()).finishedRead (n1 + n2);
    return frame;
}

void setBypass (Processor& p, bool on) { p.getBypassParam()->setValueNotifyingHost (on ? 1.0f : 0.0f); }
} // namespace

TEST (AudioCallback, PreparationSequencesReachThePort)
{
    struct Case
    {
        const char* name;
        std::vector<double> rates;
        bool applyFirst;
        bool resetFirst;
        Calls expected;
    };

    // A second preparation at the same rate only stops the port, while a changed rate reconfigures
    // it. A rate of zero does not count as a usable preparation, so the next one is a full prepare
    // again. A reset before the first preparation leaves no trace in the calls.
    const Case cases[] = {
        { "same rate twice", { 48000.0, 48000.0 }, false, false, { "prepare", "stop" } },
        { "new rate", { 44100.0, 48000.0 }, false, false, { "prepare", "reconfigure" } },
        { "rate zero first", { 0.0, 48000.0 }, false, false, { "prepare", "prepare" } },
        { "values before prepare", { 48000.0 }, true, false, { "apply", "prepare" } },
        { "reset before prepare", { 96000.0 }, false, true, { "prepare" } },
    };

    for (const auto& c : cases)
    {
        std::shared_ptr<PortRecord> record;
        auto unit = makeRecordingSpec (record);
        record->wantsApplyBeforePrepare = c.applyFirst;
        Processor p (std::move (unit));

        if (c.resetFirst)
            p.reset();

        for (double rate : c.rates)
            p.prepareToPlay (rate, 128);

        EXPECT_EQ (record->calls, c.expected) << c.name;
        EXPECT_EQ (Processor::TestAccess::lastSampleRate (p), c.rates.back()) << c.name;

        if (c.applyFirst)
            EXPECT_EQ (record->lastValues, (std::vector<float> { 0.5f, 0.0f, 1.0f })) << c.name;
    }
}

TEST (AudioCallback, BlocksCallThePortInOrderAndBypassCallsNothing)
{
    std::shared_ptr<PortRecord> record;
    Processor p (makeRecordingSpec (record));
    p.prepareToPlay (48000.0, 64);
    // Drops the calls made by the preparation, so the comparisons below see only what the blocks
    // cause.
    record->calls.clear();

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;

    // A bypassed block asks the port nothing, not even its latency.
    setBypass (p, true);
    // The port's answer changes while it is bypassed. The pending latency stays at the 16 taken at
    // preparation until a processed block asks again and finds 40.
    record->latency = 40;
    p.processBlock (buffer, midi);
    EXPECT_TRUE (record->calls.empty());
    EXPECT_EQ (Processor::TestAccess::pendingLatency (p), 16);

    setBypass (p, false);
    p.processBlock (buffer, midi);
    EXPECT_EQ (record->calls, (Calls { "apply", "process" }));
    EXPECT_EQ (Processor::TestAccess::pendingLatency (p), 40);
    record->latency = 16;

    // A host's reset, on whatever thread, is carried out by the next block, before it
    // plays: the port restarts then, bypassed or not.
    record->calls.clear();
    p.reset();
    EXPECT_TRUE (record->calls.empty());
    p.processBlock (buffer, midi);
    EXPECT_EQ (record->calls, (Calls { "restart", "apply", "process" }));
    p.reset();
    setBypass (p, true);
    p.processBlock (buffer, midi);
    p.processBlock (buffer, midi);
    // Neither bypassed block adds an apply or a process, so the restart stays the last entry.
    EXPECT_EQ (record->calls.back(), "restart") << "once, before the first block after the reset";
    setBypass (p, false);

    // A preparation after a reset starts the port anew itself: no restart follows.
    p.reset();
    p.prepareToPlay (48000.0, 64);
    record->calls.clear();
    p.processBlock (buffer, midi);
    EXPECT_EQ (record->calls, (Calls { "apply", "process" }));

    // Exactly 0.5 is on; just below is off.
    record->calls.clear();
    p.getBypassParam()->setValueNotifyingHost (0.5f);
    p.processBlock (buffer, midi);
    EXPECT_TRUE (record->calls.empty());
    // Several frames have gathered since the preparation; lastFrame skips to the newest, which
    // belongs to the block played at exactly 0.5.
    EXPECT_TRUE (lastFrame (p).bypassed);
}

TEST (AudioCallback, PortRunsWithDenormalsFlushedAndTheHostModeComesBack)
{
    std::shared_ptr<PortRecord> record;
    Processor p (makeRecordingSpec (record));
    p.prepareToPlay (48000.0, 32);

    juce::AudioBuffer<float> buffer (2, 32);
    buffer.clear();
    juce::MidiBuffer midi;

    // Flushing starts switched off. Finding it on inside the port therefore shows that
    // processBlock set it, and finding it off afterwards shows that the earlier mode came back
    // rather than a fixed one.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);
    ASSERT_FALSE (juce::FloatVectorOperations::areDenormalsDisabled());

    p.processBlock (buffer, midi);
    EXPECT_TRUE (record->denormalsFlushed);
    EXPECT_FALSE (juce::FloatVectorOperations::areDenormalsDisabled()) << "the host's mode is restored";
}

TEST (AudioCallback, BypassAfterPrepareDelaysAnImpulseBySixteen)
{
    std::shared_ptr<PortRecord> record;
    Processor p (makeRecordingSpec (record));
    p.prepareToPlay (48000.0, 512);
    setBypass (p, true);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    // The channels carry different values, so a swapped or duplicated channel would show in the
    // output.
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, -0.5f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ (buffer.getSample (0, i), i == 16 ? 1.0f : 0.0f) << i;
        EXPECT_EQ (buffer.getSample (1, i), i == 16 ? -0.5f : 0.0f) << i;
    }

    // The block is longer than the delay, so the impulse enters and leaves within it and both
    // peaks are 1. The gain reduction is 0 because the port did not run.
    const auto frame = lastFrame (p);
    EXPECT_TRUE (frame.bypassed);
    EXPECT_EQ (frame.grDb, 0.0f);
    EXPECT_EQ (frame.inPeak, 1.0f);
    EXPECT_EQ (frame.outPeak, 1.0f);
}

// The dry path is continuous across every switch: each bypassed sample is the input
// from exactly 16 samples earlier, with no gap and no repeat. The port is not run while
// bypassed and resumes with the state it had when the bypass began, so a processed
// sample is the port's input from 16 port samples earlier.
TEST (AudioCallback, TogglingBypassAtIrregularBlocksKeepsTheDryPathContinuous)
{
    for (int channels : { 2, 1 })
    {
        UnitSpec unit = makeTestSpec ([] { return std::make_unique<DelayPort> (16); });
        Processor p (std::move (unit));

        if (channels == 1)
            ASSERT_TRUE (p.setBusesLayout (
                { { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));

        p.prepareToPlay (44100.0, 512);

        // The table has an odd number of sizes, 15, so with (k + round) % 2 the bypass flips at
        // every block, even from one round to the next, and every size is played in both states.
        // The 512 at k = 3, for example, is bypassed in round 0 and processed in round 1.
        const int sizes[] = { 1, 7, 64, 512, 7, 1, 64, 1, 512, 7, 7, 64, 16, 15, 17 };
        // Two histories are needed: input takes every sample, portInput only those of processed
        // blocks, because the port's delay line stands still during bypass.
        std::vector<float> input, portInput;
        int counter = 0, bypassedSamples = 0, checked = 0;
        juce::MidiBuffer midi;

        for (int round = 0; round < 3; ++round)
        {
            for (int k = 0; k < (int) std::size (sizes); ++k)
            {
                const int n = sizes[k];
                const bool bypass = (k + round) % 2 == 1;
                setBypass (p, bypass);
                juce::AudioBuffer<float> buffer (channels, n);

                for (int i = 0; i < n; ++i)
                {
                    // Every sample has its own whole number, so a gap or a repeat gives a wrong
                    // value. The numbers stay far below the limit up to which a float holds
                    // integers exactly, so comparing for equality is sound.
                    const float x = (float) ++counter;
                    input.push_back (x);

                    if (! bypass)
                        portInput.push_back (x);

                    for (int c = 0; c < channels; ++c)
                        buffer.setSample (c, i, c == 0 ? x : -x);
                }

                p.processBlock (buffer, midi);

                for (int i = 0; i < n; ++i)
                {
                    const float out = buffer.getSample (0, i);

                    if (bypass)
                    {
                        // The block is already in the history, so its first sample sits n before
                        // the end. In round 0 the 512 block at k = 3 ends at size 584: its first
                        // sample is 72 and must equal input[56], which is 57.
                        const size_t at = input.size() - (size_t) n + (size_t) i;
                        ASSERT_EQ (out, at < 16 ? 0.0f : input[at - 16]) << "bypassed sample " << at;
                        ++bypassedSamples;
                    }
                    else
                    {
                        // Counted in port samples. After the single sample of k = 0, the 64 block
                        // at k = 2 starts at 1, so its sample i = 14 is still 0 and i = 15 is
                        // portInput[0].
                        const size_t at = portInput.size() - (size_t) n + (size_t) i;
                        ASSERT_EQ (out, at < 16 ? 0.0f : portInput[at - 16]) << "processed sample " << at;
                    }

                    if (channels == 2)
                        ASSERT_EQ (buffer.getSample (1, i), -out);

                    ++checked;
                }
            }
        }

        // The pattern bypasses 607 + 688 + 607 = 1902 of the 3885 samples, so this fails if a
        // change to the sizes leaves the dry path barely exercised.
        EXPECT_GT (bypassedSamples, 1000);
        EXPECT_EQ (checked, counter);
    }
}

TEST (AudioCallback, DryRingSizes)
{
    struct Case
    {
        int latency;
        int length;
    };
    // The length is the smallest power of two above the latency, but at least 8192. It must be
    // strictly greater, since a ring of N samples delays by N - 1 at most: 8191 still fits in
    // 8192, while 8192 needs 16384.
    const Case cases[] = { { 0, 8192 }, { 16, 8192 }, { 4096, 8192 }, { 8191, 8192 }, { 8192, 16384 }, { 16383, 16384 }, { 16384, 32768 }, { -5, 8192 } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (Processor::TestAccess::dryLengthFor (c.latency), c.length) << c.latency;

        // The negative latency is tried on the calculation alone; the others also go through a
        // real preparation, which must arrive at the same length.
        if (c.latency >= 0 && c.latency <= 16384)
        {
            std::shared_ptr<PortRecord> record;
            auto unit = makeRecordingSpec (record);
            record->latency = c.latency;
            Processor p (std::move (unit));
            p.prepareToPlay (48000.0, 32);
            EXPECT_EQ (Processor::TestAccess::dryLength (p), c.length) << c.latency;
            // The storage holds both channels, hence twice the length.
            EXPECT_EQ (Processor::TestAccess::dryRing (p).size(), (size_t) c.length * 2);
        }
    }
}

TEST (AudioCallback, LatencyOutsideTheRingIsClampedAndNonPositivePassesThrough)
{
    std::shared_ptr<PortRecord> record;
    Processor p (makeRecordingSpec (record));
    p.prepareToPlay (48000.0, 8);
    juce::MidiBuffer midi;

    for (int latency : { 0, -3 })
    {
        // Set directly on the processor: the blocks are bypassed and do not ask the port, so the
        // value stays in force.
        p.reportLatency (latency);
        Processor::TestAccess::clearDry (p);
        setBypass (p, true);
        juce::AudioBuffer<float> buffer (2, 8);
        for (int i = 0; i < 8; ++i)
            buffer.setSample (0, i, (float) (i + 1));
        p.processBlock (buffer, midi);
        EXPECT_EQ (buffer.getSample (0, 5), 6.0f) << latency;
        // With no delay the output is the input itself, but the ring must go on recording, or a
        // later switch to a positive latency would play stale samples. After clearDry writing
        // begins at index 0, so input sample 5 is found at 5.
        EXPECT_EQ (Processor::TestAccess::dryRing (p)[5], 6.0f) << "still stored";
    }

    // Grown beyond the ring since the last preparation: clamped to dryLength - 1.
    p.reportLatency (100000);
    Processor::TestAccess::clearDry (p);
    juce::AudioBuffer<float> impulse (2, 1);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    p.processBlock (impulse, midi);
    juce::AudioBuffer<float> silence (2, 1);
    int arrived = -1;

    // Blocks of one sample make i the delay in samples. The ring was prepared for a latency of 16
    // and is 8192 long, so the impulse is due at 8191, within the limit of 9000; if it never
    // comes, arrived stays -1 and the check fails.
    for (int i = 1; i < 9000 && arrived < 0; ++i)
    {
        // processBlock writes its output into the same buffer, so what came out last time would
        // otherwise go back in as input.
        silence.clear();
        p.processBlock (silence, midi);
        if (silence.getSample (0, 0) == 1.0f)
            arrived = i;
    }

    EXPECT_EQ (arrived, Processor::TestAccess::dryLength (p) - 1);
}

TEST (AudioCallback, MonoBlocksFollowTheMonoFlags)
{
    // Says what the port gets as its right input when the bus is mono: a copy of the left, zeros,
    // or no channel at all. In the null case expectedRight is not compared.
    struct Case
    {
        bool silentRight;
        bool nullRight;
        bool expectNull;
        float expectedRight;
    };
    const Case cases[] = {
        { false, false, false, 0.25f }, // the product: a copy of the left input
        { true, false, false, 0.0f },
        { true, true, true, 0.0f },
    };

    for (const auto& c : cases)
    {
        std::shared_ptr<PortRecord> record;
        auto unit = makeRecordingSpec (record);
        unit.monoSilentRight = c.silentRight;
        unit.monoNullRight = c.nullRight;
        record->outputGain = 2.0f;
        Processor p (std::move (unit));
        ASSERT_TRUE (p.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
        p.prepareToPlay (48000.0, 4); // blocks of 10 are chunked by the scratch size

        juce::AudioBuffer<float> buffer (1, 10);
        for (int i = 0; i < 10; ++i)
            buffer.setSample (0, i, 0.25f);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);

        EXPECT_EQ (record->lastRightWasNull, c.expectNull);
        EXPECT_EQ (record->processedSamples, 10);

        if (! c.expectNull)
        {
            // Ten samples in chunks of at most 4 run as 4, 4 and 2, so the last right input holds
            // two values.
            EXPECT_EQ (record->lastRightInput, (std::vector<float> (2, c.expectedRight))) << "the last chunk";
        }

        for (int i = 0; i < 10; ++i)
            EXPECT_EQ (buffer.getSample (0, i), 0.5f);
    }
}

TEST (AudioCallback, MeteringAndFrames)
{
    std::shared_ptr<PortRecord> record;
    auto unit = makeRecordingSpec (record);
    // These are the values the port will report; the frame must carry them unchanged.
    record->gainReduction = -3.0f;
    record->threshold = -12.0f;
    record->outputGain = 0.5f;
    Processor p (std::move (unit));
    p.prepareToPlay (48000.0, 16);
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> buffer (3, 16); // more channels than the layout has
    for (int i = 0; i < 16; ++i)
    {
        buffer.setSample (0, i, 0.5f);
        buffer.setSample (1, i, -1.0f);
        buffer.setSample (2, i, 0.75f);
    }

    p.processBlock (buffer, midi);
    auto frame = lastFrame (p);
    EXPECT_EQ (frame.inPeak, 1.0f);
    // The mean runs over the two channels of the layout: (0.25 + 1.0) / 2 = 0.625. The third
    // channel's 0.75 must not enter it. The port's gain of 0.5 scales the output's mean square by
    // 0.25.
    EXPECT_FLOAT_EQ (frame.inMeanSquare, 0.625f);
    EXPECT_EQ (frame.outPeak, 0.5f);
    EXPECT_FLOAT_EQ (frame.outMeanSquare, 0.625f * 0.25f);
    EXPECT_EQ (frame.grDb, -3.0f);
    EXPECT_EQ (frame.thresholdDb, -12.0f);
    EXPECT_EQ (frame.numSamples, 16);
    EXPECT_FALSE (frame.bypassed);
    EXPECT_EQ (p.getTaps().lastGainReductionDb(), -3.0f);
    EXPECT_EQ (buffer.getMagnitude (2, 0, 16), 0.0f) << "channels above the inputs are silenced";

    // Silence, and a bypassed block carries no gain reduction.
    buffer.clear();
    setBypass (p, true);
    p.processBlock (buffer, midi);
    frame = lastFrame (p);
    EXPECT_EQ (frame.inPeak, 0.0f);
    EXPECT_EQ (frame.inMeanSquare, 0.0f);
    // The latency and the block length are both 16, so the delayed output is exactly the block
    // before, although the present input is silent.
    EXPECT_EQ (frame.outPeak, 1.0f) << "the dry path plays the previous block's input";
    EXPECT_EQ (frame.grDb, 0.0f);
    EXPECT_EQ (frame.thresholdDb, 0.0f);
    EXPECT_EQ (p.getTaps().lastGainReductionDb(), 0.0f);

    // Streams are written only while wanted: input mid and both output streams.
    setBypass (p, false);
    p.getTaps().setStreamsWanted (true);
    p.processBlock (buffer, midi);
    // Two blocks ran before the streams were wanted; exactly 16 samples, not 48, shows that those
    // left nothing behind.
    EXPECT_EQ (Taps::TestAccess::inMid (p.getTaps()).numReady(), 16);
    EXPECT_EQ (Taps::TestAccess::outMid (p.getTaps()).numReady(), 16);
    EXPECT_EQ (Taps::TestAccess::outSide (p.getTaps()).numReady(), 16);

    // One unread frame and 16 samples in each stream are waiting at this point, and a new
    // preparation has to drop them.
    p.prepareToPlay (48000.0, 16);
    EXPECT_EQ (readyFrames (p), 0);
    EXPECT_EQ (Taps::TestAccess::inMid (p.getTaps()).numReady(), 0);
}

TEST (AudioCallback, EmptyAndUnpreparedBlocks)
{
    std::shared_ptr<PortRecord> record;
    Processor p (makeRecordingSpec (record));
    p.getMidiLearn().stopTimer();
    p.getMidiLearn().startLearn();

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 11, 5), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 11, 6), 0);

    // Before any preparation: MIDI still reaches MIDI learn, the audio passes unchanged,
    // the port is not called and no frame is pushed; a mono bus does not hang.
    for (int channels : { 2, 1 })
    {
        if (channels == 1)
            ASSERT_TRUE (p.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));

        juce::AudioBuffer<float> buffer (channels, 32);
        for (int i = 0; i < 32; ++i)
            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, i, 0.1f * (float) (i + c));
        // A deep copy, since processBlock works in place and would change the only reference.
        juce::AudioBuffer<float> original (buffer);

        p.processBlock (buffer, midi);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 32; ++i)
                ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i));
    }

    EXPECT_TRUE (record->calls.empty());
    EXPECT_EQ (readyFrames (p), 0);
    EXPECT_TRUE (MidiLearn::TestAccess::heard (p.getMidiLearn()));
    EXPECT_EQ (MidiLearn::TestAccess::heardCc (p.getMidiLearn()), 11);
    EXPECT_EQ (MidiLearn::TestAccess::heardChannel (p.getMidiLearn()), 2);

    // A block of no samples after preparation: MIDI learn runs, nothing else.
    p.prepareToPlay (48000.0, 32);
    record->calls.clear();
    p.getMidiLearn().startLearn();
    // One channel matches the mono layout that the loop's last pass left in force.
    juce::AudioBuffer<float> empty (1, 0);
    p.processBlock (empty, midi);
    EXPECT_TRUE (MidiLearn::TestAccess::heard (p.getMidiLearn()));
    EXPECT_TRUE (record->calls.empty());
    EXPECT_EQ (readyFrames (p), 0);
}
