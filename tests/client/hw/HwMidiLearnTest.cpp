#include "tests/client/hw/MidiLearnTestAccess.h"
#include "HwTestPorts.h"
#include "tests/support/HangGuard.h"

#include "client/hw/HwProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quarnel::hw;
using namespace quarnel::hw::test;

namespace
{
juce::MidiBuffer controller (int channel, int cc, int value)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, value), 0);
    return midi;
}

class MidiLearnTest : public ::testing::Test
{
protected:
    MidiLearnTest()
    {
        processor = std::make_unique<Processor> (makeRecordingSpec (record));
        learn().stopTimer(); // ticks are driven by hand
        learn().setChangeCallback ([this] { states.push_back (learn().getState()); });
        gain = processor->parameter ("gain");
        mode = processor->parameter ("mode");
        on = processor->parameter ("on");
    }

    MidiLearn& learn() { return processor->getMidiLearn(); }

    void send (int channel, int cc, int value) { learn().processMidi (controller (channel, cc, value)); }

    /** A person moving a controller: two messages, the second one step away from the first. */
    void move (int channel, int cc, int from = 64)
    {
        send (channel, cc, from);
        send (channel, cc, from < 127 ? from + 1 : from - 1);
    }

    /** Arms a parameter, moves the controller and completes the learn on one tick. */
    void learnController (const juce::String& id, int channel, int cc)
    {
        learn().armFor (id);
        move (channel, cc, 0);
        learn().timerCallback();
    }

    std::shared_ptr<PortRecord> record;
    std::unique_ptr<Processor> processor;
    std::vector<MidiLearn::State> states;
    juce::RangedAudioParameter* gain = nullptr;
    juce::RangedAudioParameter* mode = nullptr;
    juce::RangedAudioParameter* on = nullptr;
};
} // namespace

TEST_F (MidiLearnTest, LearnBindsTheFirstControllerMovedWithCallbacks)
{
    learn().armFor ("gain");
    EXPECT_EQ (learn().getState(), MidiLearn::listening);
    EXPECT_EQ (MidiLearn::TestAccess::audioState (learn()), MidiLearn::listening);

    send (3, 20, 90); // heard, but not yet moved
    send (4, 21, 90);
    send (4, 21, 90); // the same value again is no move
    learn().timerCallback();
    EXPECT_EQ (learn().getState(), MidiLearn::listening);
    EXPECT_EQ (states.size(), 1u) << "no callback before a controller moves";

    send (3, 20, 91); // moves: taken, though its first value came in an earlier block
    send (4, 21, 91); // later controllers before the tick do not count
    learn().timerCallback();

    EXPECT_EQ (learn().getState(), MidiLearn::learned);
    EXPECT_EQ (states, (std::vector<MidiLearn::State> { MidiLearn::listening, MidiLearn::heard, MidiLearn::learned }));
    ASSERT_EQ (learn().getMappings().size(), 1u);
    EXPECT_EQ (learn().getMappings()[0].cc, 20);
    EXPECT_EQ (learn().getMappings()[0].channel, 3);
    EXPECT_EQ (learn().getLastLearnedParamId(), "gain");
    EXPECT_EQ (learn().getArmedParamId(), "");
    EXPECT_EQ (gain->getValue(), 0.5f) << "a controller heard while listening moves nothing";

    const auto stored = processor->getParameterTree().state.getChildWithName ("MIDI_MAPPINGS");
    ASSERT_TRUE (stored.isValid());
    ASSERT_EQ (stored.getNumChildren(), 1);
    EXPECT_EQ ((int) stored.getChild (0)["cc"], 20);
    EXPECT_EQ ((int) stored.getChild (0)["ch"], 3);
    EXPECT_EQ (stored.getChild (0)["param"].toString(), "gain");
}

TEST_F (MidiLearnTest, IgnoredRequestsMakeNoCallback)
{
    learn().armFor ("");
    learn().armFor ("nosuch");
    learn().completeLearn ("gain");
    learn().setLearnMode (false);
    learn().removeMapping ("gain");
    EXPECT_TRUE (states.empty());

    learn().clearAllMappings();
    EXPECT_EQ (states.size(), 1u) << "clearing always saves and calls back";
    EXPECT_TRUE (processor->getParameterTree().state.getChildWithName ("MIDI_MAPPINGS").isValid());
}

