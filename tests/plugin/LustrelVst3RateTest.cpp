// The built bundle at the high rates hosts use (352.8 and 384 kHz, the DXD rates), at
// 768 kHz and at the 1 234 567.8 Hz a validator tries, in a host that speaks the VST3
// interfaces alone: set up at the rate, it plays finite output, an impulse dies away, and
// a 1 kHz sine comes out at the level it has at 96 kHz, as close as the engine's rate
// classes come to each other.

#include "../support/vst3host/Vst3DirectHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#ifndef QN_DIRECT_BUNDLE
 #error "QN_DIRECT_BUNDLE must name the built .vst3 bundle's folder"
#endif

namespace
{
using quarnel::test::Vst3DirectHost;

constexpr int block = 512;
constexpr double pi = 3.14159265358979323846;

/** The output of both channels of one run. */
struct Output
{
    std::vector<float> left, right;

    bool finite() const
    {
        const auto isFinite = [] (float x) { return std::isfinite (x); };
        return std::all_of (left.begin(), left.end(), isFinite) && std::all_of (right.begin(), right.end(), isFinite);
    }

    /** The largest magnitude on either channel in [from, to) seconds at this rate. */
    float peak (double rate, double from, double to) const
    {
        const auto first = (size_t) (from * rate), last = std::min (left.size(), (size_t) (to * rate));
        float p = 0.0f;

        for (size_t i = first; i < last; ++i)
            p = std::max ({ p, std::fabs (left[i]), std::fabs (right[i]) });

        return p;
    }
};

/** Parameters set (by title, normalised) in the first block of a run. */
using Settings = std::vector<std::pair<std::string, double>>;

/** With the mid/high path and the intensity band in the road. */
const Settings busy { { "Process", 1.0 }, { "Intensity", 0.6 } };

/** A fresh instance of the bundle set up at this rate plays `seconds` of the same input
    on both channels, sample i being input (i), with these settings; error says why it did
    not load. */
Output play (double rate, double seconds, const std::function<float (long)>& input, std::string& error,
             const Settings& settings = busy)
{
    Vst3DirectHost host (QN_DIRECT_BUNDLE, rate, block);
    Output out;

    if (! host.loaded())
    {
        error = host.error();
        return out;
    }

    for (const auto& [title, value] : settings)
    {
        const auto& parameters = host.parameters();
        const auto found = std::find_if (parameters.begin(), parameters.end(),
                                         [&t = title] (const auto& p) { return p.title == t; });

        if (found == parameters.end())
        {
            error = "no parameter " + title;
            return out;
        }

        host.change ((int) (found - parameters.begin()), 0, value);
    }

    const auto n = (long) std::ceil (seconds * rate / block) * block;
    std::vector<float> in (block);
    out.left.reserve ((size_t) n);
    out.right.reserve ((size_t) n);

    for (long start = 0; start < n; start += block)
    {
        for (int i = 0; i < block; ++i)
            in[(size_t) i] = input (start + i);

        host.process (in.data(), in.data(), block);
        out.left.insert (out.left.end(), host.output (0), host.output (0) + block);
        out.right.insert (out.right.end(), host.output (1), host.output (1) + block);
    }

    return out;
}

constexpr double settleSeconds = 0.3; // the first parameter values glide in over about 50 ms

/** The amplitude of the 1 kHz component of the left output over the last 100 periods of a
    run of a 1 kHz sine of amplitude 0.25 (after the settling silence), at this rate and
    with these settings; 0 if it did not play or played a non-finite sample. */
double sineLevel (double rate, const Settings& settings, std::string& error)
{
    constexpr double hz = 1000.0, amplitude = 0.25, seconds = 0.4;
    const auto start = (long) (settleSeconds * rate);
    const auto out = play (
        rate, settleSeconds + seconds, [&] (long i) {
            return i < start ? 0.0f : (float) (amplitude * std::sin (2.0 * pi * hz * (double) (i - start) / rate));
        },
        error, settings);

    if (out.left.empty() || ! out.finite())
        return 0.0;

    const auto n = (long) std::llround (100.0 * rate / hz);
    const auto first = (long) out.left.size() - n;
    double c = 0.0, s = 0.0;

    for (long i = first; i < first + n; ++i)
    {
        const double phase = 2.0 * pi * hz * (double) i / rate;
        c += out.left[(size_t) i] * std::cos (phase);
        s += out.left[(size_t) i] * std::sin (phase);
    }

    return 2.0 * std::hypot (c, s) / (double) n;
}

double decibels (double ratio) { return 20.0 * std::log10 (ratio); }

class HighRate : public testing::TestWithParam<double>
{
};

} // namespace

