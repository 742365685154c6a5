// The built bundle against what the VST3 interfaces promise a host, in our own host of
// them (no JUCE on the host's side), on Linux and on the Windows bundle under Wine: its
// buses and arrangements, the process setups a host may ask and the ones it must refuse,
// block sizes from 1 to past the largest prepared, empty and null buffers, sample sizes,
// silence flags, every order of activation and processing the interfaces allow,
// parameter points and ramps, bypass, component and controller states, units, programs
// and the MIDI mapping. Each case of the table runs on a fresh instance, and all of them
// in turn on one shared instance, which each leaves as it found it.

#include "../support/vst3host/Vst3DirectHost.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#ifndef QN_DIRECT_BUNDLE
 #error "QN_DIRECT_BUNDLE must name the built .vst3 bundle's folder"
#endif

namespace
{
using quarnel::test::Vst3DirectHost;
using namespace Steinberg;
namespace SpeakerArr = Vst::SpeakerArr;

constexpr int largest = 512;   // the block size set up for
constexpr float level = 0.25f; // the test tone's amplitude
constexpr double settle = 0.3; // seconds for the first values to glide in

template <class Interface>
struct Held
{
    Interface* p = nullptr;
    ~Held()
    {
        if (p != nullptr)
            p->release();
    }
    Interface* operator->() const { return p; }
};

template <class Interface>
Held<Interface> query (FUnknown& from)
{
    Held<Interface> held;
    void* obj = nullptr;

    if (from.queryInterface (Interface::iid.toTUID(), &obj) == kResultOk)
        held.p = static_cast<Interface*> (obj);

    return held;
}

/** The host's side of one instance's audio: its setup, activation and processing as
    the test asks, and a stereo tone through it. Whatever it set up it stops again. */
class Rig
{
public:
    explicit Rig (Vst3DirectHost& h) : host (h), component (h.component()), processor (h.processor())
    {
        // The buses it flags active by default, activated as hosts do.
        component.activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component.activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        component.activateBus (Vst::kEvent, Vst::kInput, 0, true);

        for (auto* v : { &in, &out })
            for (auto& channel : *v)
                channel.assign (4 * largest, 0.0f);

        for (auto* v : { &in64, &out64 })
            for (auto& channel : *v)
                channel.assign (4 * largest, 0.0);
    }

    ~Rig() { stop(); }

    tresult setUp (double r, int maxBlock = largest, int32 sampleSize = Vst::kSample32)
    {
        Vst::ProcessSetup setup { Vst::kRealtime, sampleSize, maxBlock, r };
        const auto result = processor.setupProcessing (setup);

        if (result == kResultOk)
        {
            rate = r;
            doubles = sampleSize == Vst::kSample64;
        }

        return result;
    }

    tresult activate (bool on)
    {
        const auto result = component.setActive (on);

        if (result == kResultOk)
            active = on;

        return result;
    }

    tresult processing (bool on)
    {
        const auto result = processor.setProcessing (on);

        if (result == kResultOk)
            running = on;

        return result;
    }

    /** Set up, activated and processing, as a host starts playing. */
    testing::AssertionResult start (double r, int maxBlock = largest)
    {
        if (setUp (r, maxBlock) != kResultOk)
            return testing::AssertionFailure() << "setupProcessing at " << r << " Hz was refused";

        if (activate (true) != kResultOk || processing (true) != kResultOk)
            return testing::AssertionFailure() << "setActive or setProcessing failed";

        return testing::AssertionSuccess();
    }

    void stop()
    {
        if (running)
            processing (false);

        if (active)
            activate (false);
    }

    /** One call of n samples of the tone (or of silence, flagged so), with the changes
        queued on the host; its answer. The output is kept in heard. */
    tresult play (int n, bool silent = false)
    {
        float* in32[2] = { in[0].data(), in[1].data() };
        float* out32[2] = { out[0].data(), out[1].data() };
        double* inD[2] = { in64[0].data(), in64[1].data() };
        double* outD[2] = { out64[0].data(), out64[1].data() };

        for (int i = 0; i < n; ++i)
        {
            const auto x = silent ? 0.0 : level * std::sin (2.0 * 3.14159265358979323846 * (double) t++ / 48.0);
            in[0][(size_t) i] = in[1][(size_t) i] = (float) x;
            in64[0][(size_t) i] = in64[1][(size_t) i] = x;
            out[0][(size_t) i] = out[1][(size_t) i] = std::numeric_limits<float>::quiet_NaN();
            out64[0][(size_t) i] = out64[1][(size_t) i] = std::numeric_limits<double>::quiet_NaN();
        }

        Vst::AudioBusBuffers inBus {}, outBus {};
        inBus.numChannels = outBus.numChannels = channels;
        inBus.silenceFlags = silent ? (1u << channels) - 1 : 0;

        if (doubles)
        {
            inBus.channelBuffers64 = inD;
            outBus.channelBuffers64 = outD;
        }
        else
        {
            inBus.channelBuffers32 = in32;
            outBus.channelBuffers32 = out32;
        }

        Vst::ProcessData data {};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = doubles ? Vst::kSample64 : Vst::kSample32;
        data.numSamples = n;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        const auto result = host.process (data);
        outSilence = outBus.silenceFlags;

        if (doubles)
            for (int i = 0; i < n; ++i)
                out[0][(size_t) i] = (float) out64[0][(size_t) i], out[1][(size_t) i] = (float) out64[1][(size_t) i];

        for (int i = 0; i < n; ++i)
            heard.push_back (out[0][(size_t) i]);

        return result;
    }

    /** Calls of n samples for this many seconds at the rate set up; false at the first
        call not answered kResultOk. */
    bool playFor (double seconds, int n = largest, bool silent = false)
    {
        const auto calls = std::max (1, (int) std::ceil (seconds * rate / n));

        for (int i = 0; i < calls; ++i)
            if (play (n, silent) != kResultOk)
                return false;

        return true;
    }

    /** The output of the last call: every sample of the channels played finite. */
    bool finite (int n) const
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (out[(size_t) c][(size_t) i]))
                    return false;

        return true;
    }

    /** The largest magnitude of the last n samples heard on the left. */
    float peak (size_t n) const
    {
        float p = 0.0f;

        for (size_t i = heard.size() - std::min (n, heard.size()); i < heard.size(); ++i)
            p = std::max (p, std::fabs (heard[i]));

        return p;
    }

    Vst3DirectHost& host;
    Vst::IComponent& component;
    Vst::IAudioProcessor& processor;
    double rate = 48000.0;
    bool doubles = false, active = false, running = false;
    int channels = 2;
    long t = 0;
    std::vector<float> in[2], out[2], heard;
    std::vector<double> in64[2], out64[2];
    uint64 outSilence = 0;
};

