#include "tests/client/hw/MidiLearnTestAccess.h"
// The editor window without a window system: its component tree and layout for every
// panel shape, the tick, keys, menu choices, preset files, MIDI learn from the
// faceplate, and what is left when it closes while audio runs.
#include "tests/client/hw/editor/MenuData.h"
#include "tests/client/hw/editor/EditorTestAccess.h"
#include "tests/client/hw/editor/EditorTestSupport.h"
#include "tests/client/hw/TempHome.h"
#include "tests/client/hw/RenderHelper.h"

#include "client/hw/editor/HwEditor.h"
#include "client/hw/editor/HwEditorMenus.h"
#include "client/hw/HwPresetFile.h"

#include <gtest/gtest.h>

using namespace quarnel::hw;
using namespace quarnel::hw::test;

namespace
{
struct Clock
{
    double now = 1000.0;
    std::function<double()> function()
    {
        return [this] { return now; };
    }
};

FaceControl& control (Editor& e, const juce::String& id)
{
    auto* c = EditorTestAccess::faceplate (e)->control (id);
    EXPECT_NE (c, nullptr) << id.toStdString();
    return *c;
}

/** Every component sits where the layout's rules put it for the editor's state. */
void expectPlaced (Editor& e, const std::string& name)
{
    const auto p = EditorTestAccess::layout (e).place (EditorTestAccess::baseWidth (e), EditorTestAccess::baseHeight (e), EditorTestAccess::displayShown (e));
    EXPECT_EQ (EditorTestAccess::content (e).getBounds(), p.content) << name;
    EXPECT_EQ (EditorTestAccess::menuBar (e).getBounds(), p.menuBar) << name;
    EXPECT_EQ (EditorTestAccess::tray (e).isVisible(), p.trayVisible) << name;
    if (p.trayVisible)
        EXPECT_EQ (EditorTestAccess::tray (e).getBounds(), p.tray) << name;
    EXPECT_EQ (EditorTestAccess::tray (e).isSquare(), p.traySquare) << name;
    EXPECT_EQ (EditorTestAccess::faceplate (e)->getParentComponent(), p.cropped ? &EditorTestAccess::earHolder (e) : &EditorTestAccess::content (e)) << name;
    if (p.cropped)
        EXPECT_EQ (EditorTestAccess::earHolder (e).getBounds(), p.earHolder) << name;
    EXPECT_EQ (EditorTestAccess::faceplate (e)->getBounds(), p.faceplate) << name;
    EXPECT_EQ (EditorTestAccess::displayUnit (e)->isVisible(), EditorTestAccess::displayShown (e)) << name;
    EXPECT_EQ (EditorTestAccess::displayUnit (e)->isStacked(), p.stacked) << name;
    if (EditorTestAccess::displayShown (e))
        EXPECT_EQ (EditorTestAccess::displayUnit (e)->getBounds(), p.displayPane) << name;
    EXPECT_EQ (EditorTestAccess::infoBar (e).getBounds(), p.infoBar) << name;
}

void settleGlides (MidiLearn& learn)
{
    for (int i = 0; i < 200 && ! MidiLearn::TestAccess::glides (learn).empty(); ++i)
        learn.timerCallback();
}
} // namespace

