#include "tests/client/hw/editor/MenuData.h"
#include "tests/client/hw/StateTestSupport.h"
#include "tests/client/hw/TempHome.h"

#include "client/hw/editor/HwEditorMenus.h"
#include "client/hw/HwPresetFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace quarnel::hw;
using namespace quarnel::hw::test;

namespace
{
const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

juce::String lines (const juce::StringArray& a) { return a.joinIntoString ("\n"); }

UnitSpec initOnlySpec()
{
    auto spec = makeStateSpec();
    spec.presets = { Preset { "Init", {} } };
    spec.info.manualUrl = "https://example.invalid/manual";
    spec.info.version = "1.0.2";
    return spec;
}
} // namespace

TEST (EditorMenus, MainMenuOverProcessorStates)
{
    TempHome home;

    struct Case
    {
        const char* name;
        bool groups;             // the five categorised programs, else "Init" alone
        juce::String userPreset; // current user preset name
        int program;
        bool learnMode;
        bool mapping;
        bool manual;
        bool withActions;
        const char* expected;
    };

    const juce::String actions = "---\n20001 Reset to default\n20002 Save preset" + ellipsis
                                 + "\n20003 Load preset" + ellipsis + "\n20004 Open presets folder\n---\n";
    const juce::String updates = "---\n20007 Check for updates" + ellipsis + "\n";

    const Case cases[] = {
        { "product: Init alone, presets only", false, {}, 0, false, false, true, false, "1 Init [x]\n---\n> User\n  -1 No saved presets yet (off)" },
        { "a user preset is current", false, "Mine", 0, false, false, true, false,
          "1 Init\n---\n> User\n  -1 No saved presets yet (off)" },
        { "groups, second program of Warm current", true, {}, 3, false, false, true, false, "1 A\n5 B\n---\n> Warm\n  2 One\n  4 Three [x]\n> Bright\n  3 Two\n---\n> User\n  -1 No saved presets yet (off)" },
    };

    for (const auto& c : cases)
    {
        auto p = makeStateProcessor (c.groups ? makeStateSpec() : initOnlySpec());
        p->setUserPresetName (c.userPreset);
        Processor::TestAccess::setProgramIndex (*p, c.program);
        EXPECT_EQ (lines (describeMenu (EditorMenus::mainMenu (*p, {}, c.withActions))), juce::String (c.expected)) << c.name;
    }

    // The action items follow learn mode, the mappings and the manual address.
    for (const bool learnMode : { false, true })
        for (const bool mapping : { false, true })
            for (const bool manual : { false, true })
            {
                auto spec = initOnlySpec();
                if (! manual)
                    spec.info.manualUrl = {};
                auto p = makeStateProcessor (std::move (spec));
                if (mapping)
                    learnControllers (p->getMidiLearn(), { { "gain", 7 } });
                p->getMidiLearn().setLearnMode (learnMode);

                const auto expected = "1 Init [x]\n---\n> User\n  -1 No saved presets yet (off)\n" + actions
                                      + "20005 MIDI Learn" + (learnMode ? " [x]" : "") + "\n"
                                      + "20006 Clear all MIDI mappings" + (mapping ? "" : " (off)") + "\n"
                                      + updates + "20008 Manual" + (manual ? "" : " (off)");
                EXPECT_EQ (lines (describeMenu (EditorMenus::mainMenu (*p, {}, true))), expected)
                    << learnMode << mapping << manual;
            }
}

TEST (EditorMenus, UserListIsNaturalCaselessThroughLinksAndCreatesNoFolder)
{
    TempHome home;
    auto p = makeStateProcessor();
    const auto folder = PresetFile::defaultFolder (p->getSpec().info);

    EXPECT_TRUE (EditorMenus::listUserPresets (p->getSpec().info).isEmpty());
    EXPECT_FALSE (folder.exists()) << "listing never creates the folder";

    folder.createDirectory();
    for (auto name : { "mix 10", "Mix 9", "alpha", "Beta", "mix 2" })
        folder.getChildFile (juce::String (name) + ".tupreset").replaceWithText ("x");
    folder.getChildFile ("notes.txt").replaceWithText ("x");
    folder.getChildFile ("sub.tupreset").createDirectory();

    const auto elsewhere = home.root.getChildFile ("Gamma.tupreset");
    elsewhere.replaceWithText ("x");
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(),
                          folder.getChildFile ("gamma link.tupreset").getFullPathName().toRawUTF8()),
               0);

    const auto files = EditorMenus::listUserPresets (p->getSpec().info);
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileName());
    EXPECT_EQ (names.joinIntoString ("|"),
               "alpha.tupreset|Beta.tupreset|gamma link.tupreset|mix 2.tupreset|Mix 9.tupreset|mix 10.tupreset");

    p->setUserPresetName ("Mix 9");
    const auto menu = describeMenu (EditorMenus::mainMenu (*p, files, false));
    EXPECT_EQ (lines (juce::StringArray (menu.begin() + menu.indexOf ("> User"), menu.size() - menu.indexOf ("> User"))),
               "> User\n  10000 alpha\n  10001 Beta\n  10002 gamma link\n  10003 mix 2\n  10004 Mix 9 [x]\n  10005 mix 10");
}

