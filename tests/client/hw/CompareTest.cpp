/*
 * Checks the A/B comparison of a processor: two slots of parameter values plus a preset label, one
 * of them live and the other stored inside the processor. A switch puts the live settings away,
 * brings back the stored ones and exchanges the undo histories along with them, while bypass stays
 * as it is. The copy tests run copyAToB() with either slot active, because B is then either the
 * stored slot or the live parameters. The last tests write this state as a COMPARE tree and read
 * it back from damaged ones.
 */
#include "tests/client/hw/UndoHistoryTestAccess.h"
#include "StateTestSupport.h"

#include <gtest/gtest.h>

using namespace quarnel::hw;
using namespace quarnel::hw::test;

namespace
{
// GoogleTest builds a new fixture for each test, so a test begins in slot A with nothing stored
// for B. Keep p first: the other members are initialised from it in order of declaration and refer
// to objects inside the processor, so they must not outlive it.
struct Compare : ::testing::Test
{
    std::unique_ptr<Processor> p = makeStateProcessor();
    juce::RangedAudioParameter* gain = p->parameter ("gain");
    juce::RangedAudioParameter* mode = p->parameter ("mode");
    UndoHistory& history = p->getUndoHistory();
};
}

TEST_F (Compare, FirstSwitchChangesNothingAndStartsWithoutHistory)
{
    drag (gain, 0.7f);
    ASSERT_TRUE (history.canUndo());
    // Attached after the drag, so the count covers what the switches do and not the drag itself.
    ParameterSpy spy (*p);

    p->selectCompareSlot (Processor::B);
    EXPECT_EQ (p->getActiveSlot(), Processor::B);
    EXPECT_EQ (spy.changes.load(), 0);
    EXPECT_FALSE (history.canUndo());
    // B begins as a copy of A, so the settings just put away equal the live ones. Its history does
    // not come along, which is why canUndo() turned false.
    EXPECT_EQ (p->getOtherSlot(), history.capture());

    p->selectCompareSlot (Processor::B); // already active
    p->selectCompareSlot (Processor::A);
    EXPECT_EQ (spy.changes.load(), 0);
    EXPECT_TRUE (history.canUndo());
}

TEST_F (Compare, SettingsAndHistoriesTravelWithTheirSlots)
{
    drag (gain, 0.7f);
    // Applying the tag adds no undo step: A's stack still holds just the drag when it is checked
    // below.
    p->applyPresetTag ("user:Warm");
    p->selectCompareSlot (Processor::B);
    drag (gain, 0.2f);
    drag (mode, 1.0f);
    p->setCurrentProgram (2);
    const auto b = history.capture();

    p->selectCompareSlot (Processor::A);
    EXPECT_FLOAT_EQ (gain->getValue(), 0.7f);
    EXPECT_EQ (mode->getValue(), 0.0f);
    EXPECT_EQ (p->getUserPresetName(), "Warm");
    EXPECT_EQ (UndoHistory::TestAccess::stacks (history).undoStack.size(), 1u); // A's one drag

    p->selectCompareSlot (Processor::B);
    EXPECT_EQ (history.capture(), b);
    // B took over the label "Warm" from A at the first switch; choosing program 2 then replaced
    // it, and A kept its own.
    EXPECT_TRUE (p->getUserPresetName().isEmpty());
    EXPECT_EQ (p->getCurrentProgram(), 2);
    EXPECT_EQ (UndoHistory::TestAccess::stacks (history).undoStack.size(), 3u); // B's two drags and the program change
}

TEST_F (Compare, BypassNeverChangesWithASwitchOrCopy)
{
    p->selectCompareSlot (Processor::B);
    drag (p->getBypassParam(), 1.0f);
    drag (gain, 0.9f);

    p->selectCompareSlot (Processor::A);
    // A was put away before bypass was set, yet bypass is still on here. Gain shows A's own value,
    // so the switch did take place.
    EXPECT_EQ (p->getBypassParam()->getValue(), 1.0f);
    EXPECT_EQ (gain->getValue(), gain->getDefaultValue());

    drag (p->getBypassParam(), 0.0f);
    p->selectCompareSlot (Processor::B);
    // B was left with bypass at 1, but the 0 set while in A wins over it.
    EXPECT_EQ (p->getBypassParam()->getValue(), 0.0f);
    EXPECT_FLOAT_EQ (gain->getValue(), 0.9f);

    drag (p->getBypassParam(), 1.0f);
    p->copyAToB();
    // The stored A was put away with bypass at 0; the copy takes its gain and leaves bypass alone.
    EXPECT_EQ (p->getBypassParam()->getValue(), 1.0f);
    EXPECT_EQ (gain->getValue(), gain->getDefaultValue());
}

TEST_F (Compare, CopyWithAActive)
{
    // B never used: nothing audible changes; B then shows A with no history.
    drag (gain, 0.6f);
    ParameterSpy spy (*p);
    p->copyAToB();
    EXPECT_EQ (spy.changes.load(), 0);
    p->selectCompareSlot (Processor::B);
    EXPECT_FLOAT_EQ (gain->getValue(), 0.6f);
    EXPECT_FALSE (history.canUndo());

    // B used, then overwritten from A: one UNDO in B returns B's previous setting.
    drag (gain, 0.3f);
    p->selectCompareSlot (Processor::A);
    drag (gain, 0.8f);
    // B is the stored slot now, so this writes no live parameter but adds a step to the history
    // put away with B. Gain in B goes 0.6, 0.3, 0.8, and one undo therefore gives 0.3, not 0.6.
    p->copyAToB();
    p->selectCompareSlot (Processor::B);
    EXPECT_FLOAT_EQ (gain->getValue(), 0.8f);
    EXPECT_FALSE (history.canRedo());
    history.undo();
    EXPECT_FLOAT_EQ (gain->getValue(), 0.3f);
}

