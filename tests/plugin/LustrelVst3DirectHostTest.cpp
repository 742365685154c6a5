// The built bundle in a host that speaks the VST3 SDK's interfaces alone, as most
// hosts do (no JUCE on the host's side), on Linux and under Wine: a session's
// learnt controller, restored with the host's state into a fresh instance, moves
// its parameter to the top and back. The host sends the controller either as a
// change of the parameter its MIDI mapping names (what hosts do) or as a MIDI
// controller event, from an audio thread of its own; between blocks its UI thread
// (the one that loaded the module) handles its window messages, as a Windows host's
// does. Under Wine it runs without a display, where Windows' top-level windows
// cannot be made: the plug-in's posted messages and timers must arrive all the same.

#include "LearntState.h"
#include "../../bench/vst3/Vst3DirectHost.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#if defined(_WIN32)
 #define WIN32_LEAN_AND_MEAN
 #include <windows.h>
#endif

#include <chrono>
#include <ostream>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#ifndef QN_DIRECT_BUNDLE
 #error "QN_DIRECT_BUNDLE must name the built .vst3 bundle's folder"
#endif

namespace
{
using qnbench::Vst3DirectHost;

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
    mappedParameter,  // the stand-in parameter getMidiControllerAssignment names
    controllerEvent   // a MIDI controller event in the event list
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
