#pragma once

#include "client/hw/displays/HwProbeWorker.h"
#include "client/hw/HwUnitSpec.h"

#include <array>
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

namespace quarnel::hw
{

/** A measured curve: (x, y) pairs in measuring order. The response probe gives
    (frequency in Hz, gain in dB) in rising frequency, the transfer probe (input dB,
    output dB) in rising input level. */
using ProbeCurve = std::vector<std::pair<float, float>>;

/** What the sine probe measured: a sine near 1 kHz through a fresh port. */
struct SineCapture
{
    double sampleRate = 0.0;
    double frequency = 0.0;    // sampleRate / period
    float amplitude = 0.0f;    // peak of the test sine, 0.5
    std::vector<float> input;  // two periods of the test sine
    std::vector<float> output; // the first two periods of the analysed output mid
    static constexpr int harmonics = 10;
    std::array<float, harmonics> harmonicsDb {}; // harmonic h (1..10) relative to the fundamental
    float fundamentalDb = -140.0f;               // dBFS of the fundamental's peak
    float thdPercent = 0.0f;                     // harmonics 2..10
};

/** Output level against input level for a 1 kHz sine from -60 to 0 dB in 3 dB steps:
    21 (input dB, output dB) pairs, mean-square levels with 0 dB a sine of peak sqrt 2. */
struct TransferMeasurement
{
    using Result = ProbeCurve;
    using Cancel = std::function<bool()>;
    static constexpr const char* workerThreadName = "hw transfer probe";
    static constexpr int numLevels = 21;

    static ProbeCurve measureRequest (const UnitSpec& spec, const std::vector<float>& values,
                                      double sampleRate, bool bypassed, const Cancel& cancel);

    /** One measurement on a fresh port; an empty curve when cancelled. */
    static ProbeCurve measure (const UnitSpec& spec, const std::vector<float>& values,
                               double sampleRate, const Cancel& cancel);

    /** What an untouched signal gives: the 21 pairs (L, L). */
    static ProbeCurve bypassedCurve();
};

using TransferProbe = ProbeWorker<TransferMeasurement>;

/** Gain against frequency at 241 logarithmic points from 20 Hz to 20 kHz, from the left
    output's response to an impulse after a settling time. */
struct ResponseMeasurement
{
    using Result = ProbeCurve;
    using Cancel = std::function<bool()>;
    static constexpr const char* workerThreadName = "hw response probe";
    static constexpr int numPoints = 241;
    static constexpr int fftOrder = 15;
    static constexpr float impulse = 0.05f;

    ProbeCurve measureRequest (const UnitSpec& spec, const std::vector<float>& values,
                               double sampleRate, bool bypassed, const Cancel& cancel) const;

    /** One measurement on a fresh port; an empty curve when cancelled. */
    static ProbeCurve measure (const UnitSpec& spec, const std::vector<float>& values,
                               double sampleRate, const Cancel& cancel, double settleSeconds);

    /** What an untouched signal gives: 241 points at 0 dB. */
    static ProbeCurve bypassedCurve();

    /** The frequency of point i (0..240): 20 * 1000^(i / 240). */
    static double pointHz (int i) noexcept;

    /** Silence run through the port before the impulse. Set before the first request;
        read on the worker thread. */
    std::atomic<double> settleSeconds { 0.3 };
};

using ResponseProbe = ProbeWorker<ResponseMeasurement>;

/** A sine near 1 kHz (a whole number of samples per period) through a fresh port: two
    periods of input and output, harmonics 1 to 10 and the THD. */
struct SineMeasurement
{
    using Result = SineCapture;
    using Cancel = std::function<bool()>;
    static constexpr const char* workerThreadName = "hw sine probe";
    static constexpr float testAmplitude = 0.5f;

    static SineCapture measureRequest (const UnitSpec& spec, const std::vector<float>& values,
                                       double sampleRate, bool bypassed, const Cancel& cancel);

    /** One measurement; bypassed, the test sine itself is analysed and no port is built.
        A default capture when cancelled. */
    static SineCapture measure (const UnitSpec& spec, const std::vector<float>& values,
                                double sampleRate, bool bypassed, const Cancel& cancel);

    /** Samples per period: sampleRate / 1000 rounded to the nearest (ties to even), at
        least 8. */
    static int periodFor (double sampleRate) noexcept;
};

using SineProbe = ProbeWorker<SineMeasurement>;

} // namespace quarnel::hw
