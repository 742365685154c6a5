// The engine allocates nothing while it processes or takes parameters.

#include "EngineHarness.h"
#include "tests/client/hw/HwAllocationCounter.h"

#include <gtest/gtest.h>

#include <new>

using namespace enginetest;
using kestrune::EngineSlots;
using quarnel::hw::test::AllocationCounter;

TEST(EngineAllocation, ProcessingAndParameterChangesDoNotAllocate)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "the sanitizer owns the allocator";

    // The counter itself sees an allocation.
    {
        AllocationCounter::Window probe;
        ::operator delete(::operator new(16)); // a call, unlike a new-expression, is never elided
        ASSERT_EQ(probe.count(), 1u);
    }

    // 2 MHz: the bass stage in double, its rows built as the compression
    // detector picks them.
    for (double rate : { 48000.0, 2000000.0 })
    {
        SCOPED_TRACE(rate);
        auto e = prepared(rate);
        for (int s = 0; s < 10; ++s)
            e->setParam(s, 0.6f);
        const Stereo in = noise(4096, 0.5f, 81);
        Stereo out(in.size());
        AllocationCounter::Window window;
        for (int b = 0; b < 64; ++b)
        {
            const float t = static_cast<float>(b) / 63.0f;
            for (int s = 0; s < 9; ++s)
                e->setParam(s, t);
            e->setParam(EngineSlots::active, (b / 8) % 2 == 0 ? 1.0f : 0.0f);
            run(*e, in, out, static_cast<std::size_t>(b % 8) * 512, 512, 512);
        }
        e->reset();
        EXPECT_EQ(window.count(), 0u);
    }
}