// After the settling silence, an impulse of 0.5 on both channels: every output sample is
// finite, the response is heard, and a second and a half later it has died away to a
// ten-thousandth of its peak (the output coupling's 2.3 Hz high-pass is the slowest part
// of the road; the bass rows' lowest pole, held just inside the unit circle in float at
// 352.8 and 384 kHz and run in double above, must not ring on).
TEST_P (HighRate, AnImpulseDiesAway)
{
    const double rate = GetParam();
    const auto at = (long) (settleSeconds * rate);
    std::string error;
    const auto out = play (
        rate, settleSeconds + 2.0, [at] (long i) { return i == at ? 0.5f : 0.0f; }, error);
    ASSERT_FALSE (out.left.empty()) << error;
    EXPECT_TRUE (out.finite());

    const auto head = out.peak (rate, settleSeconds, settleSeconds + 0.01);
    const auto late = out.peak (rate, settleSeconds + 1.5, settleSeconds + 2.0);
    std::printf ("%.1f Hz: impulse peak %.6g, peak 1.5 to 2 s later %.6g\n", rate, head, late);
    EXPECT_GT (head, 0.05f);
    EXPECT_LT (late, head * 1e-4f);
}

// A 1 kHz sine comes out at the level it has at 96 kHz, at the defaults and with the mid/
// high path and the intensity band in the road, where the bass stage's fixed section and
// the intensity pre-stage shape the tone. The four rate classes (44.1, 48, 88.2, 96 kHz)
// lie within 0.008 dB of each other there; above 192 kHz the tune sections, the bass rows
// and those two fixed sections are designed at the rate itself, which keeps the level
// within a fiftieth of a decibel of 96 kHz.
TEST_P (HighRate, AOneKilohertzSineKeepsItsLevel)
{
    constexpr double toleranceDb = 0.02;
    const double rate = GetParam();

    for (const auto& settings : { Settings {}, busy })
    {
        SCOPED_TRACE (settings.empty() ? "defaults" : "Process and Intensity up");
        std::string error;
        const double reference = sineLevel (96000.0, settings, error);
        ASSERT_GT (reference, 0.0) << error;
        double spread = 0.0;

        for (double classRate : { 44100.0, 48000.0, 88200.0 })
        {
            const double level = sineLevel (classRate, settings, error);
            ASSERT_GT (level, 0.0) << classRate << " Hz: " << error;
            spread = std::max (spread, std::fabs (decibels (level / reference)));
        }

        const double level = sineLevel (rate, settings, error);
        ASSERT_GT (level, 0.0) << error;
        std::printf ("%.1f Hz, %s: 1 kHz at %+.4f dB from 96 kHz; the rate classes within %.4f dB of it\n",
                     rate, settings.empty() ? "defaults" : "busy", decibels (level / reference), spread);
        EXPECT_LE (spread, toleranceDb);
        EXPECT_LE (std::fabs (decibels (level / reference)), toleranceDb);
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, HighRate, testing::Values (352800.0, 384000.0, 768000.0, 1234567.8),
                          [] (const testing::TestParamInfo<double>& param) {
                              return std::to_string ((long) param.param) + "Hz";
                          });
