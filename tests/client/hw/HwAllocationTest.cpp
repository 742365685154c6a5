/*
 * Checks that processing an audio block makes no heap allocation, after first proving that the
 * counter sees the kinds of allocation it would have to report. Buffers and MIDI are built before
 * the measured loop, and a window is open only around each processBlock call, so set-up and
 * message-thread work never enter the sum. The closing expectations on bypass, meter frames and
 * stream data show that the measured blocks did real work. Both tests skip themselves where
 * counting is unavailable.
 */
#include "tests/client/hw/TapsTestAccess.h"
#include "HwAllocationCounter.h"
#include "HwTestPorts.h"
#include "ProcessorTimers.h"

#include "client/hw/HwProcessor.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quarnel::hw;
using namespace quarnel::hw::test;

namespace
{
// Keeps a pointer visible so that an allocation and its release are not elided.
void keepVisible (const void* p)
{
    // The pointer itself is volatile, not what it points to, so the store below is a side effect
    // the compiler must keep.
    [[maybe_unused]] static const void* volatile sink = nullptr;
    sink = p;
}

// Puts one channel 1 controller event per pair at successive sample positions, held within the
// block: three pairs land at 0, 1 and 2 in a block of 7, but all at 0 in a block of 1.
juce::MidiBuffer controllers (std::initializer_list<std::pair<int, int>> ccValues, int blockSize)
{
    juce::MidiBuffer midi;
    int position = 0;

    for (const auto& [cc, value] : ccValues)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, value), std::min (position++, blockSize - 1));

    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0); // ignored
    return midi;
}
} // namespace

TEST (Allocation, CounterSeesAnAllocation)
{
    if (! AllocationCounter::available())
        GTEST_SKIP() << "the sanitizer owns operator new";

    struct Case
    {
        const char* name;
        std::function<void()> allocateAndFree;
    };

    // JUCE's containers and buffers allocate through malloc and realloc, not new.
    const Case cases[] = {
        { "operator new", [] { ::operator delete (::operator new (16)); } },
        { "HeapBlock", [] { juce::HeapBlock<float> block (64); keepVisible (block.get()); } },
        { "Array growth", [] { juce::Array<int> a; a.add (1); keepVisible (a.getRawDataPointer()); } },
        { "AudioBuffer", [] { juce::AudioBuffer<float> b (2, 32); keepVisible (b.getWritePointer (0)); } },
    };

    for (const auto& c : cases)
    {
        // Declared outside the window's scope so that the expectation, which may allocate by
        // itself, runs once the window has closed.
        std::size_t counted = 0;

        {
            AllocationCounter::Window window;
            c.allocateAndFree();
            counted = window.count();
        }

        EXPECT_GE (counted, 1u) << c.name;
    }

    AllocationCounter::Window window;
    void* p = ::operator new (16);
    // Read before the release and the expectation. The exact count matters because operator new
    // and malloc are both replaced: a new that is served by malloc must not count twice.
    const auto counted = window.count();
    ::operator delete (p);
    EXPECT_EQ (counted, 1u) << "one allocation counts once";
}

// Audio blocks never allocate: stereo and mono, bypass toggling, MIDI learn listening
// and learnt controllers moving parameters (with glides between blocks), streams on.
TEST (Allocation, AudioPathAllocatesNothing)
{
    if (! AllocationCounter::available())
        GTEST_SKIP() << "the sanitizer owns operator new";

    for (int channels : { 2, 1 })
    {
        std::shared_ptr<PortRecord> record;
        auto unit = makeRecordingSpec (record);
        record->logging = false;
        Processor p (std::move (unit));
        // The loop below calls timerCallback by hand, so controller values land between blocks at
        // known points.
        stopOwnTimers (p);

        if (channels == 1)
            ASSERT_TRUE (p.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));

        p.prepareToPlay (48000.0, 512);
        p.getTaps().setStreamsWanted (true);

        // Controller 1 moves the gain, 2 the toggle and 3 the bypass.
        learnControllers (p.getMidiLearn(), { { "gain", 1 }, { "on", 2 }, { "bypass", 3 } });
        ASSERT_EQ (p.getMidiLearn().getMappings().size(), 3u);

        const int sizes[] = { 1, 7, 64, 512 };
        std::vector<juce::AudioBuffer<float>> buffers;
        std::vector<juce::MidiBuffer> midis;

        for (int k = 0; k < 64; ++k)
        {
            const int n = sizes[k % 4];
            buffers.emplace_back (channels, n);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    buffers.back().setSample (c, i, std::sin (0.01f * (float) (i + k * 31 + c)));
            // Each of the four block sizes comes up 16 times. The values wrap at 128, so
            // controller 1 sends 0, 37, 74, 111, then 148 % 128 = 20; the bypass controller is on
            // in every third block.
            midis.push_back (controllers ({ { 1, (k * 37) % 128 }, { 2, (k * 53) % 128 }, { 3, k % 3 == 0 ? 127 : 0 } }, n));
        }

        size_t allocations = 0;
        int bypassedBlocks = 0;

        for (int k = 0; k < 64; ++k)
        {
            if (k == 40)
                p.getMidiLearn().startLearn(); // listening: controllers are only noted

            {
                AllocationCounter::Window window;
                p.processBlock (buffers[(size_t) k], midis[(size_t) k]);
                allocations += window.count();
            }

            // Looked at before the callback lands this block's controllers, so it tells the state
            // the block has just played with.
            if (p.getBypassParam()->getValue() >= 0.5f)
                ++bypassedBlocks;

            p.getMidiLearn().timerCallback(); // message thread: values land, glides run
        }

        EXPECT_EQ (allocations, 0u) << channels << " channel(s)";
        EXPECT_GT (bypassedBlocks, 5) << "the bypass really toggled";
        // Nothing reads the meter fifo or the stream during the loop, so what waits there was
        // written by the measured blocks.
        EXPECT_GT (Taps::TestAccess::meterFifo (p.getTaps()).getNumReady(), 32);
        EXPECT_GT (Taps::TestAccess::outMid (p.getTaps()).numReady(), 0);
    }
}
