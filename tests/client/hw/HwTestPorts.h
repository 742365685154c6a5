#pragma once

#include "client/hw/HwMidiLearn.h"
#include "client/hw/HwPort.h"
#include "client/hw/HwUnitSpec.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace quarnel::hw::test
{

/** What a RecordingPort saw; shared with the test because the processor owns the port. */
struct PortRecord
{
    std::vector<std::string> calls;    // "prepare", "apply", "process", ... in call order
    std::vector<double> preparedRates; // rates of prepare and reconfigure
    std::vector<int> preparedBlocks;
    std::vector<float> lastValues;     // the last values handed to apply
    std::vector<float> lastRightInput; // the right input of the last process call
    bool lastRightWasNull = false;
    bool denormalsFlushed = false; // whether denormals were off during the last process
    int processedSamples = 0;

    // Settable behaviour
    std::atomic<int> latency { 16 };
    std::atomic<float> gainReduction { 0.0f };
    float threshold = 0.0f;
    bool wantsApplyBeforePrepare = false;
    float outputGain = 1.0f; // applied to both channels in process
    bool logging = true;     // off for allocation-free runs
};

/** A port that records every call it receives, with settable latency and gain reduction. */
class RecordingPort : public Port
{
public:
    RecordingPort (std::shared_ptr<PortRecord> r, int valueCount) : record (std::move (r)), numValues (valueCount) {}

    void prepare (double rate, int block) override
    {
        log ("prepare");
        record->preparedRates.push_back (rate);
        record->preparedBlocks.push_back (block);
    }

    bool applyBeforePrepare() const override { return record->wantsApplyBeforePrepare; }

    void reconfigure (double rate, int block) override
    {
        log ("reconfigure");
        record->preparedRates.push_back (rate);
        record->preparedBlocks.push_back (block);
    }

    void apply (const float* v) override
    {
        log ("apply");

        if (record->logging)
            record->lastValues.assign (v, v + numValues);
    }

    void process (float* left, float* right, int n) override
    {
        log ("process");
        record->processedSamples += n;
        record->lastRightWasNull = right == nullptr;
        record->denormalsFlushed = juce::FloatVectorOperations::areDenormalsDisabled();

        if (record->logging)
        {
            if (right != nullptr)
                record->lastRightInput.assign (right, right + n);
            else
                record->lastRightInput.clear();
        }

        for (int i = 0; i < n; ++i)
        {
            left[i] *= record->outputGain;

            if (right != nullptr)
                right[i] *= record->outputGain;
        }
    }

    void stop() override { log ("stop"); }
    void restart() override { log ("restart"); }
    float gainReductionDb() const override { return record->gainReduction; }
    float thresholdDb() const override { return record->threshold; }
    int latencySamples() const override { return record->latency; }
    void setReference (bool) override {}
    bool isReference() const override { return false; }

    std::shared_ptr<PortRecord> record;
    int numValues;

private:
    void log (const char* call)
    {
        if (record->logging)
            record->calls.emplace_back (call);
    }
};

/** A port that really delays both channels by the latency it reports. */
class DelayPort : public Port
{
public:
    explicit DelayPort (int latencyToUse = 16) : latency (latencyToUse) {}

    void prepare (double, int) override
    {
        lines.assign (2, std::vector<float> ((size_t) std::max (latency, 1), 0.0f));
        position = 0;
    }
    void reconfigure (double r, int b) override { prepare (r, b); }
    void apply (const float*) override {}

    void process (float* left, float* right, int n) override
    {
        if (latency <= 0)
            return;

        float* channels[2] = { left, right };
        int end = position;

        for (int c = 0; c < 2; ++c)
        {
            if (channels[c] == nullptr)
                continue;

            auto& line = lines[(size_t) c];
            int p = position;

            for (int i = 0; i < n; ++i)
            {
                const float delayed = line[(size_t) p];
                line[(size_t) p] = channels[c][i];
                channels[c][i] = delayed;
                p = (p + 1) % latency;
            }

            end = p;
        }

        position = end;
    }

    void stop() override
    {
        for (auto& line : lines)
            std::fill (line.begin(), line.end(), 0.0f);

        position = 0;
    }

    int latencySamples() const override { return latency; }
    void setReference (bool) override {}
    bool isReference() const override { return false; }

    int latency;
    std::vector<std::vector<float>> lines;
    int position = 0;
};

/** A small unit: a linear continuous "gain", a three-way choice "mode" and a toggle "on". */
inline UnitSpec makeTestSpec (std::function<std::unique_ptr<Port>()> factory)
{
    UnitSpec spec;
    spec.info.codeName = "TestUnit";
    spec.info.shortName = "TU-1";
    spec.info.maker = "Test Maker"; // not the product's maker: the preset folder follows the unit's
    spec.info.name = "Test Unit";
    spec.info.registeredName = "Test Unit Free Demo";

    ParamSpec gain;
    gain.id = "gain";
    gain.name = "Gain";
    gain.defaultValue = 0.5f;
    gain.decimals = 2;

    ParamSpec mode;
    mode.id = "mode";
    mode.name = "Mode";
    mode.kind = ParamSpec::choice;
    mode.choices = { "Soft", "Medium", "Hard" };

    ParamSpec on;
    on.id = "on";
    on.name = "On";
    on.kind = ParamSpec::toggle;
    on.defaultValue = 1.0f;

    spec.params = { gain, mode, on };
    spec.presets = { Preset { "Init", {} } };
    spec.makePort = std::move (factory);
    return spec;
}

/** A test unit whose port records into the returned record. */
inline UnitSpec makeRecordingSpec (std::shared_ptr<PortRecord>& record)
{
    record = std::make_shared<PortRecord>();
    auto shared = record;
    return makeTestSpec ([shared] { return std::make_unique<RecordingPort> (shared, 3); });
}

/** Learns a controller on channel 1 for each parameter id, driving the learn by hand:
    the controller moves from 0 to 1. */
inline void learnControllers (MidiLearn& learn, std::initializer_list<std::pair<const char*, int>> bindings)
{
    for (const auto& [id, cc] : bindings)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, 0), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, 1), 0);
        learn.armFor (id);
        learn.processMidi (midi);
        learn.timerCallback();
    }
}

} // namespace quarnel::hw::test
