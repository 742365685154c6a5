#include "client/hw/HwIds.h"
#include "client/hw/HwFloatParameter.h"
#include "client/hw/HwParamLayout.h"
#include "client/hw/HwValueText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <thread>

using namespace quarnel::hw;

namespace
{
LawPoints evenLaw (const std::vector<float>& values)
{
    LawPoints law;
    const int n = (int) values.size();
    int i = 0;

    for (float v : values)
        law.emplace_back ((float) i++ / (float) (n - 1), v);

    return law;
}

ParamSpec driveSpec()
{
    ParamSpec s;
    s.id = "drive";
    s.name = "Drive";
    s.unit = "dB";
    s.law = evenLaw ({ -20.672f, -18.046f, -16.033f, -13.685f, -9.913f, -7.255f, -5.252f, -3.601f, -2.235f, -1.037f, 0.0f,
                       0.926f, 1.776f, 2.538f, 3.25f, 3.897f, 4.509f, 5.072f, 5.306f, 5.459f, 5.609f });
    s.defaultValue = 0.0f;
    return s;
}

ParamSpec midHiSpec()
{
    ParamSpec s;
    s.id = "midHiTune";
    s.name = "Mid-Hi Tune";
    s.unit = "kHz";
    s.decimals = 2;
    s.law = evenLaw ({ 22, 17, 14, 11, 8.5f, 7, 6, 5, 4, 3.3f, 2.8f, 2.4f, 2.2f, 2, 1.8f, 1.6f, 1.5f, 1.4f, 1.3f, 1.2f, 1.1f });
    s.defaultValue = 2.8f;
    return s;
}

ParamSpec bassCompSpec()
{
    ParamSpec s;
    s.id = "bassComp";
    s.name = "Bass Compression";
    s.minimum = 0.0f;
    s.maximum = 10.0f;
    s.minLabel = "OFF";
    return s;
}

ParamSpec bassSoundSpec()
{
    ParamSpec s;
    s.id = "bassSound";
    s.name = "Bass Sound";
    s.minimum = -10.0f;
    s.maximum = 10.0f;
    return s;
}

ParamSpec activeSpec()
{
    ParamSpec s;
    s.id = "active";
    s.name = "Active";
    s.kind = ParamSpec::toggle;
    s.defaultValue = 1.0f;
    return s;
}

ParamSpec choiceSpec()
{
    ParamSpec s;
    s.id = "shape";
    s.name = "Shape";
    s.kind = ParamSpec::choice;
    s.choices = { "Soft", "Medium", "Hard" };
    s.defaultValue = 1.9f;
    return s;
}

// The display-map example: 0..20 with one decimal, shown as 20 Hz..20 kHz.
ParamSpec mappedSpec (const char* id, bool log, bool replace)
{
    ParamSpec s;
    s.id = id;
    s.name = id;
    s.minimum = 0.0f;
    s.maximum = 20.0f;
    s.displayMap = { { 0.0, 20.0 }, { 20.0, 20000.0 } };
    s.mapUnit = "Hz";
    s.mapLog = log;
    s.mapReplace = replace;
    return s;
}

/** The host parameters as a processor would own them. */
struct Published
{
    explicit Published (std::vector<ParamSpec> specsToUse) : specs (std::move (specsToUse))
    {
        // A tiny processor owns the parameters, as the real one does.
        processor = std::make_unique<Host> (makeLayout (specs));
    }

    juce::RangedAudioParameter* get (const juce::String& id) const { return processor->tree.getParameter (id); }

    struct Host : juce::AudioProcessor
    {
        explicit Host (juce::AudioProcessorValueTreeState::ParameterLayout layout)
            : tree (*this, nullptr, "T", std::move (layout)) {}

        const juce::String getName() const override { return "T"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

        juce::AudioProcessorValueTreeState tree;
    };