TEST (EditorMenus, UserListStopsBeforeTheActionIds)
{
    TempHome home;
    auto p = makeStateProcessor();
    const auto folder = PresetFile::ensureDefaultFolder (p->getSpec().info);

    for (int i = 0; i < 10002; ++i)
        folder.getChildFile ("p" + juce::String (i) + ".tupreset").create();

    const auto files = EditorMenus::listUserPresets (p->getSpec().info);
    ASSERT_EQ (files.size(), 10001);
    EXPECT_EQ (files.getLast().getFileName(), "p10000.tupreset") << "natural order: p10001 is the one left out";

    int highest = 0;
    const auto menu = EditorMenus::mainMenu (*p, files, true);
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID < EditorMenus::resetId)
            highest = std::max (highest, it.getItem().itemID);
    EXPECT_EQ (highest, EditorMenus::lastUserPreset);
}

TEST (EditorMenus, MidiAndSettingsMenus)
{
    auto p = makeStateProcessor (initOnlySpec());
    EXPECT_EQ (lines (describeMenu (EditorMenus::midiMenu (p->getMidiLearn()))),
               "3 MIDI Learn\n-1 Or right-click any control (off)\n---\n2 Clear all MIDI mappings (off)");

    learnControllers (p->getMidiLearn(), { { "mode", 3 } });
    p->getMidiLearn().setLearnMode (true);
    EXPECT_EQ (lines (describeMenu (EditorMenus::midiMenu (p->getMidiLearn()))),
               "3 MIDI Learn [x]\n-1 Or right-click any control (off)\n---\n2 Clear all MIDI mappings");

    const auto addNotices = [] (juce::PopupMenu& m) { m.addItem ("Notices", [] {}); };

    struct Case
    {
        double scale;
        bool paneEmpty, displayOpen;
        double fitsUpTo; // the largest factor that fits the screen; 0: no screen given
        const char* sizes;
        const char* displays;
    };

    const Case cases[] = {
        { 1.0, false, true, 0.0, "  175 75 %\n  200 100 % [x]\n  225 125 %\n  250 150 %\n  300 200 %", "4 Show displays and advanced [x]" },
        { 1.504, false, false, 0.0, "  175 75 %\n  200 100 %\n  225 125 %\n  250 150 % [x]\n  300 200 %", "4 Show displays and advanced" },
        { 1.11, true, false, 0.0, "  175 75 %\n  200 100 %\n  225 125 %\n  250 150 %\n  300 200 %", "4 Show displays and advanced (off)" },
        { 1.0, false, true, 1.5, "  175 75 %\n  200 100 % [x]\n  225 125 %\n  250 150 %\n  300 200 % (off)", "4 Show displays and advanced [x]" },
        { 1.25, false, true, 1.25, "  175 75 %\n  200 100 %\n  225 125 % [x]\n  250 150 % (off)\n  300 200 % (off)", "4 Show displays and advanced [x]" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lines (describeMenu (EditorMenus::settingsMenu (*p, c.scale, c.paneEmpty, c.displayOpen, addNotices,
                                                                   c.fitsUpTo > 0.0 ? std::function<bool (double)> (
                                                                       [&c] (double f) { return f <= c.fitsUpTo; })
                                                                                    : std::function<bool (double)>()))),
                   "> Window size\n" + juce::String (c.sizes) + "\n" + c.displays
                       + "\n---\n# MIDI\n3 MIDI Learn [x]\n2 Clear all MIDI mappings\n---\n* Notices\n---\n1 About TU-1"
                       + ellipsis + "\n-1 Version 1.0.2 (off)")
            << c.scale;

    EXPECT_DOUBLE_EQ (EditorMenus::sizeFactor (225), 1.25);
    EXPECT_DOUBLE_EQ (EditorMenus::sizeFactor (175), 0.75);
}
