#pragma once

// The built VST3 bundle in our own host (Vst3DirectHost), stereo, fed looped pink
// noise, with the host's automation of every parameter but Active and the bypass:
// each moves along its own sine (SineAutomation), as points every 32 samples inside
// the block (offsets 16, 48, ...), which the process call receives as its parameter
// changes.
//
// QN_VST3_BUNDLE in the environment names another bundle to load (an older build
// to compare with, say); without it the one built here is loaded.

#include "../PinkNoise.h"
#include "BlockClock.h"
#include "SineAutomation.h"
#include "../../tests/support/vst3host/Vst3DirectHost.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#ifndef QN_PLUGIN_BUNDLE
 #error "QN_PLUGIN_BUNDLE must name the built .vst3 bundle"
#endif

namespace qnbench
{

inline std::string pluginBundle()
{
    const char* other = std::getenv ("QN_VST3_BUNDLE");
    return other != nullptr && *other != 0 ? other : QN_PLUGIN_BUNDLE;
}

class Vst3Player
{
public:
    Vst3Player (double r, int b) : host (pluginBundle(), r, b), rate (r), block (b)
    {
        const auto& params = host.parameters();

        for (int i = 0; i < (int) params.size(); ++i)
            if (params[(size_t) i].automatable && ! params[(size_t) i].bypass
                && params[(size_t) i].title != "Active")
                moving.push_back (i);

        automation = std::make_unique<SineAutomation> ((int) moving.size(), 32.0 / block);
        restartAutomation();

        // Ten seconds of stereo pink noise, looped.
        const auto n = (size_t) (10.0 * rate) / (size_t) block * (size_t) block;
        left = pinkNoise (n, 1);
        right = pinkNoise (n, 2);
    }

    bool loaded() const noexcept { return host.loaded() && ! moving.empty(); }
    std::string error() const { return host.loaded() ? "no automatable parameters" : host.error(); }

    /** Settings with every part of the signal path at work when automated, then a
        still second of audio, the parameters held. */
    void warmUp (bool automate)
    {
        if (automate)
            for (int i : moving)
                host.change (i, 0, 0.6);

        for (int i = 0; i < (int) (rate / block); ++i)
            play (false);
    }

    /** Queues the next block's automation points, when automated, then plays the
        block: its process call in seconds, the clock's own cost left in. */
    double play (bool automate)
    {
        if (automate)
            for (int offset = 16; offset < block; offset += 32)
            {
                const auto& values = automation->next();

                for (size_t k = 0; k < moving.size(); ++k)
                    host.change (moving[k], offset, values[k]);
            }

        const float* l = left.data() + position;
        const float* r = right.data() + position;
        position = (position + (size_t) block) % left.size();

        const double start = monotonicSeconds();
        host.process (l, r, block);
        const double seconds = monotonicSeconds() - start;
        sink += host.output (0)[0];
        return seconds;
    }

    /** Where the noise starts again. */
    void rewind() noexcept { position = 0; }

    /** The automation's first block again. */
    void restartAutomation() { automation->restart (16.0 / block); }

    void stopAndStart() { host.stopAndStart(); }

    double blockSeconds() const noexcept { return block / rate; }

    float sink = 0.0f;

private:
    quarnel::test::Vst3DirectHost host;
    double rate;
    int block;
    std::vector<int> moving;
    std::unique_ptr<SineAutomation> automation;
    std::vector<float> left, right;
    size_t position = 0;
};

} // namespace qnbench
