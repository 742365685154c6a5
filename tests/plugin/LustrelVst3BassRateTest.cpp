// The built bundle's bass at the rates above 384 kHz, in a host that speaks the VST3
// interfaces alone: tones from 20 Hz to 1 kHz through each control at 0, 0.5 and 1 on
// its own (and, for the four that shape the processed path, again with Process at 1) and
// all of them at 1, at every rate from 450 kHz to 2 MHz a host may run. The level of
// each tone moves by no more than a tenth of a decibel from one rate of the list to the
// next, and lies within a tenth of a decibel of the same tone at 96 kHz, where the stage
// runs its rate class's float rows; where the compression detector acts, the level
// against 96 kHz is recorded instead (see `detector`). The engine's own tests hold
// the bass stage at each of these rates to its design computed in double
// (BassStageRate.FollowsItsDesign). The steps from 200 to 384 kHz and from 384 to
// 450 kHz, where the bass stage moves from the float rows to double, are printed.
//
// One test per setting, so that ctest runs them side by side (settings that leave the
// plug-in in the same state share one, named after all of them); each host instance
// plays all seven tones in turn.

#include "../support/vst3host/Vst3DirectHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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
constexpr double tones[] = { 20.0, 30.0, 50.0, 100.0, 200.0, 500.0, 1000.0 };
constexpr size_t toneCount = sizeof (tones) / sizeof (tones[0]);

/** The rates above the float bass rows' top, in the order neighbours are compared. */
constexpr double highRates[] = { 450000.0, 500000.0, 600000.0, 705600.0, 768000.0,
                                 1000000.0, 1234567.8, 1500000.0, 2000000.0 };

/** Each tone settles for this long before it is measured. The slowest parts of the road
    are the bass rows' lowest pole (about 1.3 Hz, a time constant of 0.12 s) and the
    output coupling's 2.3 Hz high-pass (0.07 s): 1.2 s leaves under 1e-4 of a change,
    0.001 dB. */
constexpr double settleSeconds = 1.2;
/** Whole periods of every tone. */
constexpr double measureSeconds = 0.2;

struct Setting
{
    std::string name;
    std::vector<std::pair<std::string, double>> values;
    /** Why this setting's level at the high rates differs from its level at 96 kHz by
        more than the tolerance, or nullptr: the figures are then printed, not held.
        Neighbouring rates are held to the tolerance in every setting. */
    const char* differs = nullptr;
    /** The controls this setting sets to their defaults, which leaves the plug-in as it
        is without them (checked against the bundle's defaults before it plays). */
    std::vector<std::pair<std::string, double>> atDefault;
};

/** The controls' defaults (normalised) that the settings below set some of them to. */
constexpr std::pair<const char*, double> defaults[] = { { "Process", 0.0 },
                                                        { "Bass Sound", 0.5 },
                                                        { "Bass Compression", 0.0 },
                                                        { "Intensity", 0.0 } };

/** The settings that leave the plug-in in the same state, one entry for each state:
    the settings that differ only in controls set to their defaults (Process 0, Bass
    Sound 0.5, Bass Compression 0 and Intensity 0 are all the defaults) play once, under
    all their names. */
std::vector<Setting> mergedByState (const std::vector<Setting>& list)
{
    std::vector<Setting> merged;
    std::vector<std::vector<std::pair<std::string, double>>> states;

    for (const Setting& setting : list)
    {
        std::vector<std::pair<std::string, double>> state, atDefault;

        for (const auto& value : setting.values)
        {
            const bool isDefault = std::any_of (std::begin (defaults), std::end (defaults), [&value] (const auto& d) {
                return value.first == d.first && value.second == d.second;
            });
            (isDefault ? atDefault : state).push_back (value);
        }

        std::sort (state.begin(), state.end());
        const auto same = std::find (states.begin(), states.end(), state);

        if (same == states.end())
        {
            states.push_back (state);
            merged.push_back (setting);
            merged.back().atDefault = atDefault;
            continue;
        }

        Setting& entry = merged[(size_t) (same - states.begin())];
        entry.name += "_" + setting.name;
        entry.atDefault.insert (entry.atDefault.end(), atDefault.begin(), atDefault.end());

        if (setting.differs == nullptr)
            entry.differs = nullptr;
    }

    return merged;
}