TEST (Editor, BuildsTheWholeTreeAtItsBaseSize)
{
    TempHome home;
    auto p = makeStateProcessor (editorSpec());
    Editor editor (*p);

    EXPECT_EQ (EditorTestAccess::baseWidth (editor), 1480);
    EXPECT_EQ (editor.getWidth(), 1480);
    EXPECT_EQ (editor.getHeight(), EditorTestAccess::baseHeightFor (editor, true));
    EXPECT_TRUE (EditorTestAccess::isDisplayOpen (editor));
    EXPECT_TRUE (EditorTestAccess::menuBar (editor).showsView());
    EXPECT_EQ (EditorTestAccess::faceplate (editor)->getBounds(), juce::Rectangle<int> (24, 70, 1432, 132));
    expectPlaced (editor, "the product's shape");

    // The tree in the order of adding; the notices overlay hidden over the whole editor.
    ASSERT_EQ (editor.getNumChildComponents(), 4); // and the tooltip window and the corner resizer
    EXPECT_EQ (editor.getChildComponent (0), &EditorTestAccess::content (editor));
    EXPECT_EQ (editor.getChildComponent (1), &EditorTestAccess::notices (editor));
    EXPECT_EQ (EditorTestAccess::tooltipWindow (editor).getParentComponent(), &editor);
    EXPECT_FALSE (EditorTestAccess::notices (editor).isVisible());
    EXPECT_EQ (EditorTestAccess::notices (editor).getBounds(), editor.getLocalBounds());
    const juce::Component* expected[] = { &EditorTestAccess::menuBar (editor), &EditorTestAccess::tray (editor), EditorTestAccess::faceplate (editor).get(), EditorTestAccess::displayUnit (editor).get(),
                                          &EditorTestAccess::infoBar (editor) };
    ASSERT_EQ (EditorTestAccess::content (editor).getNumChildComponents(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (EditorTestAccess::content (editor).getChildComponent (i), expected[i]) << i;
    bool self = true, children = true;
    EditorTestAccess::infoBar (editor).getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children) << "the help line takes no clicks";

    EXPECT_EQ (&editor.getLookAndFeel(), &EditorTestAccess::lookAndFeel (editor));
    EXPECT_EQ (&EditorTestAccess::tooltipWindow (editor).getLookAndFeel(), &EditorTestAccess::lookAndFeel (editor));
    DisplayUnit tinted (*p, editor, EditorTestAccess::lookAndFeel (editor), EditorTestAccess::faceLayout (editor), {});
    tinted.setFinish (EditorTestAccess::faceplate (editor)->finish());
    EXPECT_EQ (EditorTestAccess::displayUnit (editor)->getFinish(), tinted.getFinish()) << "the pane takes the panel's finish";
    EXPECT_EQ (EditorTestAccess::menuBar (editor).getTagline(), "Test Processor");
    EXPECT_EQ (EditorTestAccess::menuBar (editor).presetName(), "A");
    EXPECT_TRUE (MidiLearn::TestAccess::hasChangeCallback (p->getMidiLearn()));
    EXPECT_TRUE (editor.isResizable());

    auto* limits = editor.getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 1110);
    EXPECT_EQ (limits->getMaximumWidth(), 2960);
    EXPECT_NEAR (limits->getFixedAspectRatio(), 1480.0 / EditorTestAccess::baseHeight (editor), 1e-9);
}

TEST (Editor, EachCreateEditorMakesAnEditorThatLeavesTheStateAsItWas)
{
    TempHome home;
    auto p = makeStateProcessor (editorSpec());
    drag (p->parameter ("gain"), 0.3f);
    p->setViewProperty ("displayOpen", false);
    const auto state = stateOf (*p);

    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> opened (p->createEditor());
        auto* editor = dynamic_cast<Editor*> (opened.get());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (&EditorTestAccess::processor (*editor), p.get());
        EXPECT_FALSE (EditorTestAccess::displayShown (*editor)) << "the stored view property holds";
        EXPECT_EQ (editor->getHeight(), EditorTestAccess::baseHeightFor (*editor, false));
        opened.reset();
        EXPECT_EQ (stateOf (*p), state);
    }
}

