// The three probes against ports with closed forms, their cancellation and their
// bypassed results.
#include "tests/client/hw/displays/HwProbeTestSupport.h"

#include "client/hw/displays/HwProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace quarnel::hw::test
{
namespace
{
// Passed wherever a measurement should run to its end; the probes ask it before their blocks.
const BasicProbeWorker<ProbeCurve>::Cancel never = [] { return false; };
// In the order of makeFakeSpec: level, part, mode. The fake port ignores them unless gainIndex
// names one, and no test here sets it.
const std::vector<float> values { 0.5f, 0.75f, 0.0f };

double db (double linear) { return 20.0 * std::log10 (linear); }

/** A closed-form port: its per-sample function, latency and what the probes must read. */
struct ClosedForm
{
    const char* name;
    // A maker of per-sample functions, not the function itself: the port calls it once per
    // channel, so left and right, and each new port, start with their own state.
    std::function<std::function<float (float)>()> channel;
    // In samples; the fake port both reports this and delays its output by it.
    int latency;
    /** Gain in dB of a 1 kHz sine of peak amplitude a, as the transfer probe reads it. */
    std::function<double (double amplitude, double rate)> transferGainDb;
    /** Linear gain of the small impulse's response at a frequency. */
    std::function<double (double hz, double rate)> responseGain;
    /** The fundamental's peak amplitude and the THD for the 0.5 test sine. */
    std::function<double (double hz, double rate)> fundamental;
    double thdPercent;
};

constexpr double pole = 0.2; // y += pole * (x - y)

// Magnitude of pole / (1 - (1 - pole) z^-1), the transfer function of the recursion above. At 0 Hz
// it is 0.2 / 0.2 = 1; at half the rate it is 0.2 / 1.8, about -19 dB.
double onePoleGain (double hz, double rate)
{
    const double w = juce::MathConstants<double>::twoPi * hz / rate;
    return pole / std::abs (1.0 - (1.0 - pole) * std::polar (1.0, -w));
}

// The expected values are worked out by hand and do not come from the probes. For the polynomial,
// an impulse of height x is scaled by 1 - 0.4 x^2, which is 0.999 at 0.05, so its response is
// flat. The one-pole and the delay are linear, so their gain does not depend on the amplitude and
// their THD is 0.
std::vector<ClosedForm> closedForms()
{
    return {
        { "polynomial", [] { return [] (float x) { return x - 0.4f * x * x * x; }; }, 0,
          // y = (a - 0.3 a^3) sin + 0.1 a^3 sin 3wt
          [] (double a, double) {
              // From sin^3 = (3 sin - sin 3wt) / 4. For a = 0.5 this gives h1 = 0.4625 and h3 =
              // 0.0125, the two figures in the THD below. The gain takes the power of both,
              // because the transfer probe reads the level of the whole output.
              const double h1 = a - 0.3 * a * a * a, h3 = 0.1 * a * a * a;
              return 10.0 * std::log10 ((h1 * h1 + h3 * h3) / (a * a));
          },
          [] (double, double) { return 1.0 - 0.4 * 0.05 * 0.05; },
          [] (double, double) { return 0.5 - 0.3 * 0.125; },
          0.0125 / 0.4625 * 100.0 },
        { "one-pole low-pass",
          [] { return [y = 0.0f] (float x) mutable { y += (float) pole * (x - y); return y; }; }, 0,
          [] (double, double rate) { return db (onePoleGain (1000.0, rate)); },
          onePoleGain,
          [] (double hz, double rate) { return 0.5 * onePoleGain (hz, rate); },
          0.0 },
        { "delay of 16", [] { return [] (float x) { return x; }; }, 16,
          [] (double, double) { return 0.0; },
          [] (double, double) { return 1.0; },
          [] (double, double) { return 0.5; },
          0.0 },
    };
}

const double rates[] { 44100.0, 48000.0, 96000.0 };
} // namespace

TEST (Probes, MatchPortsWithClosedFormsAtSeveralRates)
{
    for (const auto& form : closedForms())
    {
        for (const double rate : rates)
        {
            SCOPED_TRACE (std::string (form.name) + " at " + std::to_string ((int) rate));
            // A new record for each form and rate, so the port counts at the end of the loop cover
            // just these three measurements.
            auto record = std::make_shared<FakeRecord>();
            record->channel = form.channel;
            record->latency = form.latency;
            const auto spec = makeFakeSpec (record);

            const auto transfer = TransferProbe::measure (spec, values, rate, never);
            ASSERT_EQ (transfer.size(), 21u);

            for (size_t i = 0; i < transfer.size(); ++i)
            {
                // 21 levels in steps of 3 dB, from -60 dB at i = 0 to 0 dB at i = 20.
                const double level = -60.0 + 3.0 * (double) i;
                // The levels are RMS, so a sine's peak is the square root of 2 higher. At 0 dB the
                // polynomial sees a peak of 1.414 and its gain falls to 10 log10 (0.2), about -7
                // dB.
                const double amplitude = std::pow (10.0, level / 20.0) * std::sqrt (2.0);
                EXPECT_NEAR (transfer[i].first, level, 0.05);
                // The curve holds pairs of input and output level, so their difference is the
                // gain.
                EXPECT_NEAR (transfer[i].second - transfer[i].first, form.transferGainDb (amplitude, rate), 0.05)
                    << "at " << level << " dB";
            }

            const auto response = ResponseProbe::measure (spec, values, rate, never, 0.05);
            ASSERT_EQ (response.size(), 241u);
            EXPECT_FLOAT_EQ (response.front().first, 20.0f);
            EXPECT_NEAR (response.back().first, 20000.0f, 0.01f);

            for (const auto& [hz, gain] : response)
                ASSERT_NEAR (gain, db (form.responseGain (hz, rate)), 0.05) << "at " << hz << " Hz";

            const auto sine = SineProbe::measure (spec, values, rate, false, never);
            // The sine's period is a whole number of samples, which moves its frequency slightly
            // off 1 kHz: 44 samples at 44100 Hz make about 1002.3 Hz. The expected fundamental
            // therefore uses sine.frequency.
            const int period = SineProbe::periodFor (rate);
            ASSERT_EQ (sine.input.size(), (size_t) (2 * period));
            ASSERT_EQ (sine.output.size(), (size_t) (2 * period));
            EXPECT_DOUBLE_EQ (sine.frequency, rate / period);
            EXPECT_EQ (sine.amplitude, 0.5f);
            EXPECT_NEAR (sine.fundamentalDb, db (form.fundamental (sine.frequency, rate)), 0.01);
            EXPECT_NEAR (sine.thdPercent, form.thdPercent, 0.01);
            // Harmonics are relative to the fundamental, and harmonic h sits at index h - 1, so
            // the first entry is 0 dB by definition.
            EXPECT_EQ (sine.harmonicsDb[0], 0.0f);

            // The probe has to take the reported latency out of the capture. Left in, 16 samples
            // would shift the output by a third of a period at 48000 Hz.
            if (form.latency > 0)
                for (size_t j = 0; j < sine.input.size(); ++j)
                    ASSERT_NEAR (sine.output[j], sine.input[j], 1e-6f) << "sample " << j;

            // Every measurement built one port and destroyed it.
            EXPECT_EQ (record->madeCount(), 3);
            EXPECT_EQ (record->destroyedPorts().size(), 3u);
        }
    }
}

TEST (Probes, SineHarmonicsAtOrAboveHalfTheRateReadTheFloor)
{
    auto record = std::make_shared<FakeRecord>();
    record->channel = [] { return [] (float x) { return x - 0.4f * x * x * x; }; };
    // At 8000 Hz the period is 8 samples, so the sine is at exactly 1000 Hz and half the rate
    // falls on its fourth harmonic.
    const auto sine = SineProbe::measure (makeFakeSpec (record), values, 8000.0, false, never);

    ASSERT_EQ (sine.frequency, 1000.0);
    EXPECT_NEAR (sine.harmonicsDb[2], db (0.0125 / 0.4625), 0.01); // 3 kHz, below 4 kHz

    // Harmonic 4 lies exactly at 4 kHz, so the limit itself already counts as out of range and
    // reads -140 dB.
    for (int h = 4; h <= 10; ++h)
        EXPECT_EQ (sine.harmonicsDb[(size_t) h - 1], -140.0f) << "harmonic " << h;
}

TEST (Probes, SinePeriodRoundsToEvenAndIsAtLeastEight)
{
    // The entries fit halving the rate in kHz, rounding and doubling: 8500 gives 4.25, 4, 8 and
    // 9500 gives 4.75, 5, 10. 1000 Hz is lifted to the minimum of 8, and a rate of 0 gets the
    // period of 48000 Hz.
    const std::pair<double, int> table[] { { 44100.0, 44 }, { 48000.0, 48 }, { 8000.0, 8 }, { 8500.0, 8 }, { 9500.0, 10 }, { 40500.0, 40 }, { 41500.0, 42 }, { 1000.0, 8 }, { 0.0, 48 } };

    for (const auto& [rate, period] : table)
        EXPECT_EQ (SineProbe::periodFor (rate), period) << rate;
}

TEST (Probes, CancelAtTheKthBlockReturnsTheCancelledResultAfterKMinusOneBlocks)
{
    using Cancel = BasicProbeWorker<ProbeCurve>::Cancel;
    // Each entry runs one probe and answers whether it returned its cancelled result, so the loop
    // below can treat the three alike.
    const std::function<bool (const UnitSpec&, const Cancel&)> probes[] {
        [] (const UnitSpec& spec, const Cancel& cancel) { return TransferProbe::measure (spec, values, 48000.0, cancel).empty(); },
        [] (const UnitSpec& spec, const Cancel& cancel) { return ResponseProbe::measure (spec, values, 48000.0, cancel, 0.05).empty(); },
        [] (const UnitSpec& spec, const Cancel& cancel) {
            // A capture has no single empty state, so the buffers and the fields a finished
            // measurement would have filled are checked together.
            const auto capture = SineProbe::measure (spec, values, 48000.0, false, cancel);
            return capture.input.empty() && capture.output.empty() && capture.fundamentalDb == -140.0f
                   && capture.sampleRate == 0.0 && capture.thdPercent == 0.0f;
        },
    };

    // Block 10 of the response probe is its impulse block (9 settle blocks at 0.05 s).
    for (const int k : { 1, 2, 10, 11, 40 })
    {
        for (size_t p = 0; p < std::size (probes); ++p)
        {
            SCOPED_TRACE ("probe " + std::to_string (p) + ", cancel at " + std::to_string (k));
            auto record = std::make_shared<FakeRecord>();
            int asked = 0;
            // True on the k-th question only. A probe that asked again after being told to stop
            // would raise `asked` past k and fail the check below.
            const Cancel cancel = [&] { return ++asked == k; };

            EXPECT_TRUE (probes[p](makeFakeSpec (record), cancel));
            EXPECT_EQ (asked, k);
            // The question comes before the block: with k = 1 the port is built, processes nothing
            // and is still destroyed.
            EXPECT_EQ (record->count ("process"), k - 1);
            EXPECT_EQ (record->destroyedPorts().size(), 1u);
        }
    }
}

TEST (Probes, BypassedResultsAreThoseOfAnUntouchedSignalAndBuildNoPort)
{
    auto record = std::make_shared<FakeRecord>();
    // A port that mutes everything: had a bypassed result gone through it, it would read silence
    // instead of the input.
    record->channel = [] { return [] (float) { return 0.0f; }; };
    const auto spec = makeFakeSpec (record);
    TransferProbe transfer (spec);
    ResponseProbe response (spec);
    SineProbe sine (spec);

    // `true` is the bypass flag. These calls go through compute, which takes it, while the static
    // measure of the transfer and response probes has no such argument.
    const auto levels = transfer.compute (values, 48000.0, true, never);
    ASSERT_EQ (levels.size(), 21u);

    for (size_t i = 0; i < levels.size(); ++i)
    {
        EXPECT_EQ (levels[i].first, -60.0f + 3.0f * (float) i);
        EXPECT_EQ (levels[i].second, levels[i].first);
    }

    const auto flat = response.compute (values, 48000.0, true, never);
    ASSERT_EQ (flat.size(), 241u);

    for (size_t i = 0; i < flat.size(); ++i)
    {
        EXPECT_NEAR (flat[i].first, ResponseProbe::pointHz ((int) i), 0.01);
        EXPECT_EQ (flat[i].second, 0.0f);
    }

    const auto capture = sine.compute (values, 44100.0, true, never);
    EXPECT_NEAR (capture.fundamentalDb, -6.0206, 0.001);
    EXPECT_NEAR (capture.thdPercent, 0.0, 1e-4);
    EXPECT_EQ (capture.output, capture.input);
    EXPECT_NEAR (capture.frequency, 44100.0 / 44.0, 1e-9);

    // Covers all three compute calls above.
    EXPECT_EQ (record->madeCount(), 0);
}

TEST (Probes, DrivePortsInTheirCallOrder)
{
    struct Case
    {
        // What the fake port answers to applyBeforePrepare().
        bool applyFirst;
        std::function<void (const UnitSpec&)> run;
        // The calls expected first in the log. Later blocks are not listed, as their number
        // depends on the probe.
        std::vector<std::string> head;
    };

    // The response probe follows the port's applyBeforePrepare(), hence its two cases. The
    // transfer and sine probes apply the values before prepare even when the port answers false.
    // All of them apply again after prepare.
    const Case cases[] {
        { false, [] (const UnitSpec& s) { TransferProbe::measure (s, values, 48000.0, never); }, { "apply", "prepare", "apply", "process" } },
        { false, [] (const UnitSpec& s) { ResponseProbe::measure (s, values, 48000.0, never, 0.0); }, { "prepare", "apply", "process" } },
        { true, [] (const UnitSpec& s) { ResponseProbe::measure (s, values, 48000.0, never, 0.0); }, { "apply", "prepare", "apply", "process" } },
        { false, [] (const UnitSpec& s) { SineProbe::measure (s, values, 48000.0, false, never); }, { "apply", "prepare", "apply", "process" } },
    };

    for (const auto& c : cases)
    {
        auto record = std::make_shared<FakeRecord>();
        record->applyFirst = c.applyFirst;
        c.run (makeFakeSpec (record));

        // The log is read directly, so the lock is taken here. The record's own accessors such as
        // count() lock the same non-recursive mutex and must not be called while it is held.
        const std::lock_guard<std::mutex> l (record->mutex);
        ASSERT_GE (record->calls.size(), c.head.size());
        EXPECT_EQ (std::vector<std::string> (record->calls.begin(), record->calls.begin() + (long) c.head.size()), c.head);
        // The port is gone by the time measure returns, so nothing may follow its destructor in
        // the log.
        EXPECT_EQ (record->calls.back(), "destroy");
        // The fake port notes a rate at the first apply after prepare, so this entry exists only
        // because the values are applied again once the port is prepared.
        EXPECT_EQ (record->prepared.front().second, 48000.0);
    }
}

TEST (Probes, AUnitWithoutAPortFactoryMeasuresNothing)
{
    // makePort is not set. Each probe must notice that before calling it and return the same empty
    // result as when cancelled.
    UnitSpec spec;
    spec.params.resize (2);

    EXPECT_TRUE (TransferProbe::measure (spec, values, 48000.0, never).empty());
    EXPECT_TRUE (ResponseProbe::measure (spec, values, 48000.0, never, 0.1).empty());
    EXPECT_TRUE (SineProbe::measure (spec, values, 48000.0, false, never).input.empty());
}

} // namespace quarnel::hw::test