TEST_F (MidiLearnTest, OneControllerPerParameterAndOneParameterPerController)
{
    learnController ("gain", 1, 7);
    learnController ("mode", 1, 7);
    ASSERT_EQ (learn().getMappings().size(), 1u);
    EXPECT_EQ (learn().getMappings()[0].paramId, "mode");

    learnController ("mode", 1, 10);
    ASSERT_EQ (learn().getMappings().size(), 1u);
    EXPECT_EQ (learn().getMappings()[0].cc, 10);

    learnController ("gain", 2, 10); // the same number on another channel is another controller
    EXPECT_EQ (learn().getMappings().size(), 2u);

    int cc = -5, channel = -5;
    EXPECT_TRUE (learn().getMappingFor ("gain", cc, channel));
    EXPECT_EQ (cc, 10);
    EXPECT_EQ (channel, 2);
    cc = channel = -5;
    EXPECT_FALSE (learn().getMappingFor ("on", cc, channel));
    EXPECT_EQ (cc, -5);
}

TEST_F (MidiLearnTest, JumpingParametersTakeControllerOverOneHundredTwentySeven)
{
    learnController ("on", 1, 1);
    learnController ("mode", 1, 2);

    auto* toggle = dynamic_cast<juce::AudioParameterBool*> (on);
    ASSERT_NE (toggle, nullptr);

    struct Case
    {
        int cc;
        int value;
        juce::RangedAudioParameter* parameter;
        float expected;
        bool switchOn;
    };
    const Case cases[] = {
        { 1, 63, on, 63.0f / 127.0f, false },
        { 1, 64, on, 64.0f / 127.0f, true },
        { 1, 0, on, 0.0f, false },
        { 1, 127, on, 1.0f, true },
        { 2, 0, mode, 0.0f, true },
        { 2, 64, mode, 0.5f, true },
        { 2, 127, mode, 1.0f, true },
    };

    for (const auto& c : cases)
    {
        send (1, c.cc, c.value);
        learn().timerCallback();
        EXPECT_EQ (c.parameter->getValue(), c.expected) << "cc " << c.cc << " value " << c.value;

        if (c.parameter == on)
            EXPECT_EQ (toggle->get(), c.switchOn) << c.value;
    }

    EXPECT_TRUE (MidiLearn::TestAccess::glides (learn()).empty());
}

TEST_F (MidiLearnTest, GlideTiming)
{
    learnController ("gain", 1, 1);

    struct Case
    {
        float from;
        int value;
        int tick;
    };
    const Case cases[] = {
        { 0.0f, 127, 14 }, // the whole range
        { 1.0f, 126, 7 },  // one controller step
        { 0.0f, 1, 7 },
    };

    for (const auto& c : cases)
    {
        gain->setValueNotifyingHost (c.from);
        send (1, 1, c.value);
        const float target = (float) c.value / 127.0f;
        int arrived = 0;

        for (int tick = 1; tick <= 30 && arrived == 0; ++tick)
        {
            learn().timerCallback();

            if (gain->getValue() == target)
                arrived = tick;
        }

        EXPECT_EQ (arrived, c.tick) << "to " << c.value;
        EXPECT_TRUE (MidiLearn::TestAccess::glides (learn()).empty());
    }
}

TEST_F (MidiLearnTest, NewValueRetargetsARunningGlideWithoutAJump)
{
    learnController ("gain", 1, 1);
    gain->setValueNotifyingHost (0.0f);
    send (1, 1, 127);
    learn().timerCallback();
    learn().timerCallback();
    const float before = gain->getValue();

    send (1, 1, 0);
    learn().timerCallback();
    ASSERT_EQ (MidiLearn::TestAccess::glides (learn()).size(), 1u);
    EXPECT_FLOAT_EQ (gain->getValue(), (0.0f - before) * 0.48658288f + before);
}

TEST_F (MidiLearnTest, ListeningBlocksMappedControllers)
{
    learnController ("on", 1, 5);
    on->setValueNotifyingHost (0.0f);
    learn().startLearn();
    move (1, 5, 127);
    learn().timerCallback();

    EXPECT_EQ (on->getValue(), 0.0f);
    EXPECT_EQ (learn().getState(), MidiLearn::heard) << "nothing armed: heard lasts";
    EXPECT_EQ (learn().getLearnedCc(), 5);

    learn().cancel();
    EXPECT_EQ (learn().getState(), MidiLearn::idle);
    EXPECT_EQ (learn().getLearnedCc(), 5);
    send (1, 5, 127);
    learn().timerCallback();
    EXPECT_EQ (on->getValue(), 1.0f);
}