TEST (Editor, ComponentsFollowTheLayoutForEveryPanelShape)
{
    TempHome home;

    struct Case
    {
        const char* name;
        float wMm, hMm;
        int artW, artH;
        bool nameZone;
        int shape;
    };

    const Case cases[] = {
        { "wide", 400.0f, 100.0f, 2000, 500, false, EditorLayout::wide },
        { "narrow", 250.0f, 180.0f, 1000, 720, false, EditorLayout::narrow },
        { "rack strip with its ears", 482.6f, 44.45f, 3200, 295, true, EditorLayout::rackStrip },
        { "rack strip, ears cropped", 482.6f, 44.45f, 3200, 295, false, EditorLayout::rackStrip },
        { "square", 200.0f, 200.0f, 1000, 1000, false, EditorLayout::square },
        { "no panel size", 0.0f, 0.0f, 0, 0, false, EditorLayout::wide },
    };

    for (const auto& c : cases)
    {
        auto spec = editorSpec();
        spec.face.controlsJson = editorControls (c.wMm, c.hMm, c.artW, c.artH, c.nameZone);
        auto p = makeStateProcessor (std::move (spec));
        Editor editor (*p);
        ASSERT_EQ (EditorTestAccess::shape (editor), c.shape) << c.name;
        EXPECT_EQ (editor.getWidth(), EditorTestAccess::baseWidth (editor)) << c.name;
        EXPECT_EQ (editor.getHeight(), EditorTestAccess::baseHeightFor (editor, true)) << c.name;
        expectPlaced (editor, std::string (c.name) + ", open");

        // Closing and opening the pane at 150 % keeps the scale.
        editor.setSize (EditorLayout::roundEven (EditorTestAccess::baseWidth (editor) * 1.5), EditorLayout::roundEven (EditorTestAccess::baseHeight (editor) * 1.5));
        const int wide = editor.getWidth();
        clickKey (editor, MenuKey::view);
        EXPECT_FALSE (EditorTestAccess::displayShown (editor)) << c.name;
        EXPECT_FALSE ((bool) p->getViewProperty ("displayOpen", true)) << c.name;
        EXPECT_EQ (editor.getWidth(), wide) << c.name;
        EXPECT_EQ (editor.getHeight(), EditorLayout::roundEven (EditorTestAccess::baseHeightFor (editor, false) * 1.5)) << c.name;
        EXPECT_FLOAT_EQ (EditorTestAccess::lookAndFeel (editor).getScale(), (float) wide / (float) EditorTestAccess::baseWidth (editor)) << c.name;
        expectPlaced (editor, std::string (c.name) + ", closed");
        clickKey (editor, MenuKey::view);
        EXPECT_EQ (editor.getWidth(), wide) << c.name;
        EXPECT_EQ (editor.getHeight(), EditorLayout::roundEven (EditorTestAccess::baseHeightFor (editor, true) * 1.5)) << c.name;
    }
}

TEST (Editor, AnEmptyPaneIsNeverShown)
{
    TempHome home;
    auto spec = editorSpec();
    spec.face.displays.clear();
    spec.face.controlsJson = spec.face.controlsJson.replace (R"("controls": [)",
                                                             R"("controls": [ { "id": "m", "type": "switch", "mech": "rotate", "param": "mode", "states": ["soft", "medium", "hard"],
                           "centre": [1200, 150], "bounds": [1160, 110, 80, 80] },
                         { "id": "o", "type": "switch", "param": "on", "states": ["off", "on"],
                           "centre": [1400, 150], "bounds": [1370, 120, 60, 60] },)");
    auto p = makeStateProcessor (std::move (spec));
    p->setViewProperty ("displayOpen", true);
    Editor editor (*p);

    EXPECT_TRUE (EditorTestAccess::faceLayout (editor).problems.isEmpty()) << EditorTestAccess::faceLayout (editor).problems.joinIntoString ("\n");
    EXPECT_EQ (EditorTestAccess::displayUnit (editor)->preferredHeight(), 0.0f);
    EXPECT_FALSE (EditorTestAccess::isDisplayOpen (editor));
    EXPECT_FALSE (EditorTestAccess::displayUnit (editor)->isVisible());
    EXPECT_FALSE (EditorTestAccess::menuBar (editor).showsView());
    EXPECT_EQ (editor.getHeight(), EditorTestAccess::baseHeightFor (editor, false));
    EditorTestAccess::keyClicked (editor, MenuKey::view);
    EXPECT_FALSE (EditorTestAccess::displayUnit (editor)->isVisible());
}

