// The built VST3 bundle on the threads a host uses: the test's main thread is the
// host's thread (it creates, sets, restores and deletes instances and runs the host's
// message loop), one more thread plays audio with MIDI, and the plug-in runs its own
// message thread beside them, as it does in a Linux host with no editor open. Learnt
// controllers glide on that thread while the host sets the same parameters and then
// deletes the instance. Last, six threads of the host make and delete instances
// through the bundle's factory at once while one instance lives on. tools/test.sh
// runs this program under ThreadSanitizer, where a data race fails it; anywhere a
// crash does. QN_THREAD_CYCLES sets the instances each loop makes (per thread in the
// last test). Last, hosts that break the call order: a device change (deactivate, set
// up anew, activate) and processing switched off and on, all while the audio thread
// keeps calling process; and set-ups at rates no engine serves.

#include "HostThreads.h"
#include "HostedComponent.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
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
    auto instance = loadWithLearntControllers();
    ASSERT_NE (instance, nullptr);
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
    auto live = loadWithLearntControllers();
    ASSERT_NE (live, nullptr);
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

namespace
{

/** The loaded instance driven through its VST3 interfaces as a host of the SDK drives
    it: stereo buffers of up to `capacity` samples, noise in, and process calls. */
class DirectStream
{
public:
    static constexpr int capacity = 8192;

    explicit DirectStream (juce::AudioPluginInstance& instance)
        : component (quarnel::test::componentOf (instance))
    {
        if (component != nullptr)
            component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor);

        juce::Random random (5);

        for (auto& channel : in)
        {
            channel.resize (capacity);

            for (auto& x : channel)
                x = random.nextFloat() - 0.5f;
        }

        for (auto& channel : out)
            channel.assign (capacity, 0.0f);
    }

    ~DirectStream()
    {
        if (processor != nullptr)
            processor->release();
    }

    bool valid() const { return processor != nullptr; }

    Steinberg::tresult setup (double rate, int maxBlock)
    {
        Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, maxBlock, rate };
        return processor->setupProcessing (setup);
    }

    Steinberg::tresult activate (bool on) { return component->setActive (on ? 1 : 0); }
    Steinberg::tresult processing (bool on) { return processor->setProcessing (on ? 1 : 0); }

    /** One call of n samples, into outputs that hold 1 before it. */
    Steinberg::tresult process (int n)
    {
        float* inputs[2] = { in[0].data(), in[1].data() };
        float* outputs[2] = { out[0].data(), out[1].data() };
        std::fill_n (out[0].data(), n, 1.0f);
        std::fill_n (out[1].data(), n, 1.0f);
        return quarnel::test::processStereo (*processor, inputs, outputs, n);
    }

    /** Of the last call of n samples: the output samples the plug-in played (neither 0
        nor the 1 they held), and whether all are finite. */
    int played (int n, bool& finite) const
    {
        int count = 0;
        finite = true;

        for (const auto& channel : out)
            for (int i = 0; i < n; ++i)
            {
                const auto x = channel[(size_t) i];
                finite = finite && std::isfinite (x);
                count += x != 0.0f && x != 1.0f ? 1 : 0;
            }

        return count;
    }

    /** Whether the last call of n samples left silence in every output sample. */
    bool silent (int n) const
    {
        for (const auto& channel : out)
            for (int i = 0; i < n; ++i)
                if (channel[(size_t) i] != 0.0f)
                    return false;

        return true;
    }

private:
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    std::vector<float> in[2], out[2];
};

} // namespace