const char* const detector = "the compression detector's low-pass and attack keep their 48 kHz "
                             "constants at every rate outside the 44.1, 88.2 and 96 kHz classes, so "
                             "its low-pass corners (near 145 and 159 Hz at 48 kHz) and its attack "
                             "move up with the rate and it compresses tones it lets by at 96 kHz";

/** Each control at 0, 0.5 and 1 on its own; the four that shape the processed path once
    more with Process at 1 (with Process at 0 the output is the dry signal, flat at every
    rate); and all five at 1: 28 settings in 22 states. */
const std::vector<Setting>& settings()
{
    static const std::vector<Setting> all = [] {
        const char* const controls[] = { "Process", "Drive", "Bass Sound", "Bass Compression", "Intensity" };
        const std::pair<const char*, double> positions[] = { { "0", 0.0 }, { "05", 0.5 }, { "1", 1.0 } };
        std::vector<Setting> list;

        for (const bool withProcess : { false, true })
            for (const char* control : controls)
            {
                const std::string title (control);

                if (withProcess && title == "Process")
                    continue;

                for (const auto& [suffix, value] : positions)
                {
                    Setting s;
                    s.name = title + suffix + (withProcess ? "WithProcess1" : "");
                    s.name.erase (std::remove (s.name.begin(), s.name.end(), ' '), s.name.end());
                    s.values = { { title, value } };

                    if (withProcess)
                        s.values.push_back ({ "Process", 1.0 });

                    if (withProcess && title == "Bass Compression" && value > 0.0)
                        s.differs = detector;

                    list.push_back (s);
                }
            }

        Setting top;
        top.name = "AllAt1";
        for (const char* control : controls)
            top.values.push_back ({ control, 1.0 });
        top.differs = detector;
        list.push_back (top);
        return mergedByState (list);
    }();
    return all;
}

/** The level in dB (re 1.0) of each tone of the list on the left output, each a sine of
    amplitude 0.25 on both channels, played in turn through one instance set up at this
    rate with this setting; empty with error set if it did not load or played a
    non-finite sample. */
std::vector<double> levels (double rate, const Setting& setting, std::string& error)
{
    Vst3DirectHost host (QN_DIRECT_BUNDLE, rate, block);

    if (! host.loaded())
    {
        error = host.error();
        return {};
    }

    for (const auto& [title, value] : setting.values)
    {
        const auto& parameters = host.parameters();
        const auto found = std::find_if (parameters.begin(), parameters.end(),
                                         [&t = title] (const auto& p) { return p.title == t; });

        if (found == parameters.end())
        {
            error = "no parameter " + title;
            return {};
        }

        host.change ((int) (found - parameters.begin()), 0, value);
    }

    const auto settle = (long) std::ceil (settleSeconds * rate / block) * block;
    const auto measure = (long) std::llround (measureSeconds * rate);
    std::vector<float> in (block);
    std::vector<double> cosines (block), sines (block);
    std::vector<double> result;

    for (double hz : tones)
    {
        const double step = 2.0 * pi * hz / rate;
        const double stepCos = std::cos (step), stepSin = std::sin (step);
        double c = 0.0, s = 0.0;
        long played = 0;

        for (; played < settle + measure; played += block)
        {
            // The tone at each sample of the block: its phase taken afresh at the first, then
            // turned on by one step a sample, which costs a fraction of a sine a sample and
            // stays within 1e-11 of it over a block (a float input rounds at 3e-8).
            double re = std::cos (step * (double) played), im = std::sin (step * (double) played);

            for (size_t i = 0; i < (size_t) block; ++i)
            {
                cosines[i] = re;
                sines[i] = im;
                in[i] = (float) (0.25 * im);
                const double turned = re * stepCos - im * stepSin;
                im = re * stepSin + im * stepCos;
                re = turned;
            }

            host.process (in.data(), in.data(), block);
            const float* out = host.output (0);

            for (int i = 0; i < block; ++i)
            {
                const long k = played + i;

                if (! std::isfinite (out[i]))
                {
                    error = "a non-finite sample";
                    return {};
                }

                if (k >= settle && k < settle + measure)
                {
                    c += out[i] * cosines[(size_t) i];
                    s += out[i] * sines[(size_t) i];
                }
            }
        }

        result.push_back (20.0 * std::log10 (2.0 * std::hypot (c, s) / (double) measure));
    }

    return result;
}

