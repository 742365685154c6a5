#include "tests/client/hw/MidiLearnTestAccess.h"
// The editor on an X server: popup menus, alert boxes, the file dialog and the
// notices and update cards as windows of their own, the help line under the mouse,
// and what is left when the editor goes.
#include "tests/client/hw/ProcessorTestAccess.h"
#include "../LookTestSupport.h"
#include "tests/client/hw/editor/EditorTestAccess.h"
#include "tests/client/hw/editor/EditorTestSupport.h"
#include "../FakeOpener.h"
#include "../TempHome.h"

#include "client/hw/editor/HwEditor.h"
#include "client/hw/editor/HwEditorMenus.h"
#include "client/hw/editor/HwEditorScreenFit.h"
#include "client/hw/HwPresetFile.h"
#include "update/UpdateOverlay.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quarnel::hw;
using namespace quarnel::hw::test;
using quarnel::test::runPosted;
using quarnel::test::runUntil;

namespace
{
/** Visible top-level windows on the desktop other than the ones given. */
juce::Array<juce::Component*> otherWindows (std::initializer_list<const juce::Component*> known)
{
    juce::Array<juce::Component*> others;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* c = desktop.getComponent (i);
        if (c->isVisible() && std::find (known.begin(), known.end(), c) == known.end())
            others.add (c);
    }

    return others;
}

template <typename Type>
Type* findChild (juce::Component& root, std::function<bool (Type&)> match = {})
{
    if (auto* t = dynamic_cast<Type*> (&root); t != nullptr && (! match || match (*t)))
        return t;

    for (auto* child : root.getChildren())
        if (auto* found = findChild<Type> (*child, match))
            return found;

    return nullptr;
}

/** The first visible top-level window of a type, other than the editor. */
template <typename Type>
Type* windowOf()
{
    for (auto* w : otherWindows ({}))
        if (auto* t = dynamic_cast<Type*> (w))
            return t;

    return nullptr;
}

juce::TextButton* buttonIn (juce::Component& root, const juce::String& text)
{
    return findChild<juce::TextButton> (root, [&text] (juce::TextButton& b) { return b.getButtonText() == text; });
}

/** The tallest item of a popup menu window, in screen pixels. */
float itemHeightOnScreen (juce::Component& menuWindow)
{
    float tallest = 0.0f;

    for (auto* child : menuWindow.getChildren())
        tallest = std::max (tallest, (float) child->getHeight());

    return tallest * menuWindow.getDesktopScaleFactor();
}

struct EditorWindow : ::testing::Test
{
    TempHome home;
    std::unique_ptr<Processor> p = makeStateProcessor (editorSpec());
    std::unique_ptr<Editor> editor;

    std::unique_ptr<Editor> showEditor()
    {
        auto e = std::make_unique<Editor> (*p);
        EditorTestAccess::nativeChooser (*e) = false;
        e->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        e->setTopLeftPosition (0, 0);
        e->setVisible (true);
        runUntil ([&e] { return e->isShowing() && e->isTimerRunning(); });
        return e;
    }

    ~EditorWindow() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        editor.reset();
        runPosted();
    }
};
} // namespace

TEST_F (EditorWindow, KeyMenusAndLearnMenusHaveOneItemHeightAtEveryWindowSize)
{
    editor = showEditor();
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    int sizes = 0;

    // The window sizes above the base size that the screen holds: a window wider than
    // the screen holds comes down to one of them at the editor's next tick.
    for (const double scale : EditorMenus::sizeFactors)
    {
        if (scale <= 1.0 || ! EditorScreenFit::fits (EditorTestAccess::baseWidth (*editor), EditorTestAccess::baseHeight (*editor), scale, display->userArea))
            continue;

        SCOPED_TRACE (scale);
        ++sizes;
        editor->setSize (EditorLayout::roundEven (EditorTestAccess::baseWidth (*editor) * scale), EditorLayout::roundEven (EditorTestAccess::baseHeight (*editor) * scale));
        runPosted();

        clickKey (*editor, MenuKey::midi);
        ASSERT_TRUE (runUntil ([this] { return otherWindows ({ editor.get() }).size() == 1; }));
        const float keyItem = itemHeightOnScreen (*otherWindows ({ editor.get() })[0]);
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (runUntil ([this] { return otherWindows ({ editor.get() }).isEmpty(); }));

        editor->showLearnMenu (EditorTestAccess::faceplate (*editor)->control ("g")->getSpec());
        ASSERT_TRUE (runUntil ([this] { return otherWindows ({ editor.get() }).size() == 1; }));
        const float learnItem = itemHeightOnScreen (*otherWindows ({ editor.get() })[0]);
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (runUntil ([this] { return otherWindows ({ editor.get() }).isEmpty(); }));

        EXPECT_NEAR (keyItem, learnItem, 1.0f);
        EXPECT_NEAR (keyItem, 28.0f * (float) scale, 1.0f) << "the window scale is applied once";
    }

    EXPECT_GT (sizes, 0) << "no window size above the base size fits the screen";
}

