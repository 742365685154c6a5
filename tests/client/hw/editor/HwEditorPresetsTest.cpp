#include "tests/client/hw/StateTestSupport.h"
#include "tests/client/hw/TempHome.h"

#include "client/hw/editor/HwEditorPresets.h"
#include "client/hw/HwPresetFile.h"

#include <gtest/gtest.h>

using namespace quarnel::hw;
using namespace quarnel::hw::test;

namespace
{
/** Records what the file work showed, and answers the replace question as told. */
struct RecordingUi
{
    juce::StringArray messages;
    juce::Array<juce::File> asked;
    std::function<void (bool)> pendingAnswer;
    int barRepaints = 0;

    EditorPresets::Ui ui()
    {
        EditorPresets::Ui u;
        u.showMessage = [this] (const juce::String& title, const juce::String& message) { messages.add (title + ": " + message); };
        u.askReplace = [this] (const juce::File& f, std::function<void (bool)> answer) {
            asked.add (f);
            pendingAnswer = std::move (answer);
        };
        u.repaintBar = [this] { ++barRepaints; };
        return u;
    }
};

struct EditorPresetFiles : ::testing::Test
{
    TempHome home;
    std::unique_ptr<Processor> p = makeStateProcessor();
    juce::File folder = PresetFile::defaultFolder (p->getSpec().info);
    RecordingUi recorder;
};
} // namespace

TEST_F (EditorPresetFiles, ChooserRequestsFollowTheCurrentPreset)
{
    ASSERT_FALSE (folder.exists());

    struct Case
    {
        const char* name;
        int program;
        juce::String userPreset;
        const char* file;
    };

    const Case cases[] = {
        { "a plain program", 0, {}, "A.tupreset" },
        { "a grouped program shows its own name", 1, {}, "One.tupreset" },
        { "a user preset", 0, "My Mix", "My Mix.tupreset" },
        { "a user preset name that is no file name", 0, "a/b:c", "abc.tupreset" },
    };

    for (const auto& c : cases)
    {
        Processor::TestAccess::setProgramIndex (*p, c.program);
        p->setUserPresetName (c.userPreset);
        const auto save = EditorPresets::saveRequest (*p);
        EXPECT_EQ (save.title, "Save preset");
        EXPECT_EQ (save.flags, 134);
        EXPECT_EQ (save.patterns, "*.tupreset");
        EXPECT_EQ (save.initial, folder.getChildFile (c.file)) << c.name;
    }

    EXPECT_TRUE (folder.isDirectory()) << "the save dialog starts in a folder that exists";

    const auto load = EditorPresets::loadRequest (*p);
    EXPECT_EQ (load.title, "Load preset");
    EXPECT_EQ (load.flags, 5);
    EXPECT_EQ (load.patterns, "*.tupreset");
    EXPECT_EQ (load.initial, folder);
}

TEST_F (EditorPresetFiles, SavingUnderAnotherFilesNameAsksFirst)
{
    folder.createDirectory();
    const auto other = folder.getChildFile ("Mix.tupreset");
    other.replaceWithText ("someone else's preset");
    p->setUserPresetName ("Before");

    // Cancel: the other file stays byte for byte, nothing is named.
    EXPECT_FALSE (EditorPresets::save (*p, folder.getChildFile ("Mix.v2"), recorder.ui()));
    ASSERT_EQ (recorder.asked.size(), 1);
    EXPECT_EQ (recorder.asked[0], other);
    ASSERT_TRUE (recorder.pendingAnswer != nullptr);
    recorder.pendingAnswer (false);
    EXPECT_EQ (other.loadFileAsString(), "someone else's preset");
    EXPECT_EQ (p->presetDisplayName(), "Before");
    EXPECT_TRUE (recorder.messages.isEmpty());

    // OK: replaced, and the bar shows the new name.
    EditorPresets::save (*p, folder.getChildFile ("Mix.v2"), recorder.ui());
    const int repaints = recorder.barRepaints;
    recorder.pendingAnswer (true);
    EXPECT_NE (other.loadFileAsString(), "someone else's preset");
    EXPECT_EQ (p->presetDisplayName(), "Mix");
    EXPECT_GT (recorder.barRepaints, repaints);
    EXPECT_TRUE (recorder.messages.isEmpty());

    // A name typed without the extension gets it, without asking.
    recorder.asked.clear();
    EXPECT_TRUE (EditorPresets::save (*p, folder.getChildFile ("Fresh"), recorder.ui()));
    EXPECT_TRUE (folder.getChildFile ("Fresh.tupreset").existsAsFile());
    EXPECT_EQ (p->presetDisplayName(), "Fresh");
    EXPECT_TRUE (recorder.asked.isEmpty());
}

TEST_F (EditorPresetFiles, FailuresShowTheirMessageAndChangeNothing)
{
    folder.createDirectory();
    auto* gain = p->parameter ("gain");
    drag (gain, 0.8f);
    p->setUserPresetName ("Before");

    const auto busy = folder.getChildFile ("Busy.tupreset");
    busy.getChildFile ("inner").createDirectory();
    EXPECT_FALSE (EditorPresets::save (*p, busy, recorder.ui()));
    ASSERT_EQ (recorder.messages.size(), 1);
    EXPECT_TRUE (recorder.messages[0].startsWith ("The preset was not saved: The preset could not be written to "));
    EXPECT_EQ (recorder.barRepaints, 1);

    const auto damaged = folder.getChildFile ("Damaged.tupreset");
    damaged.replaceWithText ("<TestUnit");
    EXPECT_FALSE (EditorPresets::load (*p, damaged, recorder.ui()));
    ASSERT_EQ (recorder.messages.size(), 2);
    EXPECT_TRUE (recorder.messages[1].startsWith ("The preset was not loaded: ")) << recorder.messages[1];
    EXPECT_EQ (p->getUserPresetName(), "Before");
    EXPECT_FLOAT_EQ (gain->getValue(), 0.8f);

    // A good file loads and names the preset.
    drag (gain, 0.3f);
    ASSERT_TRUE (EditorPresets::save (*p, folder.getChildFile ("Good"), recorder.ui()));
    drag (gain, 0.9f);
    EXPECT_TRUE (EditorPresets::load (*p, folder.getChildFile ("Good.tupreset"), recorder.ui()));
    EXPECT_NEAR (gain->getValue(), 0.3f, 1e-6f);
    EXPECT_EQ (p->presetDisplayName(), "Good");
    EXPECT_EQ (recorder.messages.size(), 2);
}
