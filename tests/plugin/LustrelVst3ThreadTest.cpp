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
// keeps calling process; and set-ups at rates in and out of the plug-in's range.

#include "HostThreads.h"
#include "HostedComponent.h"
#include "../support/vst3host/Vst3DirectHost.h"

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
#include <optional>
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
    const auto controllerMovesItTo = [&] (int value) {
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
        const quarnel::test::Vst3Module bundle (bundleFolder());
        ASSERT_TRUE (bundle.loaded()) << bundle.error();
        std::vector<std::thread> hosts;

        for (int t = 0; t < numThreads; ++t)
            hosts.emplace_back ([&] {
                for (int i = 0; i < perThread; ++i)
                    (quarnel::test::Vst3Instance (bundle, nullptr).made() ? made : failed) += 1;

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

    /** The last call's n output samples, left then right. */
    std::vector<float> output (int n) const
    {
        std::vector<float> both (out[0].begin(), out[0].begin() + n);
        both.insert (both.end(), out[1].begin(), out[1].begin() + n);
        return both;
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

/** The bundle loaded through JUCE's hosting with its stereo buses on (set up at 48 kHz,
    active, processing), and the host's own VST3 calls into it. */
class HostCallOrder : public testing::Test
{
protected:
    void SetUp() override
    {
        instance = quarnel::test::loadBundle (48000.0, 512);
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (48000.0, 512);
        stream.emplace (*instance);
        ASSERT_TRUE (stream->valid());
    }

    void TearDown() override
    {
        stream.reset();

        if (instance != nullptr)
            instance->releaseResources();
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::optional<DirectStream> stream;
};

// A host that changes its device, and switches processing off and on, without stopping
// its audio thread: process goes on throughout. Under AddressSanitizer a call reading
// what a preparation frees fails the test, under ThreadSanitizer any unguarded access.
// A call while inactive plays silence; the plug-in plays again once active.
TEST_F (HostCallOrder, ADeviceChangeWhileTheAudioThreadPlaysOn)
{
    auto& host = *stream;
    DirectStream audio (*instance);

    std::atomic<bool> playing { true };
    std::atomic<int> calls { 0 }, playedCalls { 0 }, failedCalls { 0 }, notFinite { 0 };
    double longestSetProcessingMs = 0.0;

    {
        const HangGuard guard ("device changes beside a playing audio thread", 600);
        std::thread audioThread ([&] {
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

        const struct
        {
            double rate;
            int block;
        } setups[] = {
            { 44100.0, 256 },
            { 48000.0, 1024 },
            { 96000.0, 64 },
            { 48000.0, 512 },
        };

        for (int cycle = 0; cycle < 12; ++cycle)
        {
            const auto& s = setups[cycle % 4];
            EXPECT_EQ (host.activate (false), Steinberg::kResultOk);
            EXPECT_EQ (host.setup (s.rate, s.block), Steinberg::kResultTrue);
            EXPECT_EQ (host.activate (true), Steinberg::kResultOk);

            // Every call below comes while the audio thread is playing, not only calling.
            const auto playingAgain = [&] {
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
}

// Every finite rate from 1 kHz to 2 MHz is set up for, the DXD rates and the 1.23 MHz a
// validator tries among them, and so is a maximum block size far larger than any host's.
// The rest is refused at once: no number, zero, negative, denormal and tiny rates, and
// rates past 2 MHz. A refused setup changes nothing: the last one accepted stays in force,
// so activating after it plays at that rate, and an active plug-in plays on.
TEST_F (HostCallOrder, RatesOutsideTheRangeAreRefusedAndTheLastSetupPlays)
{
    auto& host = *stream;
    host.processing (false);
    host.activate (false);

    const auto infinity = std::numeric_limits<double>::infinity();
    const struct
    {
        double rate;
        int block;
        bool accepted;
    } cases[] = {
        { 1.0e9, 1 << 22, false },
        { 2000000.5, 512, false },
        { infinity, 512, false },
        { -infinity, 512, false },
        { std::numeric_limits<double>::quiet_NaN(), 512, false },
        { 0.0, 512, false },
        { -48000.0, 512, false },
        { std::numeric_limits<double>::denorm_min(), 512, false },
        { 1.0e-300, 512, false },
        { 1.0, 512, false },
        { 100.0, 512, false },
        { 999.99, 512, false },
        { 1000.0, 512, true },
        { 1234.5678, 512, true },
        { 352800.0, 512, true },
        { 384000.0, 512, true },
        { 1234567.8, 512, true },
        { 2000000.0, 512, true },
        { 48000.0, std::numeric_limits<Steinberg::int32>::max(), true },
        { 48000.0, 512, true },
    };

    const HangGuard guard ("set-ups at rates in and out of the range, and absurd block sizes", 600);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, blocks of " << c.block);
        EXPECT_EQ (host.setup (c.rate, c.block), c.accepted ? Steinberg::kResultTrue : Steinberg::kResultFalse);
        EXPECT_EQ (host.activate (true), Steinberg::kResultOk);
        EXPECT_EQ (host.processing (true), Steinberg::kResultTrue);

        // Set up anew or not, the plug-in plays, calls longer than any prepared block included.
        for (int n : { 512, DirectStream::capacity, 512 })
        {
            bool finite = true;
            EXPECT_EQ (host.process (n), Steinberg::kResultTrue);
            EXPECT_GT (host.played (n, finite), n) << n;
            EXPECT_TRUE (finite);
        }

        host.processing (false);
        host.activate (false);
    }
}

// What a refused setup leaves in force, heard: set up at 96 kHz and activated, the plug-in
// settles afresh and plays the same noise into the same output each time. A refused setup
// while it plays, and one between deactivating and activating again, change nothing of
// that output; a setup at 48 kHz does change it.
TEST_F (HostCallOrder, ARefusedSetupLeavesThePreviousRateInForce)
{
    auto& host = *stream;
    const HangGuard guard ("refused set-ups between and beside played blocks", 600);

    constexpr int blocks = 6, n = 512;

    // Blocks after activating; a setup at `refusedRate` comes after the third, while active.
    const auto run = [&] (double rate, double refusedRate) {
        std::vector<float> out;
        host.processing (false);
        host.activate (false);

        if (rate > 0.0)
            EXPECT_EQ (host.setup (rate, n), Steinberg::kResultTrue);
        else
            EXPECT_EQ (host.setup (rate, n), Steinberg::kResultFalse);

        EXPECT_EQ (host.activate (true), Steinberg::kResultOk);
        EXPECT_EQ (host.processing (true), Steinberg::kResultTrue);

        for (int b = 0; b < blocks; ++b)
        {
            if (b == blocks / 2 && refusedRate != 0.0)
                EXPECT_EQ (host.setup (refusedRate, n), Steinberg::kResultFalse);

            EXPECT_EQ (host.process (n), Steinberg::kResultTrue);
            const auto played = host.output (n);
            out.insert (out.end(), played.begin(), played.end());
        }

        return out;
    };

    const auto at96k = run (96000.0, 0.0);
    EXPECT_EQ (run (96000.0, 0.0), at96k) << "two runs at 96 kHz differ; nothing below can be compared";
    EXPECT_EQ (run (96000.0, std::numeric_limits<double>::quiet_NaN()), at96k) << "refused while active";
    EXPECT_EQ (run (96000.0, 3.0e6), at96k) << "refused while active";
    EXPECT_EQ (run (-1.0, 0.0), at96k) << "refused between deactivating and activating";
    EXPECT_NE (run (48000.0, 0.0), at96k) << "the rate does not show in the output";
    EXPECT_EQ (run (-1.0, 1.0), run (48000.0, 0.0)) << "refused after the setup at 48 kHz";

    host.processing (false);
    host.activate (false);
}
