// The pane's side of the probe exchange over a small unit of fake ports, and over the
// product itself.
#include "tests/support/HangGuard.h"
#include "tests/client/hw/displays/HwProbeTestSupport.h"

#include "client/hw/displays/HwCurveRequests.h"
#include "client/hw/HwProcessor.h"
#include "unit/LustrelUnit.h"

#include <gtest/gtest.h>

namespace quarnel::hw::test
{
namespace
{
/** Stands in for the pane's displays: keeps what each would show. */
struct Shown
{
    explicit Shown (size_t processCurves) : process (processCurves) {}

    std::vector<ProbeCurve> process;
    int processDeliveries = 0;
    ProbeCurve curve;
    int curveDeliveries = 0;
    SineCapture capture;
    int captures = 0;

    // The callbacks capture `this`, so a Shown must outlive the CurveRequests it is given to. The
    // tests declare it first, which makes it the later of the two to be destroyed.
    CurveRequests::Targets targets()
    {
        CurveRequests::Targets t;
        t.capture = [this] (const SineCapture& c) { capture = c; ++captures; };
        t.curve = [this] (ProbeCurve c) { curve = std::move (c); ++curveDeliveries; };
        t.hasCurve = [this] { return ! curve.empty(); };
        // An index past the end stores nothing but still counts, so processDeliveries shows a
        // surplus delivery that the curves alone would hide.
        t.processCurve = [this] (int j, ProbeCurve c) {
            if ((size_t) j < process.size())
                process[(size_t) j] = std::move (c);

            ++processDeliveries;
        };
        // True once no slot is empty. With a count of 0 there are no slots, and none_of over
        // nothing is true at once.
        t.hasProcessCurves = [this] {
            return std::none_of (process.begin(), process.end(), [] (const auto& c) { return c.empty(); });
        };
        return t;
    }
};

// Takes the host's normalised 0 to 1 value. ASSERT_NE returns from this helper only: an unknown id
// fails the test, but the calling test runs on.
void setNormalised (Processor& processor, const juce::String& id, float value)
{
    auto* p = processor.parameter (id);
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (value);
}

constexpr int patience = quarnel::test::hangGuardMs;
} // namespace

TEST (CurveRequests, SignatureWritesSixDecimalsTheBypassAndTheRate)
{
    // Each value is followed by a comma, then comes "-" or "B" for the bypass, then the rate. The
    // dash before 48000 is the mark for "not bypassed", not a minus sign.
    EXPECT_EQ (CurveRequests::signature ({ 0.5f, 0.25f }, false, 48000.0), "0.500000,0.250000,-48000");
    EXPECT_EQ (CurveRequests::signature ({}, true, 44100.0), "B44100");
    // 0.5000004 prints as 0.500000 and so equals 0.5, while 0.500002 keeps its last digit and
    // differs.
    EXPECT_EQ (CurveRequests::signature ({ 0.5f }, false, 48000.0),
               CurveRequests::signature ({ 0.5000004f }, false, 48000.0));
    EXPECT_NE (CurveRequests::signature ({ 0.5f }, false, 48000.0),
               CurveRequests::signature ({ 0.500002f }, false, 48000.0));
}

TEST (CurveRequests, DeliverEveryWorkersResultForTheCurrentState)
{
    auto record = std::make_shared<FakeRecord>();
    record->gainIndex = 1; // the output level follows "part"
    Processor processor (makeFakeSpec (record));
    // Two slots: one for the unit as set and one for the single response part of the fake spec.
    Shown shown (2);
    CurveRequests requests (processor);
    requests.setTargets (shown.targets());
    const double settle = CurveRequests::settleSecondsFor (processor.getSpec().face);
    requests.makeProcessWorkers (settle);
    requests.makeProcessWorkers (settle); // one set only
    requests.makeResponseWorker (settle);
    requests.makeSineWorker();

    ASSERT_EQ (requests.processWorkers().size(), 2u);
    EXPECT_FALSE (requests.hasCurve());
    EXPECT_TRUE (requests.capture().input.empty());
    // No updateCurve call comes before this, so the first round of results must arrive without
    // one.
    ASSERT_TRUE (requests.waitForCurve (patience));

    // Worker 0 measures the unit as set; worker 1 with the part's parameter at 0.
    ASSERT_EQ (shown.process[0].size(), 241u);
    ASSERT_EQ (shown.process[1].size(), 241u);
    // The fake port's gain is the same at every frequency, so any point would do. The default 0.75
    // of "part" gives about -2.5 dB.
    EXPECT_NEAR (shown.process[0][100].second, 20.0 * std::log10 (0.75), 0.01);
    // With "part" at 0 the port multiplies its output by 0, and a silent response reads -180 dB.
    EXPECT_NEAR (shown.process[1][100].second, -180.0, 0.01);
    EXPECT_NEAR (shown.curve[100].second, 20.0 * std::log10 (0.75), 0.01);
    EXPECT_TRUE (requests.hasCurve());
    EXPECT_EQ (shown.captures, 1);
    // The test sine peaks at 0.5, so the output peaks at 0.5 * 0.75 = 0.375, about -8.52 dB.
    EXPECT_NEAR (shown.capture.fundamentalDb, 20.0 * std::log10 (0.5 * 0.75), 0.01);
    EXPECT_EQ (requests.capture().input.size(), shown.capture.input.size());

    // Unknown rate: the processor has not been prepared, so 44100 Hz; the port runs at it.
    for (const auto& [first, rate] : record->preparedPorts())
        if (rate != 0.0 && first == 0.5f)
            EXPECT_EQ (rate, 44100.0);

    // A change below the signature's precision sends no request.
    const int made = record->madeCount();
    // One sum over all three kinds of delivery, so a stray result of any kind changes it.
    const int deliveries = shown.processDeliveries + shown.curveDeliveries + shown.captures;
    setNormalised (processor, "level", 0.5000004f);
    // The rate is part of the signature, so it has to be the 44100 Hz of the first round. Another
    // rate would send a request even with the parameters unchanged.
    requests.updateCurve (44100.0);

    for (const auto& w : requests.processWorkers())
        EXPECT_TRUE (w->isIdle());

    EXPECT_TRUE (requests.curveWorker()->isIdle());
    EXPECT_TRUE (requests.sineWorker()->isIdle());
    ASSERT_TRUE (requests.waitForCurve (patience));
    // Backs up the idle checks: a measurement that had already finished by then would pass them,
    // but it would have built a port and raised this count.
    EXPECT_EQ (record->madeCount(), made);
    EXPECT_EQ (shown.processDeliveries + shown.curveDeliveries + shown.captures, deliveries);

    // The bypass toggle sends one to every worker, answered with untouched results.
    setNormalised (processor, "bypass", 1.0f);
    ASSERT_TRUE (requests.waitForCurve (patience));
    EXPECT_EQ (shown.process[0], ResponseProbe::bypassedCurve());
    EXPECT_EQ (shown.process[1], ResponseProbe::bypassedCurve());
    EXPECT_EQ (shown.curve, ResponseProbe::bypassedCurve());
    // An untouched sine of peak 0.5 reads 20 log10 (0.5) = -6.02 dB; the 0.75 of "part" no longer
    // counts.
    EXPECT_NEAR (shown.capture.fundamentalDb, -6.0206, 0.001);
    // Two rounds so far, the first measurement and the bypass: two process workers deliver 4
    // curves, and the other two workers deliver 2 results each.
    EXPECT_EQ (shown.processDeliveries, 4);
    EXPECT_EQ (shown.curveDeliveries, 2);
    EXPECT_EQ (shown.captures, 2);
    EXPECT_EQ (record->madeCount(), made); // bypassed: no port
}

TEST (CurveRequests, TakeCurveGoesToTheCurveDisplayOnly)
{
    auto record = std::make_shared<FakeRecord>();
    Processor processor (makeFakeSpec (record));
    // No targets are set here. takeCurve has nowhere to put the curve, and hasCurve must answer
    // false rather than call an empty function.
    CurveRequests bare (processor);
    bare.takeCurve ({ { 1.0f, 2.0f } });
    EXPECT_FALSE (bare.hasCurve());
    EXPECT_TRUE (bare.waitForCurve (0)); // no workers: nothing to wait for

    Shown shown (0);
    CurveRequests requests (processor);
    requests.setTargets (shown.targets());
    // No worker exists in this test, so the curve can only have come through the curve target, and
    // hasCurve then answers from what Shown holds.
    requests.takeCurve ({ { 1.0f, 2.0f } });
    EXPECT_EQ (shown.curve, (ProbeCurve { { 1.0f, 2.0f } }));
    EXPECT_TRUE (requests.hasCurve());
}

TEST (CurveRequests, TheProductsCurvesMatchDirectMeasurements)
{
    Processor processor (lustrel::makeUnit());
    setNormalised (processor, lustrel::ids::processAmount, 0.6f);
    setNormalised (processor, lustrel::ids::intensity, 0.7f);
    const auto& face = processor.getSpec().face;
    ASSERT_EQ (face.responseParts.size(), 1u);
    Shown shown (2);
    CurveRequests requests (processor);
    requests.setTargets (shown.targets());
    requests.makeProcessWorkers (CurveRequests::settleSecondsFor (face));
    ASSERT_EQ (requests.processWorkers().size(), 2u);
    // The direct measurements below pass the same 1.0 s. The curves are compared for exact
    // equality, so the settle times have to agree.
    EXPECT_EQ (requests.processWorkers()[0]->settleSeconds.load(), 1.0);

    ASSERT_TRUE (requests.waitForCurve (patience));
    ASSERT_EQ (shown.process[0].size(), 241u);
    ASSERT_EQ (shown.process[1].size(), 241u);

    const BasicProbeWorker<ProbeCurve>::Cancel never = [] { return false; };
    auto values = CurveRequests::currentValues (processor);
    // Worker 0 measures the values as they stand. The processor has not been prepared, hence 44100
    // Hz here too.
    EXPECT_EQ (ResponseProbe::measure (processor.getSpec(), values, 44100.0, never, 1.0), shown.process[0]);

    // Rebuilds the input of worker 1: each parameter listed by the response part goes to 0 and the
    // others keep their values.
    for (size_t j = 0; j < values.size(); ++j)
        if (face.responseParts[0].paramIds.contains (processor.getSpec().params[j].id))
            values[j] = 0.0f;

    const auto part = ResponseProbe::measure (processor.getSpec(), values, 44100.0, never, 1.0);
    EXPECT_EQ (part, shown.process[1]);
    EXPECT_NE (shown.process[0], shown.process[1]); // Intensity acts

    // Below the precision: no request; the bypass toggle: flat curves.
    const int deliveries = shown.processDeliveries;
    auto* drive = processor.parameter ("drive");
    ASSERT_NE (drive, nullptr);
    // A step of 2e-7 is smaller than the signature's last decimal, 1e-6.
    drive->setValueNotifyingHost (drive->getValue() + 2e-7f);
    requests.updateCurve (44100.0);
    EXPECT_TRUE (requests.processWorkers()[0]->isIdle());
    EXPECT_TRUE (requests.processWorkers()[1]->isIdle());

    setNormalised (processor, "bypass", 1.0f);
    ASSERT_TRUE (requests.waitForCurve (patience));
    EXPECT_EQ (shown.processDeliveries, deliveries + 2);
    EXPECT_EQ (shown.process[0], ResponseProbe::bypassedCurve());
    EXPECT_EQ (shown.process[1], ResponseProbe::bypassedCurve());
}

} // namespace quarnel::hw::test