/** The index in host.parameters () of the parameter of this title, or -1. */
int parameterIndex (const Vst3DirectHost& host, const std::string& title)
{
    const auto& list = host.parameters();

    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].title == title)
            return (int) i;

    return -1;
}

int bypassIndex (const Vst3DirectHost& host)
{
    const auto& list = host.parameters();

    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].bypass)
            return (int) i;

    return -1;
}

double decibels (double ratio) { return 20.0 * std::log10 (ratio); }

/** A change of parameters()[index] to this value at an offset of one call. */
struct Point
{
    int index, at, offset;
    double value;
};

/** Calls of n samples of the tone from its start, with this point (none where its call
    is negative) and the parameter back at its default after them: the left output of
    those calls. */
std::vector<float> take (Rig& rig, int calls, int n, Point point = { 0, -1, 0, 0.0 })
{
    rig.heard.clear();
    rig.t = 0;

    for (int i = 0; i < calls; ++i)
    {
        if (i == point.at)
            rig.host.change (point.index, point.offset, point.value);

        EXPECT_EQ (rig.play (n), kResultOk) << "call " << i;
    }

    auto heard = std::move (rig.heard);
    rig.heard.clear();

    if (point.at >= 0)
    {
        rig.host.change (point.index, 0, rig.host.parameters()[(size_t) point.index].defaultValue);
        EXPECT_TRUE (rig.playFor (0.01));
    }

    return heard;
}

/** The largest magnitude in a take. */
float loudest (const std::vector<float>& take)
{
    float p = 0.0f;

    for (auto x : take)
        p = std::max (p, std::fabs (x));

    return p;
}

/** The largest difference between two takes over samples [from, to), infinite where
    they are not alike in length. */
float difference (const std::vector<float>& a, const std::vector<float>& b, size_t from = 0,
                  size_t to = std::numeric_limits<size_t>::max())
{
    if (a.size() != b.size())
        return std::numeric_limits<float>::infinity();

    float d = 0.0f;

    for (size_t i = from; i < std::min (to, a.size()); ++i)
        d = std::max (d, std::fabs (a[i] - b[i]));

    return d;
}

//==============================================================================
// The cases. Each leaves its instance inactive, set up for stereo.

