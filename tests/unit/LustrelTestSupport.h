#pragma once

#include "client/hw/HwProcessor.h"
#include "unit/LustrelUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace lustrel::test
{

/** A processor made by the plug-in entry, as a host gets it. */
inline std::unique_ptr<quarnel::hw::Processor> makeProcessor()
{
    auto* made = createPluginFilter();
    auto* processor = dynamic_cast<quarnel::hw::Processor*> (made);

    if (processor == nullptr)
        delete made;

    return std::unique_ptr<quarnel::hw::Processor> (processor);
}

/** A left and a right channel of samples. */
struct Stereo
{
    std::vector<float> left, right;
};

/** Reproducible noise at the given peak level. */
inline std::vector<float> noise (size_t n, std::uint32_t seed, float level = 0.5f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-level, level);
    std::vector<float> v (n);

    for (auto& x : v)
        x = dist (rng);

    return v;
}

/** The product's default normalised values in ParamSpec order. */
inline std::vector<float> defaultValues()
{
    const auto spec = makeUnit();
    std::vector<float> values;

    for (const auto& p : spec.params)
    {
        if (p.law.size() >= 2)
            values.push_back (quarnel::hw::lawToNormalised (p.law, p.defaultValue));
        else
            values.push_back ((p.defaultValue - p.minimum) / (p.maximum - p.minimum));
    }

    return values;
}

/** Music for the displays: a bass line, a chord and a little noise, wide in stereo,
    played through the processor's audio callback in blocks of at most 512. */
struct MusicSource
{
    void play (quarnel::hw::Processor& processor, int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int done = 0; done < numSamples; done += 512)
        {
            const int n = std::min (512, numSamples - done);
            buffer.setSize (2, n, false, false, true);

            for (int i = 0; i < n; ++i, ++sample)
            {
                const double t = (double) sample / 48000.0, w = 2.0 * juce::MathConstants<double>::pi;
                const double bass = 0.3 * std::sin (w * 55.0 * t) * (0.6 + 0.4 * std::sin (w * 2.0 * t));
                const double chord = 0.08 * (std::sin (w * 440.0 * t) + std::sin (w * 554.4 * t) + std::sin (w * 659.3 * t));
                const double air = 0.02 * (random.nextFloat() * 2.0f - 1.0f);
                buffer.setSample (0, i, (float) (bass + chord + air + 0.05 * std::sin (w * 1760.0 * t)));
                buffer.setSample (1, i, (float) (bass + 0.8 * chord - air));
            }

            processor.processBlock (buffer, midi);
        }
    }

    juce::Random random { 7 };
    long long sample = 0;
};

} // namespace lustrel::test
