/*
 * Checks how a processor saves its state to a binary chunk and takes it back from the host. The
 * chunk is wrapped XML that holds the parameters, program, user preset, MIDI mappings, the A/B
 * comparison and the view properties. Most tests move the state away from its defaults, restore a
 * chunk and look at both the live processor and the next save. A readable chunk replaces the whole
 * state and clears the undo histories, with defaults for whatever it lacks, while an unreadable
 * one must leave everything as it was, undo steps included.
 */
#include "tests/client/hw/UndoHistoryTestAccess.h"
#include "StateTestSupport.h"

#include <gtest/gtest.h>

using namespace quarnel::hw;
using namespace quarnel::hw::test;

namespace
{
// Keep p ahead of the parameter pointers, which are fetched from it in order of declaration and
// are owned by the processor.
struct HostState : ::testing::Test
{
    std::unique_ptr<Processor> p = makeStateProcessor();
    juce::RangedAudioParameter* gain = p->parameter ("gain");
    juce::RangedAudioParameter* mode = p->parameter ("mode");
    juce::RangedAudioParameter* on = p->parameter ("on");

    // Saves the processor and unwraps the chunk with JUCE's own reader, so the checks see what was
    // really written. Each call makes a new save, and the caller owns the tree.
    std::unique_ptr<juce::XmlElement> saved()
    {
        const auto block = stateOf (*p);
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    // Wraps the text as a binary chunk first, so it takes the same way in as a state from the
    // host.
    void restoreText (const juce::String& text) { restore (*p, wrapChunk (text)); }

    static bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b) { return a == b; }
};

// Counts the notices that tell a host that something other than a parameter changed. The parameter
// callback is pure virtual in JUCE, so it needs an override even though it does nothing here.
struct HostChanges : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
    {
        nonParameter += d.nonParameterStateChanged ? 1 : 0;
    }
    int nonParameter = 0;
};
}

TEST_F (HostState, RoundTripOfTheWholeState)
{
    learnControllers (p->getMidiLearn(), { { "gain", 7 }, { "mode", 9 } });
    drag (gain, 0.3f);
    p->setCurrentProgram (2);
    // From here on the edits belong to B, apart from bypass, which both slots share. A stays
    // behind with gain at 0.3 and no user preset.
    p->selectCompareSlot (Processor::B); // A holds program 2
    drag (gain, 0.65f);
    drag (mode, 1.0f);
    drag (on, 0.0f);
    drag (p->getBypassParam(), 1.0f);
    p->applyPresetTag ("user:My / Own");
    p->setViewProperty ("displayOpen", false);
    p->setViewProperty ("paneMeter", 2);
    ASSERT_TRUE (p->getUndoHistory().canUndo());

    const auto chunk = stateOf (*p);
    const auto other = p->getOtherSlot();

    // A second, fresh processor takes the chunk, so whatever matches below must have come from the
    // chunk and not from leftover state.
    auto q = makeStateProcessor();
    restore (*q, chunk);

    for (int i = 0; i < p->getParameters().size(); ++i)
        EXPECT_EQ (q->getParameters()[i]->getValue(), p->getParameters()[i]->getValue()) << i;

    EXPECT_EQ (q->getCurrentProgram(), 2);
    EXPECT_EQ (q->getUserPresetName(), "My / Own");
    EXPECT_EQ (q->getViewProperty ("displayOpen", true), juce::var (false));
    EXPECT_EQ ((int) q->getViewProperty ("paneMeter", 0), 2);
    EXPECT_EQ (q->getActiveSlot(), Processor::B);
    EXPECT_EQ (q->getOtherSlot(), other);

    int cc = -1, channel = -1;
    ASSERT_TRUE (q->getMidiLearn().getMappingFor ("mode", cc, channel));
    EXPECT_EQ (cc, 9);
    EXPECT_EQ (channel, 1);
    EXPECT_EQ (q->getMidiLearn().getMappings().size(), 2u);

    // Saving what was just restored gives the same bytes, so repeated save and load cycles do not
    // make the state drift.
    EXPECT_TRUE (sameBytes (stateOf (*q), chunk));

    // Neither slot has an undo history after a restore, in a fresh or a used processor.
    restore (*p, chunk);
    // The stored slot's history is checked directly first, then again after a switch makes it the
    // live one. The switch also shows that A came back with its own gain and label, while bypass
    // keeps the 1 that was set in B.
    for (auto* r : { p.get(), q.get() })
    {
        EXPECT_FALSE (r->getUndoHistory().canUndo());
        EXPECT_FALSE (r->getUndoHistory().canRedo());
        EXPECT_TRUE (Processor::TestAccess::otherStacks (*r).undoStack.empty());
        r->selectCompareSlot (Processor::A);
        EXPECT_FALSE (r->getUndoHistory().canUndo());
        EXPECT_FLOAT_EQ (r->parameter ("gain")->getValue(), 0.3f);
        EXPECT_EQ (r->getCurrentProgram(), 2);
        EXPECT_TRUE (r->getUserPresetName().isEmpty());
        EXPECT_EQ (r->getBypassParam()->getValue(), 1.0f);
    }

    // What comes out of the tree again holds neither COMPARE nor HW_VIEW twice.
    const auto xml = saved();
    EXPECT_EQ (xml->getNumChildElements(), 4 + 3); // four PARAMs, MIDI_MAPPINGS, COMPARE, HW_VIEW
    // The live tree must not hold these two children. They are added for the save, and a copy left
    // in the tree would be written a second time next to the new one.
    EXPECT_FALSE (p->getParameterTree().state.getChildWithName ("COMPARE").isValid());
    EXPECT_FALSE (p->getParameterTree().state.getChildWithName ("HW_VIEW").isValid());
}