void busesAndArrangements (Vst3DirectHost& host)
{
    auto& component = host.component();
    auto& processor = host.processor();

    EXPECT_EQ (component.getBusCount (Vst::kAudio, Vst::kInput), 1);
    EXPECT_EQ (component.getBusCount (Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ (component.getBusCount (Vst::kEvent, Vst::kInput), 1); // MIDI learn
    EXPECT_EQ (component.getBusCount (Vst::kEvent, Vst::kOutput), 0);

    for (auto dir : { Vst::kInput, Vst::kOutput })
    {
        Vst::BusInfo info {};
        ASSERT_EQ (component.getBusInfo (Vst::kAudio, dir, 0, info), kResultTrue);
        EXPECT_EQ (info.channelCount, 2);
        EXPECT_EQ (info.busType, Vst::kMain);
        EXPECT_NE (info.flags & Vst::BusInfo::kDefaultActive, 0u);
        EXPECT_EQ (component.getBusInfo (Vst::kAudio, dir, 1, info), kResultFalse);
        EXPECT_EQ (component.getBusInfo (Vst::kAudio, dir, -1, info), kResultFalse);

        Vst::SpeakerArrangement arrangement = 0;
        ASSERT_EQ (processor.getBusArrangement (dir, 0, arrangement), kResultTrue);
        EXPECT_EQ (arrangement, SpeakerArr::kStereo);
        EXPECT_EQ (processor.getBusArrangement (dir, 1, arrangement), kResultFalse);
    }

    Vst::BusInfo events {};
    ASSERT_EQ (component.getBusInfo (Vst::kEvent, Vst::kInput, 0, events), kResultTrue);
    EXPECT_EQ (events.channelCount, 16);
    EXPECT_EQ (component.getBusInfo (Vst::kEvent, Vst::kOutput, 0, events), kResultFalse);

    // What a host asks, and whether it is the arrangement then in force.
    struct Ask
    {
        Vst::SpeakerArrangement in, out;
        int32 ins, outs;
        tresult answer;
    };

    const Ask asks[] = {
        { SpeakerArr::kMono, SpeakerArr::kMono, 1, 1, kResultTrue },
        { SpeakerArr::kStereo, SpeakerArr::kStereo, 1, 1, kResultTrue },
        { SpeakerArr::kMono, SpeakerArr::kStereo, 1, 1, kResultFalse },
        { SpeakerArr::kStereo, SpeakerArr::kMono, 1, 1, kResultFalse },
        { SpeakerArr::k51, SpeakerArr::k51, 1, 1, kResultFalse },
        { SpeakerArr::kStereo, SpeakerArr::kStereo, 2, 2, kResultFalse }, // more buses than it has
    };

    for (const auto& ask : asks)
    {
        SCOPED_TRACE (testing::Message() << "ask " << ask.in << " -> " << ask.out << " on " << ask.ins << " bus(es)");
        Vst::SpeakerArrangement ins[2] = { ask.in, ask.in }, outs[2] = { ask.out, ask.out };
        EXPECT_EQ (processor.setBusArrangements (ins, ask.ins, outs, ask.outs), ask.answer);

        // getBusArrangement and getBusInfo tell the same, and what is in force is a pair it plays.
        Vst::SpeakerArrangement in = 0, out = 0;
        ASSERT_EQ (processor.getBusArrangement (Vst::kInput, 0, in), kResultTrue);
        ASSERT_EQ (processor.getBusArrangement (Vst::kOutput, 0, out), kResultTrue);
        Vst::BusInfo info {};
        ASSERT_EQ (component.getBusInfo (Vst::kAudio, Vst::kOutput, 0, info), kResultTrue);
        EXPECT_EQ (info.channelCount, SpeakerArr::getChannelCount (out));
        EXPECT_EQ (in, out);
        EXPECT_TRUE (out == SpeakerArr::kMono || out == SpeakerArr::kStereo);

        if (ask.answer == kResultTrue)
            EXPECT_EQ (out, ask.out);
    }

    Vst::SpeakerArrangement stereo = SpeakerArr::kStereo;
    ASSERT_EQ (processor.setBusArrangements (&stereo, 1, &stereo, 1), kResultTrue);

    EXPECT_EQ (component.activateBus (Vst::kAudio, Vst::kInput, 0, true), kResultTrue);
    EXPECT_EQ (component.activateBus (Vst::kAudio, Vst::kOutput, 0, true), kResultTrue);
    EXPECT_EQ (component.activateBus (Vst::kEvent, Vst::kInput, 0, true), kResultTrue);
    EXPECT_EQ (component.activateBus (Vst::kAudio, Vst::kInput, 1, true), kResultFalse);
    EXPECT_EQ (component.activateBus (Vst::kAudio, Vst::kOutput, -1, true), kResultFalse);
    EXPECT_EQ (component.activateBus (Vst::kEvent, Vst::kOutput, 0, true), kResultFalse);

    // Active, the arrangement is not the host's to change.
    Rig rig (host);
    ASSERT_TRUE (rig.start (48000.0));
    Vst::SpeakerArrangement mono = SpeakerArr::kMono;
    EXPECT_EQ (processor.setBusArrangements (&mono, 1, &mono, 1), kResultFalse);
    ASSERT_TRUE (rig.playFor (0.05));
    EXPECT_TRUE (rig.finite (largest));
}

void playsMono (Vst3DirectHost& host)
{
    Vst::SpeakerArrangement mono = SpeakerArr::kMono, stereo = SpeakerArr::kStereo;
    ASSERT_EQ (host.processor().setBusArrangements (&mono, 1, &mono, 1), kResultTrue);

    {
        Rig rig (host);
        rig.channels = 1;
        ASSERT_TRUE (rig.start (48000.0));
        ASSERT_TRUE (rig.playFor (settle));
        EXPECT_TRUE (rig.finite (largest));
        EXPECT_GT (rig.peak (largest), 0.5f * level);
        EXPECT_LT (rig.peak (largest), 2.0f * level);
    }

    ASSERT_EQ (host.processor().setBusArrangements (&stereo, 1, &stereo, 1), kResultTrue);
}

void setsUpAtEveryRateAHostMayAsk (Vst3DirectHost& host)
{
    for (double rate : { 1234.5678, 12345.678, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 1234567.8 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        Rig rig (host);
        ASSERT_TRUE (rig.start (rate));
        ASSERT_TRUE (rig.playFor (std::max (settle, 8.0 * largest / rate)));
        EXPECT_TRUE (rig.finite (largest));
        EXPECT_GT (rig.peak (largest), 0.5f * level);
        EXPECT_LT (rig.peak (largest), 2.0f * level);
    }
}

void refusesRatesItCannotServe (Vst3DirectHost& host)
{
    const auto output = parameterIndex (host, "Output");
    ASSERT_GE (output, 0);
    Rig rig (host);

    // What the setup accepted plays: 48 kHz, prepared for calls of 512 samples, so that a
    // point inside a call is taken at the call's start (prepared for fewer, it would be a
    // slice later).
    ASSERT_EQ (rig.setUp (48000.0), kResultOk);
    ASSERT_EQ (rig.activate (true), kResultOk);
    const auto accepted = take (rig, 6, largest, { output, 1, 3 * largest / 4, 0.2 });
    rig.stop();
    ASSERT_GT (loudest (accepted), 0.5f * level);

    // Each refused whole, its smaller block too: once activated, after each in turn, the
    // instance plays what the setup accepted plays.
    for (double rate : { 0.0, -44100.0, 1e-310, 999.0, 2.5e6, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, largest / 4, rate };
        EXPECT_EQ (rig.processor.setupProcessing (setup), kResultFalse);
        ASSERT_EQ (rig.activate (true), kResultOk);
        ASSERT_EQ (rig.processing (true), kResultOk);
        EXPECT_LE (difference (take (rig, 6, largest, { output, 1, 3 * largest / 4, 0.2 }), accepted), 1e-5f);
        rig.stop();
    }

    // An unknown sample size, and no block at all, are refused too.
    Vst::ProcessSetup odd { Vst::kRealtime, 7, largest, 48000.0 };
    EXPECT_EQ (rig.processor.setupProcessing (odd), kResultFalse);
    EXPECT_EQ (rig.processor.canProcessSampleSize (7), kResultFalse);
}

/** A new rate, or a larger block, set up while playing: from then on the instance plays
    what one set up so from the start plays. */
void preparesForANewSetupWhileActive (Vst3DirectHost& host)
{
    const auto output = parameterIndex (host, "Output");
    ASSERT_GE (output, 0);

    for (const auto& [rate, block] : { std::pair { 96000.0, largest }, std::pair { 48000.0, 2 * largest } })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz, calls of " << block);
        Rig rig (host);
        ASSERT_TRUE (rig.start (rate, block));
        const auto fresh = take (rig, 8, block, { output, 1, block / 2, 0.2 });
        rig.stop();
        ASSERT_GT (loudest (fresh), 0.5f * level);

        ASSERT_TRUE (rig.start (48000.0));
        ASSERT_TRUE (rig.playFor (0.05));
        ASSERT_EQ (rig.setUp (rate, block), kResultOk);
        EXPECT_LE (difference (take (rig, 8, block, { output, 1, block / 2, 0.2 }), fresh), 1e-5f);
    }
}

/** What one run of 0.25 s of the tone in calls of these sizes (cycled) plays on the left. */
std::vector<float> playInBlocks (Vst3DirectHost& host, const std::vector<int>& sizes)
{
    Rig rig (host);
    EXPECT_TRUE (rig.start (48000.0));
    const auto total = (size_t) (0.25 * 48000.0);

    for (size_t i = 0; rig.heard.size() < total; ++i)
    {
        const auto n = sizes[i % sizes.size()];
        EXPECT_EQ (rig.play (n), kResultOk) << n << " samples";
        EXPECT_TRUE (rig.finite (n)) << n << " samples";
    }

    rig.heard.resize (total);
    return rig.heard;
}

void playsAnyBlockSize (Vst3DirectHost& host)
{
    const auto reference = playInBlocks (host, { largest });
    ASSERT_FALSE (reference.empty());
    EXPECT_GT (*std::max_element (reference.begin(), reference.end()), 0.5f * level);

    const std::vector<std::vector<int>> patterns = {
        { 1 }, { 2 }, { 3 }, { 17, 1, 255 }, { 511, 1 }, { 7, largest, 2 }, { 2 * largest + 7 }, // past the largest, too
    };

    for (const auto& sizes : patterns)
    {
        SCOPED_TRACE (testing::Message() << "calls of " << sizes[0] << (sizes.size() > 1 ? " and others" : "") << " samples");
        const auto played = playInBlocks (host, sizes);
        ASSERT_EQ (played.size(), reference.size());
        float worst = 0.0f;

        for (size_t i = 0; i < played.size(); ++i)
            worst = std::max (worst, std::fabs (played[i] - reference[i]));

        EXPECT_LE (worst, 1e-5f);
    }
}

void takesEmptyAndNullBuffers (Vst3DirectHost& host)
{
    Rig rig (host);
    ASSERT_TRUE (rig.start (48000.0));
    ASSERT_TRUE (rig.playFor (settle));
    const auto before = rig.peak (largest);

    std::vector<float> buffer (largest, 0.0f);
    float* some[2] = { buffer.data(), buffer.data() };
    float* none[2] = { nullptr, nullptr };
    float* outs[2] = { rig.out[0].data(), rig.out[1].data() };

    struct Call
    {
        const char* what;
        int32 samples, inputs, outputs;
        float** in;
        float** out;
        tresult answer;
    };

    const Call calls[] = {
        { "no samples", 0, 1, 1, some, outs, kResultOk },
        { "no samples, no buses (a parameter flush)", 0, 0, 0, nullptr, nullptr, kResultOk },
        { "no input bus", largest, 0, 1, nullptr, outs, kResultOk },
        { "no output bus", largest, 1, 0, some, nullptr, kResultOk },
        { "null input channels", largest, 1, 1, none, outs, kResultOk },
        { "null output channels", largest, 1, 1, some, none, kResultOk },
        { "a negative count", -1, 1, 1, some, outs, kInvalidArgument },
    };

    for (const auto& call : calls)
    {
        SCOPED_TRACE (call.what);
        std::fill (rig.out[0].begin(), rig.out[0].end(), std::numeric_limits<float>::quiet_NaN());
        std::fill (rig.out[1].begin(), rig.out[1].end(), std::numeric_limits<float>::quiet_NaN());
        Vst::AudioBusBuffers in {}, out {};
        in.numChannels = out.numChannels = 2;
        in.channelBuffers32 = call.in;
        out.channelBuffers32 = call.out;
        Vst::ProcessData data {};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = call.samples;
        data.numInputs = call.inputs;
        data.numOutputs = call.outputs;
        data.inputs = call.inputs > 0 ? &in : nullptr;
        data.outputs = call.outputs > 0 ? &out : nullptr;
        EXPECT_EQ (host.process (data), call.answer);

        // An output the call had is written whole, with finite samples.
        if (call.out == outs && call.samples > 0)
            EXPECT_TRUE (rig.finite (call.samples));
    }

    // It plays on as before.
    ASSERT_TRUE (rig.playFor (0.05));
    EXPECT_TRUE (rig.finite (largest));
    EXPECT_NEAR (rig.peak (largest), before, 0.05f * before);

    // A change in a call of no samples and no buses is taken all the same.
    const auto output = parameterIndex (host, "Output");
    ASSERT_GE (output, 0);
    host.change (output, 0, 0.0);
    Vst::ProcessData flush {};
    flush.symbolicSampleSize = Vst::kSample32;
    ASSERT_EQ (host.process (flush), kResultOk);
    ASSERT_TRUE (rig.playFor (settle));
    EXPECT_LT (decibels (rig.peak (largest) / before), -15.0);
    host.change (output, 0, host.parameters()[(size_t) output].defaultValue);
    ASSERT_TRUE (rig.playFor (0.01));
}

void processes32AndRefuses64UnlessItPlaysThem (Vst3DirectHost& host)
{
    Rig rig (host);
    EXPECT_EQ (rig.processor.canProcessSampleSize (Vst::kSample32), kResultTrue);
    const auto doubles = rig.processor.canProcessSampleSize (Vst::kSample64);
    ASSERT_TRUE (doubles == kResultTrue || doubles == kResultFalse);
    EXPECT_EQ (rig.setUp (48000.0, largest, Vst::kSample64), doubles);

    if (doubles == kResultTrue)
    {
        ASSERT_EQ (rig.activate (true), kResultOk);
        ASSERT_EQ (rig.processing (true), kResultOk);
        ASSERT_TRUE (rig.playFor (settle));
        EXPECT_TRUE (rig.finite (largest));
        EXPECT_GT (rig.peak (largest), 0.5f * level);
        rig.stop();
    }

    // 32-bit after it, as a host falls back.
    ASSERT_TRUE (rig.start (48000.0));
    EXPECT_FALSE (rig.doubles);
    ASSERT_TRUE (rig.playFor (settle));
    EXPECT_TRUE (rig.finite (largest));
    EXPECT_GT (rig.peak (largest), 0.5f * level);
    rig.stop();

    // A host that breaks the rule: a call of doubles after this 32-bit setup, shorter than
    // the block prepared, on buffers of exactly its length (the outputs with guard samples
    // past them, the inputs watched by AddressSanitizer where it runs). It is refused:
    // nothing past the buffers is read or written, what the outputs hold is finite, and
    // the proper calls after it play what they play without it.
    ASSERT_EQ (rig.activate (true), kResultOk);
    const auto without = take (rig, 4, largest);
    rig.stop();
    ASSERT_GT (loudest (without), 0.5f * level);

    ASSERT_EQ (rig.activate (true), kResultOk);
    auto with = take (rig, 2, largest);
    constexpr int n = largest / 2;
    constexpr double guard = 1234.5;
    std::vector<double> in[2], out[2];

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < n; ++i)
            in[c].push_back (level * std::sin (2.0 * 3.14159265358979323846 * i / 48.0));

        out[c].assign (n + 16, guard);
    }

    double* ins[2] = { in[0].data(), in[1].data() };
    double* outs[2] = { out[0].data(), out[1].data() };
    EXPECT_NE (host.processDoubles (ins, outs, n), kResultOk);

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_TRUE (std::all_of (out[c].begin(), out[c].begin() + n, [] (double x) { return std::isfinite (x); }))
            << "channel " << c;
        EXPECT_TRUE (std::all_of (out[c].begin() + n, out[c].end(), [&] (double x) { return x == guard; }))
            << "channel " << c << " written past its end";
    }

    rig.t = 2 * largest;

    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (rig.play (largest), kResultOk);

    with.insert (with.end(), rig.heard.begin(), rig.heard.end());
    EXPECT_LE (difference (with, without), 1e-5f);
}

