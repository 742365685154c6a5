#include "client/hw/displays/HwSpectrum.h"

#include "client/hw/displays/HwDisplay.h"
#include "client/hw/face/HwUiFeed.h"

#include <algorithm>
#include <cmath>

namespace quarnel::hw
{

Spectrum::Spectrum()
    : window ((size_t) size, juce::dsp::WindowingFunction<float>::hann, true)
{
}

void Spectrum::analyse (const float* samples, int count, float* outDb) noexcept
{
    std::fill (work.begin(), work.end(), 0.0f);

    if (count > 0 && samples != nullptr)
    {
        const int m = std::min (count, size);
        std::transform (samples + (count - m), samples + count, work.begin() + (size - m), finiteOrSilent);
    }

    window.multiplyWithWindowingTable (work.data(), (size_t) size);
    fft.performFrequencyOnlyForwardTransform (work.data(), true);

    for (int k = 0; k < bins; ++k)
    {
        const float v = work[(size_t) k] / 1024.0f;
        outDb[k] = v > 0.0f && std::isfinite (v) ? std::max (floorDb, 20.0f * std::log10 (v)) : floorDb;
    }
}

double SpectrumTrace::bandCentre (int band) noexcept
{
    return 20.0 * std::pow (1000.0, (band + 0.5) / numBands);
}

void SpectrumTrace::feed (const UiFeed& feed) noexcept
{
    sampleRate = feed.sampleRate > 0.0 ? feed.sampleRate : 44100.0;
    const float fall = 12.0f * feed.dt;

    if (feed.newSamples > 0 && feed.outMid != nullptr && feed.windowLength >= Spectrum::size)
    {
        if (! primed)
            bandsDb.fill (Spectrum::floorDb);

        spectrum.analyse (feed.outMid + (feed.windowLength - Spectrum::size), Spectrum::size, binsDb.data());

        const double binHz = sampleRate / Spectrum::size;

        for (int j = 0; j < numBands; ++j)
        {
            const double fc = bandCentre (j);
            const int hi = std::min (Spectrum::bins - 1, (int) std::ceil (fc * 1.0594631 / binHz));
            int lo = (int) std::floor (fc * 0.9438743 / binHz);

            if (lo < 2)
                lo = 1;

            double power = 0.0;

            if (hi >= lo)
            {
                for (int k = lo; k <= hi; ++k)
                    power += std::pow (10.0, binsDb[(size_t) k] / 10.0);

                power /= (hi - lo < 1) ? 1.0 : (double) (hi - lo + 1);
            }

            const auto level = (float) (10.0 * std::log10 (std::max (power, 1e-14)));
            bandsDb[(size_t) j] = std::max (bandsDb[(size_t) j] - fall, level);
        }

        primed = true;
        return;
    }

    for (auto& b : bandsDb)
        b = std::max (Spectrum::floorDb, b - fall);
}

float SpectrumTrace::at (float hz) const noexcept
{
    const double x = std::log (std::max ((double) hz, 20.0) / 20.0) * numBands / std::log (1000.0) - 0.5;
    const int i = juce::jlimit (0, numBands - 2, (int) std::floor (x));
    const auto t = (float) juce::jlimit (0.0, 1.0, x - i);
    return bandsDb[(size_t) i] + t * (bandsDb[(size_t) i + 1] - bandsDb[(size_t) i]);
}

} // namespace quarnel::hw
