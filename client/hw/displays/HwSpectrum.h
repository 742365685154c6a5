#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace quarnel::hw
{

struct UiFeed;

/** The magnitudes of the first half of the spectrum of 2^order real samples: one complex
    transform of half the size over the even and odd samples, then the split into the
    real input's spectrum. Tables are built once; a transform allocates nothing. */
template <int order>
class RealMagnitudeFft
{
public:
    static constexpr int size = 1 << order;
    static constexpr int half = size / 2;

    RealMagnitudeFft();

    /** data holds `size` samples; afterwards data[k] is |X[k]| for k < half. */
    void magnitudes (float* data) noexcept;

private:
    static constexpr size_t bins = (size_t) half;
    std::array<float, bins> re {}, im {};
    std::array<float, bins / 2> cosHalf {}, sinHalf {}; // e^(-2 pi i j / half)
    std::array<float, bins> cosFull {}, sinFull {};     // e^(-2 pi i k / size)
    std::array<unsigned short, bins> reversed {};
};

/** Turns the newest 4096 samples of a block into 2048 magnitude bins in dB: a normalised
    Hann window, a 4096-point transform, magnitudes over 1024, floored at -140 dB. A sine
    of amplitude A centred on a bin reads 20·log10 (2A). Allocates nothing. */
class Spectrum
{
public:
    static constexpr int order = 12;
    static constexpr int size = 1 << order;
    static constexpr int bins = size / 2;
    static constexpr float floorDb = -140.0f;

    Spectrum();

    /** The last min (count, 4096) samples end the frame; a short block is padded with
        leading zeros; count 0 gives -140 in every bin. A sample that is not finite counts
        as 0, and a bin that would not be finite (samples near the float limit) reads the
        floor. */
    void analyse (const float* samples, int count, float* outDb) noexcept;
    /** The same frame as powers: 10^(dB / 10) of each bin's level, the floor's 1e-14
        included, from the magnitudes themselves. */
    void analysePowers (const float* samples, int count, double* outPowers) noexcept;

private:
    /** Windows the frame and leaves each bin's magnitude over 1024 in work[0, bins). */
    void transform (const float* samples, int count) noexcept;

    RealMagnitudeFft<order> fft;
    juce::dsp::WindowingFunction<float> window;
    std::array<float, size> work {}; // the frame, then its magnitudes in the first bins
};

/** A live 60-band spectrum from 20 Hz to 20 kHz (each band one semitone either side of
    its centre) with a peak hold that falls at 12 dB per second. */
class SpectrumTrace
{
public:
    static constexpr int numBands = 60;

    /** Centre of band j: 20·1000^((j + 0.5) / 60) Hz. */
    static double bandCentre (int band) noexcept;

    /** Analyses the newest 4096 samples of the output-mid window when the tick brought new
        samples and the window is long enough; otherwise lets every band fall. */
    void feed (const UiFeed& feed) noexcept;

    /** The displayed level in dB at a frequency, interpolated between band centres. */
    float at (float hz) const noexcept;

    bool isPrimed() const noexcept { return primed; }
    float band (int j) const noexcept { return bandsDb[(size_t) j]; }
    double rate() const noexcept { return sampleRate; }

private:
    Spectrum spectrum;
    std::array<double, Spectrum::bins> binPowers {};
    std::array<float, numBands> bandsDb {};
    double sampleRate = 44100.0;
    bool primed = false;
};

} // namespace quarnel::hw