/** Every output channel the last call flagged silent is all zeros. */
void flagsOnlySilence (const Rig& rig, int n)
{
    for (int c = 0; c < rig.channels; ++c)
        if ((rig.outSilence & ((uint64) 1 << c)) != 0)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (rig.out[(size_t) c][(size_t) i], 0.0f) << "channel " << c << " is flagged silent";
}

void keepsTheSilenceFlagsTrue (Vst3DirectHost& host)
{
    Rig rig (host);
    ASSERT_EQ (rig.setUp (48000.0), kResultOk);

    // Set up but not active: what a call then gets is silence, and flagged so.
    EXPECT_EQ (rig.play (largest), kResultOk);
    EXPECT_EQ (rig.outSilence, 3u);
    flagsOnlySilence (rig, largest);

    ASSERT_EQ (rig.activate (true), kResultOk);
    ASSERT_EQ (rig.processing (true), kResultOk);

    // The tone: heard, and not flagged.
    ASSERT_TRUE (rig.playFor (settle));
    EXPECT_GT (rig.peak (largest), 0.5f * level);
    EXPECT_EQ (rig.outSilence, 0u);

    // Silence flagged in: the tail dies away, and what is flagged out is silent.
    for (int i = 0; i < (int) (1.0 * 48000.0 / largest); ++i)
    {
        ASSERT_EQ (rig.play (largest, true), kResultOk);
        ASSERT_TRUE (rig.finite (largest));
        flagsOnlySilence (rig, largest);
    }

    EXPECT_LT (rig.peak (largest), 1e-4f);

    // And the tone again after it.
    ASSERT_TRUE (rig.playFor (settle));
    EXPECT_GT (rig.peak (largest), 0.5f * level);
    flagsOnlySilence (rig, largest);
}

