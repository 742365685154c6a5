// The audio thread through the real plug-in: loads the built VST3 bundle as a
// host does and counts every heap call made on the processing thread. This
// binary defines malloc, calloc, realloc, free and the aligned allocators
// itself (HwAllocationCounter.cpp), so the dynamic linker binds the loaded
// plug-in's calls, operator new included, to them. The host also switches processing
// off and on on the processing thread now and then, as some hosts do, and last plays
// blocks while the plug-in is inactive.

#include "../client/hw/HwAllocationCounter.h"
#include "HostedBundle.h"
#include "HostedComponent.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <random>
#include <vector>

namespace
{

using quarnel::hw::test::AllocationCounter;
using quarnel::test::loadBundle;

TEST (HostedAllocation, NoHeapCallOnTheProcessingThreadAtAnyRateOrBlockSize)
{
    ASSERT_TRUE (AllocationCounter::available());

    // The first two are larger than prepared, which hosts send now and then: the
    // wrapper plays them in slices of the prepared size. They come first, so that the
    // buffers that grow once to a block's size and events (the host's and the
    // wrapper's) grow in the first two blocks, which are not counted.
    constexpr int maxBlock = 512, largest = 4096;
    const int sizes[] = { largest, 1500, 1, 32, 64, 333, 512 };

    // 768 kHz: the bass stage in double.
    for (double rate : { 44100.0, 48000.0, 96000.0, 768000.0 })
    {
        SCOPED_TRACE (rate);
        auto plugin = loadBundle (rate, maxBlock);
        ASSERT_NE (plugin, nullptr);
        plugin->setPlayConfigDetails (2, 2, rate, maxBlock);
        plugin->prepareToPlay (rate, maxBlock);

        // Prepared once, a reset restarts the engine as that preparation left it; prepared
        // again (a stop, which settles), as the settle left it. Both are counted.
        if (rate != 44100.0)
            plugin->prepareToPlay (rate, maxBlock);

        auto* component = quarnel::test::componentOf (*plugin);
        Steinberg::Vst::IAudioProcessor* processor = nullptr;
        ASSERT_NE (component, nullptr);
        ASSERT_EQ (component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor), Steinberg::kResultOk);

        const auto params = plugin->getParameters();
        auto* bypass = plugin->getBypassParameter();
        ASSERT_NE (bypass, nullptr);
        ASSERT_GE (params.size(), 11);

        juce::AudioBuffer<float> buffer (2, largest);
        juce::MidiBuffer midi;
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> sample (-0.5f, 0.5f), value (0.0f, 1.0f);
        std::size_t calls = 0;
        int firstBlockWithCalls = -1;

        for (int block = 0; block < 400; ++block)
        {
            // Every parameter moves before every block; bypass flips now and then,
            // so both the processed and the bypassed path run.
            for (auto* p : params)
                if (p != bypass)
                    p->setValue (value (rng));

            bypass->setValue ((block / 37) % 2 == 1 ? 1.0f : 0.0f);

            const int n = sizes[(size_t) block % std::size (sizes)];
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    view.setSample (ch, i, sample (rng));

            std::size_t count = 0;
            {
                AllocationCounter::Window window;

                if (block % 50 == 25)
                {
                    processor->setProcessing (0);
                    processor->setProcessing (1);
                }

                plugin->processBlock (view, midi);
                count = window.count() + window.frees();
            }

            if (block >= 2)
            {
                calls += count;

                if (count > 0 && firstBlockWithCalls < 0)
                    firstBlockWithCalls = block;
            }
        }

        EXPECT_EQ (calls, 0u) << "first block with heap calls: " << firstBlockWithCalls;

        // Inactive, the plug-in plays silence, and that allocates nothing either.
        component->setActive (0);
        std::size_t inactiveCalls = 0;

        for (int n : { 512, 64, largest })
        {
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
            AllocationCounter::Window window;
            plugin->processBlock (view, midi);
            inactiveCalls += window.count() + window.frees();
        }

        EXPECT_EQ (inactiveCalls, 0u);
        processor->release();
        plugin->releaseResources();
    }
}

} // namespace
