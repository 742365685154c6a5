#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace quarnel::hw;
using namespace quarnel::hw::test;

// A host that restores on its own thread leaves the message-thread part of the
// restore waiting. Every message-thread operation on the parameter values, the
// undo history, the MIDI mappings or the view properties takes that part over
// first, so it acts on what the host restored and the hand-over undoes nothing.

namespace
{
struct Case
{
    const char* name;
    std::function<void (Processor&)> prepare;           // before the restore
    std::function<void (Processor&)> operation;         // after it, before the hand-over
    std::vector<std::pair<juce::String, int>> mappings; // expected afterwards (id, cc)
    float gain;                                         // expected afterwards
};

std::vector<std::pair<juce::String, int>> mappingsOf (const Processor& p)
{
    std::vector<std::pair<juce::String, int>> out;

    for (const auto& m : p.getMidiLearn().getMappings())
        out.emplace_back (m.paramId, m.cc);

    std::sort (out.begin(), out.end());
    return out;
}

void hearController (MidiLearn& learn, int cc)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, 0), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, 1), 0);
    learn.startLearn();
    learn.processMidi (midi);
    learn.timerCallback();
}
}

TEST (StateHandOver, MessageThreadOperationsTakeOverAWaitingRestoreFirst)
{
    // What the host restores: gain 0.7, gain on CC 7 and on on CC 8, the display closed.
    juce::MemoryBlock chunk;
    {
        auto source = makeStateProcessor();
        drag (source->parameter ("gain"), 0.7f);
        learnControllers (source->getMidiLearn(), { { "gain", 7 }, { "on", 8 } });
        source->setViewProperty ("displayOpen", false);
        chunk = stateOf (*source);
    }

    const auto undoable = [] (Processor& p) {
        drag (p.parameter ("gain"), 0.2f);
        drag (p.parameter ("gain"), 0.4f);
    };

    const std::vector<std::pair<juce::String, int>> restored { { "gain", 7 }, { "on", 8 } };

    const Case cases[] = {
        { "undo", undoable, [] (Processor& p) { p.getUndoHistory().undo(); }, restored, 0.7f },
        { "redo",
          [&] (Processor& p) { undoable (p); p.getUndoHistory().undo(); },
          [] (Processor& p) { p.getUndoHistory().redo(); }, restored, 0.7f },
        { "canUndo", undoable, [] (Processor& p) { EXPECT_FALSE (p.getUndoHistory().canUndo()); }, restored, 0.7f },
        { "gesture",
          undoable,
          [] (Processor& p) { drag (p.parameter ("mode"), 1.0f); p.getUndoHistory().undo(); }, restored, 0.7f },
        { "completeLearn",
          [] (Processor& p) { learnControllers (p.getMidiLearn(), { { "mode", 3 } }); hearController (p.getMidiLearn(), 9); },
          [] (Processor& p) { p.getMidiLearn().completeLearn ("mode"); },
          { { "gain", 7 }, { "mode", 9 }, { "on", 8 } },
          0.7f },
        { "removeMapping",
          [] (Processor& p) { learnControllers (p.getMidiLearn(), { { "mode", 3 } }); },
          [] (Processor& p) { p.getMidiLearn().removeMapping ("on"); },
          { { "gain", 7 } },
          0.7f },
        { "clearAllMappings",
          [] (Processor& p) { learnControllers (p.getMidiLearn(), { { "mode", 3 } }); },
          [] (Processor& p) { p.getMidiLearn().clearAllMappings(); },
          {},
          0.7f },
        { "getMappingFor",
          [] (Processor& p) { learnControllers (p.getMidiLearn(), { { "mode", 3 } }); },
          [] (Processor& p) {
              int cc = -1, channel = -1;
              EXPECT_TRUE (p.getMidiLearn().getMappingFor ("on", cc, channel));
              EXPECT_EQ (cc, 8);
          },
          restored, 0.7f },
        { "getViewProperty",
          [] (Processor& p) { p.setViewProperty ("displayOpen", true); },
          [] (Processor& p) { EXPECT_EQ (p.getViewProperty ("displayOpen", true), juce::var (false)); },
          restored, 0.7f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makeStateProcessor();
        c.prepare (*p);

        std::thread host ([&] { restore (*p, chunk); });
        host.join();
        ASSERT_TRUE (Processor::TestAccess::hasPendingSession (*p));

        c.operation (*p);
        Processor::TestAccess::handleSessionNow (*p);

        EXPECT_FALSE (Processor::TestAccess::hasPendingSession (*p));
        EXPECT_FLOAT_EQ (p->parameter ("gain")->getValue(), c.gain);
        EXPECT_EQ (mappingsOf (*p), c.mappings);
        EXPECT_EQ (p->getViewProperty ("displayOpen", true), juce::var (false));

        // What the operation left is what the next save writes and a restore brings back.
        auto q = makeStateProcessor();
        restore (*q, stateOf (*p));
        EXPECT_EQ (mappingsOf (*q), c.mappings);
        EXPECT_FLOAT_EQ (q->parameter ("gain")->getValue(), c.gain);
    }
}

TEST (StateHandOver, AGestureBegunWhileARestoreWaitsIsOneUndoStepFromTheRestoredSetting)
{
    // The gesture's listener runs under the parameter's lock, where the take-over may
    // not run; its checkpoint waits for the take-over and then names the restored session.
    juce::MemoryBlock chunk;
    float restoredMode = 0.0f;
    {
        auto source = makeStateProcessor();
        drag (source->parameter ("gain"), 0.7f);
        restoredMode = source->parameter ("mode")->getValue();
        chunk = stateOf (*source);
    }

    auto p = makeStateProcessor();
    drag (p->parameter ("gain"), 0.2f);
    drag (p->parameter ("gain"), 0.4f);
    p->setUserPresetName ("Mine");

    std::thread host ([&] { restore (*p, chunk); });
    host.join();
    ASSERT_TRUE (Processor::TestAccess::hasPendingSession (*p));

    drag (p->parameter ("mode"), 1.0f);
    Processor::TestAccess::handleSessionNow (*p);

    ASSERT_FALSE (Processor::TestAccess::hasPendingSession (*p));
    EXPECT_EQ (p->presetTag(), "program:0");
    ASSERT_TRUE (p->getUndoHistory().canUndo());

    p->getUndoHistory().undo();
    EXPECT_FLOAT_EQ (p->parameter ("gain")->getValue(), 0.7f);
    EXPECT_FLOAT_EQ (p->parameter ("mode")->getValue(), restoredMode);
    EXPECT_EQ (p->presetTag(), "program:0");
    EXPECT_FALSE (p->getUndoHistory().canUndo());
    ASSERT_TRUE (p->getUndoHistory().canRedo());

    p->getUndoHistory().redo();
    EXPECT_FLOAT_EQ (p->parameter ("mode")->getValue(), 1.0f);
}