TEST_F (HostState, ChunkLayout)
{
    p->setUserPresetName ("Mine");
    Processor::TestAccess::setProgramIndex (*p, 3);
    const auto xml = saved();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TestUnit");
    // The attribute order is part of the layout: program comes first and userPreset second.
    EXPECT_EQ (xml->getAttributeName (0), "program");
    EXPECT_EQ (xml->getAttributeName (1), "userPreset");
    EXPECT_EQ (xml->getIntAttribute ("program"), 3);

    const int n = xml->getNumChildElements();
    // COMPARE and HW_VIEW are the last two children, in this order, so they are counted from the
    // end and do not depend on how many parameters or mappings come before them.
    EXPECT_EQ (xml->getChildElement (n - 2)->getTagName(), "COMPARE");
    EXPECT_EQ (xml->getChildElement (n - 1)->getTagName(), "HW_VIEW");
    EXPECT_EQ (xml->getChildByAttribute ("id", "gain")->getTagName(), "PARAM");

    p->setUserPresetName ({});
    // An empty name leaves the attribute out instead of writing it empty.
    EXPECT_FALSE (saved()->hasAttribute ("userPreset"));
}

TEST_F (HostState, BadChunksChangeNothing)
{
    // Gain, preset name, view and mappings are all set first, so a chunk that resets any of them
    // changes the saved bytes.
    drag (gain, 0.8f);
    p->setUserPresetName ("Kept");
    p->setViewProperty ("traceStereo", false);
    learnControllers (p->getMidiLearn(), { { "gain", 3 } });
    const auto before = stateOf (*p);
    // The undo depth is not part of the chunk and has to be compared on its own.
    const auto undo = UndoHistory::TestAccess::stacks (p->getUndoHistory()).undoStack.size();

    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<PARAM>";

    // In turn: no data, four bytes that end before the length word, a foreign root tag, a root
    // that is never closed, extreme nesting, and a document type declaration. The last one is
    // refused as a whole, although its entity would give gain a usable 0.1.
    std::vector<juce::MemoryBlock> chunks = {
        juce::MemoryBlock(),
        juce::MemoryBlock ("\x56\x43\x32\x21", 4),
        wrapChunk ("<Other program=\"1\"><PARAM id=\"gain\" value=\"0.1\"/></Other>"),
        wrapChunk ("<TestUnit><PARAM id=\"gain\" value=\"0.1\"/>"),     // does not parse
        wrapChunk ("<TestUnit>" + juce::String (deep) + "</TestUnit>"), // deeper than any chunk
        wrapChunk ("<!DOCTYPE TestUnit [<!ENTITY v \"0.1\">]><TestUnit><PARAM id=\"gain\" value=\"&v;\"/></TestUnit>"),
    };

    // The fixed seed gives the same noise in every run, so a failing index can be reproduced.
    // Sizes run from 0 to 599 bytes.
    juce::Random random (4711);
    for (int k = 0; k < 50; ++k)
    {
        juce::MemoryBlock noise ((size_t) random.nextInt (600));
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        chunks.push_back (noise);
    }

    for (size_t k = 0; k < chunks.size(); ++k)
    {
        restore (*p, chunks[k]);
        // Stops at the first chunk that changes something, because later ones would be compared
        // with a state that is already wrong.
        ASSERT_TRUE (sameBytes (stateOf (*p), before)) << k;
    }

    EXPECT_EQ (UndoHistory::TestAccess::stacks (p->getUndoHistory()).undoStack.size(), undo);
    EXPECT_EQ (p->getUserPresetName(), "Kept");
    EXPECT_EQ (p->getMidiLearn().getMappings().size(), 1u);
    // Null data with a positive size and good data with a negative size must both be turned away.
    p->setStateInformation (nullptr, 100);
    p->setStateInformation (before.getData(), -5);
    EXPECT_TRUE (sameBytes (stateOf (*p), before));
}