TEST_F (MidiLearnTest, LearnModeSwitchOffEndsALearnWithOneCallback)
{
    learn().setLearnMode (true);
    learn().armFor ("gain");
    states.clear();
    learn().setLearnMode (false);
    EXPECT_EQ (states, (std::vector<MidiLearn::State> { MidiLearn::idle }));
    EXPECT_EQ (MidiLearn::TestAccess::audioState (learn()), MidiLearn::idle);
    EXPECT_EQ (learn().getArmedParamId(), "");
}

TEST_F (MidiLearnTest, QueueHolds511ValuesBetweenTicks)
{
    learnController ("on", 1, 9);
    juce::MidiBuffer midi;

    for (int i = 0; i < 600; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 9, i < 510 ? 0 : (i == 510 ? 127 : 0)), i);

    learn().processMidi (midi);
    EXPECT_EQ (MidiLearn::TestAccess::queuedValues (learn()), 511);
    learn().timerCallback();
    EXPECT_EQ (on->getValue(), 1.0f) << "the 511th value is the last applied";
    EXPECT_EQ (MidiLearn::TestAccess::queuedValues (learn()), 0);
}

// The 60 Hz timer runs only while it has something to do: an instance with no
// mapping and no learn wakes nobody, and each way of getting work starts it.
TEST_F (MidiLearnTest, TheTimerRunsOnlyWhileThereIsSomethingToDo)
{
    const auto running = [this] { return learn().isTimerRunning(); };
    const auto fresh = std::make_unique<Processor> (makeRecordingSpec (record));
    EXPECT_FALSE (fresh->getMidiLearn().isTimerRunning()) << "a new instance";

    learn().armFor ("gain");
    EXPECT_TRUE (running()) << "listening for a controller";
    learn().cancel();
    EXPECT_FALSE (running()) << "the learn cancelled";

    learn().startLearn();
    learn().setLearnMode (true);
    learn().setLearnMode (false);
    EXPECT_FALSE (running()) << "learn mode switched off while listening";

    learnController ("gain", 1, 1);
    EXPECT_TRUE (running()) << "a mapping, whose values the audio thread may queue";

    // A glide under way, and a value still queued, outlast their mapping by the
    // ticks they need.
    gain->setValueNotifyingHost (0.0f);
    send (1, 1, 127);
    learn().timerCallback();
    learn().clearAllMappings();
    EXPECT_TRUE (running()) << "a glide runs";
    for (int tick = 0; tick < 30 && running(); ++tick)
        learn().timerCallback();
    EXPECT_EQ (gain->getValue(), 1.0f) << "the glide ran to its end";
    EXPECT_FALSE (running()) << "the glide done, no mapping";

    learnController ("on", 1, 9);
    send (1, 9, 127);
    learn().removeMapping ("on");
    EXPECT_TRUE (running()) << "a value still queued";
    learn().timerCallback();
    EXPECT_EQ (on->getValue(), 1.0f);
    EXPECT_FALSE (running());

    // A restored state that holds a mapping, in place of the empty one saved above.
    auto& state = processor->getParameterTree().state;
    state.removeChild (state.getChildWithName ("MIDI_MAPPINGS"), nullptr);
    juce::ValueTree stored ("MIDI_MAPPINGS");
    stored.appendChild (juce::ValueTree ("MAP", { { "cc", 3 }, { "ch", 2 }, { "param", "mode" } }), nullptr);
    state.appendChild (stored, nullptr);
    learn().restoreFromState();
    EXPECT_TRUE (running()) << "a restored mapping";
}

