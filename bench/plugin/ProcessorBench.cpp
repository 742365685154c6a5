// The whole processor, stereo, 48 kHz, 512-sample blocks, as the plug-in entry
// builds it: framework audio callback, port, engine and calibration stage, fed
// the stereo pink noise that bench_vst3 plays.
//
// Counters:
//   rtf          seconds of audio processed per second of CPU time
//   worst_us     the longest single block, in microseconds of this thread's CPU
//                time (so that other processes taking the core do not count)
//   worst_pct    the longest block as a share of the block's own duration (10.67 ms)
//   over_5pct    how many blocks took more than 5 % of their own duration

#include "client/hw/HwProcessor.h"
#include "unit/LustrelUnit.h"

#include "../PinkNoise.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <memory>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

double threadSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

struct Rig
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioProcessor> processor { createPluginFilter() };
    juce::AudioBuffer<float> input { 2, kBlock * 64 };
    juce::AudioBuffer<float> buffer { 2, kBlock };
    juce::MidiBuffer midi;
    int position = 0;

    Rig()
    {
        // The same stereo pink noise as bench_vst3's, so that the two agree.
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto noise = qnbench::pinkNoise ((size_t) input.getNumSamples(), (std::uint32_t) ch + 1);
            input.copyFrom (ch, 0, noise.data(), input.getNumSamples());
        }

        processor->setPlayConfigDetails (2, 2, kRate, kBlock);
        processor->prepareToPlay (kRate, kBlock);
    }

    void block()
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input, ch, position, kBlock);

        position = (position + kBlock) % input.getNumSamples();
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
};

enum class Load
{
    defaults,
    everyParameter,
    bassSoundSweep
};

void run (benchmark::State& state, Load load)
{
    Rig rig;
    const auto params = rig.processor->getParameters();
    auto* bypass = rig.processor->getBypassParameter();
    juce::AudioProcessorParameter* bassSound = nullptr;
    juce::AudioProcessorParameter* active = nullptr;

    for (auto* p : params)
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
        {
            if (withId->paramID == "bassSound")
                bassSound = p;
            else if (withId->paramID == "active")
                active = p;
        }
    }

    // Settings with every part of the signal path at work.
    for (auto* p : params)
        if (p != bypass && load != Load::defaults)
            p->setValue (0.6f);

    // A second of audio first, so the first-window ramps and cold caches are behind us.
    for (int i = 0; i < 100; ++i)
        rig.block();

    std::int64_t blocks = 0;
    double worst = 0.0;
    std::int64_t over = 0;

    for (auto _ : state)
    {
        if (load == Load::everyParameter)
        {
            // Active stays on: a disengaged engine would only run its dry path.
            for (int i = 0; i < params.size(); ++i)
                if (params[i] != bypass && params[i] != active)
                    params[i]->setValue (0.5f + 0.45f * std::sin (0.01f * (float) blocks * (float) (i + 1)));
        }
        else if (load == Load::bassSoundSweep && bassSound != nullptr)
        {
            bassSound->setValue (0.5f + 0.5f * std::sin (0.02f * (float) blocks));
        }

        const double start = threadSeconds();
        rig.block();
        const double seconds = threadSeconds() - start;
        worst = std::max (worst, seconds);
        over += seconds > 0.05 * kBlock / kRate ? 1 : 0;
        ++blocks;
    }

    const double blockSeconds = kBlock / kRate;
    state.counters["rtf"] = benchmark::Counter ((double) blocks * blockSeconds, benchmark::Counter::kIsRate);
    state.counters["worst_us"] = worst * 1e6;
    state.counters["worst_pct"] = 100.0 * worst / blockSeconds;
    state.counters["over_5pct"] = (double) over;
    state.SetItemsProcessed (blocks * kBlock);
}

void BM_ProcessorDefaults (benchmark::State& state) { run (state, Load::defaults); }
void BM_ProcessorEveryParameterAutomated (benchmark::State& state) { run (state, Load::everyParameter); }
void BM_ProcessorBassSoundSweep (benchmark::State& state) { run (state, Load::bassSoundSweep); }

} // namespace

BENCHMARK (BM_ProcessorDefaults)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
BENCHMARK (BM_ProcessorEveryParameterAutomated)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
BENCHMARK (BM_ProcessorBassSoundSweep)->Unit (benchmark::kMicrosecond)->MinTime (2.0);

namespace
{
// A host reset at the same rate, on any thread: the request, then the block that
// carries it out on the audio thread (the port's restart, then the block itself). After
// one preparation the restart prepares a copy of the pristine engine; after two (the
// second settled) it copies back the engine that settle left. A block of audio before
// each, untimed.
void BM_ProcessorReset (benchmark::State& state)
{
    Rig rig;
    const auto rate = (double) state.range (0);
    rig.processor->setPlayConfigDetails (2, 2, rate, kBlock);

    for (int i = 0; i < state.range (1); ++i)
        rig.processor->prepareToPlay (rate, kBlock);

    for (auto _ : state)
    {
        state.PauseTiming();
        rig.block();
        state.ResumeTiming();

        rig.processor->reset();
        rig.block();
    }
}
} // namespace

BENCHMARK (BM_ProcessorReset)->Args ({ 48000, 1 })->Args ({ 48000, 2 })->Args ({ 192000, 2 })->Unit (benchmark::kMicrosecond);
