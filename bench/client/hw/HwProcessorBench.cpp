// The framework's own cost per audio block, around a port that does nothing:
// MIDI learn input, metering, taps, parameter read-out and the dry path.
#include "client/hw/HwProcessor.h"
#include "client/hw/HwValueText.h"

#include "bench/client/hw/IdlePort.h"
#include "tests/client/hw/ProcessorTimers.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace quarnel::hw;

namespace
{
// Nine parameters with a law running from (0, -20) to (1, 20) in steps of one, plus one toggle.
UnitSpec benchSpec()
{
    UnitSpec spec;
    spec.info.codeName = "Bench";
    spec.info.name = "Bench";

    for (int i = 0; i < 9; ++i)
    {
        ParamSpec s;
        s.id = "p" + juce::String (i);
        s.name = s.id;

        // A 41-point law like the product's longest.
        for (int k = 0; k <= 40; ++k)
            s.law.emplace_back ((float) k / 40.0f, -20.0f + (float) k);

        spec.params.push_back (s);
    }

    ParamSpec active;
    active.id = "active";
    active.kind = ParamSpec::toggle;
    spec.params.push_back (active);
    spec.monoSilentRight = false;
    spec.makePort = [] { return std::make_unique<bench::IdlePort>(); };
    return spec;
}

// Member order matters: JUCE is initialised before the processor is constructed and shut down
// after it is destroyed.
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    Processor processor { benchSpec() };
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;

    Fixture (int channels, int blockSize, bool bypass, bool streams) : buffer (channels, blockSize)
    {
        quarnel::hw::test::stopOwnTimers (processor);

        // The layout is changed before prepareToPlay, so the processor is prepared for the channel
        // count it will run with. Two channels keep the default layout.
        if (channels == 1)
            processor.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } });

        processor.prepareToPlay (48000.0, blockSize);
        processor.getBypassParam()->setValueNotifyingHost (bypass ? 1.0f : 0.0f);
        processor.getTaps().setStreamsWanted (streams);

        // Filled only once: processBlock works in place, so each later block starts from what the
        // one before left in the buffer.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, std::sin (0.01f * (float) i));
    }

    void drain()
    {
        processor.getTaps().resetFifos();
    }
};

// The fixture is built before the loop, so construction and preparation are not timed.
void runBlocks (benchmark::State& state, int channels, bool bypass, bool streams)
{
    const int blockSize = (int) state.range (0);
    Fixture f (channels, blockSize, bypass, streams);
    int blocks = 0;

    for (auto _ : state)
    {
        f.processor.processBlock (f.buffer, f.midi);
        benchmark::ClobberMemory();

        // Emptying the FIFOs costs four atomic stores; done often enough that the
        // streams are never full, so every block really writes its samples.
        if (++blocks == 16)
        {
            // At 512 samples per block, 8192 samples pass between two drains. The drain is timed
            // too, its cost spread over 16 blocks.
            f.drain();
            blocks = 0;
        }
    }

    // Items are sample frames: a stereo block of 512 counts as 512, not 1024.
    state.SetItemsProcessed (state.iterations() * blockSize);
}

// The three arguments after the state are the channel count, bypass and streams.
void StereoProcessed (benchmark::State& s) { runBlocks (s, 2, false, false); }
void StereoProcessedWithStreams (benchmark::State& s) { runBlocks (s, 2, false, true); }
void StereoBypassed (benchmark::State& s) { runBlocks (s, 2, true, false); }
void MonoProcessed (benchmark::State& s) { runBlocks (s, 1, false, false); }

void FormatValue (benchmark::State& state)
{
    auto spec = benchSpec().params[0];
    spec.unit = "dB";
    float x = -20.0f;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (formatValue (spec, x));
        // Steps of 0.37 vary the text from call to call. The value climbs to about 20.33, just
        // past the top of the law, and then starts again at -20.
        x = x > 20.0f ? -20.0f : x + 0.37f;
    }
}
} // namespace

BENCHMARK (StereoProcessed)->Arg (64)->Arg (512);
BENCHMARK (StereoProcessedWithStreams)->Arg (512);
BENCHMARK (StereoBypassed)->Arg (64)->Arg (512);
BENCHMARK (MonoProcessed)->Arg (512);
BENCHMARK (FormatValue);