TEST_F (MidiLearnTest, RestoreKeepsDuplicatesSkipsInvalidAndKeepsListening)
{
    juce::ValueTree stored ("MIDI_MAPPINGS");
    auto add = [&stored] (juce::var cc, juce::var ch, juce::String param) {
        juce::ValueTree map ("MAP");
        if (! cc.isVoid())
            map.setProperty ("cc", cc, nullptr);
        if (! ch.isVoid())
            map.setProperty ("ch", ch, nullptr);
        map.setProperty ("param", param, nullptr);
        stored.appendChild (map, nullptr);
    };
    add (4, 1, "gain");
    add (4, 1, "on");
    add (128, 1, "gain");
    add (4, 17, "gain");
    add ({}, 1, "gain");
    add (5, 1, "nosuch");
    processor->getParameterTree().state.appendChild (stored, nullptr);

    MidiLearn::TestAccess::addGlide (learn(), { gain, 1.0f });
    learn().armFor ("mode");
    learn().restoreFromState();

    EXPECT_EQ (learn().getMappings().size(), 2u);
    EXPECT_TRUE (MidiLearn::TestAccess::glides (learn()).empty());
    EXPECT_EQ (learn().getState(), MidiLearn::listening);

    learn().cancel();
    on->setValueNotifyingHost (0.0f);
    send (1, 4, 127);
    learn().timerCallback();
    EXPECT_EQ (on->getValue(), 1.0f) << "the later duplicate wins";
    EXPECT_EQ (gain->getValue(), 0.5f);

    int cc = 0, channel = 0;
    EXPECT_TRUE (learn().getMappingFor ("gain", cc, channel));
    EXPECT_TRUE (learn().getMappingFor ("on", cc, channel));
}

TEST_F (MidiLearnTest, GlideDecision)
{
    EXPECT_TRUE (MidiLearn::shouldGlide (*gain));
    EXPECT_FALSE (MidiLearn::shouldGlide (*on));
    EXPECT_FALSE (MidiLearn::shouldGlide (*mode));

    juce::AudioParameterFloat coarse ({ "c", 1 }, "c", juce::NormalisableRange<float> (0.0f, 10.0f, 0.1f), 0.0f);
    juce::AudioParameterFloat fine ({ "f", 1 }, "f", juce::NormalisableRange<float> (0.0f, 20.0f, 0.1f), 0.0f);
    EXPECT_FALSE (MidiLearn::shouldGlide (coarse));
    EXPECT_TRUE (MidiLearn::shouldGlide (fine));
}

// The editor's callback cancels a learn that heard a controller with nothing armed and
// learn mode off; MIDI learn calls it again from inside, and the tick binds nothing.
TEST_F (MidiLearnTest, CallbackMayCancelFromInside)
{
    learn().setChangeCallback ([this] {
        states.push_back (learn().getState());

        if (learn().getState() == MidiLearn::heard && learn().getArmedParamId().isEmpty() && ! learn().isLearnMode())
            learn().cancel();
    });

    learn().startLearn();
    move (1, 12, 100);
    learn().timerCallback();

    EXPECT_EQ (states, (std::vector<MidiLearn::State> { MidiLearn::listening, MidiLearn::heard, MidiLearn::idle }));
    EXPECT_EQ (learn().getState(), MidiLearn::idle);
    EXPECT_EQ (MidiLearn::TestAccess::audioState (learn()), MidiLearn::idle);
    EXPECT_TRUE (learn().getMappings().empty());
    EXPECT_EQ (learn().getLearnedCc(), 12) << "a cancel keeps the controller heard";
}

TEST_F (MidiLearnTest, LearnIgnoresBankSelectAndChannelModeMessages)
{
    // A host's stop or panic sends the channel-mode messages by itself while the user
    // reaches for a knob, and bank select with its program changes; whatever their values.
    for (int cc : { 0, 32, 120, 121, 122, 123, 124, 125, 126, 127 })
    {
        learn().armFor ("gain");
        move (1, cc, 0);
        move (1, cc, 126);
        learn().timerCallback();
        EXPECT_EQ (learn().getState(), MidiLearn::listening) << "CC " << cc << " is not learnt";
        EXPECT_FALSE (MidiLearn::TestAccess::heard (learn()));
    }

    learn().armFor ("gain");
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 123, 0), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 64), 1);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 123, 127), 2);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 63), 3);
    learn().processMidi (midi);
    learn().timerCallback();

    ASSERT_EQ (learn().getMappings().size(), 1u);
    EXPECT_EQ (learn().getMappings()[0].cc, 21);
    EXPECT_EQ (learn().getState(), MidiLearn::learned);
}

