// The processor's output, bit for bit. Fixed inputs run through the product's
// processor at every supported rate and at several host block sizes, at the
// defaults, at other fixed settings and with every parameter automated; each
// render's float output is hashed and compared with the hash pinned below.
//
// Any change that moves a single output bit fails here. When the sound is meant
// to change, run the binary with QN_PRINT_OUTPUT_HASHES=1: it prints the tables
// in the form they are written in below.
//
// The inputs and the pinned hashes are in LustrelOutputHashes.h.

#include "LustrelOutputHashes.h"
#include "LustrelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace
{
using namespace lustrel::outputhash;
static_assert (std::size (fixedValues) == lustrel::ids::count);

// Parameters move at most once every this many samples of automation.
constexpr int kAutomationStep = 256;

// A small fixed generator for the automation, so that it needs no libm either.
float automationValue (int step, int param)
{
    std::uint32_t x = (std::uint32_t) step * 2654435761u + (std::uint32_t) param * 40503u + 12345u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return (float) (x >> 8) / 16777216.0f;
}

// Sets every parameter (the bypass too) for the automation step that holds at
// sample `position`: continuous parameters jump to new values at every step,
// Active goes off now and then, the bypass comes on now and then.
void automate (quarnel::hw::Processor& p, int position)
{
    const int step = position / kAutomationStep;

    for (int i = 0; i < lustrel::ids::count; ++i)
    {
        float v = automationValue (step, i);

        if (i == lustrel::ids::count - 1) // Active
            v = step % 16 >= 9 && step % 16 <= 11 ? 0.0f : 1.0f;

        p.getParams()[(size_t) i]->setValue (v);
    }

    p.getBypassParameter()->setValue (step % 23 == 17 || step % 23 == 18 ? 1.0f : 0.0f);
}

struct Rendered
{
    std::uint64_t hash = fnvBasis;
    bool finite = true;
    bool silent = true;
};

// Runs `input` through a fresh processor in host blocks of `block` samples and
// hashes the output, left and right sample by sample. With `restartAt` >= 0 the
// host stops and restarts the processor (reset, then a new preparation at the
// same rate) before the block that starts there.
Rendered render (double rate, int block, Input input, Setting setting, int restartAt = -1)
{
    auto processor = lustrel::test::makeProcessor();
    Rendered r;

    if (processor == nullptr)
        return r;

    if (setting == Setting::fixed)
        for (int i = 0; i < lustrel::ids::count; ++i)
            processor->getParams()[(size_t) i]->setValue (fixedValues[i]);

    processor->prepareToPlay (rate, block);

    const auto in = makeInput (input, rate);
    const int total = (int) in.left.size();
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    for (int position = 0; position < total; position += block)
    {
        const int n = std::min (block, total - position);

        if (position == restartAt)
        {
            processor->reset();
            processor->prepareToPlay (rate, block);
        }

        if (setting == Setting::automated)
            automate (*processor, position);

        buffer.copyFrom (0, 0, in.left.data() + position, n);
        buffer.copyFrom (1, 0, in.right.data() + position, n);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
        processor->processBlock (view, midi);

        const float* l = view.getReadPointer (0);
        const float* rr = view.getReadPointer (1);

        for (int i = 0; i < n; ++i)
        {
            r.hash = fnv1a (r.hash, l + i, sizeof (float));
            r.hash = fnv1a (r.hash, rr + i, sizeof (float));
            r.finite = r.finite && std::isfinite (l[i]) && std::isfinite (rr[i]);
            r.silent = r.silent && l[i] == 0.0f && rr[i] == 0.0f;
        }
    }

    return r;
}

bool printing()
{
    const char* v = std::getenv ("QN_PRINT_OUTPUT_HASHES");
    return v != nullptr && std::strcmp (v, "1") == 0;
}

TEST (LustrelOutputHash, EveryRenderKeepsItsPinnedHash)
{
    ASSERT_EQ (std::size (pinned), std::size (rates) * std::size (blockSizes));
    size_t row = 0;

    for (double rate : rates)
    {
        for (int block : blockSizes)
        {
            const auto& want = pinned[row++];
            ASSERT_EQ (want.rate, rate);
            ASSERT_EQ (want.block, block);
            std::uint64_t got[9] {};
            int k = 0;

            for (Input input : inputs)
            {
                for (Setting setting : settings)
                {
                    SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (block) + ", input "
                                  + juce::String ((int) input) + ", setting " + juce::String ((int) setting));
                    const auto r = render (rate, block, input, setting);
                    EXPECT_TRUE (r.finite);
                    EXPECT_FALSE (r.silent);
                    EXPECT_EQ (r.hash, want.hash[k]) << std::hex << "0x" << r.hash;
                    got[k++] = r.hash;
                }
            }

            if (printing())
            {
                std::printf ("    { %.1f, %d, {", rate, block);

                for (int i = 0; i < 9; ++i)
                    std::printf ("%s0x%016llxull%s", i == 0 ? " " : i % 3 == 0 ? "\n        "
                                                                               : " ",
                                 (unsigned long long) got[i], i < 8 ? "," : " } },\n");
            }
        }
    }
}

// A host stop and start in the middle of an automated render (as a VST3 host's
// setProcessing (false) then setupProcessing and setProcessing (true) make it):
// the restarted processor's output is pinned too, so the restart keeps its sound.
const std::uint64_t pinnedRestart[] = {
    0x4927f9ccd8fb43fbull,
    0x120df901314bdab2ull,
    0x3a722b503c33fe72ull,
    0x76b78f35a58aa0a8ull,
    0xaf0af7da20779ba7ull,
};

TEST (LustrelOutputHash, AStopAndStartMidRenderKeepsItsPinnedHash)
{
    ASSERT_EQ (std::size (pinnedRestart), std::size (rates));

    for (size_t i = 0; i < std::size (rates); ++i)
    {
        SCOPED_TRACE (rates[i]);
        constexpr int block = 512;
        const auto r = render (rates[i], block, Input::noise, Setting::automated, 8 * block);
        EXPECT_TRUE (r.finite);
        EXPECT_EQ (r.hash, pinnedRestart[i]) << std::hex << "0x" << r.hash;

        if (printing())
            std::printf ("    0x%016llxull,\n", (unsigned long long) r.hash);
    }
}

} // namespace