    std::vector<ParamSpec> specs;
    std::unique_ptr<Host> processor;
};

Published& product()
{
    static Published p ({ driveSpec(), bassSoundSpec(), bassCompSpec(), midHiSpec(), activeSpec(), choiceSpec(),
                          mappedSpec ("mapLog", true, false), mappedSpec ("mapLin", false, false),
                          mappedSpec ("mapOnly", true, true) });
    return p;
}
} // namespace

TEST (ParamLayout, PublishesOneParameterPerRecordThenBypassLast)
{
    auto bad = bassSoundSpec();
    bad.id = "broken";
    bad.kind = 7;

    Published p ({ driveSpec(), bad, activeSpec() });
    const auto& all = p.processor->getParameters();
    ASSERT_EQ (all.size(), 3);
    EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (all[0])->paramID, "drive");
    EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (all[1])->paramID, "active");
    auto* bypass = dynamic_cast<juce::AudioParameterBool*> (all[2]);
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->paramID, bypassId);
    EXPECT_EQ (bypass->getName (100), "Bypass");
    EXPECT_FALSE (bypass->get());
    EXPECT_EQ (bypass->getVersionHint(), 1);

    auto& q = product();
    EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (q.get ("drive")), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (q.get ("active")), nullptr);
    auto* shape = dynamic_cast<juce::AudioParameterChoice*> (q.get ("shape"));
    ASSERT_NE (shape, nullptr);
    EXPECT_EQ (shape->getIndex(), 1) << "a choice default is truncated toward zero";
    EXPECT_EQ (q.get ("drive")->getVersionHint(), 1);
}

struct TextCase
{
    const char* id;
    bool normalised; // value is normalised, or plain (converted through the host parameter's range)
    float value;
    const char* text; // the whole value text, as hosts and the editor show it
};

// Hosts get the whole value text, unit included, and an empty unit label, so a host that
// shows the text alone and one that puts the label beside it both show the unit once;
// the editor's text (valueText) is the same, and the unit stays the record's (unitOf).
TEST (ParamLayout, ValueTextsThroughTheHostParameter)
{
    const TextCase cases[] = {
        { "drive", true, 0.5f, "0.0 dB" },
        { "drive", true, 0.525f, "0.5 dB" },
        { "drive", true, 0.0f, "-20.7 dB" },
        { "drive", true, 1.0f, "5.6 dB" },
        { "midHiTune", true, 0.5f, "2.80 kHz" },
        { "midHiTune", true, 0.525f, "2.60 kHz" },
        { "midHiTune", true, 0.0f, "22.00 kHz" },
        { "bassComp", false, 0.0f, "OFF" },
        { "bassComp", false, 0.04f, "0.0" },
        { "bassComp", false, 7.25f, "7.3" },
        { "bassSound", false, -0.04f, "0.0" },
        { "bassSound", false, 2.25f, "2.3" },
        { "bassSound", false, -2.25f, "-2.3" },
        { "active", true, 1.0f, "On" },
        { "active", true, 0.0f, "Off" },
        { "shape", true, 1.0f, "Hard" },
        { "mapLog", false, 10.0f, "632 Hz \xc2\xb7 10.0" },
        { "mapLin", false, 10.0f, "10010 Hz \xc2\xb7 10.0" },
        { "mapOnly", false, 10.0f, "632.5 Hz" },
        { "mapOnly", true, 1.0f, "20000.0 Hz" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.value));
        auto* p = product().get (c.id);
        ASSERT_NE (p, nullptr);
        const float normalised = c.normalised ? c.value : p->convertTo0to1 (c.value);
        EXPECT_EQ (p->getText (normalised, 0), juce::String (juce::CharPointer_UTF8 (c.text)));

        p->setValueNotifyingHost (normalised);
        EXPECT_EQ (valueText (*p), juce::String (juce::CharPointer_UTF8 (c.text)));
        p->setValueNotifyingHost (p->getDefaultValue());
    }

    for (const char* id : { "drive", "midHiTune", "bassComp", "mapOnly", "shape" })
        EXPECT_EQ (product().get (id)->getLabel(), "") << id;

    EXPECT_EQ (unitOf (*product().get ("drive")), "dB");
    EXPECT_EQ (unitOf (*product().get ("midHiTune")), "kHz");
    EXPECT_EQ (unitOf (*product().get ("bassComp")), "");
}

