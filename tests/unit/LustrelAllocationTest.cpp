#include "LustrelTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

// Every allocation of this test binary goes through these replacements; the ones
// made on a thread while it is armed are counted. ThreadSanitizer owns the
// allocation operators, so under it nothing is counted and the tests skip.
#if defined(__SANITIZE_THREAD__)
 #define QN_COUNTS_ALLOCATIONS 0
#else
 #define QN_COUNTS_ALLOCATIONS 1
#endif

namespace
{
    thread_local bool armed = false;
    std::atomic<long> counted { 0 };

    void* allocate (std::size_t size)
    {
        if (armed)
            counted.fetch_add (1, std::memory_order_relaxed);

        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::size_t alignment)
    {
        if (armed)
            counted.fetch_add (1, std::memory_order_relaxed);

        const std::size_t rounded = (size + alignment - 1) / alignment * alignment;

        if (void* p = std::aligned_alloc (alignment, rounded == 0 ? alignment : rounded))
            return p;

        throw std::bad_alloc();
    }

    /** Counts the allocations made on this thread while it lives. */
    struct CountAllocations
    {
        CountAllocations() { counted = 0; armed = true; }
        ~CountAllocations() { armed = false; }
        long count() const { return counted.load(); }
    };
}

#if QN_COUNTS_ALLOCATIONS
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, (std::size_t) a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
#endif

namespace
{

TEST (LustrelAllocation, CountingSeesAnAllocation)
{
    if (! QN_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "allocations are not counted under ThreadSanitizer";

    CountAllocations counting;
    auto* p = new int (3);
    delete p;
    EXPECT_EQ (counting.count(), 1);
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
    if (! QN_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "allocations are not counted under ThreadSanitizer";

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

        long allocations = 0;

        for (int block = 0; block < 400; ++block)
        {
            const int n = block % 7 == 3 ? c.maxBlock / 3 + 1 : c.maxBlock;

            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, input.data(), n);

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);

            CountAllocations counting;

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

        EXPECT_EQ (allocations, 0);
        processor->releaseResources();
    }
}

} // namespace
