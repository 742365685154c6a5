#include "client/hw/displays/HwSpectrum.h"

#include "tests/client/hw/HwFeedBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace quarnel::hw
{
namespace
{
constexpr double rate = 48000.0;

std::vector<float> sine (int n, float amplitude, double bin)
{
    std::vector<float> x ((size_t) n);

    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * bin * i / Spectrum::size));

    return x;
}

TEST (Spectrum, TheRealTransformsMagnitudesMatchAFullComplexTransform)
{
    // Noise, a tone between bins, an impulse off the start and a constant: every bin of the
    // first half within a millionth of the largest magnitude of a full complex transform.
    juce::Random random (5);
    std::vector<std::vector<float>> inputs (4, std::vector<float> (Spectrum::size, 0.0f));

    for (int i = 0; i < Spectrum::size; ++i)
    {
        inputs[0][(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
        inputs[1][(size_t) i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 123.4 * i / Spectrum::size);
        inputs[3][(size_t) i] = 0.25f;
    }

    inputs[2][17] = 1.0f;
    RealMagnitudeFft<Spectrum::order> fft;

    for (size_t c = 0; c < inputs.size(); ++c)
    {
        std::vector<juce::dsp::Complex<float>> in ((size_t) Spectrum::size), out ((size_t) Spectrum::size);

        for (int i = 0; i < Spectrum::size; ++i)
            in[(size_t) i] = { inputs[c][(size_t) i], 0.0f };

        juce::dsp::FFT (Spectrum::order).perform (in.data(), out.data(), false);
        std::vector<float> data (inputs[c]);
        fft.magnitudes (data.data());
        float largest = 0.0f, worst = 0.0f;

        for (int k = 0; k < Spectrum::bins; ++k)
        {
            largest = std::max (largest, std::abs (out[(size_t) k]));
            worst = std::max (worst, std::abs (data[(size_t) k] - std::abs (out[(size_t) k])));
        }

        EXPECT_LE (worst, 1e-6f * largest) << "input " << c << ": " << worst << " of " << largest;
        EXPECT_GT (largest, 0.9f) << "input " << c;
    }
}

TEST (Spectrum, SilenceAndAnEmptyBlockReadTheFloorInEveryBin)
{
    Spectrum s;
    std::vector<float> out (Spectrum::bins, 0.0f);
    s.analyse (nullptr, 0, out.data());

    for (const float v : out)
        ASSERT_EQ (v, -140.0f);

    const std::vector<float> zeros (Spectrum::size, 0.0f);
    s.analyse (zeros.data(), Spectrum::size, out.data());

    for (const float v : out)
        ASSERT_EQ (v, -140.0f);
}

TEST (Spectrum, BadOrHugeSamplesLeaveEveryBinFiniteAndABadSampleCountsAsSilence)
{
    Spectrum s;
    std::vector<float> out (Spectrum::bins, 0.0f), reference (Spectrum::bins, 0.0f);
    auto tone = sine (Spectrum::size, 0.5f, 40.0);
    auto silenced = tone;
    silenced[4000] = 0.0f;
    s.analyse (silenced.data(), Spectrum::size, reference.data());

    for (const float bad : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN() })
    {
        auto hit = tone;
        hit[4000] = bad;
        s.analyse (hit.data(), Spectrum::size, out.data());
        EXPECT_EQ (out, reference) << bad;
    }

    // Samples at the float limit overflow the transform: those bins read the floor.
    std::vector<float> huge (Spectrum::size);

    for (size_t i = 0; i < huge.size(); ++i)
        huge[i] = (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max();

    s.analyse (huge.data(), Spectrum::size, out.data());

    for (const float v : out)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (Spectrum, ASineOnABinReadsTwiceItsAmplitudeAndTheHannNeighboursSixDecibelsLess)
{
    Spectrum s;
    std::vector<float> out (Spectrum::bins);

    for (const float amplitude : { 0.5f, 1.0f, 0.01f })
    {
        const auto x = sine (Spectrum::size, amplitude, 64.0);
        s.analyse (x.data(), (int) x.size(), out.data());
        const float expected = 20.0f * std::log10 (2.0f * amplitude);
        EXPECT_NEAR (out[64], expected, 0.02f) << amplitude;
        EXPECT_NEAR (out[63], expected - 6.02f, 0.05f);
        EXPECT_NEAR (out[65], expected - 6.02f, 0.05f);
        EXPECT_LT (out[80], expected - 60.0f);
    }
}

TEST (Spectrum, ASineBetweenBinsSharesItsLevelWithScallopingLoss)
{
    Spectrum s;
    std::vector<float> out (Spectrum::bins);
    const auto x = sine (Spectrum::size, 0.5f, 100.5);
    s.analyse (x.data(), (int) x.size(), out.data());
    // The Hann window loses 1.42 dB half-way between bins; both neighbours read alike.
    EXPECT_NEAR (out[100], -1.42f, 0.05f);
    EXPECT_NEAR (out[101], -1.42f, 0.05f);
    EXPECT_NEAR (out[100], out[101], 0.01f);
    EXPECT_LT (out[99], out[100] - 6.0f);
}

TEST (Spectrum, AShortBlockEndsTheFrameAndALongOneUsesItsNewestSamples)
{
    Spectrum s;
    std::vector<float> shortOut (Spectrum::bins), padded (Spectrum::bins), longOut (Spectrum::bins);

    const auto tail = sine (100, 0.5f, 300.0);
    std::vector<float> frame (Spectrum::size, 0.0f);
    std::copy (tail.begin(), tail.end(), frame.end() - 100);
    s.analyse (tail.data(), 100, shortOut.data());
    s.analyse (frame.data(), Spectrum::size, padded.data());
    EXPECT_EQ (shortOut, padded);

    // 8192 samples: the first half is loud noise that must not show.
    auto block = sine (2 * Spectrum::size, 0.5f, 64.0);
    juce::Random random (3);

    for (int i = 0; i < Spectrum::size; ++i)
        block[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;

    const auto clean = sine (2 * Spectrum::size, 0.5f, 64.0);
    s.analyse (block.data(), (int) block.size(), longOut.data());
    s.analyse (clean.data(), (int) clean.size(), padded.data());
    EXPECT_EQ (longOut, padded);
}

TEST (SpectrumTrace, StartsUnprimedAndTheFirstWindowReplacesTheInitialZeros)
{
    SpectrumTrace trace;
    EXPECT_FALSE (trace.isPrimed());
    EXPECT_EQ (trace.at (1000.0f), 0.0f);

    test::FeedBuilder b;
    b.sampleRate = rate;
    b.sine (8192, 0.5f, 1000.0);
    trace.feed (b.feed());

    EXPECT_TRUE (trace.isPrimed());
    EXPECT_EQ (trace.rate(), rate);
    // The band holding 1 kHz carries the sine's power spread over its bins; a band four
    // octaves away holds nothing but the window's leakage.
    EXPECT_GT (trace.at (1000.0f), -20.0f);
    EXPECT_LT (trace.at (60.0f), -100.0f);
    EXPECT_GE (trace.at (60.0f), -140.0f);
}

TEST (SpectrumTrace, BandsRiseAtOnceAndFallTwelveDecibelsPerSecondToTheFloor)
{
    test::FeedBuilder loud;
    loud.sine (8192, 0.5f, 1000.0);
    const auto primed = [&] (SpectrumTrace& t) { t.feed (loud.feed()); return t.at (1000.0f); };

    struct Case
    {
        const char* what;
        int length;
        int fresh;
    };

    for (const Case c : { Case { "short window", 4095, 1600 }, Case { "no new samples", 8192, 0 } })
    {
        SpectrumTrace t;
        const float peak = primed (t);
        test::FeedBuilder quiet;
        quiet.dt = 0.5f;
        quiet.windows (
            c.length, [] (int) { return std::pair<float, float> { 0.0f, 0.0f }; }, {}, c.fresh);
        t.feed (quiet.feed());
        EXPECT_NEAR (t.at (1000.0f), peak - 6.0f, 1e-3f) << c.what;

        for (int i = 0; i < 100; ++i)
            t.feed (quiet.feed());

        for (int j = 0; j < SpectrumTrace::numBands; ++j)
            ASSERT_EQ (t.band (j), -140.0f) << c.what;
    }

    // Silence that qualifies lets the bands fall too; a louder window lifts them at once.
    SpectrumTrace t;
    const float peak = primed (t);
    test::FeedBuilder silent;
    silent.dt = 0.5f;
    silent.windows (8192, [] (int) { return std::pair<float, float> { 0.0f, 0.0f }; });
    t.feed (silent.feed());
    EXPECT_NEAR (t.at (1000.0f), peak - 6.0f, 1e-3f);

    test::FeedBuilder louder;
    louder.sine (8192, 1.0f, 1000.0);
    t.feed (louder.feed());
    EXPECT_NEAR (t.at (1000.0f), peak + 6.02f, 0.05f);
}

TEST (SpectrumTrace, LevelsBelowTwentyHertzAndAboveTheLastBandAreHeld)
{
    SpectrumTrace trace;
    test::FeedBuilder b;
    b.windows (8192, [] (int i) {
        const auto v = (float) (0.3 * std::sin (0.37 * i) + 0.2 * std::sin (0.011 * i));
        return std::pair<float, float> { v, v };
    });
    trace.feed (b.feed());

    EXPECT_EQ (trace.at (10.0f), trace.at (20.0f));
    EXPECT_FLOAT_EQ (trace.at (20.0f), trace.band (0));
    EXPECT_FLOAT_EQ (trace.at (30000.0f), trace.band (59));
    EXPECT_FLOAT_EQ (trace.at ((float) SpectrumTrace::bandCentre (10)), trace.band (10));
    const float mid = trace.at ((float) std::sqrt (SpectrumTrace::bandCentre (10) * SpectrumTrace::bandCentre (11)));
    EXPECT_NEAR (mid, 0.5f * (trace.band (10) + trace.band (11)), 1e-3f);
}

} // namespace
} // namespace quarnel::hw