TEST (Editor, ClosingWhileAudioRunsLeavesNothingBehind)
{
    TempHome home;
    auto p = makeStateProcessor (editorSpec());
    learnControllers (p->getMidiLearn(), { { "gain", 21 } });
    AudioThread audio (*p);
    ParameterSpy spy (*p);

    struct Case
    {
        const char* name;
        std::function<void (Editor&)> open;
    };

    const Case cases[] = {
        { "nothing open", [] (Editor&) {} },
        { "a knob drag", [] (Editor& e) {
             auto& knob = control (e, "g");
             const auto centre = knob.getLocalBounds().getCentre().toFloat();
             knob.pressAt (centre, false, false);
             knob.dragTo (centre - juce::Point<float> (0, 20), false);
         } },
        { "a wheel gesture", [] (Editor& e) { control (e, "g").wheel (0.0f, 0.2f, false, false); } },
        { "a wheel gesture in the advanced strip", [] (Editor& e) { EditorTestAccess::displayUnit (e)->getAdvancedControls().front()->wheel (0.0f, 0.5f, false, false); } },
        { "a learn listening", [] (Editor& e) { e.learnClicked (control (e, "g").getSpec()); } },
        { "learn mode on with a learn listening", [] (Editor& e) {
             EditorTestAccess::processor (e).getMidiLearn().setLearnMode (true);
             e.learnClicked (control (e, "g").getSpec());
         } },
    };

    for (const auto& c : cases)
        for (int round = 0; round < 3; ++round)
        {
            {
                Editor editor (*p);
                Clock clock;
                EditorTestAccess::clock (editor) = clock.function();
                editor.timerCallback();
                EXPECT_TRUE (p->getTaps().streamsWanted()) << c.name << ": the scope wants samples";
                c.open (editor);
                clock.now += 33.0;
                editor.timerCallback();
            }

            EXPECT_EQ (spy.open.load(), 0) << c.name << ": every gesture begun has ended";
            EXPECT_EQ (spy.gestures.load(), spy.ends.load()) << c.name;
            EXPECT_FALSE (MidiLearn::TestAccess::hasChangeCallback (p->getMidiLearn())) << c.name;
            EXPECT_FALSE (p->getTaps().streamsWanted()) << c.name;
            EXPECT_EQ (p->getMidiLearn().getState(), MidiLearn::idle) << c.name << ": no learn is left listening";
            p->getMidiLearn().setLearnMode (false);
        }

    // The mapped controller still moves its parameter, and nothing new is learnt.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 127), 0);
    p->getMidiLearn().processMidi (midi);
    p->getMidiLearn().timerCallback();
    settleGlides (p->getMidiLearn());
    EXPECT_FLOAT_EQ (p->parameter ("gain")->getValue(), 1.0f);
    ASSERT_EQ (p->getMidiLearn().getMappings().size(), 1u);
    EXPECT_EQ (p->getMidiLearn().getMappings()[0].cc, 21);
}

