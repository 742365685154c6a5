#include "tests/client/hw/TapsTestAccess.h"
#include "HwTestPorts.h"
#include "ProcessorTimers.h"
#include "StateTestSupport.h"

#include "client/hw/editor/HwEditorDrain.h"
#include "client/hw/HwProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quarnel::hw;
using namespace quarnel::hw::test;

// The audio thread and the message thread at once, as a host runs them: blocks with
// controller messages and bypass switches on one side; MIDI-learn ticks, learning,
// latency watch, stream switching and draining on the other. Run under ThreadSanitizer
// this proves the hand-overs race-free; anywhere it proves they keep working.
TEST (Threading, AudioAndMessageThreadsShareTheProcessor)
{
    std::shared_ptr<PortRecord> record;
    auto unit = makeRecordingSpec (record);
    record->logging = false;
    Processor p (std::move (unit));
    stopOwnTimers (p);
    p.prepareToPlay (48000.0, 256);

    learnControllers (p.getMidiLearn(), { { "gain", 1 }, { "bypass", 3 } });

    std::vector<juce::MidiBuffer> midis (16);
    for (int k = 0; k < 16; ++k)
    {
        midis[(size_t) k].addEvent (juce::MidiMessage::controllerEvent (1, 1, (k * 9) % 128), 0);
        midis[(size_t) k].addEvent (juce::MidiMessage::controllerEvent (1, 3, k % 4 == 0 ? 127 : 0), 1);
        midis[(size_t) k].addEvent (juce::MidiMessage::controllerEvent (2, 7, k), 2);
    }

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        int k = 0;

        while (running.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, std::sin (0.02f * (float) (i + k)));

            p.processBlock (buffer, midis[(size_t) (k++ % 16)]);
            blocks.fetch_add (1);
        }
    });

    int frames = 0, samples = 0, learnt = 0;
    const auto until = juce::Time::getMillisecondCounter() + 400;

    for (int tick = 0; juce::Time::getMillisecondCounter() < until || blocks.load() < 200; ++tick)
    {
        p.getMidiLearn().timerCallback();
        Processor::TestAccess::latencyWatch (p).timerCallback();
        p.getTaps().setStreamsWanted (tick % 3 != 0);

        int s1, n1, s2, n2;
        Taps::TestAccess::meterFifo (p.getTaps()).prepareToRead (Taps::TestAccess::meterFifo (p.getTaps()).getNumReady(), s1, n1, s2, n2);
        for (int i = 0; i < n1 + n2; ++i)
            frames += Taps::TestAccess::frames (p.getTaps())[(size_t) (i < n1 ? s1 + i : s2 + i - n1)].numSamples > 0 ? 1 : 0;
        Taps::TestAccess::meterFifo (p.getTaps()).finishedRead (n1 + n2);

        for (auto* stream : { &Taps::TestAccess::inMid (p.getTaps()), &Taps::TestAccess::outMid (p.getTaps()), &Taps::TestAccess::outSide (p.getTaps()) })
        {
            Taps::TestAccess::fifo (*stream).prepareToRead (Taps::TestAccess::fifo (*stream).getNumReady(), s1, n1, s2, n2);
            float sum = 0.0f;
            for (int i = 0; i < n1; ++i)
                sum += Taps::TestAccess::buffer (*stream)[(size_t) (s1 + i)];
            for (int i = 0; i < n2; ++i)
                sum += Taps::TestAccess::buffer (*stream)[(size_t) (s2 + i)];
            samples += n1 + n2 + (sum == 12345.0f ? 1 : 0);
            Taps::TestAccess::fifo (*stream).finishedRead (n1 + n2);
        }

        (void) p.getTaps().lastGainReductionDb();

        // Now and then learn a controller for the toggle, and forget it again.
        if (tick % 50 == 10)
            p.getMidiLearn().armFor ("on");
        if (tick % 50 == 30)
        {
            learnt += p.getMidiLearn().getState() == MidiLearn::learned ? 1 : 0;
            p.getMidiLearn().removeMapping ("on");
        }
        if (tick % 97 == 0)
            record->latency = tick % 2 == 0 ? 16 : 24;

        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }

    running = false;
    audio.join();

    EXPECT_GT (frames, 100);
    EXPECT_GT (samples, 1000);
    EXPECT_GT (learnt, 0);
    EXPECT_TRUE (p.getLatencySamples() == 16 || p.getLatencySamples() == 24);
}

// A host that prepares on its own thread while the editor's tick is halfway through
// reading the taps (between its prepareToRead and finishedRead) must not move the read
// position under it: the FIFOs would then claim nearly their whole buffer, stale or
// never written, as ready. The reset is the reader's to do, at its next tick.
TEST (Threading, APrepareOnAHostThreadLeavesTheTapsToTheReaderToEmpty)
{
    std::shared_ptr<PortRecord> record;
    auto processor = makeStateProcessor (makeRecordingSpec (record));
    record->logging = false;
    auto& p = *processor;
    p.prepareToPlay (48000.0, 64);
    p.getTaps().setStreamsWanted (true);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    buffer.clear();

    for (int i = 0; i < 3; ++i)
        p.processBlock (buffer, midi);

    juce::AbstractFifo* fifos[] = { &Taps::TestAccess::meterFifo (p.getTaps()), &Taps::TestAccess::fifo (Taps::TestAccess::inMid (p.getTaps())), &Taps::TestAccess::fifo (Taps::TestAccess::outMid (p.getTaps())), &Taps::TestAccess::fifo (Taps::TestAccess::outSide (p.getTaps())) };
    const int perBlock[] = { 1, 64, 64, 64 };
    int read[4] {};

    for (int f = 0; f < 4; ++f)
    {
        int s1, n1, s2, n2;
        fifos[f]->prepareToRead (fifos[f]->getNumReady(), s1, n1, s2, n2);
        read[f] = n1 + n2;
        ASSERT_EQ (read[f], 3 * perBlock[f]);
    }

    std::thread host ([&] {
        p.prepareToPlay (44100.0, 64);
        p.processBlock (buffer, midi);
    });
    host.join();

    for (int f = 0; f < 4; ++f)
    {
        fifos[f]->finishedRead (read[f]);
        EXPECT_LE (fifos[f]->getNumReady(), perBlock[f]) << "FIFO " << f << " holds no more than was written since";
    }

    // The next tick discards what was there at its start, and the one after sees new blocks only.
    EditorDrain drain;
    drain.drain (p.getTaps());
    EXPECT_EQ (drain.frameCount(), 0);
    EXPECT_EQ (drain.newSamples(), 0);

    p.processBlock (buffer, midi);
    drain.drain (p.getTaps());
    EXPECT_EQ (drain.frameCount(), 1);
    EXPECT_EQ (drain.newSamples(), 64);
}
