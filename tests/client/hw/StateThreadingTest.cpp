#include "tests/client/hw/MidiLearnTestAccess.h"
#include "StateTestSupport.h"

#include "client/hw/HwPresetFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quarnel::hw;
using namespace quarnel::hw::test;

// A host that saves, restores and selects programs on a thread of its own while
// the audio thread runs blocks with learnt controllers and the message thread
// runs MIDI learn's timer, the undo history, A/B switches and view properties.
// Under ThreadSanitizer this shows the state hand-over race-free; anywhere it
// shows that the message thread ends up with the last restored state.
TEST (StateThreading, RestoreFromAHostThreadWhileTheTimerRuns)
{
    auto p = makeStateProcessor();
    p->prepareToPlay (48000.0, 128);
    learnControllers (p->getMidiLearn(), { { "gain", 1 }, { "mode", 2 } });

    // Two different states to alternate between.
    drag (p->parameter ("gain"), 0.2f);
    p->applyPresetTag ("user:First");
    p->setViewProperty ("displayOpen", false);
    const auto first = stateOf (*p);

    learnControllers (p->getMidiLearn(), { { "on", 3 } });
    drag (p->parameter ("gain"), 0.8f);
    p->setCurrentProgram (3);
    p->selectCompareSlot (Processor::B);
    p->setViewProperty ("traceStereo", false);
    const auto second = stateOf (*p);
    ASSERT_NE (first, second);

    std::atomic<bool> hostDone { false }, audioRunning { true }, stopTicks { false }, ticksStopped { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        int k = 0;

        while (audioRunning.load())
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (k * 13) % 128), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 2, (k * 7) % 128), 1);
            buffer.clear();
            buffer.setSample (0, 0, 0.5f);
            p->processBlock (buffer, midi);
            blocks.fetch_add (1);
            ++k;
        }
    });

    std::thread host ([&] {
        for (int k = 0; k < 300; ++k)
        {
            restore (*p, k % 2 == 0 ? first : second);

            juce::MemoryBlock saved;
            p->getStateInformation (saved);
            EXPECT_NE (juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()), nullptr);

            if (k % 7 == 0)
                p->setCurrentProgram (k % 5);
        }

        // The last restore comes once the message thread has stopped ticking, so
        // that what the message thread then takes over is known.
        stopTicks = true;
        while (! ticksStopped.load())
            std::this_thread::yield();

        restore (*p, second);
        hostDone = true;
    });

    int ticks = 0;

    while (! stopTicks.load() || blocks.load() < 100)
    {
        p->getMidiLearn().timerCallback();
        Processor::TestAccess::handleSessionNow (*p);

        if (ticks % 3 == 0)
            drag (p->parameter ("on"), (ticks / 3) % 2 == 0 ? 0.0f : 1.0f);

        if (ticks % 5 == 0)
            p->selectCompareSlot (ticks % 10 == 0 ? Processor::A : Processor::B);

        if (ticks % 4 == 0)
            p->getUndoHistory().undo();

        if (ticks % 6 == 0)
            p->getMidiLearn().removeMapping ("mode"); // rewrites the mappings in the tree

        p->setViewProperty ("paneMeter", ticks % 3);
        (void) p->getViewProperty ("displayOpen", true);
        (void) p->presetDisplayName();
        (void) p->getUndoHistory().canRedo();
        ++ticks;
    }

    ticksStopped = true;
    host.join();
    audioRunning = false;
    audio.join();
    ASSERT_TRUE (hostDone.load());
    EXPECT_TRUE (Processor::TestAccess::hasPendingSession (*p));

    // The message thread takes over what the host's last restore left.
    Processor::TestAccess::handleSessionNow (*p);
    EXPECT_FALSE (Processor::TestAccess::hasPendingSession (*p));
    EXPECT_FALSE (p->getUndoHistory().canUndo());
    EXPECT_EQ (p->getActiveSlot(), Processor::B);
    EXPECT_EQ (p->getCurrentProgram(), 3);
    EXPECT_TRUE (p->getUserPresetName().isEmpty());
    EXPECT_EQ (p->getMidiLearn().getMappings().size(), 3u);
    EXPECT_TRUE (MidiLearn::TestAccess::glides (p->getMidiLearn()).empty());
    EXPECT_EQ (p->getViewProperty ("traceStereo", true), juce::var (false));
    EXPECT_GT (ticks, 0);
}