TEST (Editor, TheTickFeedsTheWindowsAndFollowsTheState)
{
    TempHome home;
    auto p = makeStateProcessor (editorSpec());
    p->prepareToPlay (48000.0, 256);
    Editor editor (*p);
    Clock clock;
    EditorTestAccess::clock (editor) = clock.function();

    auto blocks = [&p] (int count) {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int b = 0; b < count; ++b)
        {
            for (int i = 0; i < 256; ++i)
            {
                buffer.setSample (0, i, 0.5f);
                buffer.setSample (1, i, 0.25f);
            }
            p->processBlock (buffer, midi);
        }
    };

    editor.timerCallback();
    EXPECT_EQ (EditorTestAccess::lastTickMs (editor), 1000.0);
    EXPECT_TRUE (p->getTaps().streamsWanted()) << "the pane is open and its scope uses samples";
    blocks (2);
    clock.now += 33.0;
    editor.timerCallback();
    EXPECT_EQ (EditorTestAccess::drain (editor).frameCount(), 2);
    EXPECT_EQ (EditorTestAccess::drain (editor).newSamples(), 512);
    EXPECT_FLOAT_EQ (EditorTestAccess::drain (editor).inMid()[EditorDrain::windowLength - 1], 0.375f);

    // A restore that closes the pane reaches the layout on the next tick, at the same
    // scale, and the streams stop.
    editor.setSize (2220, EditorLayout::roundEven (EditorTestAccess::baseHeight (editor) * 1.5));
    {
        auto other = makeStateProcessor (editorSpec());
        other->setViewProperty ("displayOpen", false);
        restore (*p, stateOf (*other));
    }
    EXPECT_TRUE (EditorTestAccess::displayShown (editor)) << "not before the tick";
    clock.now += 33.0;
    editor.timerCallback();
    EXPECT_FALSE (EditorTestAccess::displayShown (editor));
    EXPECT_FALSE (EditorTestAccess::displayUnit (editor)->isVisible());
    EXPECT_FALSE (p->getTaps().streamsWanted());
    EXPECT_EQ (editor.getWidth(), 2220);
    EXPECT_EQ (editor.getHeight(), EditorLayout::roundEven (EditorTestAccess::baseHeightFor (editor, false) * 1.5));
    blocks (1);
    editor.timerCallback();
    EXPECT_EQ (EditorTestAccess::drain (editor).frameCount(), 1) << "the lamps are still fed";
    EXPECT_EQ (EditorTestAccess::drain (editor).newSamples(), 0);

    // The bar signature: preset, slot, undo, redo, banner.
    EXPECT_EQ (EditorTestAccess::barSignature (editor), "A|0|0|0|");
    drag (p->parameter ("gain"), 0.9f);
    EXPECT_EQ (EditorTestAccess::barSignature (editor), "A|0|1|0|");
    clickKey (editor, MenuKey::undo);
    EXPECT_EQ (EditorTestAccess::barSignature (editor), "A|0|0|1|");
    clickKey (editor, MenuKey::b);
    EXPECT_TRUE (EditorTestAccess::barSignature (editor).startsWith ("A|1|"));

    // A learn completes through the editor's listener; its banner shows for 2.5 s.
    learnControllers (p->getMidiLearn(), { { "gain", 21 } });
    EXPECT_EQ (EditorTestAccess::learnedAtMs (editor), clock.now);
    EXPECT_EQ (EditorTestAccess::learnBanner (editor), juce::String::fromUTF8 ("GAIN \xe2\x86\x90 CC 21 (channel 1)"));
    EXPECT_TRUE (EditorTestAccess::barSignature (editor).endsWith (EditorTestAccess::learnBanner (editor)));
    clock.now += 2500.0;
    EXPECT_EQ (EditorTestAccess::learnBanner (editor), "");
    p->releaseResources();
}

