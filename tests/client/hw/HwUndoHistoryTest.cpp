/*
 * Drives a real Processor through parameter gestures and checks which states its UndoHistory
 * keeps, restores and drops. Opening a gesture on the message thread takes a checkpoint of the
 * state before the change, and undo and redo bring back a stored state with its values and its
 * preset label together. The tests read the two stacks through UndoHistory::TestAccess where
 * canUndo and canRedo would not show enough, such as the number of entries or a redo stack that is
 * stale but not yet emptied.
 */
#include "tests/client/hw/UndoHistoryTestAccess.h"
#include "tests/client/hw/ProcessorTestAccess.h"
#include "HwTestPorts.h"

#include "client/hw/HwProcessor.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quarnel::hw;
using namespace quarnel::hw::test;

namespace
{
class UndoHistoryTest : public ::testing::Test
{
protected:
    UndoHistoryTest()
    {
        auto unit = makeRecordingSpec (record);
        // Both presets carry no values, so switching between them changes the label alone.
        unit.presets = { Preset { "Init", {} }, Preset { "Also init", {} } };
        processor = std::make_unique<Processor> (std::move (unit));
        gain = processor->parameter ("gain");
    }

    // The gesture opens before the value is written, so the checkpoint holds the old value: a drag
    // from 0.5 to 0.2 stores 0.5.
    static void drag (juce::RangedAudioParameter* p, float value)
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (value);
        p->endChangeGesture();
    }

    // Writes the present value back inside a gesture, which asks for a checkpoint without changing
    // the setting.
    void touch() { drag (gain, gain->getValue()); }

    UndoHistory& history() { return processor->getUndoHistory(); }

    std::shared_ptr<PortRecord> record;
    std::unique_ptr<Processor> processor;
    // Owned by the processor, so it is valid only as long as the processor lives.
    juce::RangedAudioParameter* gain = nullptr;
};
} // namespace

// Floats near 0.2 lie about 1.5e-8 apart, so adding 1.0e-7 gives a different value that a tolerant
// comparison would miss. NaN differs from itself, which makes a snapshot holding one unequal even
// to itself.
TEST_F (UndoHistoryTest, SnapshotEqualityIsExact)
{
    const Snapshot a { { 0.1f, 0.2f }, "program:0" };
    EXPECT_EQ (a, (Snapshot { { 0.1f, 0.2f }, "program:0" }));
    EXPECT_NE (a, (Snapshot { { 0.1f, 0.2f }, "Program:0" }));
    EXPECT_NE (a, (Snapshot { { 0.1f, 0.2f + 1.0e-7f }, "program:0" }));
    EXPECT_NE (a, (Snapshot { { 0.1f }, "program:0" }));
    const Snapshot withNan { { std::numeric_limits<float>::quiet_NaN() }, {} };
    EXPECT_NE (withNan, withNan);
}

// The stack holds 0.5 and then 0.2 while 0.7 is live, so undo walks back 0.2, 0.5 and redo walks
// forward 0.2, 0.7.
TEST_F (UndoHistoryTest, TwoDragsUndoneAndRedone)
{
    drag (gain, 0.2f);
    drag (gain, 0.7f);
    EXPECT_EQ (UndoHistory::TestAccess::stacks (history()).undoStack.size(), 2u);

    history().undo();
    EXPECT_FLOAT_EQ (gain->getValue(), 0.2f);
    history().undo();
    EXPECT_FLOAT_EQ (gain->getValue(), 0.5f);
    EXPECT_FALSE (history().canUndo());
    EXPECT_TRUE (history().canRedo());

    history().redo();
    EXPECT_FLOAT_EQ (gain->getValue(), 0.2f);
    history().redo();
    EXPECT_FLOAT_EQ (gain->getValue(), 0.7f);
    EXPECT_FALSE (history().canRedo());
    EXPECT_TRUE (history().canUndo());
}

TEST_F (UndoHistoryTest, EqualEntriesAreSkippedAndRemovedByUndo)
{
    drag (gain, 0.3f); // records 0.5
    touch();           // records 0.3
    touch();           // duplicate of the newest entry: nothing more
    ASSERT_EQ (UndoHistory::TestAccess::stacks (history()).undoStack.size(), 2u);

    // The live value is 0.3 and so is the newest entry; restoring that would look like a dead undo
    // step, so undo goes on to 0.5.
    history().undo();
    EXPECT_FLOAT_EQ (gain->getValue(), 0.5f);
    EXPECT_TRUE (UndoHistory::TestAccess::stacks (history()).undoStack.empty()) << "the skipped equal entry went with the target";
}

