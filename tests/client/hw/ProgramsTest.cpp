/*
 * Checks how a processor's programs, user preset name and undo history move together. A program is
 * chosen by index, by a step along the program order, by a tag or by a reset, and the tests then
 * read parameter values, the program index and the name shown. A user preset name covers the
 * program's name until another program takes over. When a program is selected from another thread,
 * values and index change first and the name is cleared later, when the waiting session update
 * runs.
 */
#include "tests/client/hw/UndoHistoryTestAccess.h"
#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quarnel::hw;
using namespace quarnel::hw::test;

namespace
{
// p comes first because the three pointers are looked up through it and are valid only as long as
// the processor it owns. gtest builds a new fixture for each test, so no setting carries over.
struct Programs : ::testing::Test
{
    std::unique_ptr<Processor> p = makeStateProcessor();
    juce::RangedAudioParameter* gain = p->parameter ("gain");
    juce::RangedAudioParameter* mode = p->parameter ("mode");
    juce::RangedAudioParameter* on = p->parameter ("on");
};
}

TEST_F (Programs, NamesAndShownNames)
{
    EXPECT_EQ (p->getNumPrograms(), 5);
    EXPECT_EQ (p->getProgramName (1), "Warm / One");
    EXPECT_EQ (p->getProgramName (5), "Init");
    EXPECT_EQ (p->getProgramName (-1), "Init");
    EXPECT_EQ (p->getProgramOrder(), (std::vector<int> { 0, 4, 1, 3, 2 }));

    p->setCurrentProgram (3);
    EXPECT_EQ (p->presetDisplayName(), "Three");
    EXPECT_EQ (p->getCurrentProgram(), 3);

    p->setUserPresetName ("Mine");
    EXPECT_EQ (p->presetDisplayName(), "Mine");
}

TEST_F (Programs, SteppingWrapsAlongTheOrder)
{
    struct Case
    {
        int from;
        int delta;
        int to;
    };
    // Steps count positions in the order 0, 4, 1, 3, 2, not program numbers. From program 3
    // (position 3), +12 gives 15, which is 0 modulo 5, so program 0; from program 1 (position 2),
    // -11 gives -9, which wraps to position 1, program 4.
    const Case cases[] = {
        { 0, 1, 4 },
        { 2, 1, 0 },
        { 0, -1, 2 },
        { 4, -3, 3 },
        { 3, 12, 0 },
        { 1, -11, 4 },
    };

    for (const auto& c : cases)
    {
        p->setCurrentProgram (c.from);
        p->stepPreset (c.delta);
        EXPECT_EQ (p->getCurrentProgram(), c.to) << c.from << " " << c.delta;
    }

    p->setCurrentProgram (1);
    p->stepPreset (0);
    EXPECT_EQ (p->getCurrentProgram(), 1);

    // With a user preset current, NEXT goes to the first of the order and PREV to the last.
    p->setUserPresetName ("Mine");
    p->stepPreset (1);
    EXPECT_EQ (p->getCurrentProgram(), 0);
    EXPECT_TRUE (p->getUserPresetName().isEmpty());
    p->setUserPresetName ("Mine");
    p->stepPreset (-1);
    EXPECT_EQ (p->getCurrentProgram(), 2);
}

TEST_F (Programs, PresetValuesDefaultsAndGestures)
{
    drag (p->getBypassParam(), 1.0f);
    drag (mode, 1.0f);

    p->setCurrentProgram (4); // "B": the later of two gain entries wins; mode back to its default
    EXPECT_FLOAT_EQ (gain->getValue(), 0.9f);
    EXPECT_EQ (mode->getValue(), mode->getDefaultValue());
    EXPECT_EQ (on->getValue(), 1.0f);
    EXPECT_EQ (p->getBypassParam()->getValue(), 1.0f); // never touched by a program

    ParameterSpy spy (*p);
    p->setCurrentProgram (4); // already there: nothing written
    EXPECT_EQ (spy.gestures.load(), 0);
    EXPECT_EQ (spy.changes.load(), 0);

    p->setCurrentProgram (3); // an unknown id changes nothing else
    // Gain is the one value that differs between the two programs here, 0.9 against 0.4, so a
    // single gesture is expected; parameters already at their target get none.
    EXPECT_EQ (spy.gestures.load(), 1);
    EXPECT_FLOAT_EQ (gain->getValue(), 0.4f);

    // Floats near 0.4 are about 3e-8 apart, so the sum is a distinct value, roughly 6e-8 above the
    // target. The gesture count is read after this write so that it covers the program change
    // alone.
    gain->setValueNotifyingHost (0.4f + 5.0e-8f);
    const int before = spy.gestures.load();
    p->setCurrentProgram (3); // within 1e-7 of the target
    EXPECT_EQ (spy.gestures.load(), before);

    p->setCurrentProgram (7); // out of range: ignored
    EXPECT_EQ (p->getCurrentProgram(), 3);
}