TEST (Editor, KeysMenuChoicesAndShortcutsAct)
{
    TempHome home;
    auto p = makeStateProcessor (editorSpec());
    Editor editor (*p);
    auto* gain = p->parameter ("gain");

    clickKey (editor, MenuKey::b);
    EXPECT_EQ (p->getActiveSlot(), Processor::B);
    clickKey (editor, MenuKey::a);
    EXPECT_EQ (p->getActiveSlot(), Processor::A);
    clickKey (editor, MenuKey::next);
    EXPECT_EQ (p->presetDisplayName(), "B");
    clickKey (editor, MenuKey::prev);
    EXPECT_EQ (p->presetDisplayName(), "A");

    // Main menu: a program, reset, learn mode, clearing the mappings.
    EditorTestAccess::buildMainMenu (editor, true);
    EditorTestAccess::chooseMainItem (editor, 2);
    EXPECT_EQ (p->getCurrentProgram(), 1);
    drag (gain, 0.9f);
    EditorTestAccess::chooseMainItem (editor, EditorMenus::resetId);
    EXPECT_FLOAT_EQ (gain->getValue(), gain->getDefaultValue());
    EditorTestAccess::chooseMainItem (editor, EditorMenus::learnModeId);
    EXPECT_TRUE (editor.isLearnMode());
    EditorTestAccess::chooseMainItem (editor, EditorMenus::learnModeId);
    EXPECT_FALSE (editor.isLearnMode());
    learnControllers (p->getMidiLearn(), { { "gain", 21 } });
    EditorTestAccess::chooseMainItem (editor, EditorMenus::clearMappingsId);
    EXPECT_TRUE (p->getMidiLearn().getMappings().empty());
    EditorTestAccess::chooseMainItem (editor, EditorMenus::firstUserPreset); // no such file listed: nothing
    EditorTestAccess::chooseMainItem (editor, 0);

    // Settings and MIDI menus: learn mode, the pane, the window sizes.
    EditorTestAccess::chooseSettingsItem (editor, EditorMenus::toggleLearnId);
    EXPECT_TRUE (editor.isLearnMode());
    EditorTestAccess::chooseSettingsItem (editor, EditorMenus::toggleLearnId);
    EditorTestAccess::chooseSettingsItem (editor, EditorMenus::displaysId);
    EXPECT_FALSE (EditorTestAccess::isDisplayOpen (editor));
    EditorTestAccess::chooseSettingsItem (editor, EditorMenus::displaysId);
    EXPECT_TRUE (EditorTestAccess::isDisplayOpen (editor));
    EditorTestAccess::chooseSettingsItem (editor, 225);
    EXPECT_EQ (editor.getWidth(), 1850);
    EXPECT_EQ (editor.getHeight(), EditorLayout::roundEven (EditorTestAccess::baseHeight (editor) * 1.25));
    EXPECT_FLOAT_EQ (EditorTestAccess::lookAndFeel (editor).getScale(), 1.25f);
    EXPECT_EQ ((int) p->getViewProperty ("windowPercent", 0), 125) << "the chosen size is kept with the host state";
    EditorTestAccess::chooseSettingsItem (editor, 50);
    EXPECT_EQ (editor.getWidth(), 1850) << "ids 5 to 100 do nothing";

    // The settings menu ticks the current size.
    const auto settings = describeMenu (EditorTestAccess::buildSettingsMenu (editor));
    EXPECT_TRUE (settings.contains ("  225 125 % [x]")) << settings.joinIntoString ("\n");
    EXPECT_TRUE (settings.contains ("  200 100 %")) << settings.joinIntoString ("\n");

    // Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo; other keys go on to the host.
    drag (gain, 0.8f);
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 'z')));
    EXPECT_NE (gain->getValue(), 0.8f);
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 'Z')));
    EXPECT_FLOAT_EQ (gain->getValue(), 0.8f);
    editor.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 'z'));
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('y', juce::ModifierKeys::commandModifier, 'y')));
    EXPECT_FLOAT_EQ (gain->getValue(), 0.8f);
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 's')));
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));

    // Escape ends learning.
    p->getMidiLearn().setLearnMode (true);
    editor.learnClicked (control (editor, "g").getSpec());
    EXPECT_EQ (editor.armedParam(), "gain");
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (editor.isLearnMode());
    EXPECT_EQ (p->getMidiLearn().getState(), MidiLearn::idle);
}

TEST (Editor, EditorActionsEndAnOpenWheelGestureFirst)
{
    TempHome home;
    auto p = makeStateProcessor (editorSpec());
    Editor editor (*p);
    ParameterSpy spy (*p);

    const auto folder = PresetFile::ensureDefaultFolder (p->getSpec().info);
    ASSERT_TRUE (EditorTestAccess::savePresetFile (editor, folder.getChildFile ("Saved")));

    struct Case
    {
        const char* name;
        std::function<void()> act;
    };

    const Case cases[] = {
        { "UNDO", [&] { clickKey (editor, MenuKey::undo); } },
        { "REDO", [&] { clickKey (editor, MenuKey::redo); } },
        { "A", [&] { clickKey (editor, MenuKey::a); } },
        { "B", [&] { clickKey (editor, MenuKey::b); } },
        { "COPY", [&] { clickKey (editor, MenuKey::copy); } },
        { "PREV", [&] { clickKey (editor, MenuKey::prev); } },
        { "NEXT", [&] { clickKey (editor, MenuKey::next); } },
        { "a program", [&] { EditorTestAccess::chooseMainItem (editor, 2); } },
        { "reset", [&] { EditorTestAccess::chooseMainItem (editor, EditorMenus::resetId); } },
        { "a user preset", [&] { EditorTestAccess::buildMainMenu (editor, false); EditorTestAccess::chooseMainItem (editor, EditorMenus::firstUserPreset); } },
        { "Ctrl+Z", [&] { editor.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 'z')); } },
    };

    for (const auto& c : cases)
    {
        auto& knob = control (editor, "g");
        knob.wheel (0.0f, 0.3f, false, false);
        ASSERT_EQ (spy.open.load(), 1) << c.name;

        // Whether the wheel gesture was still open when the action first wrote a value.
        struct Watch : juce::AudioProcessorParameter::Listener
        {
            explicit Watch (FaceControl& k) : knob (k) {}
            void parameterValueChanged (int, float) override
            {
                if (! written)
                    wheelOpenAtFirstWrite = knob.hasWheelGesture();
                written = true;
            }
            void parameterGestureChanged (int, bool) override {}
            FaceControl& knob;
            bool written = false, wheelOpenAtFirstWrite = false;
        } watch (knob);

        for (auto* q : spy.parameters)
            q->addListener (&watch);
        c.act();
        for (auto* q : spy.parameters)
            q->removeListener (&watch);

        EXPECT_FALSE (knob.hasWheelGesture()) << c.name;
        EXPECT_FALSE (watch.wheelOpenAtFirstWrite) << c.name;
        EXPECT_EQ (spy.open.load(), 0) << c.name;
    }
}

