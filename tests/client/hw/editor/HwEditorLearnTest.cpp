#include "tests/client/hw/MidiLearnTestAccess.h"
#include "tests/client/hw/editor/MenuData.h"
#include "tests/client/hw/editor/EditorTestAccess.h"
#include "tests/client/hw/editor/EditorTestSupport.h"
#include "tests/client/hw/TempHome.h"

#include "client/hw/editor/HwEditor.h"
#include "client/hw/editor/HwEditorLearn.h"
#include "client/hw/editor/HwEditorMenus.h"

#include <gtest/gtest.h>

using namespace quarnel::hw;
using namespace quarnel::hw::test;

namespace
{
const juce::String dash = juce::String::charToString ((juce::juce_wchar) 0x2013);
const juce::String arrow = juce::String::charToString ((juce::juce_wchar) 0x2190);

std::unique_ptr<Processor> makeDescribedProcessor()
{
    auto spec = makeStateSpec();
    spec.params[1].description = "How hard it bites.";
    return makeStateProcessor (std::move (spec));
}

EditorLearn::Control control (const char* id, const char* param, const char* label = "", juce::StringArray states = {})
{
    return { id, param, label, states };
}
} // namespace

TEST (EditorLearn, TooltipsAsATable)
{
    auto p = makeDescribedProcessor();
    p->parameter ("gain")->setValueNotifyingHost (0.25f);
    p->setViewProperty ("meterMode", 1);
    p->setViewProperty ("wild", 7);

    struct Case
    {
        const char* name;
        EditorLearn::Control control;
        float bypass;
        juce::String expected;
    };

    const Case cases[] = {
        { "continuous without description: two lines", control ("k1", "gain", "DRIVE"), 0.0f,
          "DRIVE: 0.25\n0.00 " + dash + " 1.00. Double-click for 0.50." },
        { "no label: the parameter's name", control ("k1", "gain"), 0.0f,
          "Gain: 0.25\n0.00 " + dash + " 1.00. Double-click for 0.50." },
        { "choice with a description", control ("s1", "mode"), 0.0f,
          "Mode: Soft\nHow hard it bites.\nSoft / Medium / Hard." },
        { "toggle adds nothing", control ("t1", "on", "POWER"), 0.0f, "POWER: On" },
        { "bypass off", control ("pw", "bypass", "POWER"), 0.0f, "POWER: On\nSwitches the unit in and out." },
        { "bypass on", control ("pw", "bypass", "POWER"), 1.0f, "POWER: Off (bypassed)\nSwitches the unit in and out." },
        { "view property in range", control ("m", "view:meterMode", "METER", { "IN", "OUT" }), 0.0f, "METER: OUT" },
        { "view property out of range", control ("w", "view:wild", "WILD", { "A", "B" }), 0.0f, "WILD" },
        { "view property never set reads 0", control ("u", "view:unset", "", { "A", "B" }), 0.0f, "u: A" },
        { "lamp without parameter: its id", control ("clip", ""), 0.0f, "clip" },
        { "unknown parameter: the label", control ("x", "nosuch", "X"), 0.0f, "X" },
    };

    for (const auto& c : cases)
    {
        p->getBypassParam()->setValueNotifyingHost (c.bypass);
        EXPECT_EQ (EditorLearn::tooltip (*p, c.control), c.expected) << c.name;
    }
}

TEST (EditorLearn, LearnMenuFollowsArmingAndMappings)
{
    auto p = makeStateProcessor();
    const auto gain = control ("k1", "gain", "DRIVE");
    const auto describe = [&] (const EditorLearn::Control& c) { return describeMenu (EditorLearn::learnMenu (*p, c)).joinIntoString ("\n"); };

    EXPECT_EQ (describe (control ("clip", "")), "");
    EXPECT_EQ (describe (control ("m", "view:meterMode")), "");
    EXPECT_EQ (describe (gain), "# DRIVE\n1 MIDI Learn\n2 No MIDI controller mapped (off)\n---\n3 Clear all MIDI mappings (off)");

    EditorLearn::choose (*p, gain, EditorLearn::learnId);
    EXPECT_EQ (EditorLearn::armedParam (p->getMidiLearn()), "gain");
    EXPECT_EQ (describe (gain), "# DRIVE\n4 Cancel MIDI Learn\n2 No MIDI controller mapped (off)\n---\n3 Clear all MIDI mappings (off)");
    EXPECT_EQ (describe (control ("s", "mode")), "# Mode\n1 MIDI Learn\n2 No MIDI controller mapped (off)\n---\n3 Clear all MIDI mappings (off)");

    EditorLearn::choose (*p, gain, EditorLearn::cancelId);
    EXPECT_EQ (p->getMidiLearn().getState(), MidiLearn::idle);

    // Controller 7 on channel 2, and a second mapping of the same parameter.
    MidiLearn::TestAccess::addMapping (p->getMidiLearn(), { 7, 2, "gain" });
    MidiLearn::TestAccess::addMapping (p->getMidiLearn(), { 9, 1, "gain" });
    MidiLearn::TestAccess::addMapping (p->getMidiLearn(), { 5, 1, "mode" });
    EXPECT_EQ (describe (gain), "# DRIVE\n1 MIDI Learn\n2 Forget CC 7 (channel 2)\n---\n3 Clear all MIDI mappings");

    EditorLearn::choose (*p, gain, EditorLearn::forgetId);
    ASSERT_EQ (p->getMidiLearn().getMappings().size(), 1u);
    EXPECT_EQ (p->getMidiLearn().getMappings()[0].paramId, "mode");

    EditorLearn::choose (*p, gain, EditorLearn::clearAllId);
    EXPECT_TRUE (p->getMidiLearn().getMappings().empty());

    // A control without a parameter arms nothing.
    EditorLearn::choose (*p, control ("clip", ""), EditorLearn::learnId);
    EXPECT_EQ (p->getMidiLearn().getState(), MidiLearn::idle);
}