TEST (ParamLayout, PlainToNormalisedAndTextEntryThroughTheHostParameter)
{
    struct Case
    {
        const char* id;
        float plain;
        float normalised;
    };
    const Case cases[] = {
        { "drive", -3.0f, 0.372f },
        { "drive", 0.463f, 0.525f },
        { "midHiTune", 3.0f, 0.48f },
        { "midHiTune", 25.0f, 0.0f }, // snapped to 22 first
        { "midHiTune", 0.5f, 1.0f },  // below the last value
        { "bassComp", 5.0f, 0.5f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (product().get (c.id)->convertTo0to1 (c.plain), c.normalised, 1.0e-3f) << c.id << " " << c.plain;

    auto* midHi = product().get ("midHiTune");
    EXPECT_NEAR (midHi->convertFrom0to1 (midHi->getValueForText ("2.80 kHz")), 2.8f, 1.0e-5f);
    auto* comp = product().get ("bassComp");
    EXPECT_EQ (comp->convertFrom0to1 (comp->getValueForText ("OFF")), 0.0f);
    EXPECT_EQ (midHi->getNormalisableRange().start, 1.1f);
    EXPECT_EQ (midHi->getNormalisableRange().end, 22.0f);
}

TEST (ParamLayout, EveryLawPointRoundTrips)
{
    for (const auto& spec : { driveSpec(), midHiSpec() })
    {
        auto* p = product().get (spec.id);

        for (const auto& [position, value] : spec.law)
        {
            EXPECT_EQ (p->convertFrom0to1 (position), value) << spec.id << " at " << position;
            EXPECT_NEAR (p->convertTo0to1 (value), position, 1.0e-6f) << spec.id << " at " << value;
        }
    }
}

TEST (ParamLayout, LawEdgeCases)
{
    const LawPoints two { { 0.0f, 10.0f }, { 1.0f, 20.0f } };
    EXPECT_FLOAT_EQ (lawToPlain (two, 0.25f), 12.5f);
    EXPECT_FLOAT_EQ (lawToNormalised (two, 17.5f), 0.75f);

    // A flat run: plain to normalised gives the run's first point.
    const LawPoints flat { { 0.0f, 0.0f }, { 0.25f, 5.0f }, { 0.5f, 5.0f }, { 1.0f, 10.0f } };
    EXPECT_FLOAT_EQ (lawToNormalised (flat, 5.0f), 0.25f);

    // A zero-width segment gives its lower point's value; positions outside the ends hold the end values.
    const LawPoints step { { 0.2f, 1.0f }, { 0.5f, 2.0f }, { 0.5f, 3.0f }, { 0.8f, 4.0f } };
    EXPECT_FLOAT_EQ (lawToPlain (step, 0.5f), 2.0f);
    EXPECT_FLOAT_EQ (lawToPlain (step, 0.1f), 1.0f);
    EXPECT_FLOAT_EQ (lawToPlain (step, 0.9f), 4.0f);
}

namespace
{
std::uint32_t bitsOf (float x)
{
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}
} // namespace

// The bisection along a one-way law finds the walk's segment: every point, the
// floats next to it, midpoints, beyond both ends, infinities, zeros of both
// signs and NaN give the same bits. Laws that turn back, or hold a NaN, are
// not one-way.
TEST (ParamLayout, OneWayLawsConvertAsTheWalkDoes)
{
    const float inf = std::numeric_limits<float>::infinity();
    const LawPoints oneWay[] = {
        driveSpec().law,
        midHiSpec().law,
        { { 0.0f, 10.0f }, { 1.0f, 20.0f } },
        { { 0.0f, 0.0f }, { 0.25f, 5.0f }, { 0.5f, 5.0f }, { 1.0f, 10.0f } },
        { { 0.2f, 1.0f }, { 0.5f, 2.0f }, { 0.5f, 3.0f }, { 0.8f, 4.0f } },
        { { 0.0f, 3.0f }, { 0.5f, 3.0f }, { 1.0f, 3.0f } },
        { { 0.0f, 9.0f }, { 0.3f, 4.0f }, { 0.6f, 4.0f }, { 1.0f, -2.0f } },
    };

    // And laws of every length up to 41 points (the longest knob law), rising and
    // falling, with a flat stretch, so that the halving meets odd and even counts.
    std::vector<LawPoints> laws (std::begin (oneWay), std::end (oneWay));

    for (int n = 2; n <= 41; ++n)
    {
        std::vector<float> rising, falling;

        for (int i = 0; i < n; ++i)
        {
            const float v = 0.37f * (float) (i == n / 2 && i > 0 ? i - 1 : i) - 3.0f;
            rising.push_back (v);
            falling.push_back (-v);
        }

        laws.push_back (evenLaw (rising));
        laws.push_back (evenLaw (falling));
    }

    for (const auto& law : laws)
    {
        ASSERT_TRUE (lawRunsOneWay (law));
        std::vector<float> probes { inf, -inf, std::nanf (""), 0.0f, -0.0f, 1.0e30f, -1.0e30f };

        for (size_t i = 0; i < law.size(); ++i)
        {
            const float v = law[i].second;
            probes.insert (probes.end(), { v, std::nextafter (v, inf), std::nextafter (v, -inf) });

            if (i + 1 < law.size())
                probes.push_back (0.5f * (v + law[i + 1].second));
        }

        for (float v : probes)
            EXPECT_EQ (bitsOf (lawToNormalisedOneWay (law, v)), bitsOf (lawToNormalised (law, v))) << v;
    }

    EXPECT_FALSE (lawRunsOneWay ({ { 0.0f, 0.0f }, { 0.5f, 5.0f }, { 1.0f, 2.0f } }));
    EXPECT_FALSE (lawRunsOneWay ({ { 0.0f, 0.0f }, { 0.5f, std::nanf ("") }, { 1.0f, 2.0f } }));
}

// The audio thread reads each law parameter through getValue(), whose range keeps its
// last conversion: at the defaults (Drive's is a plain 0), then through changes,
// repeats and hostile normalised values written as a host writes them, a first and a
// second read both give the law's own position of the stored plain value, bit for bit.
TEST (ParamLayout, LawParametersReadTheLawsPositionOfTheirValueAfterEveryWrite)
{
    Published published (product().specs);
    std::vector<juce::RangedAudioParameter*> params; // getValue and setValue are public here
    std::vector<juce::AudioParameterFloat*> plains;  // and get() here
    std::vector<LawInverse> inverses;

    for (const auto& spec : published.specs)
    {
        if (spec.kind != ParamSpec::continuous || spec.law.size() < 2)
            continue;

        auto* p = dynamic_cast<juce::AudioParameterFloat*> (published.get (spec.id));
        ASSERT_NE (p, nullptr) << spec.id;
        params.push_back (p);
        plains.push_back (p);
        inverses.emplace_back (spec.law);
    }

    ASSERT_GE (params.size(), 2u);

    const auto check = [&] (const juce::String& when) {
        for (size_t i = 0; i < params.size(); ++i)
        {
            const auto& inverse = inverses[i];
            const auto expected = bitsOf (juce::jlimit (0.0f, 1.0f, inverse.toNormalised (inverse.snap (plains[i]->get()))));
            ASSERT_EQ (bitsOf (params[i]->getValue()), expected) << params[i]->paramID << " " << when;
            ASSERT_EQ (bitsOf (params[i]->getValue()), expected) << params[i]->paramID << " read again " << when;
        }
    };

    check ("at its default");

    std::mt19937 rng (11);
    std::uniform_real_distribution<float> position (-0.2f, 1.2f);
    const float hostile[] = { std::nanf (""), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), -0.0f, 0.0f, 1.0f, 1.0e-40f,
                              0.5f }; // Drive's 0 dB point: a plain value of exactly 0

    for (int round = 0; round < 400; ++round)
    {
        for (size_t i = 0; i < params.size(); ++i)
        {
            // Some rounds leave a parameter where it was, so its last conversion is used.
            if (round % 3 == 2 && i % 2 == 0)
                continue;

            params[i]->setValue (round % 5 == 4 ? hostile[(size_t) round / 5 % std::size (hostile)] : position (rng));
        }

        check ("round " + juce::String (round));
    }
}

// A law's range keeps its last conversion each way for the next look at the same value:
// whatever it converted before, from whichever thread, each value gives the law's own
// position and each position the law's own value.
TEST (ParamLayout, TheLawRangeConvertsEveryValueAsTheLawDoesWhateverCameBefore)
{
    const float inf = std::numeric_limits<float>::infinity();

    for (const auto& spec : { driveSpec(), midHiSpec() })
    {
        const LawInverse inverse (spec.law);
        const auto expected = [&inverse] (float v) { return bitsOf (juce::jlimit (0.0f, 1.0f, inverse.toNormalised (v))); };
        const auto range = makeRange (spec);

        // Each value after itself, after its neighbours and after values of the same
        // position; zeros of both signs and NaN by their bits.
        std::vector<float> values { 0.0f, -0.0f, 0.0f, std::nanf (""), inf, -inf, inverse.lo, inverse.hi, inverse.lo };

        for (const auto& point : spec.law)
            values.insert (values.end(), { point.second, point.second, std::nextafter (point.second, inf), point.second,
                                           std::nextafter (point.second, -inf), 0.5f * (point.second + inverse.lo) });

        for (float v : values)
            ASSERT_EQ (bitsOf (range.convertTo0to1 (v)), expected (v)) << spec.id << " at " << v;

        // Two threads converting values of their own through one range (copies share what
        // it keeps, as a parameter's copy of its range does): how many came out wrong.
        const auto shared = range;
        const auto wrongFromTwoThreads = [&] (const std::vector<float>& xs, auto convert, auto expectedOf) {
            int wrong[2] = {};
            std::thread other ([&] {
                for (int round = 0; round < 20000; ++round)
                    for (size_t i = 0; i < xs.size(); i += 2)
                        wrong[0] += bitsOf (convert (shared, xs[i])) != expectedOf (xs[i]) ? 1 : 0;
            });

            for (int round = 0; round < 20000; ++round)
                for (size_t i = 1; i < xs.size(); i += 2)
                    wrong[1] += bitsOf (convert (range, xs[i])) != expectedOf (xs[i]) ? 1 : 0;

            other.join();
            return wrong[0] + wrong[1];
        };

        EXPECT_EQ (wrongFromTwoThreads (
                       values, [] (const auto& r, float v) { return r.convertTo0to1 (v); }, expected),
                   0)
            << spec.id;

        // The other way, positions to plain values, likewise: each position after itself,
        // its neighbours and the hostile ones, then from two threads.
        const auto plainOf = [&spec] (float x) { return bitsOf (lawToPlain (spec.law, juce::jlimit (0.0f, 1.0f, x))); };
        std::vector<float> positions { 0.0f, -0.0f, 0.0f, std::nanf (""), inf, -inf, 1.0f, 0.0f, 1.0f };

        for (const auto& point : spec.law)
            positions.insert (positions.end(), { point.first, point.first, std::nextafter (point.first, inf), point.first,
                                                 std::nextafter (point.first, -inf), 0.5f * point.first });

        for (float x : positions)
            ASSERT_EQ (bitsOf (range.convertFrom0to1 (x)), plainOf (x)) << spec.id << " at " << x;

        EXPECT_EQ (wrongFromTwoThreads (
                       positions, [] (const auto& r, float x) { return r.convertFrom0to1 (x); }, plainOf),
                   0)
            << spec.id;
    }
}

// The parameter tree tells its listeners of every change, from any thread, though it
// takes no lock for a change while it has none: one added hears each change after it,
// and none once removed.
TEST (ParamLayout, TreeListenersHearTheChangesMadeWhileTheyListen)
{
    Published published ({ driveSpec(), midHiSpec() });
    auto& tree = published.processor->tree;
    auto* drive = published.get ("drive");

    struct Counter : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String&, float v) override
        {
            ++heard;
            last = v;
        }

        std::atomic<int> heard { 0 };
        std::atomic<float> last { 0.0f };
    } first, second;

    drive->setValueNotifyingHost (0.2f); // no one listens yet
    tree.addParameterListener ("drive", &first);
    drive->setValueNotifyingHost (0.7f);
    EXPECT_EQ (first.heard, 1);
    EXPECT_EQ (first.last, drive->convertFrom0to1 (drive->getValue()));

    std::thread audio ([drive] { drive->setValueNotifyingHost (0.3f); });
    audio.join();
    EXPECT_EQ (first.heard, 2);

    tree.addParameterListener ("drive", &second);
    tree.addParameterListener ("midHiTune", &second);
    drive->setValueNotifyingHost (0.4f);
    published.get ("midHiTune")->setValueNotifyingHost (0.9f);
    EXPECT_EQ (first.heard, 3);
    EXPECT_EQ (second.heard, 2);

    tree.removeParameterListener ("drive", &first);
    drive->setValueNotifyingHost (0.5f);
    EXPECT_EQ (first.heard, 3);
    EXPECT_EQ (second.heard, 3);

    tree.removeParameterListener ("drive", &second);
    drive->setValueNotifyingHost (0.6f);
    EXPECT_EQ (second.heard, 3);
    published.get ("midHiTune")->setValueNotifyingHost (0.1f);
    EXPECT_EQ (second.heard, 4);
    tree.removeParameterListener ("midHiTune", &second);
}

