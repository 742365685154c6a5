// The built bundle in a host that speaks the VST3 SDK's interfaces alone, as most
// hosts do (no JUCE on the host's side), on Linux and under Wine: a session's
// learnt controller, restored with the host's state into a fresh instance, moves
// its parameter to the top and back. The host sends the controller either as a
// change of the parameter its MIDI mapping names (what hosts do) or as a MIDI
// controller event, from an audio thread of its own; between blocks its UI thread
// (the one that loaded the module) handles its window messages, as a Windows host's
// does. Under Wine it runs without a display, where Windows' top-level windows
// cannot be made: the plug-in's posted messages and timers must arrive all the same.
//
// A project reloaded into a fresh instance reads back, from the controller, the
// values the restored processor plays: in a host that restores the component's
// state and then only the controller's own state (never setComponentState) and reads
// every value back, from its UI thread or a loader thread of its own; and in one that
// follows with setComponentState, which hears one update and no edits.

#include "LearntState.h"
#include "../support/vst3host/Vst3DirectHost.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#if defined(_WIN32)
 #define WIN32_LEAN_AND_MEAN
 #include <windows.h>
#endif

#include <chrono>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#ifndef QN_DIRECT_BUNDLE
 #error "QN_DIRECT_BUNDLE must name the built .vst3 bundle's folder"
#endif

namespace
{
using quarnel::test::Vst3DirectHost;

constexpr int learntCc = 20;
constexpr int block = 64;

/** The host's UI thread between blocks: on Windows, every message waiting for it.
    (On Linux the plug-in's message thread is its own.) */
void handleWindowMessages()
{
#if defined(_WIN32)
    MSG message;

    while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage (&message);
        DispatchMessageW (&message);
    }
#endif
}

enum class Road
{
    mappedParameter, // the stand-in parameter getMidiControllerAssignment names
    controllerEvent  // a MIDI controller event in the event list
};

struct Case
{
    Road road;
    const char* name;

    friend void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }
};

class DirectHost : public testing::TestWithParam<Case>
{
};

std::vector<char> bytesOf (const juce::MemoryBlock& b)
{
    return { static_cast<const char*> (b.getData()), static_cast<const char*> (b.getData()) + b.getSize() };
}

/** Sends the learnt controller at value in process calls on an audio thread, one
    every 5 ms with the UI thread's messages handled between them, until the
    controller's value of the parameter reads the controller's (up to 10 s). */
bool controllerMovesItTo (Vst3DirectHost& host, Road road, std::uint32_t standIn, std::uint32_t parameter, int value)
{
    const std::vector<float> silence (block, 0.0f);
    const double target = value / 127.0;

    for (int call = 0; call < 2000; ++call)
    {
        if (road == Road::mappedParameter)
            host.changeId (standIn, 0, target);
        else
            host.controllerEvent (0, learntCc, value, 0);

        std::thread audio ([&] { host.process (silence.data(), silence.data(), block); });
        audio.join();
        handleWindowMessages();

        if (host.normalized (parameter) == target)
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return false;
}
} // namespace

TEST_P (DirectHost, MovesALearntControllerRestoredFromAState)
{
    const auto road = GetParam().road;
    Vst3DirectHost host (QN_DIRECT_BUNDLE, 48000.0, block);
    ASSERT_TRUE (host.loaded()) << host.error();
    ASSERT_GE (host.parameters().size(), 3u);

    // The third parameter is Bass Compression, at 0 on a fresh instance.
    const auto& bassComp = host.parameters()[2];
    ASSERT_EQ (bassComp.title, "Bass Compression");

    const auto fresh = host.componentState();
    ASSERT_FALSE (fresh.empty());
    const auto learnt = bytesOf (quarnel::test::withLearntController (juce::MemoryBlock (fresh.data(), fresh.size()),
                                                                      learntCc, "bassComp"));
    ASSERT_FALSE (learnt.empty());
    ASSERT_TRUE (host.restore (learnt));
    handleWindowMessages();

    // The state reads back with the mapping.
    const auto back = host.componentState();
    auto xml = juce::AudioProcessor::getXmlFromBinary (back.data(), (int) back.size());
    ASSERT_NE (xml, nullptr);
    auto* mappings = xml->getChildByName ("MIDI_MAPPINGS");
    ASSERT_NE (mappings, nullptr);
    auto* map = mappings->getChildByName ("MAP");
    ASSERT_NE (map, nullptr);
    EXPECT_EQ (map->getIntAttribute ("cc"), learntCc);
    EXPECT_EQ (map->getStringAttribute ("param"), "bassComp");
    ASSERT_EQ (host.normalized (bassComp.id), 0.0);

    std::uint32_t standIn = 0;

    if (road == Road::mappedParameter)
        ASSERT_TRUE (host.midiControllerParameter (0, learntCc, standIn)) << "no parameter for controller " << learntCc;

    EXPECT_TRUE (controllerMovesItTo (host, road, standIn, bassComp.id, 127)) << host.normalized (bassComp.id);
    const auto editsUp = host.edits (bassComp.id);
    EXPECT_GT (editsUp, 0) << "the host never heard the parameter move";
    EXPECT_TRUE (controllerMovesItTo (host, road, standIn, bassComp.id, 0)) << host.normalized (bassComp.id);
    EXPECT_GT (host.edits (bassComp.id), editsUp) << "the host never heard the parameter move back";
}

INSTANTIATE_TEST_SUITE_P (Roads, DirectHost,
                          testing::Values (Case { Road::mappedParameter, "AsTheMappedParameter" },
                                           Case { Road::controllerEvent, "AsAControllerEvent" }),
                          [] (const testing::TestParamInfo<Case>& c) { return std::string (c.param.name); });