namespace quarnel::hw::test
{

// The editor's 30 Hz tick: the change goes out on the first tick after it, and both new
// curves are collected by the first tick after both are published. The time the
// measurements take depends on the machine's load; the benchmark holds that figure.
TEST (CurveRequests, BothProductCurvesFollowAChangeByTheTickAfterTheirMeasurement)
{
    Processor processor (lustrel::makeUnit());
    setNormalised (processor, lustrel::ids::intensity, 0.7f);
    Shown shown (2);
    CurveRequests requests (processor);
    requests.setTargets (shown.targets());
    requests.makeProcessWorkers (CurveRequests::settleSecondsFor (processor.getSpec().face));
    ASSERT_TRUE (requests.waitForCurve (patience));

    const auto& workers = requests.processWorkers();
    // The workers have already published once for the wait above, so later publications are judged
    // against these counts and not against zero.
    const int published[2] { workers[0]->publications(), workers[1]->publications() };
    const auto bothPublished = [&] {
        return workers[0]->publications() > published[0] && workers[1]->publications() > published[1];
    };

    setNormalised (processor, lustrel::ids::drive, 0.8f);
    const int before = shown.processDeliveries;
    const double tickMs = 1000.0 / 30.0;
    // Taken once: tick n is due at start + n * tickMs, so a tick that runs late does not push back
    // the ones after it.
    const double start = juce::Time::getMillisecondCounterHiRes();
    int ticks = 0, publishedTick = -1;

    while (shown.processDeliveries < before + 2 && ticks < 900) // 30 s at most
    {
        ++ticks;
        requests.updateCurve (48000.0);

        // A fast worker may have finished already, so either a busy worker or a new publication
        // proves that the first tick sent the request.
        if (ticks == 1)
            for (int c = 0; c < 2; ++c)
                EXPECT_TRUE (! workers[(size_t) c]->isIdle() || workers[(size_t) c]->publications() > published[c]);

        // Looked at after updateCurve, so a result published between the two is noted for this
        // tick but can only be collected by the next one.
        if (publishedTick < 0 && bothPublished())
            publishedTick = ticks;

        // Milliseconds left until the next tick is due; zero or less when this one overran, and
        // then the loop goes on without sleeping.
        const double next = start + ticks * tickMs - juce::Time::getMillisecondCounterHiRes();

        // sleep takes whole milliseconds. Rounding up, 12.3 to 13 for example, keeps a tick from
        // starting early.
        if (next > 0.0)
            juce::Thread::sleep ((int) std::ceil (next)); // the editor's timer
    }

    // Also fails when the loop ended at its tick limit with a curve still outstanding.
    ASSERT_EQ (shown.processDeliveries, before + 2);
    ASSERT_GT (publishedTick, 0);
    // If both are seen published at tick 7, they were collected either by that tick's own
    // updateCurve or by tick 8, never later.
    EXPECT_LE (ticks, publishedTick + 1);
    EXPECT_NE (shown.process[0], shown.process[1]);
}

} // namespace quarnel::hw::test