// A host that changes its device, and switches processing off and on, without stopping
// its audio thread: process goes on throughout. Under AddressSanitizer a call reading
// what a preparation frees fails the test, under ThreadSanitizer any unguarded access.
// A call while inactive plays silence; the plug-in plays again once active.
TEST (HostCallOrder, ADeviceChangeWhileTheAudioThreadPlaysOn)
{
    auto instance = quarnel::test::loadBundle (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);   // stereo buses on, set up, active, processing
    DirectStream host (*instance), audio (*instance);
    ASSERT_TRUE (host.valid());

    std::atomic<bool> playing { true };
    std::atomic<int> calls { 0 }, playedCalls { 0 }, failedCalls { 0 }, notFinite { 0 };
    double longestSetProcessingMs = 0.0;

    {
        const HangGuard guard ("device changes beside a playing audio thread", 600);
        std::thread audioThread ([&]
        {
            const int sizes[] = { 512, 64, 256, 1024, 7 };

            for (int k = 0; playing.load(); ++k)
            {
                const int n = sizes[k % 5];
                bool finite = true;
                failedCalls += audio.process (n) != Steinberg::kResultTrue ? 1 : 0;
                playedCalls += audio.played (n, finite) > 0 ? 1 : 0;
                notFinite += finite ? 0 : 1;
                ++calls;
            }
        });

        const struct { double rate; int block; } setups[] = {
            { 44100.0, 256 }, { 48000.0, 1024 }, { 96000.0, 64 }, { 48000.0, 512 },
        };

        for (int cycle = 0; cycle < 12; ++cycle)
        {
            const auto& s = setups[cycle % 4];
            EXPECT_EQ (host.activate (false), Steinberg::kResultOk);
            EXPECT_EQ (host.setup (s.rate, s.block), Steinberg::kResultTrue);
            EXPECT_EQ (host.activate (true), Steinberg::kResultOk);

            // Every call below comes while the audio thread is playing, not only calling.
            const auto playingAgain = [&]
            {
                const int before = playedCalls.load();

                while (playedCalls.load() < before + 3)
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
            };

            playingAgain();

            // Processing off and on while the audio thread plays: the reset must be safe
            // beside a running block, and light.
            for (bool on : { false, true, false, true })
            {
                const auto start = std::chrono::steady_clock::now();
                EXPECT_EQ (host.processing (on), Steinberg::kResultTrue);
                longestSetProcessingMs = std::max (longestSetProcessingMs,
                    std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
            }

            // Setups while active, as a host that forgets to deactivate makes them: the
            // next cycle's rate and block size, then the same again.
            const auto& next = setups[(cycle + 1) % 4];

            for (int i = 0; i < 2; ++i)
            {
                playingAgain();
                EXPECT_EQ (host.setup (next.rate, next.block), Steinberg::kResultTrue);
            }

            playingAgain();
        }

        playing = false;
        audioThread.join();
    }

    std::printf ("%d process calls beside the device changes, %d of them played; longest setProcessing call %.3f ms\n",
                 calls.load(), playedCalls.load(), longestSetProcessingMs);
    EXPECT_GT (playedCalls.load(), 0);
    EXPECT_EQ (failedCalls.load(), 0);
    EXPECT_EQ (notFinite.load(), 0);

    // Inactive: silence, whatever the outputs held.
    bool finite = true;
    ASSERT_EQ (host.activate (false), Steinberg::kResultOk);
    EXPECT_EQ (host.process (512), Steinberg::kResultTrue);
    EXPECT_TRUE (host.silent (512)) << "an inactive plug-in played";

    // Active again: it plays.
    ASSERT_EQ (host.setup (48000.0, 512), Steinberg::kResultTrue);
    ASSERT_EQ (host.activate (true), Steinberg::kResultOk);
    int heard = 0;

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (host.process (512), Steinberg::kResultTrue);
        heard += host.played (512, finite);
        EXPECT_TRUE (finite);
    }

    EXPECT_GT (heard, 8 * 512) << "the plug-in stayed silent once active again";
    instance->releaseResources();
}

// Rates past the plug-in's largest (192 kHz), or no rate at all, are refused at once,
// and activating after such a setup is refused too; a rate it serves then plays, and
// so does a maximum block size far larger than any host's.
TEST (HostCallOrder, AnAbsurdRateIsRefusedAndTheNextSetupPlays)
{
    auto instance = quarnel::test::loadBundle (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);   // stereo buses on
    DirectStream host (*instance);
    ASSERT_TRUE (host.valid());
    host.processing (false);
    host.activate (false);

    const struct { double rate; int block; Steinberg::tresult expected; } cases[] = {
        { 1.0e9, 1 << 22, Steinberg::kResultFalse },
        { 192001.0, 512, Steinberg::kResultFalse },
        { std::numeric_limits<double>::infinity(), 512, Steinberg::kResultFalse },
        { std::numeric_limits<double>::quiet_NaN(), 512, Steinberg::kResultFalse },
        { 192000.0, 512, Steinberg::kResultTrue },
        { 48000.0, std::numeric_limits<Steinberg::int32>::max(), Steinberg::kResultTrue },
        { 48000.0, 512, Steinberg::kResultTrue },
    };

    const HangGuard guard ("set-ups at absurd rates and block sizes", 600);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, blocks of " << c.block);
        EXPECT_EQ (host.setup (c.rate, c.block), c.expected);
        const auto activated = host.activate (true);
        EXPECT_EQ (activated, c.expected == Steinberg::kResultTrue ? Steinberg::kResultOk : Steinberg::kResultFalse);
        EXPECT_EQ (host.processing (true), Steinberg::kResultTrue);

        // A refused setup leaves the plug-in inactive: silence. An accepted one plays,
        // calls longer than any prepared block included.
        for (int n : { 512, DirectStream::capacity, 512 })
        {
            bool finite = true;
            EXPECT_EQ (host.process (n), Steinberg::kResultTrue);

            if (c.expected == Steinberg::kResultTrue)
                EXPECT_GT (host.played (n, finite), n) << n;
            else
                EXPECT_TRUE (host.silent (n)) << n;

            EXPECT_TRUE (finite);
        }

        host.processing (false);
        host.activate (false);
    }

    instance->releaseResources();
}