class BassAtHighRates : public testing::TestWithParam<size_t>
{
};

} // namespace

TEST_P (BassAtHighRates, EveryToneKeepsItsLevel)
{
    constexpr double toleranceDb = 0.1;
    const Setting& setting = settings()[GetParam()];
    std::string error;

    if (! setting.atDefault.empty())
    {
        Vst3DirectHost host (QN_DIRECT_BUNDLE);
        ASSERT_TRUE (host.loaded()) << host.error();

        for (const auto& [title, value] : setting.atDefault)
        {
            const auto& parameters = host.parameters();
            const auto found = std::find_if (parameters.begin(), parameters.end(),
                                             [&t = title] (const auto& p) { return p.title == t; });
            ASSERT_NE (found, parameters.end()) << title;
            ASSERT_NEAR (found->defaultValue, value, 1e-9)
                << title << " no longer defaults to " << value << ": the settings of " << setting.name
                << " leave the plug-in in different states and need entries of their own";
        }
    }

    const auto at96 = levels (96000.0, setting, error);
    ASSERT_EQ (at96.size(), toneCount) << error;
    const auto at200 = levels (200000.0, setting, error);
    ASSERT_EQ (at200.size(), toneCount) << error;
    const auto at384 = levels (384000.0, setting, error);
    ASSERT_EQ (at384.size(), toneCount) << error;

    std::vector<std::vector<double>> high;

    for (double rate : highRates)
    {
        high.push_back (levels (rate, setting, error));
        ASSERT_EQ (high.back().size(), toneCount) << rate << " Hz: " << error;
    }

    for (size_t t = 0; t < toneCount; ++t)
    {
        double neighbours = 0.0, from96 = 0.0;
        std::string row;

        for (size_t r = 0; r < high.size(); ++r)
        {
            char cell[32];
            std::snprintf (cell, sizeof (cell), " %+.3f", high[r][t] - at96[t]);
            row += cell;
            from96 = std::max (from96, std::fabs (high[r][t] - at96[t]));

            if (r > 0)
                neighbours = std::max (neighbours, std::fabs (high[r][t] - high[r - 1][t]));
        }

        std::printf ("%s, %4.0f Hz at %+.2f dB (96 kHz): re 96 kHz at 450 k..2 M:%s dB; 200->384 k %+.4f, "
                     "384->450 k %+.4f, widest step between neighbours %.4f dB\n",
                     setting.name.c_str(), tones[t], at96[t], row.c_str(), at384[t] - at200[t], high[0][t] - at384[t],
                     neighbours);

        EXPECT_LE (neighbours, toleranceDb) << tones[t] << " Hz";

        if (setting.differs == nullptr)
            EXPECT_LE (from96, toleranceDb) << tones[t] << " Hz";
    }

    if (setting.differs != nullptr)
        std::printf ("%s: the level against 96 kHz recorded, not held: %s\n", setting.name.c_str(), setting.differs);
}

INSTANTIATE_TEST_SUITE_P (Settings, BassAtHighRates, testing::Range ((size_t) 0, settings().size()),
                          [] (const testing::TestParamInfo<size_t>& param) {
                              return settings()[param.param].name;
                          });