TEST_F (EditorWindow, WindowsOfTheEditorCloseWithIt)
{
    AudioThread audio (*p);
    const auto stale = PresetFile::ensureDefaultFolder (p->getSpec().info).getChildFile ("Other.tupreset");
    stale.replaceWithText ("someone else's");

    struct Case
    {
        const char* name;
        std::function<void (Editor&, std::shared_ptr<int> lateCalls)> open;
    };

    const Case cases[] = {
        { "the About box", [] (Editor& e, auto) { EditorTestAccess::showAbout (e); } },
        { "a message", [] (Editor& e, auto) { EditorTestAccess::showMessage (e, "Title", "Message"); } },
        { "the replace confirmation", [&stale] (Editor& e, auto late) { EditorTestAccess::askReplace (e, stale, [late] (bool) { ++*late; }); } },
        { "a file chooser", [] (Editor& e, auto late) { EditorTestAccess::launchChooser (e, EditorTestAccess::loadRequest (e), [late] (const juce::File&) { ++*late; }); } },
        { "a key menu", [] (Editor& e, auto late) { EditorTestAccess::showMenuAt (e, EditorTestAccess::buildMainMenu (e, true), EditorTestAccess::menuBar (e).keyArea (MenuKey::menu), [late] (int) { ++*late; }); } },
        { "a learn menu", [] (Editor& e, auto) { e.showLearnMenu (EditorTestAccess::faceplate (e)->control ("g")->getSpec()); } },
        { "the notices card", [] (Editor& e, auto) { EditorTestAccess::notices (e).open(); } },
        { "the update card", [] (Editor& e, auto) { EditorTestAccess::chooseMainItem (e, EditorMenus::updatesId); } },
    };

    const auto before = otherWindows ({}).size();

    for (int round = 0; round < 3; ++round)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            auto late = std::make_shared<int> (0);
            auto e = showEditor();
            const auto windows = otherWindows ({}).size();
            c.open (*e, late);
            runUntil ([&] { return otherWindows ({}).size() > windows || EditorTestAccess::notices (*e).isVisible()
                                   || EditorTestAccess::updateChecker (*e).getCard() != nullptr; });
            EXPECT_TRUE (otherWindows ({}).size() > windows || EditorTestAccess::notices (*e).isShowing() || EditorTestAccess::updateChecker (*e).getCard() != nullptr)
                << "it opened";
            e.reset();
            runPosted();

            EXPECT_EQ (otherWindows ({}).size(), before) << "a window of the editor is left";
            EXPECT_EQ (*late, 0) << "a completion arrived after the editor went";
            EXPECT_FALSE (MidiLearn::TestAccess::hasChangeCallback (p->getMidiLearn()));
            EXPECT_FALSE (p->getTaps().streamsWanted());
        }

    EXPECT_EQ (stale.loadFileAsString(), "someone else's");
}