// The calls of one order: s/S set up at 48 / 96 kHz, A/a activate and deactivate, P/p
// processing on and off, x 0.3 s of calls. Each is answered kResultOk.
struct Order
{
    const char* steps;
    const char* what;
};

const Order orders[] = {
    { "sAPxpa", "a host's play and stop" },
    { "sAa", "activated and deactivated without processing" },
    { "sAPpPxpa", "processing off and on with no call between" },
    { "sAPxPxpa", "processing on twice" },
    { "sAPxpPxpa", "processing stopped and started while active (a transport stop)" },
    { "sAPxpaAPxpa", "suspended and resumed at the same setup" },
    { "sAPxpaSAPxpa", "suspended, set up at a new rate, resumed" },
    { "sSsAPxpa", "set up three times before activating" },
    { "sAaAaAPxpa", "activated three times" },
    { "sAPxpaSAPxpasAPxpa", "the rate changed twice" },
};

void followsEveryOrderTheInterfacesAllow (Vst3DirectHost& host)
{
    for (const auto& order : orders)
    {
        SCOPED_TRACE (testing::Message() << order.steps << ": " << order.what);
        Rig rig (host);
        float lastPeak = -1.0f;

        for (const char* step = order.steps; *step != 0; ++step)
        {
            SCOPED_TRACE (testing::Message() << "step " << (step - order.steps) << " '" << *step << "'");

            switch (*step)
            {
                case 's': ASSERT_EQ (rig.setUp (48000.0), kResultOk); break;
                case 'S': ASSERT_EQ (rig.setUp (96000.0), kResultOk); break;
                case 'A': ASSERT_EQ (rig.activate (true), kResultOk); break;
                case 'a': ASSERT_EQ (rig.activate (false), kResultOk); break;
                case 'P': ASSERT_EQ (rig.processing (true), kResultOk); break;
                case 'p': ASSERT_EQ (rig.processing (false), kResultOk); break;
                case 'x':
                    ASSERT_TRUE (rig.playFor (settle));
                    ASSERT_TRUE (rig.finite (largest));
                    lastPeak = rig.peak (largest);
                    EXPECT_GT (lastPeak, 0.5f * level);
                    EXPECT_LT (lastPeak, 2.0f * level);
                    break;
                default: FAIL() << "no such step";
            }
        }
    }
}

void takesParameterPointsAndRamps (Vst3DirectHost& host)
{
    const auto output = parameterIndex (host, "Output");
    ASSERT_GE (output, 0);
    const auto initial = host.parameters()[(size_t) output].defaultValue;

    // The level at the end of a run that sets Output to `value` at once.
    const auto levelAt = [&] (double value) {
        Rig rig (host);
        EXPECT_TRUE (rig.start (48000.0));
        host.change (output, 0, value);
        EXPECT_TRUE (rig.playFor (2 * settle));
        host.change (output, 0, initial);
        rig.playFor (0.01);
        return rig.peak (largest);
    };

    const auto loud = levelAt (initial), quiet = levelAt (0.2);
    ASSERT_GT (loud, 0.5f * level);
    ASSERT_LT (decibels (quiet / loud), -6.0);

    // A point at an offset inside the block is taken by the end of that block's run.
    for (int offset : { 0, 1, largest / 2, largest - 1 })
    {
        SCOPED_TRACE (testing::Message() << "a point at sample " << offset);
        Rig rig (host);
        ASSERT_TRUE (rig.start (48000.0));
        ASSERT_TRUE (rig.playFor (settle));
        host.change (output, offset, 0.2);
        ASSERT_TRUE (rig.playFor (2 * settle));
        EXPECT_NEAR (decibels (rig.peak (largest) / quiet), 0.0, 0.1);
        host.change (output, 0, initial);
        ASSERT_TRUE (rig.playFor (0.01));
    }

    // A ramp down over 32 blocks, four points in each, and back up over 32: the level
    // follows it block by block and ends where the last point says.
    Rig rig (host);
    ASSERT_TRUE (rig.start (48000.0));
    ASSERT_TRUE (rig.playFor (settle));

    for (const auto& [from, to, ending] : { std::tuple { initial, 0.2, quiet }, std::tuple { 0.2, initial, loud } })
    {
        SCOPED_TRACE (from > to ? "down" : "up");
        std::vector<float> peaks;

        for (int b = 0; b < 32; ++b)
        {
            for (int k = 0; k < 4; ++k)
                host.change (output, k * largest / 4, from + (to - from) * (b * 4 + k + 1) / 128.0);

            ASSERT_EQ (rig.play (largest), kResultOk);
            ASSERT_TRUE (rig.finite (largest));
            peaks.push_back (rig.peak (largest / 4)); // the block's last quarter
        }

        for (size_t i = 1; i < peaks.size(); ++i)
            if (from > to)
                EXPECT_LE (peaks[i], peaks[i - 1] * 1.001f) << "block " << i;
            else
                EXPECT_GE (peaks[i], peaks[i - 1] * 0.999f) << "block " << i;

        EXPECT_GT (std::fabs (decibels (peaks.back() / peaks.front())), 3.0);
        ASSERT_TRUE (rig.playFor (2 * settle));
        EXPECT_NEAR (decibels (rig.peak (largest) / ending), 0.0, 0.1);
    }
}