TEST_F (MidiLearnTest, StoredMappingToAChannelModeControllerStillLoadsAndMoves)
{
    juce::ValueTree stored ("MIDI_MAPPINGS");
    juce::ValueTree map ("MAP");
    map.setProperty ("cc", 123, nullptr);
    map.setProperty ("ch", 1, nullptr);
    map.setProperty ("param", "on", nullptr);
    stored.appendChild (map, nullptr);
    processor->getParameterTree().state.appendChild (stored, nullptr);
    learn().restoreFromState();

    ASSERT_EQ (learn().getMappings().size(), 1u);
    EXPECT_EQ (learn().getMappings()[0].cc, 123);
    on->setValueNotifyingHost (0.0f);
    send (1, 123, 127);
    learn().timerCallback();
    EXPECT_EQ (on->getValue(), 1.0f);
}

// A host deletes its instance on its own thread while MIDI learn's timer runs on the
// message thread: the parts the timer uses must outlast the callback in flight. The
// change callback holds the timer inside its tick (after a controller was heard, with
// the learn still to complete) until the processor is gone or a time limit passes.
TEST_F (MidiLearnTest, ProcessorDeletedOnAnotherThreadOutlastsATimerCallbackInFlight)
{
    std::atomic<bool> destroyed { false }, destroyedDuringTick { false };
    juce::WaitableEvent inTick;
    auto& midiLearn = learn();
    midiLearn.setChangeCallback ([&] {
        if (midiLearn.getState() != MidiLearn::heard)
            return;

        inTick.signal();

        for (int i = 0; i < 30 && ! destroyed.load(); ++i)
            juce::Thread::sleep (10);

        destroyedDuringTick = destroyed.load();
    });

    learn().armFor ("gain");
    move (1, 30, 64);
    learn().startTimerHz (60);

    auto doomed = std::move (processor);
    std::thread host ([&] {
        inTick.wait (quarnel::test::hangGuardMs);
        doomed.reset();
        destroyed = true;
    });

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) quarnel::test::hangGuardMs;
    while (! destroyed.load() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    host.join();
    EXPECT_TRUE (destroyed.load());
    EXPECT_FALSE (destroyedDuringTick.load()) << "the processor went while its timer was running";
}

namespace
{
// The controller messages a host sends by itself when its transport moves, one list per
// block. Each list is sent as the processor gets it, in process blocks with MIDI.
struct HostMessages
{
    const char* what;
    std::vector<juce::MidiMessage> block;
};

std::vector<juce::MidiMessage> onEveryChannel (std::initializer_list<std::pair<int, int>> controllers)
{
    std::vector<juce::MidiMessage> messages;

    for (int channel = 1; channel <= 16; ++channel)
        for (const auto& [cc, value] : controllers)
            messages.push_back (juce::MidiMessage::controllerEvent (channel, cc, value));

    return messages;
}

std::vector<juce::MidiMessage> noteOffs (int channel)
{
    std::vector<juce::MidiMessage> messages;

    for (int note = 0; note < 128; ++note)
        messages.push_back (juce::MidiMessage::noteOff (channel, note));

    return messages;
}

const std::vector<HostMessages>& hostResets()
{
    using M = juce::MidiMessage;
    static const std::vector<HostMessages> resets {
        // Ardour 7, MidiPort::resolve_notes, when the transport stops or locates (Home,
        // End, a loop's wrap): sustain off, then all notes off, on every channel.
        { "Ardour: stop or locate", onEveryChannel ({ { 64, 0 }, { 123, 0 } }) },
        // Ardour 7, MidiTrack::midi_panic: sustain off, all notes off, reset all controllers.
        { "Ardour: MIDI panic", onEveryChannel ({ { 64, 0 }, { 123, 0 }, { 121, 0 } }) },
        // Ardour 7, Amp: a MIDI track's fader going silent sends sustain off and all notes off.
        { "Ardour: fader to silence", onEveryChannel ({ { 64, 0 }, { 123, 0 } }) },
        // Ardour 7, MidiStateTracker::resolve_state, on a locate: the notes resolved and the
        // state the region set before the new position sent again (bank, program, controllers).
        { "Ardour: locate with the MIDI state chased",
          { M::controllerEvent (1, 64, 0), M::controllerEvent (1, 123, 0), M::controllerEvent (1, 0, 1),
            M::controllerEvent (1, 32, 2), M::programChange (1, 5), M::controllerEvent (1, 7, 100),
            M::controllerEvent (1, 1, 0), M::controllerEvent (1, 11, 127) } },
        // Carla, a plug-in's reset on stop with "send all sound off" on: all notes off and
        // all sound off on every channel.
        { "Carla: stop, all sound off", onEveryChannel ({ { 123, 0 }, { 120, 0 } }) },
        // Carla, the same without that option: a note-off for every note of the control channel.
        { "Carla: stop, note-offs", noteOffs (1) },
        // Carla, a MIDI program chosen for the plug-in: bank select and program change.
        { "Carla: MIDI program", { M::controllerEvent (1, 0, 0), M::controllerEvent (1, 32, 3), M::programChange (1, 7) } },
    };
    return resets;
}

class MidiLearnFromHostTest : public MidiLearnTest
{
protected:
    MidiLearnFromHostTest() { processor->prepareToPlay (48000.0, 256); }

