#include "LustrelTestSupport.h"

#include "client/hw/HwFloatParameter.h"
#include "client/hw/HwIds.h"
#include "client/hw/HwParamLayout.h"
#include "unit/LustrelResources.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace lustrel;
using quarnel::hw::FaceSpec;
using quarnel::hw::UnitSpec;

// ---- the host parameters, as the framework publishes them ---------------------

struct HostParam
{
    const char* id;
    const char* name;
    float defaultNormalised;
    float plainAt0, plainAt1;
    const char* defaultText;
};

const HostParam hostParams[] = {
    { "drive", "Drive", 0.5f, -20.672f, 5.609f, "0.0 dB" },
    { "bassSound", "Bass Sound", 0.5f, -10.0f, 10.0f, "0.0" },
    { "bassComp", "Bass Compression", 0.0f, 0.0f, 20.0f, "OFF" },
    { "midHiTune", "Mid-Hi Tune", 0.5f, 22.0f, 1.1f, "2.80 kHz" },
    { "processAmount", "Process", 0.0f, 0.0f, 20.0f, "OFF" },
    { "lcEq", "LC-EQ", 0.5f, 0.0f, 20.0f, "10.0" },
    { "intensity", "Intensity", 0.0f, 0.0f, 20.0f, "OFF" },
    { "stereoExpander", "Stereo Expander", 0.0f, 0.0f, 20.0f, "OFF" },
    { "outputGain", "Output", 0.5f, -20.672f, 5.609f, "0.0 dB" },
    { "active", "Active", 1.0f, 0.0f, 1.0f, "On" },
};
static_assert (std::size (hostParams) == lustrel::ids::count, "a row for every host parameter");

// The processor names itself as the plug-in build registers it (the VST3's name).
TEST (LustrelHostParameters, RegisteredNameComesFromTheBuild)
{
    auto processor = lustrel::test::makeProcessor();
    ASSERT_NE (processor, nullptr);
    EXPECT_EQ (processor->getName(), juce::String (LUSTREL_PLUGIN_NAME));
    EXPECT_EQ (processor->getName(), "QN-R38 Enhancer Free Demo");
    EXPECT_EQ (processor->getAlternateDisplayNames(), juce::StringArray ("QN-R38 Free Demo"));
}

TEST (LustrelHostParameters, IdsNamesDefaultsRangesAndTextsInPortOrder)
{
    auto processor = lustrel::test::makeProcessor();
    ASSERT_NE (processor, nullptr);
    ASSERT_EQ (processor->getParams().size(), std::size (hostParams));

    for (size_t i = 0; i < std::size (hostParams); ++i)
    {
        const auto& want = hostParams[i];
        SCOPED_TRACE (want.id);
        auto* p = processor->getParams()[i];
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), want.id);
        EXPECT_EQ (p->getName (64), want.name);
        EXPECT_EQ (p->getDefaultValue(), want.defaultNormalised);
        EXPECT_EQ (p->getValue(), want.defaultNormalised);
        EXPECT_NEAR (p->convertFrom0to1 (0.0f), want.plainAt0, 1e-6f);
        EXPECT_NEAR (p->convertFrom0to1 (1.0f), want.plainAt1, 1e-6f);
        EXPECT_EQ (quarnel::hw::valueText (*p), want.defaultText); // as the editor shows it
        EXPECT_EQ (p->getVersionHint(), 1);
    }

    // The framework's bypass comes last and is the one the wrappers use.
    auto* bypass = processor->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (processor->getParameters().size(), (int) std::size (hostParams) + 1);
    EXPECT_EQ (processor->getParameters().getLast(), bypass);
    EXPECT_EQ (bypass->getName (64), "Bypass");
    EXPECT_EQ (bypass->getValue(), 0.0f);
}

struct ValueText
{
    const char* id;
    float normalised;
    const char* text;
};