/** A point is taken where the wrapper takes it: a call of the prepared size or fewer
    samples takes its points at its start, a longer call plays in slices of the prepared
    size and takes each point at the start of its slice. Heard through the bypass, which
    the processor follows from the block it is given in on (the engine's own values
    move on a grid of its own): the block or slice that holds the point plays otherwise
    than without it, and the slice before it in the same call as without it. */
void takesEachPointInItsOwnBlock (Vst3DirectHost& host)
{
    const auto bypass = bypassIndex (host), process = parameterIndex (host, "Process"),
               intensity = parameterIndex (host, "Intensity");
    ASSERT_GE (bypass, 0);
    ASSERT_GE (process, 0);
    ASSERT_GE (intensity, 0);
    Rig rig (host);
    ASSERT_TRUE (rig.start (48000.0)); // prepared for 512

    // Processed, the tone is far from the dry signal.
    host.change (process, 0, 1.0);
    host.change (intensity, 0, 0.6);
    ASSERT_TRUE (rig.playFor (settle));
    rig.stop();

    for (const auto n : { largest, 2 * largest + 7 })
    {
        ASSERT_EQ (rig.activate (true), kResultOk);
        const auto without = take (rig, 3, n);
        rig.stop();

        for (const auto offset : { 0, 1, largest / 2, largest - 1, largest, largest + 1, 2 * largest - 1, 2 * largest,
                                   2 * largest + 6 })
        {
            if (offset >= n)
                continue;

            SCOPED_TRACE (testing::Message() << "a point at sample " << offset << " of the second call of " << n);
            ASSERT_EQ (rig.activate (true), kResultOk);
            const auto with = take (rig, 3, n, { bypass, 1, offset, 1.0 });
            rig.stop();

            const auto lands = (size_t) (n + offset / largest * largest);
            EXPECT_GT (difference (with, without, lands, std::min (lands + largest, (size_t) (2 * n))), 0.01f)
                << "the block or slice it lands in plays as without it";

            if (offset >= largest)
                EXPECT_LE (difference (with, without, lands - largest, lands), 1e-5f) << "the slice before it heard it";
        }
    }

    ASSERT_EQ (rig.activate (true), kResultOk);
    host.change (process, 0, host.parameters()[(size_t) process].defaultValue);
    host.change (intensity, 0, host.parameters()[(size_t) intensity].defaultValue);
    ASSERT_TRUE (rig.playFor (0.01));
}

void bypassesToTheDrySignal (Vst3DirectHost& host)
{
    const auto bypass = bypassIndex (host), process = parameterIndex (host, "Process"),
               intensity = parameterIndex (host, "Intensity");
    ASSERT_GE (bypass, 0);
    ASSERT_GE (process, 0);
    ASSERT_GE (intensity, 0);
    EXPECT_TRUE (host.parameters()[(size_t) bypass].automatable);
    EXPECT_EQ (std::count_if (host.parameters().begin(), host.parameters().end(), [] (const auto& p) { return p.bypass; }), 1);

    Rig rig (host);
    ASSERT_TRUE (rig.start (48000.0));
    const auto latency = (size_t) rig.processor.getLatencySamples();
    ASSERT_LT (latency, (size_t) largest);

    // How far the last call's left output is from its input, time-aligned by the latency.
    const auto distance = [&] {
        float d = 0.0f;

        for (size_t i = latency; i < (size_t) largest; ++i)
            d = std::max (d, std::fabs (rig.out[0][i] - rig.in[0][i - latency]));

        return d;
    };

    host.change (process, 0, 1.0);
    host.change (intensity, 0, 0.6);
    ASSERT_TRUE (rig.playFor (settle));
    EXPECT_GT (distance(), 0.01f);

    host.change (bypass, 0, 1.0);
    ASSERT_TRUE (rig.playFor (settle));
    EXPECT_LT (distance(), 1e-5f);

    host.change (bypass, 0, 0.0);
    ASSERT_TRUE (rig.playFor (settle));
    EXPECT_GT (distance(), 0.01f);

    host.change (process, 0, host.parameters()[(size_t) process].defaultValue);
    host.change (intensity, 0, host.parameters()[(size_t) intensity].defaultValue);
    ASSERT_TRUE (rig.playFor (0.01));
}

/** The step count the controller gives this parameter: 0 where it is continuous. */
int32 stepCount (Vst3DirectHost& host, Vst::ParamID id)
{
    for (int32 i = 0; i < host.controller().getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};

        if (host.controller().getParameterInfo (i, info) == kResultOk && info.id == id)
            return info.stepCount;
    }

    ADD_FAILURE() << "no parameter " << id;
    return 0;
}

/** The controller's normalised values of the parameters a host sees. */
std::vector<double> values (Vst3DirectHost& host)
{
    std::vector<double> v;

    for (const auto& p : host.parameters())
        v.push_back (host.normalized (p.id));

    return v;
}