TEST_F (EditorWindow, HidingTheEditorEndsLearnAndGesturesAndClosesItsWindowsButKeepsTheRest)
{
    // A continuous parameter off the panel, so that the advanced strip holds a knob (the
    // test unit's own there are a choice and a switch, which take no wheel).
    auto spec = editorSpec();
    auto trim = spec.params.front();
    trim.id = "trim";
    trim.name = "Trim";
    spec.params.push_back (trim);
    p = makeStateProcessor (spec);

    AudioThread audio (*p);
    ParameterSpy spy (*p);
    const auto stale = PresetFile::ensureDefaultFolder (p->getSpec().info).getChildFile ("Other.tupreset");
    stale.replaceWithText ("someone else's");

    struct Case
    {
        const char* name;
        std::function<void (Editor&)> open;
    };

    const auto knob = [] (Editor& e) -> FaceControl& { return *EditorTestAccess::faceplate (e)->control ("g"); };
    const Case cases[] = {
        { "a knob drag", [&knob] (Editor& e) {
             const auto centre = knob (e).getLocalBounds().getCentre().toFloat();
             knob (e).pressAt (centre, false, false);
             knob (e).dragTo (centre - juce::Point<float> (0, 20), false);
         } },
        { "a wheel gesture", [&knob] (Editor& e) { knob (e).wheel (0.0f, 0.2f, false, false); } },
        { "a wheel gesture in the advanced strip", [] (Editor& e) {
             const auto& strip = EditorTestAccess::displayUnit (e)->getAdvancedControls();
             const auto turned = std::find_if (strip.begin(), strip.end(), [] (const auto& c) { return c->getSpec().is (ControlSpec::knob); });
             ASSERT_NE (turned, strip.end());
             (*turned)->wheel (0.0f, 0.5f, false, false);
         } },
        { "the About box", [] (Editor& e) { EditorTestAccess::showAbout (e); } },
        { "a message", [] (Editor& e) { EditorTestAccess::showMessage (e, "Title", "Message"); } },
        { "the replace confirmation", [&stale] (Editor& e) { EditorTestAccess::askReplace (e, stale, [] (bool) {}); } },
        { "a file chooser", [] (Editor& e) { EditorTestAccess::launchChooser (e, EditorTestAccess::loadRequest (e), [] (const juce::File&) {}); } },
        { "a key menu", [] (Editor& e) { EditorTestAccess::showMenuAt (e, EditorTestAccess::buildSettingsMenu (e), EditorTestAccess::menuBar (e).keyArea (MenuKey::settings), {}); } },
        { "a learn menu", [&knob] (Editor& e) { e.showLearnMenu (knob (e).getSpec()); } },
        { "the notices card", [] (Editor& e) { EditorTestAccess::notices (e).open(); } },
        { "the update card", [] (Editor& e) { EditorTestAccess::chooseMainItem (e, EditorMenus::updatesId); } },
    };

    const auto before = otherWindows ({}).size();
    const auto cardShown = [] (Editor& e) { return EditorTestAccess::updateChecker (e).getCard() != nullptr && EditorTestAccess::updateChecker (e).getCard()->isVisible(); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        editor = showEditor();
        editor->setSize (1850, 720);
        c.open (*editor);
        editor->learnClicked (knob (*editor).getSpec());
        p->getMidiLearn().setLearnMode (true);
        ASSERT_TRUE (runUntil ([&] { return otherWindows ({ editor.get() }).size() > before || EditorTestAccess::notices (*editor).isVisible()
                                            || cardShown (*editor) || spy.open > 0; }))
            << "it opened nothing";
        ASSERT_EQ (p->getMidiLearn().getState(), MidiLearn::listening);

        editor->setVisible (false);
        runPosted();
        EXPECT_EQ (otherWindows ({ editor.get() }).size(), before) << "a window of the editor is left";
        EXPECT_FALSE (EditorTestAccess::notices (*editor).isVisible());
        EXPECT_FALSE (cardShown (*editor));
        EXPECT_EQ (spy.open.load(), 0) << "every gesture begun has ended";
        EXPECT_EQ (p->getMidiLearn().getState(), MidiLearn::idle) << "no learn is left listening";
        EXPECT_FALSE (p->getTaps().streamsWanted());

        // Shown again, it is the editor it was.
        editor->setVisible (true);
        EXPECT_TRUE (runUntil ([this] { return editor->isTimerRunning(); }));
        EXPECT_EQ (editor->getWidth(), 1850);
        EXPECT_EQ (editor->getHeight(), 720);
        EXPECT_TRUE (p->getMidiLearn().isLearnMode()) << "learn mode is the user's setting";
        EXPECT_EQ (otherWindows ({ editor.get() }).size(), before);

        p->getMidiLearn().setLearnMode (false);
        juce::PopupMenu::dismissAllActiveMenus();
        editor.reset();
        runPosted();
    }

    EXPECT_EQ (stale.loadFileAsString(), "someone else's");
}

