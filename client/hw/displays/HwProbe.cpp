#include "client/hw/displays/HwProbe.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace quarnel::hw
{

namespace
{
    constexpr int blockSize = 256;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    /** The rate a measurement runs at: a rate that is not above 0 means 48000 Hz. */
    double probeRate (double sampleRate) noexcept
    {
        return sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0;
    }

    /** A fresh port of the unit with the values it is driven by. The values are padded
        with zeros to one per ParamSpec, as apply() reads that many. */
    struct ProbePort
    {
        ProbePort (const UnitSpec& spec, const std::vector<float>& valuesToUse)
            : values (valuesToUse)
        {
            if (values.size() < spec.params.size())
                values.resize (spec.params.size(), 0.0f);

            if (values.empty())
                values.push_back (0.0f);

            if (spec.makePort)
                port = spec.makePort();

            jassert (port != nullptr); // a unit without a port factory measures nothing
        }

        explicit operator bool() const noexcept { return port != nullptr; }
        Port* operator->() const noexcept { return port.get(); }
        void apply() { port->apply (values.data()); }

        std::vector<float> values;
        std::unique_ptr<Port> port;
    };

    /** Two channels of one block, cleared. */
    struct Buffers
    {
        void clear() noexcept
        {
            std::fill (std::begin (left), std::end (left), 0.0f);
            std::fill (std::begin (right), std::end (right), 0.0f);
        }

        float left[blockSize] {};
        float right[blockSize] {};
    };
} // namespace

//==============================================================================
ProbeCurve TransferMeasurement::measureRequest (const UnitSpec& spec, const std::vector<float>& values,
                                                double sampleRate, bool bypassed, const Cancel& cancel)
{
    return bypassed ? bypassedCurve() : measure (spec, values, sampleRate, cancel);
}

ProbeCurve TransferMeasurement::bypassedCurve()
{
    ProbeCurve curve;

    for (int step = 0; step < numLevels; ++step)
    {
        const auto level = (float) (-60 + 3 * step);
        curve.emplace_back (level, level);
    }

    return curve;
}

ProbeCurve TransferMeasurement::measure (const UnitSpec& spec, const std::vector<float>& values,
                                         double sampleRate, const Cancel& cancel)
{
    sampleRate = probeRate (sampleRate);
    ProbePort port (spec, values);

    if (! port)
        return {};

    port.apply();
    port->prepare (sampleRate, blockSize);

    const int total = (int) (0.35 * sampleRate);
    const int start = total - (int) (0.1 * sampleRate);
    const double increment = twoPi * 1000.0 / sampleRate;
    double phase = 0.0;
    Buffers buffers;
    ProbeCurve curve;

    for (double level = -60.0; level <= 0.001; level += 3.0)
    {
        const double amplitude = std::pow (10.0, level / 20.0) * std::sqrt (2.0);
        double inputEnergy = 0.0, outputEnergy = 0.0;
        int count = 0;

        for (int pos = 0; pos < total; pos += blockSize)
        {
            if (cancel())
                return {};

            const int n = std::min (blockSize, total - pos);

            for (int i = 0; i < n; ++i)
            {
                buffers.left[i] = buffers.right[i] = (float) (std::sin (phase) * amplitude);
                phase += increment;
            }

            const bool counted = pos + n > start;

            if (counted)
                for (int i = 0; i < n; ++i)
                    inputEnergy += (double) buffers.left[i] * buffers.left[i];

            port.apply();
            port->process (buffers.left, buffers.right, n);

            if (counted)
            {
                for (int i = 0; i < n; ++i)
                    outputEnergy += ((double) buffers.left[i] * buffers.left[i]
                                     + (double) buffers.right[i] * buffers.right[i])
                                    / 2.0;

                count += n;
            }
        }

        if (count > 0)
            curve.emplace_back ((float) (10.0 * std::log10 (std::max (inputEnergy / count, 1e-30))),
                                (float) (10.0 * std::log10 (std::max (outputEnergy / count, 1e-30))));
    }

    return curve;
}

//==============================================================================
ProbeCurve ResponseMeasurement::measureRequest (const UnitSpec& spec, const std::vector<float>& values,
                                                double sampleRate, bool bypassed, const Cancel& cancel) const
{
    return bypassed ? bypassedCurve() : measure (spec, values, sampleRate, cancel, settleSeconds.load());
}

double ResponseMeasurement::pointHz (int i) noexcept
{
    return 20.0 * std::pow (1000.0, i / 240.0);
}

ProbeCurve ResponseMeasurement::bypassedCurve()
{
    ProbeCurve curve;
    curve.reserve (numPoints);

    for (int i = 0; i < numPoints; ++i)
        curve.emplace_back (20.0f * std::pow (1000.0f, (float) i / 240.0f), 0.0f);

    return curve;
}

ProbeCurve ResponseMeasurement::measure (const UnitSpec& spec, const std::vector<float>& values,
                                         double sampleRate, const Cancel& cancel, double settleSeconds)
{
    constexpr int length = 1 << fftOrder; // 32768 samples of impulse response
    sampleRate = probeRate (sampleRate);
    ProbePort port (spec, values);

    if (! port)
        return {};

    if (port->applyBeforePrepare())
        port.apply();

    port->prepare (sampleRate, blockSize);

    // Settle on silence, in whole blocks. The length is held inside int.
    const double settle = settleSeconds * sampleRate;
    const int settleSamples = settle > 0.0
                                  ? (int) std::min (settle, (double) (std::numeric_limits<int>::max() - blockSize))
                                  : 0;
    Buffers buffers;

    for (int pos = 0; pos < settleSamples; pos += blockSize)
    {
        if (cancel())
            return {};

        buffers.clear();
        port.apply();
        port->process (buffers.left, buffers.right, blockSize);
    }

    // The transform runs in place over twice its length.
    std::vector<float> capture ((size_t) (2 * length), 0.0f);

    for (int off = 0; off < length; off += blockSize)
    {
        if (cancel())
            return {};

        buffers.clear();

        if (off == 0)
            buffers.left[0] = buffers.right[0] = impulse;

        port.apply();
        port->process (buffers.left, buffers.right, blockSize);
        std::copy (std::begin (buffers.left), std::end (buffers.left), capture.begin() + off);
    }

    juce::dsp::FFT fft (fftOrder);
    fft.performFrequencyOnlyForwardTransform (capture.data(), true);

    const double binHz = sampleRate / length;
    ProbeCurve curve;
    curve.reserve (numPoints);

    for (int i = 0; i < numPoints; ++i)
    {
        const double f = pointHz (i);
        const double p = std::clamp (f / binHz, 1.0, (double) (length / 2 - 1));
        const int k = (int) p;
        const double t = p - k;
        const double magnitude = (1.0 - t) * capture[(size_t) k] + t * capture[(size_t) k + 1];
        const double gain = 20.0 * std::log10 (std::max (magnitude / (double) impulse, 1e-9));
        curve.emplace_back ((float) f, (float) gain);
    }

    return curve;
}

//==============================================================================
SineCapture SineMeasurement::measureRequest (const UnitSpec& spec, const std::vector<float>& values,
                                             double sampleRate, bool bypassed, const Cancel& cancel)
{
    return measure (spec, values, sampleRate, bypassed, cancel);
}

int SineMeasurement::periodFor (double sampleRate) noexcept
{
    // The default rounding mode rounds halves to even.
    const int period = (int) std::nearbyint (probeRate (sampleRate) / 1000.0);
    return period < 9 ? 8 : period;
}

SineCapture SineMeasurement::measure (const UnitSpec& spec, const std::vector<float>& values,
                                      double sampleRate, bool bypassed, const Cancel& cancel)
{
    sampleRate = probeRate (sampleRate);
    const int period = periodFor (sampleRate);
    const double frequency = sampleRate / period;
    const int total = 16 * period; // N, the analysed length

    // One period of the test sine, and of the analysis kernels.
    std::vector<float> sine ((size_t) period);
    std::vector<double> cosTable ((size_t) period), sinTable ((size_t) period);

    for (int p = 0; p < period; ++p)
    {
        const double angle = twoPi * p / period;
        sine[(size_t) p] = (float) (testAmplitude * std::sin (angle));
        cosTable[(size_t) p] = std::cos (angle);
        sinTable[(size_t) p] = std::sin (angle);
    }

    std::vector<float> x ((size_t) total, 0.0f);

    if (bypassed)
    {
        for (int j = 0; j < total; ++j)
            x[(size_t) j] = sine[(size_t) (j % period)];
    }
    else
    {
        ProbePort port (spec, values);

        if (! port)
            return {};

        port.apply();
        port->prepare (sampleRate, blockSize);

        const auto latency = (std::int64_t) std::max (0, port->latencySamples());
        const auto warmUp = (std::int64_t) ((int) (0.4 * sampleRate) / period + 1) * period;
        const std::int64_t skip = latency + warmUp;
        const std::int64_t length = total + skip;
        Buffers buffers;

        for (std::int64_t pos = 0; pos < length; pos += blockSize)
        {
            if (cancel())
                return {};

            const int n = (int) std::min<std::int64_t> (blockSize, length - pos);

            for (int i = 0; i < n; ++i)
                buffers.left[i] = buffers.right[i] = sine[(size_t) ((pos + i) % period)];

            port.apply();
            port->process (buffers.left, buffers.right, n);

            for (int i = 0; i < n; ++i)
            {
                const std::int64_t at = pos + i - skip;

                if (at >= 0 && at < total)
                    x[(size_t) at] = (buffers.left[i] + buffers.right[i]) * 0.5f;
            }
        }
    }

    SineCapture capture;
    capture.sampleRate = sampleRate;
    capture.frequency = frequency;
    capture.amplitude = testAmplitude;
    capture.input.resize ((size_t) (2 * period));

    for (int j = 0; j < 2 * period; ++j)
        capture.input[(size_t) j] = sine[(size_t) (j % period)];

    capture.output.assign (x.begin(), x.begin() + 2 * period);

    // Harmonic h of a signal periodic in `period` samples, over all N samples.
    double amplitude[SineCapture::harmonics + 1] {};
    const double nyquist = sampleRate / 2.0;

    for (int h = 1; h <= SineCapture::harmonics; ++h)
    {
        if (frequency * h >= nyquist)
            continue;

        double re = 0.0, im = 0.0;

        for (int m = 0; m < total; ++m)
        {
            const auto phase = (size_t) ((h * (m % period)) % period);
            re += x[(size_t) m] * cosTable[phase];
            im -= x[(size_t) m] * sinTable[phase];
        }

        amplitude[h] = 2.0 * std::sqrt (re * re + im * im) / total;
    }

    capture.fundamentalDb = (float) (20.0 * std::log10 (std::max (amplitude[1], 1e-7)));

    if (amplitude[1] > 1e-7)
    {
        double distortion = 0.0;

        for (int h = 1; h <= SineCapture::harmonics; ++h)
        {
            capture.harmonicsDb[(size_t) (h - 1)] = amplitude[h] > 1e-7
                                                        ? (float) (20.0 * std::log10 (amplitude[h] / amplitude[1]))
                                                        : -140.0f;

            if (h >= 2)
                distortion += amplitude[h] * amplitude[h];
        }

        capture.thdPercent = (float) (std::sqrt (distortion) * 100.0 / amplitude[1]);
    }
    else
    {
        capture.harmonicsDb.fill (-140.0f);
        capture.thdPercent = 0.0f;
    }

    return capture;
}

} // namespace quarnel::hw
