#include "tests/client/hw/UndoHistoryTestAccess.h"
#include "StateTestSupport.h"
#include "TempHome.h"

#include "client/hw/HwPresetFile.h"

#include <gtest/gtest.h>

using namespace quarnel::hw;
using namespace quarnel::hw::test;

namespace
{
struct UserPresets : ::testing::Test
{
    TempHome home;
    std::unique_ptr<Processor> p = makeStateProcessor();
    juce::RangedAudioParameter* gain = p->parameter ("gain");
    juce::RangedAudioParameter* mode = p->parameter ("mode");
    juce::File folder = PresetFile::ensureDefaultFolder (p->getSpec().info);

    juce::File writeText (const juce::String& name, const juce::String& text)
    {
        auto f = folder.getChildFile (name);
        f.replaceWithText (text);
        return f;
    }
};
}

TEST_F (UserPresets, FolderLivesUnderTheRedirectedDocuments)
{
    EXPECT_EQ (folder, home.documents.getChildFile ("Test Maker/TU-1/Presets"));
    EXPECT_TRUE (folder.isDirectory());
}

TEST_F (UserPresets, SaveWritesTheFormatAndNamesThePreset)
{
    learnControllers (p->getMidiLearn(), { { "gain", 5 } });
    drag (gain, 0.75f);
    Processor::TestAccess::setProgramIndex (*p, 2);
    const auto undo = UndoHistory::TestAccess::stacks (p->getUndoHistory()).undoStack.size();

    const auto outcome = PresetFile::save (*p, folder.getChildFile ("Mix 1.5"));
    ASSERT_TRUE (outcome.ok) << outcome.message;
    EXPECT_TRUE (outcome.message.isEmpty());
    EXPECT_EQ (outcome.file, folder.getChildFile ("Mix 1.tupreset"));
    EXPECT_EQ (p->getUserPresetName(), "Mix 1");
    EXPECT_EQ (p->getCurrentProgram(), 2);
    EXPECT_EQ (UndoHistory::TestAccess::stacks (p->getUndoHistory()).undoStack.size(), undo);

    const auto text = outcome.file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    auto xml = juce::XmlDocument::parse (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TestUnit");
    const char* attributes[] = { "program", "product", "productName", "presetFormat", "presetName" };
    ASSERT_EQ (xml->getNumAttributes(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (xml->getAttributeName (i), attributes[i]);

    EXPECT_EQ (xml->getStringAttribute ("product"), "TestUnit");
    EXPECT_EQ (xml->getStringAttribute ("productName"), "TU-1");
    EXPECT_EQ (xml->getIntAttribute ("presetFormat"), 1);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Mix 1");
    EXPECT_EQ (xml->getIntAttribute ("program"), 2);
    EXPECT_EQ (xml->getChildByName ("MIDI_MAPPINGS"), nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 4); // gain, mode, on, bypass
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "gain")->getDoubleAttribute ("value"), 0.75);

    // And it is a preset the checker accepts.
    EXPECT_TRUE (PresetFile::check (p->getSpec().info, "TestUnit", outcome.file, nullptr).ok);
    EXPECT_FALSE (folder.findChildFiles (juce::File::findFiles, false, "*.tmp").size() > 0);
}

TEST_F (UserPresets, FixedNameNeverReplacesAnotherFileUnasked)
{
    const auto other = writeText ("Mix 1.tupreset", "someone else's preset");
    p->setUserPresetName ("Before");

    const auto refused = PresetFile::save (*p, folder.getChildFile ("Mix 1.5"));
    EXPECT_FALSE (refused.ok);
    EXPECT_TRUE (refused.wouldReplace);
    EXPECT_EQ (refused.message, "A file named \"Mix 1.tupreset\" already exists. Saving would replace it.");
    EXPECT_EQ (refused.file, other);
    EXPECT_EQ (other.loadFileAsString(), "someone else's preset");
    EXPECT_EQ (p->getUserPresetName(), "Before");

    const auto confirmed = PresetFile::save (*p, folder.getChildFile ("Mix 1.5"), true);
    EXPECT_TRUE (confirmed.ok) << confirmed.message;
    EXPECT_NE (other.loadFileAsString(), "someone else's preset");

    // The chosen name itself may be replaced: the file chooser asked about it.
    const auto again = PresetFile::save (*p, other);
    EXPECT_TRUE (again.ok);
    EXPECT_FALSE (again.wouldReplace);
}

TEST_F (UserPresets, SaveFailures)
{
    EXPECT_EQ (PresetFile::save (*p, juce::File()).message, "No file was chosen.");

    // Names the User menu could never list: a folder inside the preset folder (typed
    // as "sub/name", or one that exists), or a folder elsewhere that does not exist.
    // Nothing is made, and the current name stays.
    p->setUserPresetName ("Before");
    folder.getChildFile ("Made").createDirectory();
    const auto elsewhere = home.documents.getChildFile ("Missing/x");
    struct Case
    {
        juce::File chosen;
        juce::String message;
    };
    const juce::String sep (juce::File::getSeparatorString());
    const Case cases[] = {
        { folder.getChildFile ("sub/name"), "\"sub" + sep + "name\" names a folder that does not exist" },
        { folder.getChildFile ("Made/name.tupreset"), "\"Made" + sep + "name\" names a folder" },
        { elsewhere, "\"" + elsewhere.getFullPathName() + "\" names a folder that does not exist" },
    };
    for (const auto& c : cases)
    {
        const auto refused = PresetFile::save (*p, c.chosen);
        EXPECT_FALSE (refused.ok) << c.chosen.getFullPathName();
        EXPECT_EQ (refused.message, c.message + ", and the User menu lists only the presets in "
                                        + folder.getFullPathName() + ". Choose a name without "
                                        + (sep == "/" ? juce::String ("\"/\"") : "\"" + sep + "\" or \"/\"") + ".");
        EXPECT_FALSE (PresetFile::withExtension (p->getSpec().info, c.chosen).exists());
    }
    EXPECT_FALSE (folder.getChildFile ("sub").exists());
    EXPECT_FALSE (elsewhere.getParentDirectory().exists());
    EXPECT_EQ (p->getUserPresetName(), "Before");

    // An existing folder elsewhere is the user's choice.
    EXPECT_TRUE (PresetFile::save (*p, home.documents.getChildFile ("Exported")).ok);
    p->setUserPresetName ("Before");

    // The preset folder itself cannot be made where a file stands.
    folder.deleteRecursively();
    folder.replaceWithText ("a file, not a folder");
    const auto inside = folder.getChildFile ("x.tupreset");
    const auto folderFailure = PresetFile::save (*p, inside);
    EXPECT_FALSE (folderFailure.ok);
    EXPECT_EQ (folderFailure.message, "The folder " + folder.getFullPathName() + " could not be created.");
    folder.deleteFile();
    folder.createDirectory();

    // A target that is a folder with something in it cannot be replaced.
    const auto target = folder.getChildFile ("Busy.tupreset");
    target.getChildFile ("inner").createDirectory();
    p->setUserPresetName ("Before");
    const auto writeFailure = PresetFile::save (*p, target);
    EXPECT_FALSE (writeFailure.ok);
    EXPECT_EQ (writeFailure.message, "The preset could not be written to " + target.getFullPathName()
                                         + ". Check that the folder is not read-only.");
    EXPECT_EQ (p->getUserPresetName(), "Before");
    EXPECT_TRUE (target.isDirectory());
}

TEST_F (UserPresets, LoadAppliesValuesProgramAndNameAsOneUndoStep)
{
    learnControllers (p->getMidiLearn(), { { "gain", 5 } });
    p->setViewProperty ("displayOpen", false);
    p->selectCompareSlot (Processor::B);
    p->selectCompareSlot (Processor::A);
    const auto other = p->getOtherSlot();
    drag (gain, 0.9f);
    drag (mode, 1.0f);
    drag (p->getBypassParam(), 1.0f);

    const auto f = writeText ("Renamed.tupreset",
                              "<TestUnit program=\"5\" product=\"TestUnit\" presetFormat=\"1\" presetName=\"Old name\">"
                              "<PARAM id=\"gain\" value=\"7\"/><PARAM id=\"bypass\" value=\"0\"/><PARAM id=\"nosuch\" value=\"1\"/>"
                              "<MIDI_MAPPINGS><MAP cc=\"1\" ch=\"1\" param=\"mode\"/></MIDI_MAPPINGS></TestUnit>");

    const auto undo = UndoHistory::TestAccess::stacks (p->getUndoHistory()).undoStack.size();
    const auto outcome = PresetFile::load (*p, f);
    ASSERT_TRUE (outcome.ok) << outcome.message;
    EXPECT_EQ (outcome.file, f);

    EXPECT_EQ (gain->getValue(), 1.0f);                    // clamped to the range
    EXPECT_EQ (mode->getValue(), mode->getDefaultValue()); // missing: default
    EXPECT_EQ (p->getBypassParam()->getValue(), 1.0f);     // never loaded
    EXPECT_EQ (p->getCurrentProgram(), 0);                 // 5 is out of range
    EXPECT_EQ (p->getUserPresetName(), "Renamed");
    EXPECT_EQ (UndoHistory::TestAccess::stacks (p->getUndoHistory()).undoStack.size(), undo + 1);
    EXPECT_EQ (p->getMidiLearn().getMappings().size(), 1u);
    EXPECT_EQ (p->getMidiLearn().getMappings()[0].paramId, "gain");
    EXPECT_EQ (p->getOtherSlot(), other);
    EXPECT_EQ (p->getViewProperty ("displayOpen", true), juce::var (false));

    p->getUndoHistory().undo();
    EXPECT_FLOAT_EQ (gain->getValue(), 0.9f);
    EXPECT_EQ (mode->getValue(), 1.0f);

    // Equal values write nothing yet still set the program and the name.
    p->getUndoHistory().redo();
    ParameterSpy spy (*p);
    const auto same = writeText ("Same.tupreset",
                                 "<TestUnit program=\"3\" product=\"TestUnit\" presetFormat=\"1\"><PARAM id=\"gain\" value=\"1\"/></TestUnit>");
    EXPECT_TRUE (PresetFile::load (*p, same).ok);
    EXPECT_EQ (spy.changes.load(), 0);
    EXPECT_EQ (p->getCurrentProgram(), 3);
    EXPECT_EQ (p->getUserPresetName(), "Same");
}

TEST_F (UserPresets, LoadRefusals)
{
    drag (gain, 0.9f);
    const auto before = stateOf (*p);

    const auto onlyBypass = writeText ("Bypass.tupreset",
                                       "<TestUnit product=\"TestUnit\" presetFormat=\"1\"><PARAM id=\"bypass\" value=\"1\"/></TestUnit>");
    ASSERT_TRUE (PresetFile::check (p->getSpec().info, "TestUnit", onlyBypass, nullptr).ok);
    const auto refused = PresetFile::load (*p, onlyBypass);
    EXPECT_FALSE (refused.ok);
    EXPECT_EQ (refused.message, "\"Bypass.tupreset\" has no TU-1 settings in it, so it was not loaded.");

    const auto newer = writeText ("Newer.tupreset",
                                  "<TestUnit product=\"TestUnit\" presetFormat=\"2\"><PARAM id=\"gain\" value=\"0\"/></TestUnit>");
    EXPECT_EQ (PresetFile::load (*p, newer).message,
               "\"Newer.tupreset\" was saved by a newer version of TU-1, so it was not loaded.");

    EXPECT_EQ (stateOf (*p), before);
    EXPECT_TRUE (p->getUserPresetName().isEmpty());

    juce::XmlElement foreign ("Other");
    EXPECT_FALSE (p->loadUserPresetState (foreign, "x"));
    EXPECT_EQ (stateOf (*p), before);
}

// A host state without an element for a parameter that already sits at its
// default leaves that parameter's value in the state as well: a preset saved
// afterwards holds a number for every parameter and loads again.
TEST_F (UserPresets, PresetSavedAfterARestoreWithMissingPartsLoadsAgain)
{
    restore (*p, wrapChunk ("<TestUnit><PARAM id=\"mode\" value=\"1\"/></TestUnit>"));
    ASSERT_EQ (gain->getValue(), gain->getDefaultValue());

    const auto saved = PresetFile::save (*p, folder.getChildFile ("After restore"));
    ASSERT_TRUE (saved.ok) << saved.message;

    const auto document = juce::parseXML (saved.file);
    ASSERT_NE (document, nullptr);

    for (auto* id : { "gain", "mode", "on" })
    {
        const auto* param = document->getChildByAttribute ("id", id);
        ASSERT_NE (param, nullptr) << id;
        EXPECT_TRUE (param->hasAttribute ("value")) << id;
    }

    const auto loaded = PresetFile::load (*p, saved.file);
    EXPECT_TRUE (loaded.ok) << loaded.message;
}

TEST_F (UserPresets, SavedPresetLoadsBackIntoAnotherProcessor)
{
    drag (gain, 0.35f);
    drag (mode, 0.5f);
    ASSERT_TRUE (PresetFile::save (*p, folder.getChildFile ("Round")).ok);

    auto q = makeStateProcessor();
    const auto outcome = PresetFile::load (*q, folder.getChildFile ("Round.tupreset"));
    ASSERT_TRUE (outcome.ok) << outcome.message;

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (q->getParams()[(size_t) i]->getValue(), p->getParams()[(size_t) i]->getValue()) << i;

    EXPECT_EQ (q->getUserPresetName(), "Round");
}