TEST (Editor, PresetFilesThroughTheEditor)
{
    TempHome home;
    auto p = makeStateProcessor (editorSpec());
    Editor editor (*p);
    const auto folder = PresetFile::defaultFolder (p->getSpec().info);
    auto* gain = p->parameter ("gain");

    const auto save = EditorTestAccess::saveRequest (editor);
    EXPECT_EQ (save.title, "Save preset");
    EXPECT_EQ (save.flags, 134);
    EXPECT_EQ (save.patterns, "*.tupreset");
    EXPECT_EQ (save.initial, folder.getChildFile ("A.tupreset"));
    const auto load = EditorTestAccess::loadRequest (editor);
    EXPECT_EQ (load.flags, 5);
    EXPECT_EQ (load.initial, folder);

    // Saved under a name typed without the extension; the bar shows the new name.
    drag (gain, 0.7f);
    EXPECT_TRUE (EditorTestAccess::savePresetFile (editor, folder.getChildFile ("My Mix")));
    EXPECT_TRUE (folder.getChildFile ("My Mix.tupreset").existsAsFile());
    EXPECT_EQ (EditorTestAccess::menuBar (editor).presetName(), "My Mix");
    EXPECT_EQ (EditorTestAccess::saveRequest (editor).initial, folder.getChildFile ("My Mix.tupreset"));

    // Listed in the main menu and loaded from it.
    drag (gain, 0.2f);
    EditorTestAccess::chooseMainItem (editor, 1);
    EXPECT_EQ (EditorTestAccess::menuBar (editor).presetName(), "A");
    const auto menu = describeMenu (EditorTestAccess::buildMainMenu (editor, false));
    ASSERT_EQ (EditorTestAccess::userPresetFiles (editor).size(), 1);
    EXPECT_TRUE (menu.contains ("  10000 My Mix")) << menu.joinIntoString ("\n");
    EditorTestAccess::chooseMainItem (editor, EditorMenus::firstUserPreset);
    EXPECT_NEAR (gain->getValue(), 0.7f, 1e-6f);
    EXPECT_EQ (EditorTestAccess::menuBar (editor).presetName(), "My Mix");

    // Loaded by file, as the load dialog hands it over.
    drag (gain, 0.1f);
    EXPECT_TRUE (EditorTestAccess::loadPresetFile (editor, folder.getChildFile ("My Mix.tupreset")));
    EXPECT_NEAR (gain->getValue(), 0.7f, 1e-6f);
}