namespace
{
enum class Order
{
    componentThenControllerState, // component setState, controller setState
    componentThenComponentState   // component setState, controller setComponentState
};

struct RestoreCase
{
    Order order;
    bool onLoaderThread; // the host restores off its UI thread
    const char* name;

    friend void PrintTo (const RestoreCase& c, std::ostream* os) { *os << c.name; }
};

class ProjectReload : public testing::TestWithParam<RestoreCase>
{
};

/** The fresh chunk with these parameters' plain values changed, as a project saved
    after editing them holds it. */
std::vector<char> withValues (const std::vector<char>& fresh, const std::map<std::string, double>& plain)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (fresh.data(), (int) fresh.size());

    if (xml == nullptr)
        return {};

    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto found = plain.find (param->getStringAttribute ("id").toStdString());

        if (found != plain.end())
            param->setAttribute ("value", found->second);
    }

    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (*xml, out);
    return bytesOf (out);
}

/** The host's UI thread for a while after a restore: whatever the plug-in posted to
    it (an update, edits) arrives. */
void settle()
{
    for (int i = 0; i < 30; ++i)
    {
        handleWindowMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
}
} // namespace

TEST_P (ProjectReload, TheControllerReadsBackTheRestoredValues)
{
    const auto& c = GetParam();

    // The project as saved: Drive, Mid-Hi Tune, LC-EQ, Intensity and Output moved
    // from their defaults in the instance that saved it.
    std::vector<char> saved, savedController;
    std::map<std::uint32_t, double> expected;
    std::map<std::uint32_t, std::string> expectedText;
    std::vector<std::uint32_t> moved;

    {
        Vst3DirectHost before (QN_DIRECT_BUNDLE, 48000.0, block);
        ASSERT_TRUE (before.loaded()) << before.error();
        const auto edited = withValues (before.componentState(), { { "drive", 3.4 }, { "midHiTune", 5.58 }, { "lcEq", 10.6 }, { "intensity", 5.7 }, { "outputGain", -1.4 } });
        ASSERT_FALSE (edited.empty());
        ASSERT_TRUE (before.restore (edited));
        settle();

        for (const auto& p : before.parameters())
        {
            expected[p.id] = before.normalized (p.id);
            expectedText[p.id] = before.valueText (p.id);

            if (expected[p.id] != p.defaultValue)
                moved.push_back (p.id);
        }

        ASSERT_EQ (moved.size(), 5u);
        ASSERT_EQ (expectedText[before.parameters()[0].id].rfind ("3.4", 0), 0u) << expectedText[before.parameters()[0].id];
        saved = before.componentState();
        savedController = before.controllerState();
    }

    Vst3DirectHost host (QN_DIRECT_BUNDLE, 48000.0, block);
    ASSERT_TRUE (host.loaded()) << host.error();

    for (auto id : moved)
        ASSERT_NE (host.normalized (id), expected[id]);

    const auto callsBefore = host.handlerCalls();
    bool restored = false;
    const auto restore = [&] {
        restored = c.order == Order::componentThenControllerState ? host.restoreWithoutComponentState (saved, savedController)
                                                                  : host.restore (saved);
    };

    if (c.onLoaderThread)
        std::thread (restore).join();
    else
        restore();

    ASSERT_TRUE (restored);

    // Read back at once, as the host draws its knobs and lists.
    for (const auto& p : host.parameters())
    {
        EXPECT_EQ (host.normalized (p.id), expected[p.id]) << p.title;
        EXPECT_EQ (host.valueText (p.id), expectedText[p.id]) << p.title;
    }

    // And later: nothing the plug-in posted moves them, and it sent no edits back.
    settle();

    for (const auto& p : host.parameters())
        EXPECT_EQ (host.normalized (p.id), expected[p.id]) << p.title;

    const auto calls = host.handlerCalls();
    EXPECT_EQ (calls.beginEdits, callsBefore.beginEdits);
    EXPECT_EQ (calls.performEdits, callsBefore.performEdits);
    EXPECT_EQ (calls.endEdits, callsBefore.endEdits);

    // setComponentState tells the host once; a host that never calls it is told nothing
    // beyond what it asked for.
    const int updates = c.order == Order::componentThenComponentState ? 1 : 0;
    EXPECT_EQ (calls.valueRestarts - callsBefore.valueRestarts, updates);
    EXPECT_EQ (calls.restarts - callsBefore.restarts, updates);

    // The processor plays the restored values: its own state says so.
    const auto back = host.componentState();
    auto xml = juce::AudioProcessor::getXmlFromBinary (back.data(), (int) back.size());
    ASSERT_NE (xml, nullptr);
    auto* drive = xml->getChildByAttribute ("id", "drive");
    ASSERT_NE (drive, nullptr);
    EXPECT_FLOAT_EQ ((float) drive->getDoubleAttribute ("value"), 3.4f);
}

INSTANTIATE_TEST_SUITE_P (
    Orders, ProjectReload,
    testing::Values (RestoreCase { Order::componentThenControllerState, false, "ControllerStateAfterTheComponentsOnTheUiThread" },
                     RestoreCase { Order::componentThenControllerState, true, "ControllerStateAfterTheComponentsOnALoaderThread" },
                     RestoreCase { Order::componentThenComponentState, false, "ComponentStateToTheControllerOnTheUiThread" }),
    [] (const testing::TestParamInfo<RestoreCase>& c) { return std::string (c.param.name); });
