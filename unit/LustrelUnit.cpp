#include "unit/LustrelUnit.h"
#include "client/hw/editor/HwEditor.h"

#include "client/hw/HwIds.h"
#include "client/hw/HwProcessor.h"
#include "unit/LustrelLaws.h"
#include "unit/LustrelPort.h"
#include "unit/LustrelResources.h"

#include <utility>

// The maker's web site, where the manual lives, and the maker's name: the build's
// settings (QN_MANUAL_SITE and QN_MAKER_NAME, the root CMakeLists.txt).
#if ! defined(QN_MANUAL_SITE) || ! defined(LUSTREL_MAKER)
 #error "QN_MANUAL_SITE and LUSTREL_MAKER come from the build (unit/CMakeLists.txt)"
#endif

namespace lustrel
{

namespace
{
    using quarnel::hw::ParamSpec;

    ParamSpec continuous (const char* id, const char* name, float minimum, float maximum, float defaultValue,
                          const char* unit, int decimals, const char* minLabel, const char* description)
    {
        ParamSpec p;
        p.id = id;
        p.name = name;
        p.kind = ParamSpec::continuous;
        p.minimum = minimum;
        p.maximum = maximum;
        p.defaultValue = defaultValue;
        p.unit = unit;
        p.decimals = decimals;
        p.minLabel = minLabel;
        p.description = juce::String::fromUTF8 (description);
        return p;
    }

    juce::String textResource (const char* fileName)
    {
        int size = 0;
        const char* bytes = data (fileName, size);
        return bytes != nullptr ? juce::String::fromUTF8 (bytes, size) : juce::String();
    }

    std::vector<ParamSpec> parameters()
    {
        std::vector<ParamSpec> params;
        params.reserve (ids::count);

        params.push_back (continuous (ids::drive, "Drive", -20.672f, 5.609f, 0.0f, "dB", 1, "",
                                      "The level into the unit's processing, in dB (its own gain law): more drive, more effect."));
        params.back().law = laws::drive();

        params.push_back (continuous (ids::bassSound, "Bass Sound", -10.0f, 10.0f, 0.0f, "", 1, "",
                                      "The bass character: SOFT (left) is a round, deep boost, TIGHT (right) a firmer, punchier one."));

        params.push_back (continuous (ids::bassComp, "Bass Compression", 0.0f, 20.0f, 0.0f, "", 1, "OFF",
                                      "Compresses the bass the BASS SOUND adds, so it stays even."));

        params.push_back (continuous (ids::midHiTune, "Mid-Hi Tune", 1.1f, 22.0f, 2.8f, "kHz", 2, "",
                                      "Where the mid-high process works, from 22 kHz (left) down to 1.1 kHz (right)."));
        params.back().law = laws::midHiTune();

        params.push_back (continuous (ids::processAmount, "Process", 0.0f, 20.0f, 0.0f, "", 1, "OFF",
                                      "How much of the bass and mid-high processing is added: the main amount."));

        params.push_back (continuous (ids::lcEq, "LC-EQ", 0.0f, 20.0f, 10.0f, "", 1, "",
                                      "Where the coil-capacitor high EQ that INTENSITY drives sits, LOW to HIGH."));

        params.push_back (continuous (ids::intensity, "Intensity", 0.0f, 20.0f, 0.0f, "", 1, "OFF",
                                      "How much the LC-EQ lifts the top end."));

        params.push_back (continuous (ids::stereoExpander, "Stereo Expander", 0.0f, 20.0f, 0.0f, "", 1, "OFF",
                                      "Widens the stereo image (the side signal up)."));

        {
            auto p = continuous (ids::outputGain, "Output", -20.672f, 5.609f, 0.0f, "dB", 1, "",
                                 "The level after the unit, in dB (its own gain law).");
            p.group = "OUTPUT";
            p.role = "level";
            params.push_back (std::move (p));
            params.back().law = laws::output();
        }

        {
            auto p = continuous (ids::active, "Active", 0.0f, 1.0f, 1.0f, "", 0, "",
                                 "Switches the processing in (lit) or out: out is the dry signal, time-aligned, with a short crossfade.");
            p.kind = ParamSpec::toggle;
            params.push_back (std::move (p));
        }

        return params;
    }