TEST (ParamLayout, RecordWithoutLawUsesSkewedRangeWithInterval)
{
    ParamSpec s;
    s.minimum = 20.0f;
    s.maximum = 20000.0f;
    s.skew = 0.3f;
    s.interval = 1.0f;
    const auto range = makeRange (s);
    const juce::NormalisableRange<float> reference (20.0f, 20000.0f, 1.0f, 0.3f);

    for (float x : { 0.0f, 0.1f, 0.37f, 0.5f, 0.9f, 1.0f })
        EXPECT_EQ (range.convertFrom0to1 (x), reference.convertFrom0to1 (x)) << x;

    for (float v : { 20.0f, 440.4f, 1000.0f, 19999.0f })
        EXPECT_EQ (range.convertTo0to1 (v), reference.convertTo0to1 (v)) << v;

    EXPECT_EQ (range.snapToLegalValue (440.4f), 440.0f);
    EXPECT_EQ (range.interval, 1.0f);
}

TEST (ParamLayout, NonFiniteNormalisedValueMapsToTheStart)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    for (const char* id : { "drive", "midHiTune", "bassComp", "bassSound" })
    {
        auto* p = product().get (id);
        const float start = p->convertFrom0to1 (0.0f);
        const float end = p->convertFrom0to1 (1.0f);

        EXPECT_EQ (p->convertFrom0to1 (nan), start) << id;
        EXPECT_EQ (p->convertFrom0to1 (-inf), start) << id;
        EXPECT_EQ (p->convertFrom0to1 (inf), end) << id << ": clamped by the host parameter";

        p->setValue (nan);
        EXPECT_EQ (p->getValue(), 0.0f) << id;
        EXPECT_EQ (p->getText (nan, 0), p->getText (0.0f, 0)) << id;

        p->setValue (p->getDefaultValue());
    }
}

