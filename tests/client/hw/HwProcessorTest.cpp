/*
 * Checks a Processor from construction to latency reporting, reading its private state through
 * Processor::TestAccess. makeRecordingSpec supplies a port tied to a PortRecord that the test also
 * holds, so a test can set the port's latency and read back the values it received. Tests that run
 * audio prepare the processor first. A latency change goes from the port to a pending value in
 * processBlock, and to the host only when the latency watch's timer callback runs.
 */
#include "tests/client/hw/ProcessorTestAccess.h"
#include "HwTestPorts.h"

#include "client/hw/HwProcessor.h"

#include <gtest/gtest.h>

using namespace quarnel::hw;
using namespace quarnel::hw::test;

namespace
{
// Counts latency notices alone; the same callback also carries other kinds of change.
struct LatencyListener : juce::AudioProcessorListener
{
    int latencyChanges = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }
};

juce::AudioProcessor::BusesLayout layout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}
} // namespace

TEST (Processor, ConstructionPublishesTheUnit)
{
    std::shared_ptr<PortRecord> record;
    Processor p (makeRecordingSpec (record));

    // The port's 16 samples must show in all three places. Reported and pending start equal, so
    // the watch has no change to announce.
    EXPECT_EQ (p.getLatencySamples(), 16);
    EXPECT_EQ (Processor::TestAccess::reportedLatency (p), 16);
    EXPECT_EQ (Processor::TestAccess::pendingLatency (p), 16);
    ASSERT_EQ (p.getParams().size(), 3u);
    EXPECT_EQ (Processor::TestAccess::values (p).size(), 3u);
    EXPECT_EQ (p.getParams()[1]->paramID, "mode");
    // Bypass is not among the unit's three parameters. It follows them at index 3, which gives the
    // host four.
    EXPECT_EQ (p.bypassIndex(), 3);
    ASSERT_EQ (p.getParameters().size(), 4);
    EXPECT_EQ (p.getBypassParameter(), p.getBypassParam());
    EXPECT_EQ (p.getBypassParam()->getName (100), "Bypass");
    EXPECT_EQ (p.getProgramOrder(), (std::vector<int> { 0 }));
    EXPECT_EQ (p.getAlternateDisplayNames(), juce::StringArray ("TU-1 Free Demo"));
    EXPECT_EQ (p.getName(), "Test Unit Free Demo");
    EXPECT_EQ (p.getParameterTree().state.getType().toString(), "TestUnit");
    EXPECT_EQ (Processor::TestAccess::viewTree (p).getType().toString(), "HW_VIEW");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_TRUE (Processor::TestAccess::latencyWatch (p).isTimerRunning());
    EXPECT_TRUE (record->calls.empty()) << "construction only reads the latency";
    EXPECT_EQ (p.getUndoHistory().capture().label, "program:0");
}

TEST (Processor, RepeatedConstructionIsSafe)
{
    for (int i = 0; i < 50; ++i)
    {
        std::shared_ptr<PortRecord> record;
        auto p = std::make_unique<Processor> (makeRecordingSpec (record));
        // Even rounds are destroyed after preparing and odd ones without it, so both ways of
        // tearing down are run.
        if (i % 2 == 0)
            p->prepareToPlay (48000.0, 64);
        p.reset();
        // A count of 2 or more would mean something made for the processor still holds the record.
        EXPECT_EQ (record.use_count(), 1) << "the port went with its processor";
    }
}

TEST (Processor, FaultyDescriptionsDoNotTakeTheHostDown)
{
    // No port factory: the processor still builds and plays its input unchanged.
    auto unit = makeTestSpec ({});
    Processor empty (std::move (unit));
    ASSERT_NE (Processor::TestAccess::port (empty), nullptr);
    empty.prepareToPlay (44100.0, 32);
    juce::AudioBuffer<float> buffer (2, 32);
    buffer.clear();
    buffer.setSample (0, 3, 0.25f);
    juce::MidiBuffer midi;
    empty.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 3), 0.25f);

    // A record of an unknown kind gets no parameter; its slot in the port's values stays 0.
    std::shared_ptr<PortRecord> record;
    auto spec = makeRecordingSpec (record);
    ParamSpec broken;
    broken.id = "broken";
    broken.kind = 5;
    // Inserted at index 1, so later records move up one slot in the port's values, while the
    // host's parameter indices stay as they were.
    spec.params.insert (spec.params.begin() + 1, broken);
    record->logging = true;
    auto shared = record;
    spec.makePort = [shared] { return std::make_unique<RecordingPort> (shared, 4); };
    Processor p (std::move (spec));

    EXPECT_EQ (p.getParams().size(), 3u);
    EXPECT_EQ (Processor::TestAccess::values (p).size(), 4u);
    EXPECT_EQ (p.bypassIndex(), 3);
    p.parameter ("on")->setValueNotifyingHost (1.0f);
    p.prepareToPlay (44100.0, 32);
    p.processBlock (buffer, midi);
    // Slot 0 is gain's 0.5, slot 1 the broken record, slot 2 mode, and "on" lands in slot 3.
    // Values packed by parameter index would have put it in slot 2.
    EXPECT_EQ (record->lastValues, (std::vector<float> { 0.5f, 0.0f, 0.0f, 1.0f }));
}

