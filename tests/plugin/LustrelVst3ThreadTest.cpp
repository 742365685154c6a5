// The built VST3 bundle on the threads a host uses: the test's main thread is the
// host's thread (it creates, sets, restores and deletes instances and runs the host's
// message loop), one more thread plays audio with MIDI, and the plug-in runs its own
// message thread beside them, as it does in a Linux host with no editor open. Learnt
// controllers glide on that thread while the host sets the same parameters and then
// deletes the instance. Last, six threads of the host make and delete instances
// through the bundle's factory at once while one instance lives on. tools/test.sh
// runs this program under ThreadSanitizer, where a data race fails it; anywhere a
// crash does. QN_THREAD_CYCLES sets the instances each loop makes (per thread in the
// last test).

#include "HostThreads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

using quarnel::test::ownParameters;
using namespace quarnel::test::hostthreads;

int cycles (int byDefault = 300)
{
    if (const char* text = std::getenv ("QN_THREAD_CYCLES"))
        return std::max (1, std::atoi (text));

    return byDefault;
}

} // namespace

// The road the loop below relies on: a learnt controller moves its parameter on the
// plug-in's message thread, in steps, and the host hears of it.
TEST (HostThreads, ALearntControllerGlidesAndTheHostHearsIt)
{
    auto instance = quarnel::test::loadBundle (48000.0, 64);
    ASSERT_NE (instance, nullptr);
    const auto state = stateWithMappings (*instance);
    ASSERT_FALSE (state.isEmpty());
    instance->setStateInformation (state.getData(), (int) state.getSize());
    instance->prepareToPlay (48000.0, 64);
    pump (100);

    auto* drive = ownParameters (*instance)[0];
    const float before = drive->getValue();
    const int target = before > 0.5f ? 0 : 127;
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, firstCc, target), 0);
    instance->processBlock (buffer, midi);

    std::vector<float> seen;

    for (int i = 0; i < 300 && (seen.empty() || seen.back() != (float) target / 127.0f); ++i)
    {
        pump (10);

        if (seen.empty() || seen.back() != drive->getValue())
            seen.push_back (drive->getValue());
    }

    ASSERT_FALSE (seen.empty());
    EXPECT_FLOAT_EQ (seen.back(), (float) target / 127.0f) << "the controller's value reached the host";
    EXPECT_GT (seen.size(), 2u) << "it came in glide steps, not in one jump";
    instance->releaseResources();
}

// Several hundred instances, each created, restored with learnt controllers, played
// with those controllers moving while the host sets the same parameters and restores
// the state again, and deleted while its glides still run on the plug-in's message
// thread.
TEST (HostThreads, InstancesGlideWhileTheHostSetsTheirParametersAndGoMidGlide)
{
    std::unique_ptr<juce::AudioPluginInstance> first = quarnel::test::loadBundle (48000.0, 64);
    ASSERT_NE (first, nullptr);
    const auto state = stateWithMappings (*first);
    ASSERT_FALSE (state.isEmpty());
    first.reset();

    const int count = cycles();
    int glidingAtDeletion = 0;

    for (int cycle = 0; cycle < count; ++cycle)
    {
        auto instance = quarnel::test::loadBundle (48000.0, 64);
        ASSERT_NE (instance, nullptr) << "cycle " << cycle;
        instance->setStateInformation (state.getData(), (int) state.getSize());
        instance->prepareToPlay (48000.0, 64);
        const auto own = ownParameters (*instance);
        ASSERT_GE (own.size(), numMapped);

        // Parameters 0 and 1 only glide; 2 and 3 are also set by the host.
        auto* glideOnly = own[1];
        const float start = glideOnly->getValue();
        bool moved = false;

        {
            const AudioThread audio (*instance);

            for (int step = 0; step < 1000 && ! (moved && step >= 8); ++step)
            {
                own[2]->setValueNotifyingHost ((float) ((step * 7 + cycle) % 20) / 19.0f);
                own[3]->setValueNotifyingHost ((float) ((step * 11 + cycle) % 20) / 19.0f);

                // A project reloaded while the controllers glide.
                if (moved && step % 4 == 0)
                    instance->setStateInformation (state.getData(), (int) state.getSize());

                pump (1);
                moved = moved || glideOnly->getValue() != start;
            }
        }

        ASSERT_TRUE (moved) << "cycle " << cycle << ": the learnt controller never moved its parameter";

        // The last controller values glide on for 14 ticks: one more step seen, and
        // the instance goes at once, in the middle of its glides.
        const float last = glideOnly->getValue();

        for (int i = 0; i < 500 && glideOnly->getValue() == last; ++i)
            pump (1);

        glidingAtDeletion += glideOnly->getValue() != last ? 1 : 0;
        instance.reset();
    }

    std::printf ("%d of %d instances were deleted in the middle of a glide\n", glidingAtDeletion, count);
    EXPECT_GT (glidingAtDeletion, count / 2);
}

// A host that makes and deletes instances on several threads at once (a session
// loading its tracks in parallel, a scan beside it) while one instance lives on. The
// toolkit the plug-in runs on is set up by the first instance and shut down by the
// last, wherever they are made: the live one must keep it, keep working (its learnt
// controller still moves its parameter) and go cleanly at the end.
TEST (HostThreads, InstancesMadeAndDeletedOnSixThreadsLeaveTheLiveOneWorking)
{
    auto live = quarnel::test::loadBundle (48000.0, 64);
    ASSERT_NE (live, nullptr);
    const auto state = stateWithMappings (*live);
    ASSERT_FALSE (state.isEmpty());
    live->setStateInformation (state.getData(), (int) state.getSize());
    live->prepareToPlay (48000.0, 64);
    pump (100);
    auto* driven = ownParameters (*live)[0];

    // The learnt controller reaches the parameter, from below or from above.
    const auto controllerMovesItTo = [&] (int value)
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, firstCc, value), 0);
        live->processBlock (buffer, midi);

        for (int i = 0; i < 1000 && driven->getValue() != (float) value / 127.0f; ++i)
            pump (10);

        return driven->getValue() == (float) value / 127.0f;
    };

    ASSERT_TRUE (controllerMovesItTo (127));

    constexpr int numThreads = 6;
    const int perThread = cycles (150);
    std::atomic<int> made { 0 }, failed { 0 }, running { numThreads };

    {
        const BundleFactory bundle;
        ASSERT_TRUE (bundle.valid());
        std::vector<std::thread> hosts;

        for (int t = 0; t < numThreads; ++t)
            hosts.emplace_back ([&]
            {
                for (int i = 0; i < perThread; ++i)
                    (bundle.makeAndDeleteOne() ? made : failed) += 1;

                running -= 1;
            });

        {
            // The live instance plays, its controller moving, while the others come and go.
            const AudioThread audio (*live);
            const HangGuard guard ("making and deleting instances on six threads", 1800);

            while (running > 0)
                pump (5);
        }

        for (auto& host : hosts)
            host.join();
    }

    EXPECT_EQ (failed.load(), 0);
    EXPECT_EQ (made.load(), numThreads * perThread);
    EXPECT_TRUE (controllerMovesItTo (0)) << "the live instance's learnt controller does nothing";
    EXPECT_TRUE (controllerMovesItTo (127));

    const HangGuard guard ("deleting the live instance", 300);
    live->releaseResources();
    live.reset();
    pump (200);
}