TEST (FormatValue, NumbersUnitsAndChoices)
{
    ParamSpec s;
    s.decimals = 0;
    EXPECT_EQ (formatValue (s, 12.5f), "13");
    s.decimals = -2;
    EXPECT_EQ (formatValue (s, 12.5f), "13");
    s.decimals = 1;
    s.unit = ":1";
    EXPECT_EQ (formatValue (s, 4.0f), "4.0:1");
    s.unit = "%";
    EXPECT_EQ (formatValue (s, 4.0f), "4.0 %");

    auto toggle = activeSpec();
    EXPECT_EQ (formatValue (toggle, 0.49f), "Off");
    EXPECT_EQ (formatValue (toggle, 0.5f), "On");

    auto choice = choiceSpec();
    EXPECT_EQ (formatValue (choice, 1.5f), "Hard");
    EXPECT_EQ (formatValue (choice, -1.0f), "Soft");
    EXPECT_EQ (formatValue (choice, 9.0f), "Hard");
    choice.choices.clear();
    EXPECT_EQ (formatValue (choice, 0.0f), "");
    choice.choices = { "Only" };
    EXPECT_EQ (formatValue (choice, 3.0f), "Only");
}

TEST (FormatValue, DisplayMap)
{
    ParamSpec s;
    s.minimum = 0.0f;
    s.maximum = 20.0f;
    s.displayMap = { { 0.0, 20.0 }, { 20.0, 20000.0 } };
    s.mapUnit = "Hz";
    const juce::String dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));

    struct Case
    {
        bool log;
        bool replace;
        float value;
        juce::String text;
    };
    const Case cases[] = {
        { true, false, 10.0f, "632 Hz" + dot + "10.0" },
        { false, false, 10.0f, "10010 Hz" + dot + "10.0" },
        { true, true, 10.0f, "632.5 Hz" },
        { false, true, 30.0f, "29990.0 Hz" }, // beyond the last key: the last segment extends
        { false, false, 0.0f, "20 Hz" + dot + "0.0" },
    };

    for (const auto& c : cases)
    {
        s.mapLog = c.log;
        s.mapReplace = c.replace;
        EXPECT_EQ (formatValue (s, c.value), c.text) << c.value << " log " << c.log << " replace " << c.replace;
    }

    // Automatic decimals are chosen from the unrounded magnitude.
    ParamSpec identity;
    identity.decimals = 1;
    identity.displayMap = { { 0.0, 0.0 }, { 100.0, 100.0 } };
    identity.mapUnit = "x";
    EXPECT_EQ (formatValue (identity, 9.96f).upToFirstOccurrenceOf (" ", false, false), "10.0");
    EXPECT_EQ (formatValue (identity, 10.0f).upToFirstOccurrenceOf (" ", false, false), "10");
    EXPECT_EQ (formatValue (identity, 0.996f).upToFirstOccurrenceOf (" ", false, false), "1.00");

    // One point is no map; a log map floors its values at 1e-12.
    identity.displayMap = { { 0.0, 5.0 } };
    EXPECT_EQ (formatValue (identity, 3.0f), "3.0");
    identity.displayMap = { { 0.0, 0.0 }, { 1.0, 1.0 } };
    identity.mapLog = true;
    identity.mapReplace = true;
    identity.decimals = 6;
    EXPECT_EQ (formatValue (identity, 0.5f), "0.000001 x");
}