    std::map<juce::String, quarnel::hw::FaceSpec::Binding> bindings()
    {
        using Binding = quarnel::hw::FaceSpec::Binding;
        auto to = [] (const juce::String& target) {
            Binding b;
            b.target = target;
            return b;
        };

        std::map<juce::String, Binding> map;
        map["drive"] = to (ids::drive);
        map["bass_sound"] = to (ids::bassSound);
        map["bass_comp"] = to (ids::bassComp);
        map["mid_hi_tune"] = to (ids::midHiTune);
        map["process"] = to (ids::processAmount);
        map["lc_eq"] = to (ids::lcEq);
        map["intensity"] = to (ids::intensity);
        map["stereo_expander"] = to (ids::stereoExpander);
        map["active"] = to (ids::active);

        auto power = to (quarnel::hw::bypassId);
        power.invert = true;    // lit while the unit runs
        power.keepParam = true; // and a click on it bypasses
        map["power"] = power;

        map["led_clip"] = to ("out:-0.1");
        map["led_gr"] = to ("param:bassComp");
        return map;
    }

    quarnel::hw::FaceSpec::ResponsePart processPart()
    {
        quarnel::hw::FaceSpec::ResponsePart part;
        part.name = "PROCESS";
        part.paramIds.add (ids::intensity);
        part.tags.push_back ({ "BASS", 20.0f, 350.0f, false });
        part.tags.push_back ({ "MID-HI", 700.0f, 20000.0f, false });
        part.tags.push_back ({ "INTENSITY", 1000.0f, 20000.0f, true });
        return part;
    }
} // namespace

quarnel::hw::UnitSpec makeUnit()
{
    quarnel::hw::UnitSpec spec;

    auto& info = spec.info;
    info.codeName = "Lustrel";
    info.shortName = "QN-R38";
    info.name = "QN-R38 Enhancer";
    info.registeredName = juce::String::fromUTF8 (LUSTREL_PLUGIN_NAME);
    info.description = "Psychoacoustic Enhancer";
    info.presetExtension = ".lustrelpreset";
    info.formerNames = juce::StringArray { "QN-5814" };
    info.manualUrl = juce::String (QN_MANUAL_SITE) + "/qn-r38-enhancer-manual";
    info.version = LUSTREL_VERSION;
    info.maker = LUSTREL_MAKER;

    spec.params = parameters();

    quarnel::hw::Preset init;
    init.name = "Init";
    spec.presets.push_back (std::move (init));

    spec.makePort = []() -> std::unique_ptr<quarnel::hw::Port> { return std::make_unique<LustrelPort>(); };

    // A mono bus reaches the port as two equal channels.
    spec.monoSilentRight = false;

    auto& face = spec.face;
    face.controlsJson = textResource ("controls.json");
    face.bindings = bindings();
    face.imageLoader = &image;
    face.themeJson = textResource ("theme.json");
    face.displays = { quarnel::hw::DisplayKind::paramReadouts,
                      quarnel::hw::DisplayKind::processCurve,
                      quarnel::hw::DisplayKind::stereoScope };
    face.meterSource = "out";
    face.modeLine = "DRIVE {drive}";
    face.grRange = 0.0f;
    face.responseParts = { processPart() };
    face.curveRangeDb = 12.0f;
    face.settleSeconds = 1.0f;
    face.readoutParams = juce::StringArray { ids::processAmount, ids::bassSound, ids::midHiTune, ids::intensity };

    return spec;
}

} // namespace lustrel

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    quarnel::hw::installEditor();
    return new quarnel::hw::Processor (lustrel::makeUnit());
}