TEST_F (EditorWindow, PresetsThroughTheFileDialog)
{
    editor = showEditor();
    const auto folder = PresetFile::defaultFolder (p->getSpec().info);
    auto* gain = p->parameter ("gain");
    drag (gain, 0.7f);

    // Save: a name typed into the dialog, without the extension.
    clickKey (*editor, MenuKey::save);
    ASSERT_TRUE (runUntil ([] { return windowOf<juce::FileChooserDialogBox>() != nullptr; }));
    auto* box = windowOf<juce::FileChooserDialogBox>();
    auto* browser = findChild<juce::FileBrowserComponent> (*box);
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getRoot(), folder);
    EXPECT_EQ (box->getName(), "Save preset");
    browser->setFileName ("My Mix");
    ASSERT_NE (buttonIn (*box, "Save"), nullptr);
    buttonIn (*box, "Save")->triggerClick();
    ASSERT_TRUE (runUntil ([&] { return folder.getChildFile ("My Mix.tupreset").existsAsFile(); }));
    EXPECT_EQ (EditorTestAccess::menuBar (*editor).presetName(), "My Mix");
    EXPECT_TRUE (runUntil ([] { return windowOf<juce::FileChooserDialogBox>() == nullptr; }));

    // A name with a "/" would make a folder whose preset the User menu never lists:
    // refused with the reason (UserPresets.SaveFailures has its words), and nothing is made.
    clickKey (*editor, MenuKey::save);
    ASSERT_TRUE (runUntil ([] { return windowOf<juce::FileChooserDialogBox>() != nullptr; }));
    box = windowOf<juce::FileChooserDialogBox>();
    findChild<juce::FileBrowserComponent> (*box)->setFileName ("sub/name");
    buttonIn (*box, "Save")->triggerClick();
    ASSERT_TRUE (runUntil ([] { return windowOf<juce::AlertWindow>() != nullptr; }));
    EXPECT_EQ (windowOf<juce::AlertWindow>()->getName(), EditorPresets::notSavedTitle);
    buttonIn (*windowOf<juce::AlertWindow>(), "OK")->triggerClick();
    ASSERT_TRUE (runUntil ([] { return windowOf<juce::AlertWindow>() == nullptr; }));
    EXPECT_FALSE (folder.getChildFile ("sub").exists());
    EXPECT_EQ (EditorTestAccess::menuBar (*editor).presetName(), "My Mix");

    // A name that would become another file's asks first; Cancel keeps that file.
    const auto other = folder.getChildFile ("Mix.tupreset");
    other.replaceWithText ("someone else's");
    EditorTestAccess::savePresetFile (*editor, folder.getChildFile ("Mix.v2"));
    ASSERT_TRUE (runUntil ([] { return windowOf<juce::AlertWindow>() != nullptr; }));
    auto* ask = windowOf<juce::AlertWindow>();
    EXPECT_EQ (ask->getName(), EditorPresets::replaceTitle);
    ASSERT_NE (buttonIn (*ask, "Cancel"), nullptr);
    buttonIn (*ask, "Cancel")->triggerClick();
    ASSERT_TRUE (runUntil ([] { return windowOf<juce::AlertWindow>() == nullptr; }));
    EXPECT_EQ (other.loadFileAsString(), "someone else's");
    EXPECT_EQ (EditorTestAccess::menuBar (*editor).presetName(), "My Mix");

    // OK replaces it, and the bar shows the new name.
    EditorTestAccess::savePresetFile (*editor, folder.getChildFile ("Mix.v2"));
    ASSERT_TRUE (runUntil ([] { return windowOf<juce::AlertWindow>() != nullptr; }));
    buttonIn (*windowOf<juce::AlertWindow>(), "OK")->triggerClick();
    ASSERT_TRUE (runUntil ([&] { return other.loadFileAsString() != "someone else's"; }));
    EXPECT_EQ (EditorTestAccess::menuBar (*editor).presetName(), "Mix");

    // Load through the dialog.
    drag (gain, 0.1f);
    EditorTestAccess::launchLoadChooser (*editor);
    ASSERT_TRUE (runUntil ([] { return windowOf<juce::FileChooserDialogBox>() != nullptr; }));
    box = windowOf<juce::FileChooserDialogBox>();
    browser = findChild<juce::FileBrowserComponent> (*box);
    browser->setFileName ("My Mix.tupreset");
    buttonIn (*box, "Open")->triggerClick();
    ASSERT_TRUE (runUntil ([&] { return std::abs (gain->getValue() - 0.7f) < 1e-6f; }));
    EXPECT_EQ (EditorTestAccess::menuBar (*editor).presetName(), "My Mix");

    // A second dialog replaces the first, whose answer never comes.
    int firstAnswers = 0;
    EditorTestAccess::launchChooser (*editor, EditorTestAccess::loadRequest (*editor), [&firstAnswers] (const juce::File&) { ++firstAnswers; });
    ASSERT_TRUE (runUntil ([] { return windowOf<juce::FileChooserDialogBox>() != nullptr; }));
    clickKey (*editor, MenuKey::save);
    ASSERT_TRUE (runUntil ([] { auto* dialog = windowOf<juce::FileChooserDialogBox>();
                                return dialog != nullptr && dialog->getName() == "Save preset"; }));
    int dialogs = 0;
    for (auto* w : otherWindows ({}))
        dialogs += dynamic_cast<juce::FileChooserDialogBox*> (w) != nullptr ? 1 : 0;
    EXPECT_EQ (dialogs, 1);
    buttonIn (*windowOf<juce::FileChooserDialogBox>(), "Cancel")->triggerClick();
    ASSERT_TRUE (runUntil ([] { return windowOf<juce::FileChooserDialogBox>() == nullptr; }));
    runPosted();
    EXPECT_EQ (firstAnswers, 0);

    // Cancelling the dialog does nothing.
    drag (gain, 0.3f);
    EditorTestAccess::launchLoadChooser (*editor);
    ASSERT_TRUE (runUntil ([] { return windowOf<juce::FileChooserDialogBox>() != nullptr; }));
    buttonIn (*windowOf<juce::FileChooserDialogBox>(), "Cancel")->triggerClick();
    ASSERT_TRUE (runUntil ([] { return windowOf<juce::FileChooserDialogBox>() == nullptr; }));
    EXPECT_FLOAT_EQ (gain->getValue(), 0.3f);

    // A load that fails says so and changes nothing.
    const auto damaged = folder.getChildFile ("Damaged.tupreset");
    damaged.replaceWithText ("<TestUnit");
    EXPECT_FALSE (EditorTestAccess::loadPresetFile (*editor, damaged));
    ASSERT_TRUE (runUntil ([] { return windowOf<juce::AlertWindow>() != nullptr; }));
    EXPECT_EQ (windowOf<juce::AlertWindow>()->getName(), "The preset was not loaded");
    EXPECT_FLOAT_EQ (gain->getValue(), 0.3f);
    EXPECT_EQ (EditorTestAccess::openAlertCount (*editor), 1);
    buttonIn (*windowOf<juce::AlertWindow>(), "OK")->triggerClick();
    EXPECT_TRUE (runUntil ([this] { return EditorTestAccess::openAlertCount (*editor) == 0; }));
}