TEST (LustrelHostParameters, ValueLawsThroughTheHostParameters)
{
    const ValueText cases[] = {
        { "drive", 0.0f, "-20.7 dB" },
        { "drive", 0.55f, "0.9 dB" }, // 0.926
        { "drive", 1.0f, "5.6 dB" },
        { "outputGain", 0.025f, "-19.3 dB" }, // a point of its own: -19.26
        { "outputGain", 0.975f, "5.5 dB" },   // 5.534
        { "midHiTune", 0.0f, "22.00 kHz" },
        { "midHiTune", 0.525f, "2.60 kHz" }, // halfway between 2.8 and 2.4
        { "midHiTune", 1.0f, "1.10 kHz" },
        { "bassSound", 0.0f, "-10.0" },
        { "bassComp", 0.25f, "5.0" },
        { "stereoExpander", 1.0f, "20.0" },
        { "active", 0.0f, "Off" },
    };

    auto processor = lustrel::test::makeProcessor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.normalised));
        auto* p = processor->parameter (c.id);
        ASSERT_NE (p, nullptr);
        p->setValueNotifyingHost (c.normalised);
        EXPECT_EQ (quarnel::hw::valueText (*p), c.text);
    }

    auto* tune = processor->parameter ("midHiTune");
    EXPECT_FLOAT_EQ (tune->convertTo0to1 (2.8f), 0.5f);
    EXPECT_FLOAT_EQ (tune->convertTo0to1 (1.1f), 1.0f);

    // Output shares Drive's values at every multiple of 0.05.
    auto* drive = processor->parameter ("drive");
    auto* output = processor->parameter ("outputGain");

    for (int k = 0; k <= 20; ++k)
        EXPECT_EQ (output->convertFrom0to1 ((float) k / 20.0f), drive->convertFrom0to1 ((float) k / 20.0f)) << k;
}

TEST (LustrelHostParameters, OnlyOutputCarriesAGroup)
{
    const auto spec = makeUnit();

    for (const auto& p : spec.params)
    {
        SCOPED_TRACE (p.id);
        EXPECT_EQ (p.group, p.id == "outputGain" ? "OUTPUT" : "");
        EXPECT_EQ (p.role, p.id == "outputGain" ? "level" : "");
        EXPECT_FALSE (p.description.isEmpty());
        EXPECT_EQ (p.skew, 1.0f);
        EXPECT_EQ (p.interval, 0.0f);
    }
}

// ---- identity, programs, mono handling ----------------------------------------

TEST (LustrelUnit, IdentityProgramAndMonoFlags)
{
    const auto spec = makeUnit();
    EXPECT_EQ (spec.info.codeName, "Lustrel");
    EXPECT_EQ (spec.info.shortName, "QN-R38");
    EXPECT_EQ (spec.info.name, "QN-R38 Enhancer");
    EXPECT_EQ (spec.info.description, "Psychoacoustic Enhancer");
    EXPECT_EQ (spec.info.presetExtension, ".lustrelpreset");
    EXPECT_EQ (spec.info.formerNames, juce::StringArray ("QN-5814"));
    EXPECT_EQ (spec.info.manualUrl, QN_MANUAL_SITE "/qn-r38-enhancer-manual"); // the build's site
    EXPECT_EQ (spec.info.version, LUSTREL_VERSION);                            // the root project()'s
    EXPECT_EQ (spec.info.maker, QN_MAKER_NAME);                                // the build's

    ASSERT_EQ (spec.presets.size(), 1u);
    EXPECT_EQ (spec.presets[0].name, "Init");
    EXPECT_TRUE (spec.presets[0].values.empty());

    EXPECT_FALSE (spec.monoSilentRight);
    EXPECT_FALSE (spec.monoNullRight);

    auto processor = lustrel::test::makeProcessor();
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getProgramName (0), "Init");
    EXPECT_EQ (processor->getLatencySamples(), 16);
}

TEST (LustrelUnit, EveryProgramHasAName)
{
    auto processor = lustrel::test::makeProcessor();

    for (int i = 0; i < processor->getNumPrograms(); ++i)
        EXPECT_FALSE (processor->getProgramName (i).trim().isEmpty()) << i;
}

// ---- the face description ------------------------------------------------------