// After the undo the live value is 0.5 and redo leads to 0.3. A touch leaves 0.5 in place, so redo
// still fits; moving to 0.9 leaves the state that redo started from.
TEST_F (UndoHistoryTest, RedoSurvivesATouchButNotAChange)
{
    drag (gain, 0.3f);
    history().undo();
    touch();
    EXPECT_TRUE (history().canRedo());

    gain->setValueNotifyingHost (0.9f); // automation: no gesture, no checkpoint
    EXPECT_FALSE (history().canRedo());
    EXPECT_FALSE (UndoHistory::TestAccess::stacks (history()).redoStack.empty()) << "dropped lazily";
    history().checkpoint();
    EXPECT_TRUE (UndoHistory::TestAccess::stacks (history()).redoStack.empty());
}

TEST_F (UndoHistoryTest, DepthLimitAndRedoOverflow)
{
    // The values run 0.1, 0.601, 0.102 and so on, so neighbours always differ and no checkpoint is
    // skipped as a duplicate. The 129 drags store 0.5, 0.1, 0.601 and onwards; the limit of 128
    // pushes out the 0.5.
    for (int i = 0; i < 129; ++i)
        drag (gain, (float) (i % 2) * 0.5f + 0.1f + (float) i * 0.001f);

    EXPECT_EQ (UndoHistory::TestAccess::stacks (history()).undoStack.size(), 128u);
    EXPECT_FLOAT_EQ (UndoHistory::TestAccess::stacks (history()).undoStack.front().values[0], 0.1f) << "the oldest entry went";

    // From a full stack: undo, an unchanged touch (a checkpoint) and redo leave 129
    // entries, as redo does not trim.
    history().undo();
    // The undo leaves 127 entries, this touch brings them to 128 and the redo adds one more.
    touch();
    history().redo();
    EXPECT_EQ (UndoHistory::TestAccess::stacks (history()).undoStack.size(), 129u);
}

TEST_F (UndoHistoryTest, LabelsBringBackTheProgramAndTheUserPreset)
{
    processor->setCurrentProgram (1); // equal values: nothing written, yet one step
    EXPECT_EQ (processor->getCurrentProgram(), 1);
    history().undo();
    EXPECT_EQ (processor->getCurrentProgram(), 0);

    processor->setUserPresetName ("Bright");
    // Stores 0.5 together with the label for "Bright", which the second undo below brings back.
    drag (gain, 0.8f);
    processor->setUserPresetName ({});
    // Sets the index alone, because setCurrentProgram would add an undo step of its own.
    Processor::TestAccess::setProgramIndex (*processor, 1);
    drag (gain, 0.1f);

    history().undo();
    EXPECT_EQ (processor->getUserPresetName(), "");
    EXPECT_EQ (processor->getCurrentProgram(), 1);
    EXPECT_FLOAT_EQ (gain->getValue(), 0.8f);

    history().undo();
    EXPECT_EQ (processor->getUserPresetName(), "Bright");
    EXPECT_EQ (processor->getCurrentProgram(), 1) << "a user tag leaves the program index alone";
    EXPECT_FLOAT_EQ (gain->getValue(), 0.5f);

    processor->applyPresetTag ("program:0");
    EXPECT_EQ (processor->getUserPresetName(), "");
    EXPECT_EQ (processor->getCurrentProgram(), 0);
}

// Bypass is not among the unit's own parameters, so this shows that a snapshot covers it too.
TEST_F (UndoHistoryTest, BypassIsPartOfTheSetting)
{
    drag (processor->getBypassParam(), 1.0f);
    history().undo();
    EXPECT_EQ (processor->getBypassParam()->getValue(), 0.0f);
}

TEST_F (UndoHistoryTest, NothingToUndoOrRedoWritesNothing)
{
    int writes = 0;
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        int& count;
        explicit Counter (int& c) : count (c) {}
        void parameterValueChanged (int, float) override { ++count; }
        void parameterGestureChanged (int, bool) override {}
    } counter (writes);

    for (auto* p : processor->getParameters())
        p->addListener (&counter);

    history().undo();
    history().redo();
    EXPECT_EQ (writes, 0);

    // The processor outlives the counter, which is local to this test, so the listeners have to be
    // detached before it goes.
    for (auto* p : processor->getParameters())
        p->removeListener (&counter);
}

TEST_F (UndoHistoryTest, GesturesOffTheMessageThreadOrSuppressedTakeNoCheckpoint)
{
    std::thread other ([this] { drag (gain, 0.9f); });
    // Joined before the stack is read, so the gesture has surely finished and an empty stack means
    // it was ignored.
    other.join();
    EXPECT_TRUE (UndoHistory::TestAccess::stacks (history()).undoStack.empty());

    history().beginSuppress();
    drag (gain, 0.1f);
    history().endSuppress();
    EXPECT_TRUE (UndoHistory::TestAccess::stacks (history()).undoStack.empty());

    // Clearing empties the remembered last state as well as the steps.
    history().clear();
    EXPECT_TRUE (UndoHistory::TestAccess::stacks (history()).lastState.values.empty());
    EXPECT_FALSE (history().canUndo());
}
