/*
 * Times saving and restoring a Processor's state, and the checks its XML text passes before
 * parsing. Each benchmark builds the same ten-parameter processor around an IdlePort and selects
 * compare slot B before the timed loop. Restore and scan work on a block saved once during setup.
 */
#include "client/hw/HwProcessor.h"
#include "base/HwSafeXml.h"
#include "bench/client/hw/IdlePort.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
std::unique_ptr<quarnel::hw::Processor> makeProcessor()
{
    quarnel::hw::UnitSpec unit;
    unit.info.codeName = "BenchUnit";
    unit.info.shortName = "BU-1";

    for (int i = 0; i < 10; ++i)
    {
        quarnel::hw::ParamSpec p;
        p.id = "p" + juce::String (i);
        p.name = p.id;
        unit.params.push_back (p);
    }

    unit.presets = { quarnel::hw::Preset { "Init", {} } };
    unit.makePort = [] { return std::make_unique<quarnel::hw::bench::IdlePort>(); };
    return std::make_unique<quarnel::hw::Processor> (std::move (unit));
}
}

// What a host pays, off the audio thread, to save and to restore the state.
static void BM_HostStateSave (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto p = makeProcessor();
    p->selectCompareSlot (quarnel::hw::Processor::B);

    for (auto _ : state)
    {
        // A fresh block per iteration makes every save pay for its own allocation.
        juce::MemoryBlock block;
        p->getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
}

static void BM_HostStateRestore (benchmark::State& state)
{
    // Declared before the processor so that it is destroyed after it.
    juce::ScopedJuceInitialiser_GUI juce;
    auto p = makeProcessor();
    p->selectCompareSlot (quarnel::hw::Processor::B);
    juce::MemoryBlock block;
    p->getStateInformation (block);

    for (auto _ : state)
        p->setStateInformation (block.getData(), (int) block.getSize());
}

// The guard in front of the parser: the UTF-8 check and the nesting scan of a chunk.
static void BM_SafeXmlScan (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto p = makeProcessor();
    p->selectCompareSlot (quarnel::hw::Processor::B);
    juce::MemoryBlock block;
    p->getStateInformation (block);
    // Skips the 8 header bytes, as fromBinary does. The 9 below also drops the final byte, so a
    // 1009-byte block gives 1000 bytes to scan.
    const auto* text = static_cast<const char*> (block.getData()) + 8;
    const auto size = block.getSize() - 9;

    for (auto _ : state)
    {
        // The String is built inside the loop, so decoding and its allocation are part of the
        // measured time.
        juce::String s;
        benchmark::DoNotOptimize (quarnel::hw::SafeXml::textFromBytes (text, size, s));
        benchmark::DoNotOptimize (quarnel::hw::SafeXml::isSafe (s));
    }

    state.SetBytesProcessed (state.iterations() * (int64_t) size);
}

BENCHMARK (BM_HostStateSave);
BENCHMARK (BM_HostStateRestore);
BENCHMARK (BM_SafeXmlScan);