TEST (LustrelFace, BindingsDisplaysAndProcessPart)
{
    const auto face = makeUnit().face;

    const std::pair<const char*, const char*> targets[] = {
        { "active", "active" },
        { "bass_comp", "bassComp" },
        { "bass_sound", "bassSound" },
        { "drive", "drive" },
        { "intensity", "intensity" },
        { "lc_eq", "lcEq" },
        { "led_clip", "out:-0.1" },
        { "led_gr", "param:bassComp" },
        { "mid_hi_tune", "midHiTune" },
        { "power", "bypass" },
        { "process", "processAmount" },
        { "stereo_expander", "stereoExpander" },
    };

    ASSERT_EQ (face.bindings.size(), std::size (targets));

    for (const auto& [control, target] : targets)
    {
        SCOPED_TRACE (control);
        auto it = face.bindings.find (control);
        ASSERT_NE (it, face.bindings.end());
        const auto& b = it->second;
        const bool power = juce::String (control) == "power";
        EXPECT_EQ (b.target, target);
        EXPECT_EQ (b.invert, power);
        EXPECT_EQ (b.keepParam, power);
        EXPECT_TRUE (b.modes.isEmpty());
        EXPECT_EQ (b.defaultIndex, 0);
        EXPECT_EQ (b.value, -1.0f);
        EXPECT_TRUE (b.overrideParam.isEmpty());
        EXPECT_FALSE (b.latching);
        EXPECT_EQ (b.bitMask, 0);
    }

    using quarnel::hw::DisplayKind;
    EXPECT_EQ (face.displays, (std::vector<DisplayKind> { DisplayKind::paramReadouts, DisplayKind::processCurve,
                                                          DisplayKind::stereoScope }));
    EXPECT_EQ (face.meterSource, "out");
    EXPECT_EQ (face.grRange, 0.0f);
    EXPECT_EQ (face.modeLine, "DRIVE {drive}");
    EXPECT_TRUE (face.readoutLines.empty());
    EXPECT_TRUE (face.eqBands.empty());
    EXPECT_EQ (face.curveRangeDb, 12.0f);
    EXPECT_EQ (face.settleSeconds, 1.0f);
    EXPECT_EQ (face.readoutParams, juce::StringArray ({ "processAmount", "bassSound", "midHiTune", "intensity" }));

    ASSERT_EQ (face.responseParts.size(), 1u);
    const auto& part = face.responseParts[0];
    EXPECT_EQ (part.name, "PROCESS");
    EXPECT_EQ (part.paramIds, juce::StringArray ("intensity"));
    ASSERT_EQ (part.tags.size(), 3u);
    const std::tuple<const char*, float, float, bool> tags[] = {
        { "BASS", 20.0f, 350.0f, false }, { "MID-HI", 700.0f, 20000.0f, false }, { "INTENSITY", 1000.0f, 20000.0f, true }
    };

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (part.tags[i].label, std::get<0> (tags[i]));
        EXPECT_EQ (part.tags[i].lowHz, std::get<1> (tags[i]));
        EXPECT_EQ (part.tags[i].highHz, std::get<2> (tags[i]));
        EXPECT_EQ (part.tags[i].fromDifference, std::get<3> (tags[i]));
    }
}

TEST (LustrelFace, ControlsAndThemeComeFromThePackAsJson)
{
    const auto face = makeUnit().face;

    for (const auto* text : { &face.controlsJson, &face.themeJson })
    {
        ASSERT_FALSE (text->isEmpty());
        juce::var parsed;
        EXPECT_TRUE (juce::JSON::parse (*text, parsed).wasOk());
        EXPECT_TRUE (parsed.isObject());
    }

    int size = 0;
    const char* bytes = data ("controls.json", size);
    ASSERT_NE (bytes, nullptr);
    EXPECT_EQ (face.controlsJson, juce::String::fromUTF8 (bytes, size));

    ASSERT_TRUE (face.imageLoader != nullptr);
    EXPECT_TRUE (face.imageLoader ("knob.png").isValid());
    EXPECT_FALSE (face.imageLoader ("art.png").isValid());
}

// ---- fresh specs and independent processors -------------------------------------