TEST (Processor, BusLayouts)
{
    std::shared_ptr<PortRecord> record;
    Processor p (makeRecordingSpec (record));
    using Set = juce::AudioChannelSet;

    struct Case
    {
        Set in;
        Set out;
        bool accepted;
    };
    // Only mono to mono and stereo to stereo pass; a disabled input is refused even when the
    // output is valid.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::disabled(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::disabled(), Set::disabled(), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (p.isBusesLayoutSupported (layout (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();

    EXPECT_FALSE (p.isBusesLayoutSupported ({}));
}

TEST (Processor, ProgramOrder)
{
    auto order = [] (std::initializer_list<const char*> names) {
        std::vector<Preset> presets;
        for (auto* n : names)
            presets.push_back ({ n, {} });
        return Processor::buildProgramOrder (presets);
    };

    // Names without a category come first in list order, then categories by first appearance,
    // members together. A and B give 0 and 4, Warm gives 1 and 3, and Bright gives 2 although it
    // sorts before Warm.
    EXPECT_EQ (order ({ "A", "Warm / One", "Bright / Two", "Warm / Three", "B" }), (std::vector<int> { 0, 4, 1, 3, 2 }));
    EXPECT_EQ (order ({ "X / Y / Z", "X / W", "Y / B / C" }), (std::vector<int> { 0, 1, 2 }));
    // An empty category counts as none, so index 3 leads. C takes 0 and 2, and "A / B / C" belongs
    // to A, not C.
    EXPECT_EQ (order ({ "C / 1", "A / B / C", "C / 2", " / lead" }), (std::vector<int> { 3, 0, 2, 1 }));
    EXPECT_EQ (order ({ "Init" }), (std::vector<int> { 0 }));
    EXPECT_TRUE (order ({}).empty());
}

TEST (Processor, Lookups)
{
    std::shared_ptr<PortRecord> record;
    Processor p (makeRecordingSpec (record));

    ASSERT_NE (p.paramSpec ("gain"), nullptr);
    EXPECT_EQ (p.paramSpec ("gain")->name, "Gain");
    EXPECT_EQ (p.paramSpec ("Gain"), nullptr);
    // Bypass has a parameter but no entry in the unit's description, so the two lookups differ for
    // this id.
    EXPECT_EQ (p.paramSpec ("bypass"), nullptr);
    EXPECT_EQ (p.parameter ("bypass"), p.getBypassParam());
    EXPECT_EQ (p.parameter ("nosuch"), nullptr);
}

TEST (Processor, LatencyChangeReachesTheHostOnceThroughTheWatch)
{
    std::shared_ptr<PortRecord> record;
    Processor p (makeRecordingSpec (record));
    // With the timer stopped, the callbacks made by hand are the only ones and the count is exact.
    Processor::TestAccess::latencyWatch (p).stopTimer();
    p.prepareToPlay (48000.0, 64);
    LatencyListener listener;
    p.addListener (&listener);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;

    p.processBlock (buffer, midi);
    Processor::TestAccess::latencyWatch (p).timerCallback();
    EXPECT_EQ (listener.latencyChanges, 0) << "an unchanged latency tells the host nothing";

    // The port now reports 32. The block leaves it pending while the host still sees 16, until the
    // next callback.
    record->latency = 32;
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.getLatencySamples(), 16) << "the audio thread never reports";
    EXPECT_EQ (Processor::TestAccess::pendingLatency (p), 32);

    // The first callback reports 32 and the second finds nothing new. Another block at 32 must not
    // raise it again.
    Processor::TestAccess::latencyWatch (p).timerCallback();
    Processor::TestAccess::latencyWatch (p).timerCallback();
    p.processBlock (buffer, midi);
    Processor::TestAccess::latencyWatch (p).timerCallback();

    EXPECT_EQ (listener.latencyChanges, 1);
    EXPECT_EQ (p.getLatencySamples(), 32);
    EXPECT_EQ (Processor::TestAccess::reportedLatency (p), 32);
    // The listener is destroyed before p, so p must not keep its pointer.
    p.removeListener (&listener);
}