    /** One process block with these messages, then one tick of MIDI learn's timer. */
    void play (const std::vector<juce::MidiMessage>& messages)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        int position = 0;

        for (const auto& m : messages)
            midi.addEvent (m, std::min (position++, 255));

        processor->processBlock (buffer, midi);
        learn().timerCallback();
    }
};
} // namespace

// Ardour sent sustain off on every channel when Home or End was pressed with a learn
// listening, and the learn bound CC 64. What a host sends by itself on stop, locate, loop
// or panic never completes a learn, however often the transport moves; a person moving a
// controller afterwards, the sustain pedal too, does.
TEST_F (MidiLearnFromHostTest, TransportResetsNeverCompleteALearnAndAControllerMovedDoes)
{
    for (const auto& reset : hostResets())
    {
        SCOPED_TRACE (reset.what);
        learn().armFor ("gain");

        for (int move = 0; move < 4; ++move) // Home, End, a loop's wrap, stop
        {
            play (reset.block);
            play ({});
        }

        EXPECT_EQ (learn().getState(), MidiLearn::listening);
        EXPECT_TRUE (learn().getMappings().empty());

        // The user turns a knob: the learn completes on its second message.
        play ({ juce::MidiMessage::controllerEvent (1, 21, 40) });
        EXPECT_EQ (learn().getState(), MidiLearn::listening);
        play ({ juce::MidiMessage::controllerEvent (1, 21, 41) });
        EXPECT_EQ (learn().getState(), MidiLearn::learned);
        ASSERT_EQ (learn().getMappings().size(), 1u);
        EXPECT_EQ (learn().getMappings()[0].cc, 21);
        EXPECT_EQ (learn().getMappings()[0].channel, 1);
        learn().clearAllMappings();
    }

    // A knob turned while the host resets, in the same blocks.
    auto withMove = hostResets()[0].block;
    learn().armFor ("gain");
    withMove.push_back (juce::MidiMessage::controllerEvent (3, 74, 90));
    play (withMove);
    withMove.back() = juce::MidiMessage::controllerEvent (3, 74, 92);
    play (withMove);
    ASSERT_EQ (learn().getMappings().size(), 1u);
    EXPECT_EQ (learn().getMappings()[0].cc, 74);
    EXPECT_EQ (learn().getMappings()[0].channel, 3);

    // The sustain pedal pressed after the host let it off: the pedal is learnt.
    learn().armFor ("on");
    play (hostResets()[0].block);
    play ({ juce::MidiMessage::controllerEvent (1, 64, 127) });
    EXPECT_EQ (learn().getState(), MidiLearn::learned);
    int cc = -1, channel = -1;
    ASSERT_TRUE (learn().getMappingFor ("on", cc, channel));
    EXPECT_EQ (cc, 64);
    EXPECT_EQ (channel, 1);
}

// A value noted in one learn does not count in the next: a controller heard once before
// a cancel, and at another value once after a new arm, is not taken.
TEST_F (MidiLearnFromHostTest, EachLearnStartsWithNoValueNoted)
{
    learn().armFor ("gain");
    play ({ juce::MidiMessage::controllerEvent (1, 64, 0) });
    learn().cancel();
    learn().armFor ("gain");
    play ({ juce::MidiMessage::controllerEvent (1, 64, 127) });
    EXPECT_EQ (learn().getState(), MidiLearn::listening);
    play ({ juce::MidiMessage::controllerEvent (1, 64, 0) });
    EXPECT_EQ (learn().getState(), MidiLearn::learned);
}