TEST (Editor, MidiLearnFromTheFaceplate)
{
    TempHome home;
    auto p = makeStateProcessor (editorSpec());
    Editor editor (*p);
    Clock clock;
    EditorTestAccess::clock (editor) = clock.function();
    auto& knob = control (editor, "g");
    auto& lamp = control (editor, "clip");

    // In learn mode a click on the knob arms its parameter instead of moving it.
    const float before = p->parameter ("gain")->getValue();
    EditorTestAccess::chooseSettingsItem (editor, EditorMenus::toggleLearnId);
    knob.pressAt (knob.getLocalBounds().getCentre().toFloat(), false, false);
    knob.release();
    EXPECT_EQ (editor.armedParam(), "gain");
    EXPECT_EQ (p->parameter ("gain")->getValue(), before);
    EXPECT_TRUE (EditorTestAccess::learnBanner (editor).startsWith ("Move a MIDI controller for GAIN"));

    // A controller moved: learnt, shown in the banner.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, 64), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, 65), 1);
    p->getMidiLearn().processMidi (midi);
    p->getMidiLearn().timerCallback();
    EXPECT_EQ (p->getMidiLearn().getState(), MidiLearn::learned);
    EXPECT_EQ (EditorTestAccess::learnedAtMs (editor), clock.now);
    EXPECT_TRUE (EditorTestAccess::learnBanner (editor).endsWith ("CC 7 (channel 2)"));

    // A controller heard with nothing armed and learn mode off ends the learn.
    EditorTestAccess::chooseSettingsItem (editor, EditorMenus::toggleLearnId);
    p->getMidiLearn().startLearn();
    p->getMidiLearn().processMidi (midi);
    p->getMidiLearn().timerCallback();
    EXPECT_EQ (p->getMidiLearn().getState(), MidiLearn::idle);

    // The learn popup of the knob, and none for the lamp.
    EXPECT_EQ (EditorTestAccess::learnMenuFor (editor, lamp.getSpec()).getNumItems(), 0);
    const auto items = describeMenu (EditorTestAccess::learnMenuFor (editor, knob.getSpec()));
    EXPECT_TRUE (items.contains ("2 Forget CC 7 (channel 2)")) << items.joinIntoString ("\n");
    EditorTestAccess::chooseLearnItem (editor, knob.getSpec(), EditorLearn::learnId);
    EXPECT_EQ (editor.armedParam(), "gain");
    EXPECT_TRUE (describeMenu (EditorTestAccess::learnMenuFor (editor, knob.getSpec())).contains ("4 Cancel MIDI Learn"));
    EditorTestAccess::chooseLearnItem (editor, knob.getSpec(), EditorLearn::cancelId);
    EXPECT_EQ (p->getMidiLearn().getState(), MidiLearn::idle);
    EditorTestAccess::chooseLearnItem (editor, knob.getSpec(), EditorLearn::forgetId);
    EXPECT_TRUE (p->getMidiLearn().getMappings().empty());

    // Tooltips: the knob's value and range, the power switch's state.
    EXPECT_TRUE (editor.tooltipFor (knob.getSpec()).startsWith ("GAIN: "));
    EXPECT_TRUE (editor.tooltipFor (knob.getSpec()).contains ("\n"));
    EXPECT_TRUE (editor.tooltipFor (control (editor, "power").getSpec()).endsWith ("\nSwitches the unit in and out."));
    EXPECT_EQ (editor.tooltipFor (lamp.getSpec()), "clip");
}

// A host's side of the view (here a black parent, as plug-in wrappers paint theirs)
// taller than the closed pane's panel: whether the host gave the editor that height
// or kept its window while the editor took the smaller size it asked for, the rows
// below the panel show the panel's backdrop, its last row's colour carried on.
TEST (Editor, AreaAHostGivesBeyondThePanelShowsThePanelsBackdrop)
{
    TempHome home;
    auto p = makeStateProcessor (editorSpec());
    p->setViewProperty ("displayOpen", false);

    struct Black : juce::Component
    {
        Black() { setOpaque (true); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    } host;

    Editor editor (*p);
    host.addAndMakeVisible (editor);
    host.setSize (1480, 576);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20); // the backdrop follows
    ASSERT_EQ (editor.getHeight(), 256);

    for (const int editorHeight : { 256, 576 })
    {
        SCOPED_TRACE (editorHeight);
        editor.setSize (1480, editorHeight);
        const auto image = quarnel::test::renderComponent (host);
        const auto panelBottom = image.getPixelAt (700, 255);

        for (const int y : { 258, 400, 575 })
            EXPECT_LE (quarnel::test::pixelDifference (image.getPixelAt (700, y), panelBottom), 3)
                << "at y " << y << ": " << image.getPixelAt (700, y).toDisplayString (false);
    }
}