TEST_F (Compare, CopyWithBActive)
{
    drag (gain, 0.6f);
    p->selectCompareSlot (Processor::B);
    drag (gain, 0.1f);

    // With B active the copy writes to the live parameters: gain goes from 0.1 to 0.6 at once, as
    // one undo step.
    p->copyAToB();
    EXPECT_FLOAT_EQ (gain->getValue(), 0.6f);

    ParameterSpy spy (*p);
    const auto undoDepth = UndoHistory::TestAccess::stacks (history).undoStack.size();
    p->copyAToB(); // B already equals A: nothing written, no step
    EXPECT_EQ (spy.changes.load(), 0);
    EXPECT_EQ (UndoHistory::TestAccess::stacks (history).undoStack.size(), undoDepth);

    // The top step is still the first copy. Had the second one added a step, this undo would leave
    // gain at 0.6.
    history.undo();
    EXPECT_FLOAT_EQ (gain->getValue(), 0.1f);
}

TEST_F (Compare, CopyWithBActiveAndNoStoredA)
{
    // B is active but there is no OTHER child, so nothing is known about A and the copy has no
    // source.
    p->readCompare (juce::ValueTree::fromXml ("<COMPARE active=\"B\"/>"));
    ASSERT_EQ (p->getActiveSlot(), Processor::B);
    ParameterSpy spy (*p);
    p->copyAToB();
    EXPECT_EQ (spy.changes.load(), 0);
    EXPECT_FALSE (history.canUndo());
}

TEST_F (Compare, WriteCompareForm)
{
    EXPECT_EQ (p->writeCompare().createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<COMPARE active=\"A\"/>");

    drag (gain, 0.25f);
    p->selectCompareSlot (Processor::B);
    const auto tree = p->writeCompare();
    EXPECT_EQ (tree.getProperty ("active").toString(), "B");

    const auto other = tree.getChildWithName ("OTHER");
    ASSERT_TRUE (other.isValid());
    EXPECT_EQ (other.getProperty ("preset").toString(), "program:0");
    // The children follow the processor's parameter order, from gain to bypass. Bypass is written
    // too, although a switch does not apply it.
    ASSERT_EQ (other.getNumChildren(), 4);
    EXPECT_EQ (other.getChild (0).getProperty ("id").toString(), "gain");
    EXPECT_EQ ((double) other.getChild (0).getProperty ("v"), (double) 0.25f);
    EXPECT_EQ (other.getChild (3).getProperty ("id").toString(), "bypass");
}

TEST_F (Compare, ReadCompareTable)
{
    struct Case
    {
        const char* xml;
        Processor::Slot slot;
        float gainValue;
        juce::String tag;
    };
    // Slot B needs a capital "B"; "b" or no attribute means A. Finite values are held within 0 to
    // 1 (1.5 becomes 1, -2 becomes 0). A missing or non-finite value gives gain's default, 0.5.
    // With a repeated id the first entry counts even when it has no value, so the 0.9 in the last
    // row is ignored.
    const Case cases[] = {
        { "<COMPARE active=\"b\"><OTHER preset=\"user:X\"><P id=\"gain\" v=\"0.3\"/></OTHER></COMPARE>", Processor::A, 0.3f, "user:X" },
        { "<COMPARE active=\"B\"><OTHER><P id=\"gain\" v=\"1.5\"/></OTHER></COMPARE>", Processor::B, 1.0f, "" },
        { "<COMPARE active=\"B\"><OTHER><P id=\"gain\" v=\"-2\"/></OTHER></COMPARE>", Processor::B, 0.0f, "" },
        { "<COMPARE><OTHER><P id=\"mode\" v=\"1\"/></OTHER></COMPARE>", Processor::A, 0.5f, "" },
        { "<COMPARE><OTHER><P id=\"gain\" v=\"nan\"/></OTHER></COMPARE>", Processor::A, 0.5f, "" },
        { "<COMPARE><OTHER><P id=\"gain\" v=\"inf\"/></OTHER></COMPARE>", Processor::A, 0.5f, "" },
        { "<COMPARE><OTHER><P id=\"gain\" v=\"-1e999\"/></OTHER></COMPARE>", Processor::A, 0.5f, "" },
        { "<COMPARE><OTHER><P id=\"gain\"/><P id=\"gain\" v=\"0.9\"/></OTHER></COMPARE>", Processor::A, 0.5f, "" },
    };

    // One processor reads the rows in turn, so a read must replace everything from the row before:
    // "user:X" from the first row may not survive into the second, which expects no label.
    for (const auto& c : cases)
    {
        p->readCompare (juce::ValueTree::fromXml (c.xml));
        const auto other = p->getOtherSlot();
        EXPECT_EQ (p->getActiveSlot(), c.slot) << c.xml;
        ASSERT_EQ (other.values.size(), 4u) << c.xml;
        EXPECT_EQ (other.values[0], c.gainValue) << c.xml;
        EXPECT_EQ (other.label, c.tag) << c.xml;

        for (auto v : other.values)
            EXPECT_TRUE (std::isfinite (v)) << c.xml;
    }

    // An invalid tree is a full reset: A active and no stored slot.
    p->readCompare (juce::ValueTree());
    EXPECT_EQ (p->getActiveSlot(), Processor::A);
    EXPECT_TRUE (p->getOtherSlot().values.empty());

    // A stored NaN never reaches a parameter through a later switch.
    p->readCompare (juce::ValueTree::fromXml ("<COMPARE><OTHER><P id=\"gain\" v=\"nan\"/></OTHER></COMPARE>"));
    p->selectCompareSlot (Processor::B);
    EXPECT_EQ (gain->getValue(), gain->getDefaultValue());
}