void roundTripsItsStates (Vst3DirectHost& host)
{
    const auto initial = host.componentState();
    ASSERT_FALSE (initial.empty());
    const auto controllerInitial = host.controllerState();

    // Every parameter a host automates, away from its default, set as a host's automation
    // sets them, in a call: each continuous one a share of the way from its default to the
    // far end, a share of its own (so that no two values a state could swap are alike), a
    // switch or a stepped one to the step nearest that, never its default.
    struct Set
    {
        int index;
        double value, within;
    };

    std::vector<Set> set;

    for (size_t i = 0; i < host.parameters().size(); ++i)
    {
        const auto& p = host.parameters()[i];

        if (! p.automatable)
            continue;

        const auto far = p.defaultValue < 0.5 ? 1.0 : 0.0, steps = (double) stepCount (host, p.id);
        const auto share = 0.15 + 0.7 * (double) i / (double) host.parameters().size();
        auto value = p.defaultValue + (far - p.defaultValue) * share;

        if (steps > 0)
        {
            value = std::round (value * steps) / steps;

            if (std::fabs (value - p.defaultValue) < 0.5 / steps)
                value = far;
        }

        set.push_back ({ (int) i, value, steps > 0 ? 0.5 / steps : 1e-6 });
    }

    ASSERT_FALSE (set.empty());

    {
        Rig rig (host);
        ASSERT_TRUE (rig.start (48000.0));

        for (const auto& s : set)
            host.change (s.index, 0, s.value);

        ASSERT_TRUE (rig.playFor (0.01));
    }

    const auto saved = host.componentState();
    ASSERT_FALSE (saved.empty());
    EXPECT_NE (saved, initial);

    // In a fresh instance, as a host loads a project: the same state back, and the
    // controller reads each value the processor plays.
    {
        Vst3DirectHost other (QN_DIRECT_BUNDLE);
        ASSERT_TRUE (other.loaded()) << other.error();
        ASSERT_EQ (other.setComponentState (saved), kResultOk);
        other.setControllerComponentState (saved); // the SDK's base answers "not implemented"
        EXPECT_EQ (other.componentState(), saved);

        for (const auto& s : set)
        {
            const auto& p = other.parameters()[(size_t) s.index];
            EXPECT_NEAR (other.normalized (p.id), s.value, s.within) << p.title;
        }

        // The controller's own state (none: its values are the component's) comes back
        // as it was saved.
        const auto controller = other.controllerState();
        const auto answer = other.setControllerState (controller);
        EXPECT_TRUE (answer == kResultOk || answer == kNotImplemented) << answer;
        EXPECT_EQ (other.controllerState(), controller);
        EXPECT_EQ (other.componentState(), saved);
    }

    // The state of the other side handed to each, and states no host wrote: what the
    // instance holds is what it held.
    std::vector<char> truncated (saved.begin(), saved.begin() + (long) saved.size() / 2), noise (saved.size());

    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = (char) (i * 2654435761u >> 24);

    // The controller told the saved values first, as a host's reload tells it.
    ASSERT_EQ (host.setComponentState (saved), kResultOk);
    host.setControllerComponentState (saved);
    const auto before = values (host);

    for (const std::vector<char>* bytes : std::initializer_list<const std::vector<char>*> { &controllerInitial, &truncated, &noise })
    {
        SCOPED_TRACE (bytes == &controllerInitial ? "the controller's state" : bytes == &truncated ? "half a state"
                                                                                                   : "noise");
        host.setComponentState (*bytes);
        EXPECT_EQ (host.componentState(), saved);
        host.setControllerComponentState (*bytes);
        EXPECT_EQ (values (host), before);
    }

    host.setControllerState (saved);
    EXPECT_EQ (values (host), before);
    EXPECT_EQ (host.componentState(), saved);

    // A state whose trailer names more private data than it holds is read as one
    // without: the plug-in's own data restores.
    const std::string identifier = "JUCEPrivateData";
    ASSERT_GT (initial.size(), identifier.size() + 16);
    ASSERT_EQ (std::memcmp (initial.data() + initial.size() - identifier.size(), identifier.data(), identifier.size()), 0);

    for (const std::uint64_t size : { (std::uint64_t) initial.size() + 1, std::numeric_limits<std::uint64_t>::max() })
    {
        SCOPED_TRACE (testing::Message() << "a private data size of " << size);
        ASSERT_EQ (host.setComponentState (saved), kResultOk);
        ASSERT_EQ (host.componentState(), saved);
        auto crafted = initial;
        std::memcpy (crafted.data() + crafted.size() - identifier.size() - 8, &size, 8);
        EXPECT_EQ (host.setComponentState (crafted), kResultOk);
        EXPECT_EQ (host.componentState(), initial);
    }
}

void listsItsUnitsAndPrograms (Vst3DirectHost& host)
{
    auto units = query<Vst::IUnitInfo> (host.controller());
    ASSERT_NE (units.p, nullptr);
    ASSERT_GE (units->getUnitCount(), 1);

    Vst::UnitInfo root {};
    ASSERT_EQ (units->getUnitInfo (0, root), kResultTrue);
    EXPECT_EQ (root.id, Vst::kRootUnitId);
    EXPECT_EQ (root.parentUnitId, Vst::kNoParentUnitId);
    Vst::UnitInfo none {};
    EXPECT_EQ (units->getUnitInfo (units->getUnitCount(), none), kResultFalse);
    EXPECT_EQ (units->getUnitInfo (-1, none), kResultFalse);

    ASSERT_EQ (units->getProgramListCount(), 1);
    Vst::ProgramListInfo list {}, past {};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultTrue);
    EXPECT_EQ (units->getProgramListInfo (1, past), kResultFalse);
    EXPECT_EQ (root.programListId, list.id);
    ASSERT_GE (list.programCount, 1);

    std::set<std::string> names;

    for (int32 i = 0; i < list.programCount; ++i)
    {
        Vst::String128 name {};
        ASSERT_EQ (units->getProgramName (list.id, i, name), kResultTrue) << "program " << i;
        EXPECT_NE (name[0], 0) << "program " << i;
        std::string ascii;

        for (int k = 0; k < 128 && name[k] != 0; ++k)
            ascii += (char) (name[k] < 128 ? name[k] : '?');

        names.insert (ascii);
    }

    Vst::String128 name {};
    EXPECT_EQ (units->getProgramName (list.id, list.programCount, name), kResultFalse);
    EXPECT_EQ (units->getProgramName (list.id, -1, name), kResultFalse);
    EXPECT_EQ (units->getProgramName (list.id + 1, 0, name), kResultFalse);

    // With more than one program, the program change is a parameter of the root unit
    // with a step for each program, and choosing one in a call changes what the
    // component holds; with one there is no such parameter.
    auto& controller = host.controller();
    bool found = false;

    for (int32 i = 0; i < controller.getParameterCount() && ! found; ++i)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (controller.getParameterInfo (i, info), kResultTrue);

        if ((info.flags & Vst::ParameterInfo::kIsProgramChange) == 0)
            continue;

        found = true;
        EXPECT_EQ (info.stepCount, list.programCount - 1);
        EXPECT_EQ (info.unitId, Vst::kRootUnitId);

        const auto before = host.componentState();
        Rig rig (host);
        ASSERT_TRUE (rig.start (48000.0));
        host.changeId (info.id, 0, 1.0 / (list.programCount - 1));
        ASSERT_TRUE (rig.playFor (0.01));
        rig.stop();
        EXPECT_NE (host.componentState(), before);
        EXPECT_EQ (host.setComponentState (before), kResultOk);
        EXPECT_EQ (host.setControllerComponentState (before), kResultOk);
    }

    EXPECT_EQ (found, list.programCount > 1);
}

