#include "client/hw/displays/HwSpectrum.h"

#include "client/hw/displays/HwDisplay.h"
#include "client/hw/face/HwUiFeed.h"

#include <algorithm>
#include <cmath>

namespace quarnel::hw
{

template <int order>
RealMagnitudeFft<order>::RealMagnitudeFft()
{
    const double tau = 2.0 * juce::MathConstants<double>::pi;

    for (int j = 0; j < half / 2; ++j)
    {
        cosHalf[(size_t) j] = (float) std::cos (tau * j / half);
        sinHalf[(size_t) j] = (float) -std::sin (tau * j / half);
    }

    for (int k = 0; k < half; ++k)
    {
        cosFull[(size_t) k] = (float) std::cos (tau * k / size);
        sinFull[(size_t) k] = (float) -std::sin (tau * k / size);
        int r = 0;

        for (int b = 0; b < order - 1; ++b)
            r |= ((k >> b) & 1) << (order - 2 - b);

        reversed[(size_t) k] = (unsigned short) r;
    }
}

template <int order>
void RealMagnitudeFft<order>::magnitudes (float* data) noexcept
{
    // z[n] = x[2n] + i x[2n + 1], in bit-reversed order for the butterflies.
    for (int n = 0; n < half; ++n)
    {
        const auto r = reversed[(size_t) n];
        re[r] = data[2 * n];
        im[r] = data[2 * n + 1];
    }

    for (int span = 1; span < half; span *= 2)
    {
        const int step = half / (2 * span);

        for (int start = 0; start < half; start += 2 * span)
        {
            for (int j = 0; j < span; ++j)
            {
                const auto a = (size_t) (start + j), b = a + (size_t) span;
                const float wr = cosHalf[(size_t) (j * step)], wi = sinHalf[(size_t) (j * step)];
                const float tr = re[b] * wr - im[b] * wi, ti = re[b] * wi + im[b] * wr;
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
        }
    }

    // X[k] = (Z[k] + conj Z[half - k]) / 2 + e^(-2 pi i k / size) (Z[k] - conj Z[half - k]) / 2i
    for (int k = 0; k < half; ++k)
    {
        const auto m = (size_t) ((half - k) % half);
        const float er = 0.5f * (re[(size_t) k] + re[m]), ei = 0.5f * (im[(size_t) k] - im[m]);
        const float orr = 0.5f * (im[(size_t) k] + im[m]), oi = -0.5f * (re[(size_t) k] - re[m]);
        const float wr = cosFull[(size_t) k], wi = sinFull[(size_t) k];
        const float xr = er + orr * wr - oi * wi, xi = ei + orr * wi + oi * wr;
        data[k] = std::sqrt (xr * xr + xi * xi);
    }
}

template class RealMagnitudeFft<Spectrum::order>;

Spectrum::Spectrum()
    : window ((size_t) size, juce::dsp::WindowingFunction<float>::hann, true)
{
}

void Spectrum::transform (const float* samples, int count) noexcept
{
    std::fill (work.begin(), work.end(), 0.0f);

    if (count > 0 && samples != nullptr)
    {
        const int m = std::min (count, size);
        std::transform (samples + (count - m), samples + count, work.begin() + (size - m), finiteOrSilent);
    }

    window.multiplyWithWindowingTable (work.data(), (size_t) size);
    fft.magnitudes (work.data());

    for (int k = 0; k < bins; ++k)
        work[(size_t) k] /= 1024.0f;
}

void Spectrum::analyse (const float* samples, int count, float* outDb) noexcept
{
    transform (samples, count);

    for (int k = 0; k < bins; ++k)
    {
        const float v = work[(size_t) k];
        outDb[k] = v > 0.0f && std::isfinite (v) ? std::max (floorDb, 20.0f * std::log10 (v)) : floorDb;
    }
}

void Spectrum::analysePowers (const float* samples, int count, double* outPowers) noexcept
{
    transform (samples, count);
    const double floorPower = std::pow (10.0, floorDb / 10.0);

    for (int k = 0; k < bins; ++k)
    {
        const double v = work[(size_t) k];
        outPowers[k] = v > 0.0 && std::isfinite (v) ? std::max (floorPower, v * v) : floorPower;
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

        spectrum.analysePowers (feed.outMid + (feed.windowLength - Spectrum::size), Spectrum::size, binPowers.data());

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
                    power += binPowers[(size_t) k];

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