TEST_F (EditorWindow, TheHelpLineShowsWhatTheMouseIsOver)
{
    editor = showEditor();
    auto& knob = *EditorTestAccess::faceplate (*editor)->control ("g");

    // The pointer goes there, and the window's peer is told of the move as the window
    // system's motion event tells it: on a loaded machine a warped pointer's events can
    // come late or not at all while the window settles.
    const auto moveMouseTo = [this] (juce::Point<int> screenPoint) {
        juce::Desktop::setMousePosition (screenPoint);
        if (auto* peer = editor->getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                    peer->globalToLocal (screenPoint.toFloat()), juce::ModifierKeys(),
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
    };
    const auto underMouse = [] { return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse(); };

    ASSERT_TRUE (runUntil ([&] {
        if (underMouse() == &knob)
            return true;
        moveMouseTo (knob.localPointToGlobal (knob.getLocalBounds().getCentre()));
        return false;
    }));
    editor->timerCallback();
    const auto tip = editor->tooltipFor (knob.getSpec());
    ASSERT_TRUE (tip.contains ("\n"));
    EXPECT_EQ (EditorTestAccess::infoBar (*editor).getText(), tip.replace ("\n", "   "));

    ASSERT_TRUE (runUntil ([&] {
        auto* under = underMouse();
        if (under != editor.get() && ! editor->isParentOf (under))
            return true;
        moveMouseTo (editor->getScreenBounds().getBottomRight() + juce::Point<int> (40, 40));
        return false;
    }));
    editor->timerCallback();
    EXPECT_EQ (EditorTestAccess::infoBar (*editor).getText(), "") << "the default help text";

    // The tick runs only while the editor shows.
    editor->setVisible (false);
    EXPECT_FALSE (editor->isTimerRunning());
    editor->setVisible (true);
    EXPECT_TRUE (editor->isTimerRunning());

    // Inside a host's window, as a plug-in editor: it ticks there and stops when taken out.
    editor->removeFromDesktop();
    juce::Component host;
    host.setBounds (0, 0, editor->getWidth(), editor->getHeight());
    host.addToDesktop (0);
    host.setVisible (true);
    host.addAndMakeVisible (*editor);
    EXPECT_TRUE (editor->isTimerRunning());
    host.removeChildComponent (editor.get());
    EXPECT_FALSE (editor->isTimerRunning());
}

TEST_F (EditorWindow, OpensThePresetsFolderAndTheManualWithoutAShellOrSaysWhereTheyAre)
{
    // A documents folder whose path holds a space, a double quote, $(...) and a backtick.
    const auto marker = home.root.getChildFile ("ran");
    const auto documents = home.root.getChildFile ("my \"docs\" $(touch " + marker.getFullPathName() + ") `touch "
                                                   + marker.getFullPathName() + "`");
    ASSERT_TRUE (documents.createDirectory());
    ASSERT_TRUE (home.root.getChildFile (".config").createDirectory());
    ASSERT_TRUE (home.root.getChildFile (".config/user-dirs.dirs")
                     .replaceWithText ("XDG_DOCUMENTS_DIR=\"" + documents.getFullPathName() + "\"\n"));
    Processor::TestAccess::spec (*p).info.manualUrl = "https://quarnel.test/manual?a=1&b='2'";
    const auto folder = PresetFile::defaultFolder (p->getSpec().info);
    ASSERT_TRUE (folder.isAChildOf (documents));
    editor = showEditor();

    {
        FakeOpener opener;
        EditorTestAccess::chooseMainItem (*editor, EditorMenus::openFolderId);
        EXPECT_TRUE (folder.isDirectory()) << "made first";
        EXPECT_EQ (opener.record(), juce::StringArray (juce::String ("1"), folder.getFullPathName()));
        clickKey (*editor, MenuKey::help);
        EXPECT_EQ (opener.record(), juce::StringArray (juce::String ("1"), p->getSpec().info.manualUrl));
        EXPECT_FALSE (marker.exists());
        EXPECT_EQ (EditorTestAccess::openAlertCount (*editor), 0);
    }

    {
        FakeOpener none (false);
        struct Case
        {
            std::function<void()> act;
            const char* title;
        };

        for (const auto& c : { Case { [this] { EditorTestAccess::chooseMainItem (*editor, EditorMenus::openFolderId); }, "The presets folder could not be opened" },
                               Case { [this] { EditorTestAccess::chooseMainItem (*editor, EditorMenus::manualId); }, "The manual could not be opened" } })
        {
            c.act();
            ASSERT_TRUE (runUntil ([] { return windowOf<juce::AlertWindow>() != nullptr; })) << c.title;
            EXPECT_EQ (windowOf<juce::AlertWindow>()->getName(), c.title);
            buttonIn (*windowOf<juce::AlertWindow>(), "OK")->triggerClick();
            ASSERT_TRUE (runUntil ([this] { return EditorTestAccess::openAlertCount (*editor) == 0; }));
        }
    }
}
