#pragma once
// Stand-ins for the probe and display tests: a port with a per-sample function, a call
// log, a destructor count, a set latency and an optional hold in process(); and a small
// unit whose port factory makes it.
#include "client/hw/HwPort.h"
#include "client/hw/HwUnitSpec.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace quarnel::hw::test
{

/** Holds every process() call until the test releases it, block by block. */
class ProcessGate
{
public:
    /** From now on each process() call waits for a permit. */
    void hold()
    {
        const std::lock_guard<std::mutex> l (mutex);
        holding = true;
    }

    /** Lets n held blocks through. */
    void release (int n)
    {
        {
            const std::lock_guard<std::mutex> l (mutex);
            permits += n;
        }

        changed.notify_all();
    }

    /** Lets the waiting block (if any) through, and counts every later process() call as
        a late block instead of holding it. */
    void close()
    {
        {
            const std::lock_guard<std::mutex> l (mutex);
            closing = true;
        }

        changed.notify_all();
    }

    /** A block waits and no permit is left for it: the port's thread stands still. */
    bool isHeld() const
    {
        const std::lock_guard<std::mutex> l (mutex);
        return waiting > 0 && permits == 0;
    }

    /** Drops the permits that no block used. */
    void drain()
    {
        const std::lock_guard<std::mutex> l (mutex);
        permits = 0;
    }

    int lateBlocks() const
    {
        const std::lock_guard<std::mutex> l (mutex);
        return late;
    }

    /** Signalled whenever a process() call begins to wait; may be null. */
    juce::WaitableEvent* onWait = nullptr;

    /** Called by the port at the start of process(). */
    void pass()
    {
        std::unique_lock<std::mutex> l (mutex);

        if (! closing)
        {
            if (! holding)
                return;

            ++waiting;

            if (onWait != nullptr)
                onWait->signal();

            changed.wait (l, [this] { return permits > 0 || closing; });
            --waiting;

            if (! closing)
            {
                --permits;
                return;
            }
        }

        // Closed: one block passes, any later one is late.
        if (closedPassed)
            ++late;

        closedPassed = true;
    }

private:
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool closing = false;
    bool closedPassed = false;
    int permits = 0;
    int waiting = 0;
    int late = 0;
};

/** What the fake ports of one unit saw, shared by all of them. */
struct FakeRecord
{
    /** Makes the per-sample function of one channel of a new port (state lives in it). */
    std::function<std::function<float (float)>()> channel = [] { return [] (float x) { return x; }; };
    int latency = 0;         // reported, and the output is delayed by it
    int gainIndex = -1;      // scale the output by this applied value (none below 0)
    bool applyFirst = false; // what applyBeforePrepare() answers

    mutable std::mutex mutex; // guards everything below
    std::vector<std::string> calls;
    int made = 0;
    std::vector<int> destroyed;                     // serial numbers of destroyed ports, in order
    std::vector<std::pair<float, double>> prepared; // (first value applied, rate) of each prepare
    int processCalls = 0;
    ProcessGate gate;

    void log (const char* call)
    {
        const std::lock_guard<std::mutex> l (mutex);
        calls.emplace_back (call);
    }

    int count (const std::string& call) const
    {
        const std::lock_guard<std::mutex> l (mutex);
        return (int) std::count (calls.begin(), calls.end(), call);
    }

    int madeCount() const
    {
        const std::lock_guard<std::mutex> l (mutex);
        return made;
    }

    std::vector<int> destroyedPorts() const
    {
        const std::lock_guard<std::mutex> l (mutex);
        return destroyed;
    }

    std::vector<std::pair<float, double>> preparedPorts() const
    {
        const std::lock_guard<std::mutex> l (mutex);
        return prepared;
    }
};

/** A port that runs a per-sample function on each channel, then delays by its latency. */
class FakePort final : public Port
{
public:
    explicit FakePort (std::shared_ptr<FakeRecord> r, int numValuesToUse)
        : record (std::move (r)), numValues (numValuesToUse)
    {
        const std::lock_guard<std::mutex> l (record->mutex);
        serial = record->made++;
        left = record->channel();
        right = record->channel();
        latency = record->latency;
        applyFirst = record->applyFirst;
        gainIndex = record->gainIndex;
    }

    ~FakePort() override
    {
        const std::lock_guard<std::mutex> l (record->mutex);
        record->destroyed.push_back (serial);
        record->calls.emplace_back ("destroy");
    }

    void prepare (double rate, int) override
    {
        record->log ("prepare");
        preparedRate = rate;
        lines.assign (2, std::vector<float> ((size_t) std::max (latency, 1), 0.0f));
        position = 0;
    }

    void reconfigure (double rate, int block) override { prepare (rate, block); }
    bool applyBeforePrepare() const override { return applyFirst; }

    void apply (const float* v) override
    {
        record->log ("apply");
        first = numValues > 0 ? v[0] : 0.0f;

        if (preparedRate > 0.0)
        {
            const std::lock_guard<std::mutex> l (record->mutex);
            record->prepared.emplace_back (first, preparedRate);
            preparedRate = 0.0;
        }

        gain = gainIndex >= 0 && gainIndex < numValues ? v[gainIndex] : 1.0f;
    }

    void process (float* l, float* r, int n) override
    {
        record->gate.pass();

        {
            const std::lock_guard<std::mutex> lock (record->mutex);
            record->calls.emplace_back ("process");
            ++record->processCalls;
        }

        float* channels[2] = { l, r };
        std::function<float (float)>* shapes[2] = { &left, &right };

        for (int c = 0; c < 2; ++c)
        {
            if (channels[c] == nullptr)
                continue;

            for (int i = 0; i < n; ++i)
                channels[c][i] = (*shapes[c]) (channels[c][i]) * gain;

            if (latency > 0)
            {
                auto& line = lines[(size_t) c];
                int p = position;

                for (int i = 0; i < n; ++i)
                {
                    std::swap (line[(size_t) p], channels[c][i]);
                    p = (p + 1) % latency;
                }
            }
        }

        if (latency > 0)
            position = (position + n) % latency;
    }

    void stop() override { record->log ("stop"); }
    int latencySamples() const override { return latency; }
    void setReference (bool) override {}
    bool isReference() const override { return false; }

private:
    std::shared_ptr<FakeRecord> record;
    int numValues;
    int serial = 0;
    int latency = 0;
    bool applyFirst = false;
    int gainIndex = -1;
    float first = 0.0f;
    float gain = 1.0f;
    double preparedRate = 0.0; // until the first apply after prepare
    std::function<float (float)> left, right;
    std::vector<std::vector<float>> lines;
    int position = 0;
};

/** A small unit over fake ports: "level" (continuous), "part" (continuous, listed by the
    one response part "PART") and "mode" (a choice). */
inline UnitSpec makeFakeSpec (std::shared_ptr<FakeRecord> record)
{
    UnitSpec spec;
    spec.info.codeName = "FakeUnit";
    spec.info.shortName = "FU-1";
    spec.info.name = "Fake Unit";

    ParamSpec level;
    level.id = "level";
    level.name = "Level";
    level.defaultValue = 0.5f;

    ParamSpec part;
    part.id = "part";
    part.name = "Part";
    part.defaultValue = 0.75f;

    ParamSpec mode;
    mode.id = "mode";
    mode.name = "Mode";
    mode.kind = ParamSpec::choice;
    mode.choices = { "A", "B", "C" };

    spec.params = { level, part, mode };
    spec.presets = { Preset { "Init", {} } };
    spec.makePort = [record] { return std::make_unique<FakePort> (record, 3); };

    FaceSpec::ResponsePart responsePart;
    responsePart.name = "PART";
    responsePart.paramIds = { "part" };
    spec.face.responseParts = { responsePart };
    spec.face.settleSeconds = 0.01f;
    return spec;
}

} // namespace quarnel::hw::test
