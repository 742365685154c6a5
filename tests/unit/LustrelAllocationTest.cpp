#include "LustrelTestSupport.h"

#include "tests/client/hw/HwAllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using quarnel::hw::test::AllocationCounter;

TEST (LustrelAllocation, CountingSeesAnAllocation)
{
    if (! AllocationCounter::available())
        GTEST_SKIP() << "allocations are not counted under a sanitizer";

    AllocationCounter::Window counting;
    void* p = ::operator new (16); // a new-expression may be elided; a call may not
    ::operator delete (p);
    EXPECT_EQ (counting.count(), 1u);
}

struct AudioCase
{
    double rate;
    int maxBlock;
};

// The whole audio path of the real processor and port, with every host parameter
// automated on every block, the bypass switched now and then and host blocks of
// changing length, allocates nothing.
TEST (LustrelAllocation, AudioThreadAllocatesNothingUnderFullAutomation)
{
    if (! AllocationCounter::available())
        GTEST_SKIP() << "allocations are not counted under a sanitizer";

    for (const auto& c : { AudioCase { 48000.0, 512 }, AudioCase { 44100.0, 441 }, AudioCase { 96000.0, 256 } })
    {
        SCOPED_TRACE (c.rate);
        auto processor = lustrel::test::makeProcessor();
        ASSERT_NE (processor, nullptr);
        processor->prepareToPlay (c.rate, c.maxBlock);

        const auto params = processor->getParameters();
        auto* bypass = processor->getBypassParameter();
        juce::AudioBuffer<float> buffer (2, c.maxBlock);
        juce::MidiBuffer midi;
        const auto input = lustrel::test::noise ((size_t) c.maxBlock, 17, 0.4f);

        std::size_t allocations = 0;

        for (int block = 0; block < 400; ++block)
        {
            const int n = block % 7 == 3 ? c.maxBlock / 3 + 1 : c.maxBlock;

            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, input.data(), n);

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);

            AllocationCounter::Window counting;

            for (int i = 0; i < params.size(); ++i)
            {
                auto* p = params[i];

                if (p == bypass)
                    p->setValue (block % 50 >= 45 ? 1.0f : 0.0f);
                else
                    p->setValue (0.5f + 0.5f * std::sin (0.05f * (float) block + (float) i));
            }

            processor->processBlock (view, midi);
            allocations += counting.count();
        }

        EXPECT_EQ (allocations, 0u);
        processor->releaseResources();
    }
}

} // namespace