TEST_F (Programs, Tags)
{
    EXPECT_EQ (p->presetTag(), "program:0");
    p->setCurrentProgram (2);
    EXPECT_EQ (p->presetTag(), "program:2");

    p->applyPresetTag ("user:Bright");
    EXPECT_EQ (p->getUserPresetName(), "Bright");
    EXPECT_EQ (p->getCurrentProgram(), 2);
    EXPECT_EQ (p->presetTag(), "user:Bright");

    struct Case
    {
        const char* tag;
        int program;
    };
    const Case cases[] = { { "program:3", 3 }, { "program:7", 0 }, { "program:-1", 0 }, { "program:", 0 }, { "program:x", 0 } };

    for (const auto& c : cases)
    {
        // Index 4 and a user name are put in place first, so that program 0 and an empty name can
        // only come from the tag. A number that is out of range, negative, absent or unreadable
        // leads to program 0.
        Processor::TestAccess::setProgramIndex (*p, 4);
        p->setUserPresetName ("Someone");
        p->applyPresetTag (c.tag);
        EXPECT_EQ (p->getCurrentProgram(), c.program) << c.tag;
        EXPECT_TRUE (p->getUserPresetName().isEmpty()) << c.tag;
    }

    p->setUserPresetName ("Kept");
    p->applyPresetTag ("");
    // The prefix is matched with case, so this has no effect, like the empty tag.
    p->applyPresetTag ("User:x");
    EXPECT_EQ (p->getUserPresetName(), "Kept");
}

TEST_F (Programs, ResetKeepsBypassAndIsOneUndoStep)
{
    drag (gain, 0.8f);
    drag (p->getBypassParam(), 1.0f);
    p->setUserPresetName ("Mine");
    Processor::TestAccess::setProgramIndex (*p, 3);
    // Counted after the drags, so the difference is the reset's own step.
    const auto before = UndoHistory::TestAccess::stacks (p->getUndoHistory()).undoStack.size();

    p->resetToDefaults();
    EXPECT_EQ (gain->getValue(), gain->getDefaultValue());
    EXPECT_EQ (p->getBypassParam()->getValue(), 1.0f);
    EXPECT_EQ (p->getCurrentProgram(), 0);
    EXPECT_TRUE (p->getUserPresetName().isEmpty());
    EXPECT_EQ (UndoHistory::TestAccess::stacks (p->getUndoHistory()).undoStack.size(), before + 1);

    p->getUndoHistory().undo();
    EXPECT_FLOAT_EQ (gain->getValue(), 0.8f);
    EXPECT_EQ (p->getUserPresetName(), "Mine");
}

TEST (ProgramsNone, WithoutPresets)
{
    auto unit = makeStateSpec();
    unit.presets.clear();
    auto p = makeStateProcessor (std::move (unit));

    EXPECT_EQ (p->getNumPrograms(), 1);
    EXPECT_EQ (p->getProgramName (0), "Init");
    EXPECT_EQ (p->presetDisplayName(), "Init");
    EXPECT_TRUE (p->getProgramOrder().empty());

    ParameterSpy spy (*p);
    p->setUserPresetName ("Mine");
    p->setCurrentProgram (0);
    // With an empty order there is nowhere to step, and the user name stays, unlike in a unit with
    // presets.
    p->stepPreset (1);
    EXPECT_EQ (spy.changes.load(), 0);
    EXPECT_EQ (p->getUserPresetName(), "Mine");
}

// A host that selects a program on its own thread: the values arrive at once,
// the user preset name is cleared on the message thread only.
TEST_F (Programs, SelectionOffTheMessageThread)
{
    p->setUserPresetName ("Mine");
    const auto undoBefore = UndoHistory::TestAccess::stacks (p->getUndoHistory()).undoStack.size();

    std::thread host ([this] { p->setCurrentProgram (1); });
    host.join();

    EXPECT_FLOAT_EQ (gain->getValue(), 0.2f);
    EXPECT_EQ (p->getCurrentProgram(), 1);
    EXPECT_EQ (p->getUserPresetName(), "Mine"); // not yet touched by the host's thread

    // A save before the message thread has run already tells the new program.
    auto saved = juce::AudioProcessor::getXmlFromBinary (stateOf (*p).getData(), (int) stateOf (*p).getSize());
    ASSERT_NE (saved, nullptr);
    // The processor still answers "Mine" at this point, so the save has to reflect the waiting
    // change and not the old name.
    EXPECT_EQ (saved->getIntAttribute ("program"), 1);
    EXPECT_FALSE (saved->hasAttribute ("userPreset"));

    // Runs the waiting update by hand, as no message is dispatched while the test body runs.
    Processor::TestAccess::handleSessionNow (*p);
    EXPECT_TRUE (p->getUserPresetName().isEmpty());
    EXPECT_EQ (p->presetDisplayName(), "One");
    EXPECT_EQ (UndoHistory::TestAccess::stacks (p->getUndoHistory()).undoStack.size(), undoBefore); // no checkpoint off the message thread
}
