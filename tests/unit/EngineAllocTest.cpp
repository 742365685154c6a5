// The engine allocates nothing while it processes or takes parameters.

// The replaced global operators below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

using namespace enginetest;
using kestrune::EngineSlots;

namespace {
std::atomic<bool> gCounting { false };
std::atomic<long> gAllocations { 0 };
} // namespace

void* operator new(std::size_t n)
{
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n > 0 ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

TEST(EngineAllocation, ProcessingAndParameterChangesDoNotAllocate)
{
    // The counter itself sees an allocation.
    gAllocations = 0;
    gCounting = true;
    ::operator delete(::operator new(16)); // a call, unlike a new-expression, is never elided
    gCounting = false;
    ASSERT_EQ(gAllocations.load(), 1);

    auto e = prepared();
    for (int s = 0; s < 10; ++s)
        e->setParam(s, 0.6f);
    const Stereo in = noise(4096, 0.5f, 81);
    Stereo out(in.size());
    gAllocations = 0;
    gCounting = true;
    for (int b = 0; b < 64; ++b)
    {
        const float t = static_cast<float>(b) / 63.0f;
        for (int s = 0; s < 9; ++s)
            e->setParam(s, t);
        e->setParam(EngineSlots::active, (b / 8) % 2 == 0 ? 1.0f : 0.0f);
        run(*e, in, out, static_cast<std::size_t>(b % 8) * 512, 512, 512);
    }
    e->reset();
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
}

