// The worker exchange as a property: random requests, releases of held blocks, takes and
// destruction against a fake port whose process() the test holds. Runs under
// ThreadSanitizer with the rest of this binary.
#include "tests/support/HangGuard.h"
#include "tests/client/hw/displays/HwProbeTestSupport.h"

#include "client/hw/displays/HwProbe.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace quarnel::hw::test
{
namespace
{
struct Request
{
    float value; // the port's output gain, so the result names its request
    double rate; // 0: not yet known
    bool bypassed;
};

/** Drives one ResponseProbe over a held fake port in steps that each end with the
        worker's thread standing still: held in a block, or idle. */
class Exchange
{
public:
    Exchange()
    {
        record->gainIndex = 0;
        record->gate.hold();
        record->gate.onWait = &event;
        worker = std::make_unique<ResponseProbe> (spec);
        worker->settleSeconds = 0.01; // a few settle blocks, then 128 capture blocks
        worker->setProgressEvent (&event);
    }

    void settle()
    {
        for (;;)
        {
            if (record->gate.isHeld())
                return;

            if (worker->isIdle())
            {
                record->gate.drain();
                return;
            }

            ASSERT_TRUE (event.wait (quarnel::test::hangGuardMs)) << "the worker neither ended nor reached a block";
        }
    }

    /** One step; checks what the step may publish. */
    void request (std::mt19937& random)
    {
        static const double requestRates[] { 0.0, 44100.0, 96000.0 };
        const auto seq = (int) requests.size();
        const Request r { (float) (seq + 1) / 4096.0f, requestRates[random() % 3], random() % 4 == 0 };
        requests.push_back (r);
        worker->request ({ r.value, 0.5f, 0.0f }, r.rate, r.bypassed);
        endStep();
    }

    void release (int blocks)
    {
        record->gate.release (blocks);
        endStep();
    }

    void take()
    {
        ProbeCurve curve;
        const bool had = worker->hasPublishedResult();
        ASSERT_EQ (worker->take (curve), had);
        EXPECT_FALSE (worker->hasPublishedResult());

        if (! had)
            return;

        ASSERT_GE (lastPublished, 0);
        const auto& r = requests[(size_t) lastPublished];

        if (r.bypassed)
        {
            EXPECT_EQ (curve, ResponseProbe::bypassedCurve());
            return;
        }

        ASSERT_EQ (curve.size(), 241u);
        EXPECT_NEAR (curve[120].second, 20.0 * std::log10 (r.value), 0.001) << "request " << lastPublished;

        // Its port ran at the request's rate, 48000 Hz for an unknown one.
        const auto prepared = record->preparedPorts();
        auto found = std::find_if (prepared.rbegin(), prepared.rend(),
                                   [&] (const auto& p) { return p.first == r.value; });
        ASSERT_NE (found, prepared.rend());
        EXPECT_EQ (found->second, r.rate > 0.0 ? r.rate : 48000.0);
    }

    /** Destroys the worker, letting the held block through; nothing more may run or
            be published. */
    void destroy()
    {
        const int before = worker->publications();
        worker->signalStop();
        record->gate.close();
        worker->stop();
        EXPECT_EQ (record->gate.lateBlocks(), 0);
        EXPECT_EQ (worker->publications(), before);
        worker.reset();

        // One port per measurement that ran, destroyed once, and none for a bypassed request.
        const auto destroyed = record->destroyedPorts();
        EXPECT_EQ ((int) destroyed.size(), record->madeCount());
        EXPECT_EQ (std::set<int> (destroyed.begin(), destroyed.end()).size(), destroyed.size());

        for (const auto& [value, rate] : record->preparedPorts())
        {
            const auto seq = (size_t) std::lround (value * 4096.0f) - 1;
            ASSERT_LT (seq, requests.size());
            EXPECT_FALSE (requests[seq].bypassed) << "request " << seq;
        }
    }

    int measured() const { return record->madeCount(); }

private:
    void endStep()
    {
        settle();
        const int now = worker->publications();
        ASSERT_LE (now - publications, 1);

        // Whatever this step published belongs to the newest request made so far.
        if (now > publications)
            lastPublished = (int) requests.size() - 1;

        publications = now;
    }

    std::shared_ptr<FakeRecord> record = std::make_shared<FakeRecord>();
    UnitSpec spec = makeFakeSpec (record);
    juce::WaitableEvent event;
    std::unique_ptr<ResponseProbe> worker;
    std::vector<Request> requests;
    int publications = 0;
    int lastPublished = -1;
};
} // namespace

TEST (ProbeWorker, KeepsOnlyTheNewestRequestAndStopsWithinOneHeldBlock)
{
    int measurements = 0;

    for (unsigned seed = 1; seed <= 16; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        std::mt19937 random (seed);
        Exchange exchange;
        const int steps = 20 + (int) (random() % 60);

        for (int step = 0; step < steps && ! ::testing::Test::HasFatalFailure(); ++step)
        {
            const auto pick = random() % 10;

            if (pick < 4)
                exchange.request (random);
            else if (pick < 8)
            {
                static const int counts[] { 1, 3, 40, 400 };
                exchange.release (counts[random() % 4]);
            }
            else
                exchange.take();
        }

        exchange.destroy();
        measurements += exchange.measured();
    }

    EXPECT_GT (measurements, 30); // the sequences did measure
}

TEST (ProbeWorker, ASupersededMeasurementPublishesNothing)
{
    auto record = std::make_shared<FakeRecord>();
    record->gainIndex = 0;
    record->gate.hold();
    juce::WaitableEvent event;
    record->gate.onWait = &event;
    const auto spec = makeFakeSpec (record);
    ResponseProbe worker (spec);
    worker.settleSeconds = 0.0;
    worker.setProgressEvent (&event);

    // A is held in its first block while B and C arrive.
    worker.request ({ 0.25f }, 48000.0, false);
    while (! record->gate.isHeld())
        ASSERT_TRUE (event.wait (quarnel::test::hangGuardMs));

    worker.request ({ 0.5f }, 48000.0, false);
    worker.request ({ 0.125f }, 48000.0, false);
    record->gate.release (1000);

    while (! worker.hasPublishedResult())
        ASSERT_TRUE (event.wait (quarnel::test::hangGuardMs));

    ProbeCurve curve;
    ASSERT_TRUE (worker.take (curve));
    EXPECT_NEAR (curve[50].second, 20.0 * std::log10 (0.125), 0.001);
    EXPECT_EQ (worker.publications(), 1);
    EXPECT_EQ (record->madeCount(), 2); // A, then only C
    EXPECT_EQ (record->count ("process"), 1 + 128);
    EXPECT_FALSE (worker.take (curve));
}

} // namespace quarnel::hw::test