TEST_F (HostState, NonFiniteValuesCountAsMissing)
{
    // Gain starts away from its default, so finding the default afterwards proves that the restore
    // put it there.
    drag (gain, 0.9f);
    drag (on, 0.0f);

    // "1e999" is a plain number in the text but too large for a double, so it must be treated like
    // the written infinities.
    for (const char* bad : { "nan", "inf", "-inf", "1e999", "-nan" })
    {
        restoreText ("<TestUnit><PARAM id=\"gain\" value=\"" + juce::String (bad) + "\"/><PARAM id=\"on\" value=\"0\"/>"
                                                                                    "<COMPARE active=\"A\"><OTHER><P id=\"gain\" v=\""
                     + juce::String (bad) + "\"/></OTHER></COMPARE></TestUnit>");

        EXPECT_EQ (gain->getValue(), gain->getDefaultValue()) << bad;
        // One bad value does not spoil the chunk: its neighbour is still read.
        EXPECT_EQ (on->getValue(), 0.0f) << bad;
        EXPECT_EQ (p->getOtherSlot().values[0], gain->getDefaultValue()) << bad;

        for (auto* param : p->getParameters())
            EXPECT_TRUE (std::isfinite (param->getValue())) << bad;

        const auto xml = saved();
        EXPECT_TRUE (std::isfinite (xml->getChildByAttribute ("id", "gain")->getDoubleAttribute ("value"))) << bad;
        // Moves gain off the default again; otherwise the next round could pass without the
        // restore doing anything.
        drag (gain, 0.9f);
    }

    // Values beyond the range are held at its edges, in the parameter and in
    // what the next save writes.
    restoreText ("<TestUnit><PARAM id=\"gain\" value=\"1e300\"/><PARAM id=\"mode\" value=\"-4\"/></TestUnit>");
    EXPECT_EQ (gain->getValue(), 1.0f);
    EXPECT_EQ (mode->getValue(), 0.0f);
    EXPECT_EQ (saved()->getChildByAttribute ("id", "gain")->getDoubleAttribute ("value"), 1.0);
    EXPECT_EQ (saved()->getChildByAttribute ("id", "mode")->getDoubleAttribute ("value"), 0.0);

    // An attribute given twice makes the chunk unreadable: it changes nothing.
    const auto before = stateOf (*p);
    restoreText ("<TestUnit><PARAM id=\"gain\" value=\"0.3\" value=\"0.7\"/></TestUnit>");
    EXPECT_EQ (stateOf (*p), before);
}