// The editor saves and loads user presets while a host restores on its own
// thread: the preset side reads the parameter tree (its type and a copy of its
// state) that a restore replaces. ThreadSanitizer shows this race-free.
TEST (StateThreading, PresetFilesWhileAHostRestores)
{
    auto p = makeStateProcessor();
    drag (p->parameter ("gain"), 0.3f);
    const auto first = stateOf (*p);
    // Without a PARAM for gain: the restore adds one to the tree, and the
    // message thread writes its value while the host re-sends the others.
    const auto second = wrapChunk ("<TestUnit><PARAM id=\"mode\" value=\"1\"/><PARAM id=\"on\" value=\"0\"/></TestUnit>");

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("qn-thread-presets", "", false);
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile ("Threaded.tupreset");

    std::atomic<bool> hostDone { false };

    std::thread host ([&] {
        for (int k = 0; k < 300; ++k)
            restore (*p, k % 2 == 0 ? first : second);

        hostDone = true;
    });

    int loads = 0;

    while (! hostDone.load() || loads < 20)
    {
        ASSERT_TRUE (PresetFile::save (*p, file, true).ok);
        const auto outcome = PresetFile::load (*p, file);
        ASSERT_TRUE (outcome.ok) << outcome.message;
        drag (p->parameter ("mode"), loads % 2 == 0 ? 0.0f : 1.0f); // the editor moves a control meanwhile
        ASSERT_NE (p->userPresetXml(), nullptr);
        Processor::TestAccess::handleSessionNow (*p);
        ++loads;
    }

    host.join();
    Processor::TestAccess::handleSessionNow (*p);
    EXPECT_FALSE (Processor::TestAccess::hasPendingSession (*p));
    folder.deleteRecursively();
}

// A restore from another thread is seen by a save on that thread at once, even
// before the message thread has taken over the rest.
TEST (StateThreading, SaveBeforeTheMessageThreadRunsKeepsTheRestoredState)
{
    auto p = makeStateProcessor();
    drag (p->parameter ("gain"), 0.4f);
    p->applyPresetTag ("user:Kept");
    p->selectCompareSlot (Processor::B);
    p->setViewProperty ("displayOpen", false);
    learnControllers (p->getMidiLearn(), { { "gain", 4 } });
    const auto chunk = stateOf (*p);

    auto q = makeStateProcessor();
    juce::MemoryBlock echoed;

    std::thread host ([&] {
        restore (*q, chunk);
        q->getStateInformation (echoed);
    });
    host.join();

    EXPECT_EQ (echoed, chunk);
    EXPECT_TRUE (q->getUserPresetName().isEmpty()); // still waiting for the message thread
    EXPECT_FLOAT_EQ (q->parameter ("gain")->getValue(), 0.4f);

    Processor::TestAccess::handleSessionNow (*q);
    EXPECT_EQ (q->getUserPresetName(), "Kept");
    EXPECT_EQ (q->getActiveSlot(), Processor::B);
    EXPECT_EQ (q->getMidiLearn().getMappings().size(), 1u);
    EXPECT_EQ (stateOf (*q), chunk);
}

// A processor destroyed before the message thread ran its pending restore is
// never called back.
TEST (StateThreading, PendingRestoreDiesWithTheProcessor)
{
    auto source = makeStateProcessor();
    const auto chunk = stateOf (*source);

    for (int i = 0; i < 20; ++i)
    {
        auto p = makeStateProcessor();
        std::thread host ([&] { restore (*p, chunk); });
        host.join();
        ASSERT_TRUE (Processor::TestAccess::hasPendingSession (*p));
        p.reset();
    }

    // The posted updates are still in the queue; delivering them must touch nothing.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}