TEST (EditorLearn, BannerAndStateChanges)
{
    auto p = makeStateProcessor();
    auto& learn = p->getMidiLearn();
    double learnedAt = 0.0;
    auto seen = learn.getState();
    learn.setChangeCallback ([&] { learnedAt = EditorLearn::stateChanged (learn, seen, 1000.0, learnedAt); });

    EXPECT_EQ (EditorLearn::banner (*p, 0.0, 0.0), "");

    learn.armFor ("gain");
    EXPECT_EQ (EditorLearn::banner (*p, 0.0, learnedAt), "Move a MIDI controller for GAIN");

    learnControllers (learn, { { "gain", 21 } });
    EXPECT_EQ (learn.getState(), MidiLearn::learned);
    EXPECT_EQ (learnedAt, 1000.0);
    EXPECT_EQ (EditorLearn::banner (*p, 3499.0, learnedAt), "GAIN " + arrow + " CC 21 (channel 1)");
    EXPECT_EQ (EditorLearn::banner (*p, 3500.0, learnedAt), "");

    learn.setLearnMode (true);
    EXPECT_EQ (EditorLearn::banner (*p, 3500.0, learnedAt), "MIDI Learn: click a control, then move a controller");

    // A controller heard with nothing armed while learn mode is off ends the learn;
    // with learn mode on it waits for a click.
    for (const bool mode : { true, false })
    {
        learn.setLearnMode (mode);
        learn.startLearn();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 30, 0), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 30, 1), 1);
        learn.processMidi (midi);
        learn.timerCallback();
        EXPECT_EQ (learn.getState(), mode ? MidiLearn::heard : MidiLearn::idle) << mode;
    }

    learn.setChangeCallback (nullptr);
}

// MIDI learn stays learned after a learn, and learn mode, a forgotten mapping or a
// cleared list each notify again: none of them is a new learn, and the banner
// must not bring back the old mapping (the last two with no mapping left).
TEST (EditorLearn, TheBannerShowsANewLearnAndNothingThatFollowsIt)
{
    TempHome home;
    auto p = makeStateProcessor (editorSpec());
    auto& learn = p->getMidiLearn();
    double now = 1000.0;
    const auto learnedLine = "GAIN " + arrow + " CC 21 (channel 1)";
    const juce::String learnModeLine { "MIDI Learn: click a control, then move a controller" };

    struct Case
    {
        const char* name;
        std::function<void (Editor&)> act;
        bool learnMode;
    };

    const Case cases[] = {
        { "switching learn mode on", [] (Editor& e) { EditorTestAccess::chooseSettingsItem (e, EditorMenus::toggleLearnId); }, true },
        { "Forget CC 21", [] (Editor& e) { EditorTestAccess::chooseLearnItem (e, EditorTestAccess::faceplate (e)->control ("g")->getSpec(), EditorLearn::forgetId); }, false },
        { "Clear all MIDI mappings", [] (Editor& e) { EditorTestAccess::chooseSettingsItem (e, EditorMenus::clearAllId); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto editor = std::make_unique<Editor> (*p);
        EditorTestAccess::clock (*editor) = [&now] { return now; };
        learn.setLearnMode (false);
        learn.clearAllMappings();

        learnControllers (learn, { { "gain", 21 } });
        ASSERT_EQ (learn.getState(), MidiLearn::learned);
        EXPECT_EQ (EditorTestAccess::learnBanner (*editor), learnedLine) << "a new learn shows";

        now += 3000.0;
        EXPECT_EQ (EditorTestAccess::learnBanner (*editor), "");

        c.act (*editor);
        EXPECT_EQ (learn.getState(), MidiLearn::learned) << "still learned, and notified again";
        EXPECT_EQ (EditorTestAccess::learnBanner (*editor), c.learnMode ? learnModeLine : juce::String());
        now += 100.0;
        EXPECT_EQ (EditorTestAccess::learnBanner (*editor), c.learnMode ? learnModeLine : juce::String());
        EXPECT_FALSE (EditorTestAccess::barSignature (*editor).contains ("CC 21"));
    }

    // After all that, a new learn shows again, for 2.5 s.
    auto editor = std::make_unique<Editor> (*p);
    EditorTestAccess::clock (*editor) = [&now] { return now; };
    learn.setLearnMode (false);
    learnControllers (learn, { { "gain", 21 } });
    EXPECT_EQ (EditorTestAccess::learnBanner (*editor), learnedLine);
    now += 2499.0;
    EXPECT_EQ (EditorTestAccess::learnBanner (*editor), learnedLine);
    now += 1.0;
    EXPECT_EQ (EditorTestAccess::learnBanner (*editor), "");
}