void expectSameParams (const quarnel::hw::ParamSpec& a, const quarnel::hw::ParamSpec& b)
{
    EXPECT_EQ (a.id, b.id);
    EXPECT_EQ (a.name, b.name);
    EXPECT_EQ (a.kind, b.kind);
    EXPECT_EQ (a.minimum, b.minimum);
    EXPECT_EQ (a.maximum, b.maximum);
    EXPECT_EQ (a.defaultValue, b.defaultValue);
    EXPECT_EQ (a.unit, b.unit);
    EXPECT_EQ (a.decimals, b.decimals);
    EXPECT_EQ (a.choices, b.choices);
    EXPECT_EQ (a.description, b.description);
    EXPECT_EQ (a.group, b.group);
    EXPECT_EQ (a.role, b.role);
    EXPECT_EQ (a.minLabel, b.minLabel);
    EXPECT_EQ (a.onLabel, b.onLabel);
    EXPECT_EQ (a.law, b.law);
    EXPECT_EQ (a.displayMap, b.displayMap);
}

TEST (LustrelUnit, BuildingTwiceGivesEqualSpecsAndSeparatePorts)
{
    const UnitSpec a = makeUnit(), b = makeUnit();

    EXPECT_EQ (a.info.codeName, b.info.codeName);
    EXPECT_EQ (a.info.manualUrl, b.info.manualUrl);
    ASSERT_EQ (a.params.size(), b.params.size());

    for (size_t i = 0; i < a.params.size(); ++i)
        expectSameParams (a.params[i], b.params[i]);

    EXPECT_EQ (a.face.controlsJson, b.face.controlsJson);
    EXPECT_EQ (a.face.themeJson, b.face.themeJson);
    EXPECT_EQ (a.face.bindings.size(), b.face.bindings.size());

    ASSERT_TRUE (a.makePort != nullptr);
    auto p1 = a.makePort();
    auto p2 = a.makePort();
    auto p3 = b.makePort();
    ASSERT_NE (p1, nullptr);
    EXPECT_NE (p1.get(), p2.get());
    EXPECT_NE (p1.get(), p3.get());
    EXPECT_EQ (p1->latencySamples(), 16);
}

// Runs blocks of noise through a processor and returns the output.
std::vector<float> run (quarnel::hw::Processor& p, int blocks, int blockSize, std::uint32_t seed)
{
    const auto input = lustrel::test::noise ((size_t) (blocks * blockSize * 2), seed, 0.3f);
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input.data() + (size_t) ((2 * b + ch) * blockSize), blockSize);

        p.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockSize);
    }

    return out;
}

TEST (LustrelUnit, ProcessorsAreIndependentAndCanBeMadeAgainAndAgain)
{
    constexpr int blocks = 40, blockSize = 256;

    // Made and destroyed in both orders, as the wrappers do.
    for (int round = 0; round < 3; ++round)
    {
        auto first = lustrel::test::makeProcessor();
        auto second = lustrel::test::makeProcessor();
        ASSERT_NE (first, nullptr);
        ASSERT_NE (second, nullptr);
        (round % 2 == 0 ? first : second).reset();
    }

    auto a = lustrel::test::makeProcessor();
    auto b = lustrel::test::makeProcessor();
    a->prepareToPlay (48000.0, blockSize);
    b->prepareToPlay (48000.0, blockSize);

    for (const char* id : { "processAmount", "intensity", "stereoExpander", "bassComp" })
        a->parameter (id)->setValueNotifyingHost (1.0f);

    EXPECT_EQ (b->parameter ("processAmount")->getValue(), 0.0f);

    std::vector<float> outA, outB;

    for (int i = 0; i < blocks; i += 10) // interleaved, so shared state would show
    {
        auto partA = run (*a, 10, blockSize, 1000 + (std::uint32_t) i);
        auto partB = run (*b, 10, blockSize, 1000 + (std::uint32_t) i);
        outA.insert (outA.end(), partA.begin(), partA.end());
        outB.insert (outB.end(), partB.begin(), partB.end());
    }

    auto c = lustrel::test::makeProcessor();
    c->prepareToPlay (48000.0, blockSize);
    std::vector<float> outC;

    for (int i = 0; i < blocks; i += 10)
    {
        auto part = run (*c, 10, blockSize, 1000 + (std::uint32_t) i);
        outC.insert (outC.end(), part.begin(), part.end());
    }

    EXPECT_EQ (outB, outC); // b was not touched by a's settings or audio
    EXPECT_NE (outA, outB);
}

} // namespace