void answersMidiMappingQueries (Vst3DirectHost& host)
{
    auto mapping = query<Vst::IMidiMapping> (host.controller());
    ASSERT_NE (mapping.p, nullptr);

    auto& controller = host.controller();
    std::set<Vst::ParamID> hidden, automatable;

    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (controller.getParameterInfo (i, info), kResultTrue);

        if ((info.flags & Vst::ParameterInfo::kIsHidden) != 0)
            hidden.insert (info.id);

        if ((info.flags & Vst::ParameterInfo::kCanAutomate) != 0)
            automatable.insert (info.id);
    }

    Vst::ParameterInfo past {};
    EXPECT_EQ (controller.getParameterInfo (controller.getParameterCount(), past), kResultFalse);

    // Every controller of every channel names a stand-in of its own: hidden, and no
    // host's to automate.
    std::set<Vst::ParamID> named;

    for (int16 channel = 0; channel < 16; ++channel)
        for (Vst::CtrlNumber cc = 0; cc < Vst::kCountCtrlNumber; ++cc)
        {
            Vst::ParamID id = 0;
            ASSERT_EQ (mapping->getMidiControllerAssignment (0, channel, cc, id), kResultTrue) << channel << "/" << cc;
            EXPECT_EQ (hidden.count (id), 1u) << "channel " << channel << ", controller " << cc;
            EXPECT_EQ (automatable.count (id), 0u) << "channel " << channel << ", controller " << cc;
            named.insert (id);
        }

    EXPECT_EQ (named.size(), (size_t) 16 * Vst::kCountCtrlNumber);

    struct Ask
    {
        int32 bus;
        int16 channel;
        Vst::CtrlNumber cc;
    };

    const Ask outside[] = {
        { 1, 0, 7 },
        { -1, 0, 7 },
        { 0, 16, 7 },
        { 0, -1, 7 },
        { 0, 0, Vst::kCountCtrlNumber },
        { 0, 0, -1 },
        { 0, 15, 1000 },
        { 0, 32000, 0 },
        { 0, -32000, -32000 },
        { 7, 3, 130 },
    };

    for (const auto& ask : outside)
    {
        Vst::ParamID id = 12345;
        EXPECT_EQ (mapping->getMidiControllerAssignment (ask.bus, ask.channel, ask.cc, id), kResultFalse)
            << "bus " << ask.bus << ", channel " << ask.channel << ", controller " << ask.cc;
    }
}

void describesItsParameters (Vst3DirectHost& host)
{
    auto& controller = host.controller();
    ASSERT_GT (controller.getParameterCount(), 0);
    std::set<Vst::ParamID> ids;

    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (controller.getParameterInfo (i, info), kResultTrue);
        EXPECT_TRUE (ids.insert (info.id).second) << "id " << info.id << " twice";

        if ((info.flags & Vst::ParameterInfo::kIsHidden) != 0)
            continue;

        SCOPED_TRACE (testing::Message() << "parameter " << info.id);
        EXPECT_NE (info.title[0], 0);
        EXPECT_GE (info.defaultNormalizedValue, 0.0);
        EXPECT_LE (info.defaultNormalizedValue, 1.0);
        const auto value = controller.getParamNormalized (info.id);
        EXPECT_GE (value, 0.0);
        EXPECT_LE (value, 1.0);

        // Its text of a value reads back to that value, and plain and normalised agree.
        for (double v : { 0.0, 0.37, 1.0 })
        {
            Vst::String128 text {};
            ASSERT_EQ (controller.getParamStringByValue (info.id, v, text), kResultTrue);
            Vst::ParamValue back = -1.0;
            ASSERT_EQ (controller.getParamValueByString (info.id, text, back), kResultTrue);
            const auto resolution = info.stepCount > 0 ? 0.5 / info.stepCount : 0.02;
            EXPECT_NEAR (back, v, resolution) << "at " << v;
            EXPECT_NEAR (controller.plainParamToNormalized (info.id, controller.normalizedParamToPlain (info.id, v)), v, 1e-6);
        }
    }

    Vst::String128 text {};
    EXPECT_NE (controller.getParamStringByValue (0x7fffff00u, 0.5, text), kResultTrue); // no such parameter
}

struct Case
{
    const char* name;
    void (*run) (Vst3DirectHost&);

    friend void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }
};

const Case cases[] = {
    { "BusesAndArrangements", busesAndArrangements },
    { "PlaysMono", playsMono },
    { "SetsUpAtEveryRateAHostMayAsk", setsUpAtEveryRateAHostMayAsk },
    { "RefusesRatesItCannotServe", refusesRatesItCannotServe },
    { "PreparesForANewSetupWhileActive", preparesForANewSetupWhileActive },
    { "PlaysAnyBlockSize", playsAnyBlockSize },
    { "TakesEmptyAndNullBuffers", takesEmptyAndNullBuffers },
    { "Processes32AndRefuses64UnlessItPlaysThem", processes32AndRefuses64UnlessItPlaysThem },
    { "KeepsTheSilenceFlagsTrue", keepsTheSilenceFlagsTrue },
    { "FollowsEveryOrderTheInterfacesAllow", followsEveryOrderTheInterfacesAllow },
    { "TakesParameterPointsAndRamps", takesParameterPointsAndRamps },
    { "TakesEachPointInItsOwnBlock", takesEachPointInItsOwnBlock },
    { "BypassesToTheDrySignal", bypassesToTheDrySignal },
    { "RoundTripsItsStates", roundTripsItsStates },
    { "ListsItsUnitsAndPrograms", listsItsUnitsAndPrograms },
    { "AnswersMidiMappingQueries", answersMidiMappingQueries },
    { "DescribesItsParameters", describesItsParameters },
};

std::string caseName (const testing::TestParamInfo<Case>& info) { return info.param.name; }

class FreshInstance : public testing::TestWithParam<Case>
{
};

class SharedInstance : public testing::TestWithParam<Case>
{
protected:
    static void SetUpTestSuite()
    {
        host = std::make_unique<Vst3DirectHost> (QN_DIRECT_BUNDLE);

        if (host->loaded())
            initial = host->componentState();
    }

    static void TearDownTestSuite() { host.reset(); }

    // The instance as the case found it: its state, and its values to the controller.
    void TearDown() override
    {
        if (host->loaded() && ! initial.empty())
        {
            EXPECT_EQ (host->setComponentState (initial), kResultOk);
            host->setControllerComponentState (initial);
            EXPECT_EQ (host->componentState(), initial);
        }
    }

    static std::unique_ptr<Vst3DirectHost> host;
    static std::vector<char> initial;
};

std::unique_ptr<Vst3DirectHost> SharedInstance::host;
std::vector<char> SharedInstance::initial;

} // namespace

TEST_P (FreshInstance, Conforms)
{
    Vst3DirectHost host (QN_DIRECT_BUNDLE);
    ASSERT_TRUE (host.loaded()) << host.error();
    GetParam().run (host);
}

TEST_P (SharedInstance, Conforms)
{
    ASSERT_TRUE (host->loaded()) << host->error();
    GetParam().run (*host);
}

INSTANTIATE_TEST_SUITE_P (Vst3, FreshInstance, testing::ValuesIn (cases), caseName);
INSTANTIATE_TEST_SUITE_P (Vst3, SharedInstance, testing::ValuesIn (cases), caseName);