TEST_F (HostState, MissingPartsTakeDefaults)
{
    // Each part gets a value other than its default, so the checks below can tell a reset from a
    // part that was left alone.
    learnControllers (p->getMidiLearn(), { { "gain", 3 } });
    p->setViewProperty ("displayOpen", false);
    p->setUserPresetName ("Mine");
    drag (gain, 0.9f);
    drag (mode, 1.0f);

    restoreText ("<TestUnit><PARAM id=\"mode\" value=\"2\"/></TestUnit>");
    EXPECT_EQ (gain->getValue(), gain->getDefaultValue());
    // getValue() is on the 0 to 1 scale, so the 2 in the chunk lands at mode's upper end.
    EXPECT_EQ (mode->getValue(), 1.0f);
    EXPECT_EQ (p->getCurrentProgram(), 0);
    EXPECT_TRUE (p->getUserPresetName().isEmpty());
    // The second argument is the fallback for a property that is not stored, so true here means
    // the earlier false is gone.
    EXPECT_EQ (p->getViewProperty ("displayOpen", true), juce::var (true));
    EXPECT_TRUE (p->getMidiLearn().getMappings().empty());
    // With no mappings the child is left out of the save altogether.
    EXPECT_EQ (saved()->getChildByName ("MIDI_MAPPINGS"), nullptr);
    EXPECT_EQ (p->getActiveSlot(), Processor::A);
    EXPECT_TRUE (p->getOtherSlot().values.empty());

    struct Case
    {
        const char* program;
        int expected;
    };
    // Programs 0 to 4 are accepted and anything else gives 0. As "5" follows "4", the row also
    // shows that a bad index does not keep the previous program. "2.7" is cut down to 2, not
    // rounded to 3.
    for (const auto& c : { Case { "4", 4 }, Case { "5", 0 }, Case { "-1", 0 }, Case { "abc", 0 }, Case { "2.7", 2 } })
    {
        restoreText ("<TestUnit program=\"" + juce::String (c.program) + "\"/>");
        EXPECT_EQ (p->getCurrentProgram(), c.expected) << c.program;
    }
}

TEST_F (HostState, RootTagInOtherLetterCaseIsAccepted)
{
    restoreText ("<TESTUNIT program=\"1\"><PARAM id=\"gain\" value=\"0.25\"/></TESTUNIT>");
    EXPECT_FLOAT_EQ (gain->getValue(), 0.25f);
    EXPECT_EQ (p->getCurrentProgram(), 1);
    // The restored root replaces the one in the live tree, so the next save keeps the spelling
    // that came in.
    EXPECT_EQ (saved()->getTagName(), "TESTUNIT");
}

TEST_F (HostState, RestoreMakesNoUndoStepAndNoGesture)
{
    drag (gain, 0.9f);
    // Attached after the drag, whose own gesture would otherwise be counted.
    ParameterSpy spy (*p);
    restoreText ("<TestUnit><PARAM id=\"gain\" value=\"0.1\"/></TestUnit>");
    EXPECT_EQ (spy.gestures.load(), 0);
    EXPECT_GT (spy.changes.load(), 0);
    // The drag had left an undo step; the restore removes it as well as adding none of its own.
    EXPECT_FALSE (p->getUndoHistory().canUndo());
}

TEST_F (HostState, ViewPropertiesTellTheHostOnlyOfChanges)
{
    HostChanges host;
    p->addListener (&host);

    // Nothing is stored yet, so this is the fallback. Reading does not store it, which is why the
    // write of the same value below still counts as a change.
    EXPECT_EQ (p->getViewProperty ("traceCurves", true), juce::var (true));
    p->setViewProperty ("traceCurves", true); // the first write always tells
    p->setViewProperty ("traceCurves", true);
    EXPECT_EQ (host.nonParameter, 1);
    p->setViewProperty ("traceCurves", false);
    EXPECT_EQ (host.nonParameter, 2);

    // Back from a chunk a bool is the number 0 or 1; it still equals the same bool.
    restore (*p, stateOf (*p));
    EXPECT_TRUE (p->getViewProperty ("traceCurves", true).isInt());
    EXPECT_FALSE ((bool) p->getViewProperty ("traceCurves", true));
    // Taken after the restore, so notices sent by the restore itself do not enter the comparison.
    const int before = host.nonParameter;
    p->setViewProperty ("traceCurves", false);
    EXPECT_EQ (host.nonParameter, before);

    // The listener is a local that is destroyed before the fixture's processor, so it has to be
    // taken off first.
    p->removeListener (&host);
}
