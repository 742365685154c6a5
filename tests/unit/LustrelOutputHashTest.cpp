// The processor's output, bit for bit. Fixed inputs run through the product's
// processor at every supported rate and at several host block sizes, at the
// defaults, at other fixed settings and with every parameter automated; each
// render's float output is hashed and compared with the hash pinned below.
//
// Any change that moves a single output bit fails here. When the sound is meant
// to change, run the binary with QN_PRINT_OUTPUT_HASHES=1: it prints the tables
// in the form they are written in below.
//
// The inputs are made without libm (a polynomial sine, a Mersenne Twister read
// as integers), so they are the same on every machine.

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
using lustrel::test::Stereo;

enum class Input { impulse, twoTone, noise };
enum class Setting { defaults, fixed, automated };

constexpr Input inputs[] = { Input::impulse, Input::twoTone, Input::noise };
constexpr Setting settings[] = { Setting::defaults, Setting::fixed, Setting::automated };
constexpr double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
constexpr int blockSizes[] = { 1, 32, 333, 512 };

// A render is an eighth of a second at every rate.
int renderLength (double rate) { return (int) (rate / 8.0); }

// Parameters move at most once every this many samples of automation.
constexpr int kAutomationStep = 256;

// sin (x) for |x| <= pi from its Taylor series, in a fixed order of operations.
double polySin (double x)
{
    const double x2 = x * x;
    double term = x, sum = x;

    for (int k = 1; k <= 12; ++k)
    {
        term = -term * x2 / (double) ((2 * k) * (2 * k + 1));
        sum += term;
    }

    return sum;
}

// Two sines at fixed frequencies, the phase kept in -pi..pi.
void addTone (std::vector<float>& out, double rate, double hz, double level)
{
    constexpr double pi = 3.141592653589793;
    const double step = 2.0 * pi * hz / rate;
    double phase = 0.0;

    for (auto& s : out)
    {
        s = (float) ((double) s + level * polySin (phase));
        phase += step;

        if (phase > pi)
            phase -= 2.0 * pi;
    }
}

// Uniform noise in -level..level from the generator's integers.
void fillNoise (std::vector<float>& out, std::uint32_t seed, float level)
{
    std::mt19937 rng (seed);

    for (auto& s : out)
        s = level * ((float) (rng() >> 8) * (2.0f / 16777216.0f) - 1.0f);
}

Stereo makeInput (Input input, double rate)
{
    const auto n = (size_t) renderLength (rate);
    Stereo s { std::vector<float> (n, 0.0f), std::vector<float> (n, 0.0f) };

    switch (input)
    {
        case Input::impulse:
            s.left[0] = 0.8f;
            s.right[3] = -0.5f;
            break;

        case Input::twoTone:
            addTone (s.left, rate, 180.0, 0.4);
            addTone (s.left, rate, 3100.0, 0.25);
            addTone (s.right, rate, 95.0, 0.3);
            addTone (s.right, rate, 7500.0, 0.3);
            break;

        case Input::noise:
            fillNoise (s.left, 11, 0.5f);
            fillNoise (s.right, 12, 0.5f);
            break;
    }

    return s;
}

// Settings away from every default, with every stage of the path at work.
constexpr float fixedValues[lustrel::ids::count] = { 0.7f, 0.2f, 0.6f, 0.3f, 0.65f, 0.8f, 0.55f, 0.4f, 0.45f, 1.0f };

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

        if (i == lustrel::ids::count - 1)   // Active
            v = step % 16 >= 9 && step % 16 <= 11 ? 0.0f : 1.0f;

        p.params[(size_t) i]->setValue (v);
    }

    p.getBypassParameter()->setValue (step % 23 == 17 || step % 23 == 18 ? 1.0f : 0.0f);
}

std::uint64_t fnv1a (std::uint64_t h, const void* data, size_t bytes)
{
    const auto* b = static_cast<const unsigned char*> (data);

    for (size_t i = 0; i < bytes; ++i)
    {
        h ^= b[i];
        h *= 1099511628211ull;
    }

    return h;
}

struct Rendered
{
    std::uint64_t hash = 14695981039346656037ull;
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
            processor->params[(size_t) i]->setValue (fixedValues[i]);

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

// Per rate and block size, one hash per input (impulse, two-tone, noise) and
// setting (defaults, fixed, automated), input-major.
struct Pinned
{
    double rate;
    int block;
    std::uint64_t hash[9];
};

const Pinned pinned[] = {
    { 44100.0, 1, { 0xe92913f54f0bebeeull, 0x6bb729e4cd9c6613ull, 0x4d4879f3cc0293a2ull,
        0xebbd06e757b04fd2ull, 0xca8769cdb47e6cdcull, 0x300710ea53fc1effull,
        0x44e51a1200d92371ull, 0x2867528ab1860daaull, 0x2414c0c83c805312ull } },
    { 44100.0, 32, { 0x24b826507d423b95ull, 0x50b38251856ab7efull, 0x360718d319bcabb9ull,
        0x37dc16d6da018ae9ull, 0xe2c76bcb464ed690ull, 0x188d2699aa70fa58ull,
        0xf1498b68733d90fcull, 0x555ba3dc01926e79ull, 0xa2cfd9b5ddecc0e4ull } },
    { 44100.0, 333, { 0x24b826507d423b95ull, 0x52de07a9ab6639a0ull, 0x761652c2811f9eaaull,
        0x37dc16d6da018ae9ull, 0x29fd4c68f4ee3c67ull, 0x094610f9074be776ull,
        0xf1498b68733d90fcull, 0x3a3811d9cd36b01aull, 0x3f6f8f61daaa3b4full } },
    { 44100.0, 512, { 0x24b826507d423b95ull, 0x939ff49bc0f025a1ull, 0x9a3fa6bf8861dee3ull,
        0x37dc16d6da018ae9ull, 0xf391d2eb016c8761ull, 0xf92d1b19bb7accfbull,
        0xf1498b68733d90fcull, 0x0b9c51707a062fceull, 0xd03fb0e3a8831e01ull } },
    { 48000.0, 1, { 0x28dd2f0440cdb61eull, 0xe8112e17fb40bf47ull, 0x65ad031496871705ull,
        0x74b195577ae241b5ull, 0x84cb08fead98d585ull, 0xc10b39a6251fdd03ull,
        0x3446601f54ee5d2aull, 0x5d17a2ec5e90cf28ull, 0x029931e667fea2bbull } },
    { 48000.0, 32, { 0x28dd2f0440cdb61eull, 0xe8112e17fb40bf47ull, 0x65ad031496871705ull,
        0x2113493e846e22f4ull, 0xa4028e7eb7e64f19ull, 0x0fb064eff8108c11ull,
        0x3446601f54ee5d2aull, 0x5d17a2ec5e90cf28ull, 0x029931e667fea2bbull } },
    { 48000.0, 333, { 0x28dd2f0440cdb61eull, 0x1a62348b31b94347ull, 0x53aa5d5033dbc26cull,
        0x2113493e846e22f4ull, 0x68f5b1e7e061fe9cull, 0xb9d58800dc5c2e2bull,
        0x3446601f54ee5d2aull, 0xc0552b71973f5657ull, 0xce8f1bd8661d3226ull } },
    { 48000.0, 512, { 0x28dd2f0440cdb61eull, 0x214d7fc6610963abull, 0xacb074d67bc544faull,
        0x2113493e846e22f4ull, 0x3b35f9673a0ebcfbull, 0xd5bd558513b00a26ull,
        0x3446601f54ee5d2aull, 0x92643918a92f9fdfull, 0xa8d31fbb7c9b2c06ull } },
    { 88200.0, 1, { 0x0dfb9a078d22d0aaull, 0xd44180d1c423d30aull, 0x55e92805aa40e17dull,
        0x6416d98bf3805d62ull, 0x3636694af9644d79ull, 0x9640a572a8b355f9ull,
        0x8f24e58131927235ull, 0x8e3e6747cb7df99full, 0x52615ac51f93f30dull } },
    { 88200.0, 32, { 0xb94275bdbbc555d0ull, 0x515f74d260483f3aull, 0x7528f70d2974c571ull,
        0xf24577e92f85b857ull, 0xfcbe9edcb1df5671ull, 0xa39a85ce7c759054ull,
        0xbf59d65b043a858bull, 0xe65b5b1f85765402ull, 0xb04887aee4a325c4ull } },
    { 88200.0, 333, { 0xb94275bdbbc555d0ull, 0xdfa8b6d70d29c6d7ull, 0x3eca1ac0b70dd316ull,
        0xf24577e92f85b857ull, 0x8a1cd7ea3fcf1011ull, 0xeb1827531af205a8ull,
        0xbf59d65b043a858bull, 0x29da58a725b9cb4dull, 0xeab198a04d2b39c7ull } },
    { 88200.0, 512, { 0xb94275bdbbc555d0ull, 0x023880aa374c0340ull, 0xb90ce10ae262fefaull,
        0xf24577e92f85b857ull, 0xfcdf4bab52e2cde5ull, 0x644861c3add728bfull,
        0xbf59d65b043a858bull, 0x6812b8c03e240e45ull, 0xb4238444a333f4c3ull } },
    { 96000.0, 1, { 0x99cc8866b67e39ccull, 0xc2bdccf6c020b23aull, 0x36cb4ccfee38c53cull,
        0x90222db6b1ffd4faull, 0xbed44d5960e98963ull, 0x4c7527a45a0ce34cull,
        0x2e10b56c00f57199ull, 0x015c5c077e97ba04ull, 0x59721264a25e96f6ull } },
    { 96000.0, 32, { 0x10b0327bc27ede59ull, 0xc12b6680438c09a8ull, 0x4246b20ceb21c5a4ull,
        0x7c80ee8a8bd5ee4bull, 0xeb0427a600cd442bull, 0x96937ebf6f3611e7ull,
        0x03842bb4fee3b272ull, 0x574f6c9400daf438ull, 0x890da9f8ffdf9d5bull } },
    { 96000.0, 333, { 0x10b0327bc27ede59ull, 0x7d4c46cc6e42d3dfull, 0xc5f55cf143c00fb7ull,
        0x7c80ee8a8bd5ee4bull, 0xda1e29d313ecaa29ull, 0x812609b2cae4a4daull,
        0x03842bb4fee3b272ull, 0xda19f00d93439a5bull, 0xbdccd0293b9b7a77ull } },
    { 96000.0, 512, { 0x10b0327bc27ede59ull, 0x42edbce65f9a4799ull, 0x9fa17e95ad231fb2ull,
        0x7c80ee8a8bd5ee4bull, 0xfab0e91f2ed458e4ull, 0x652c5f08fc63bc66ull,
        0x03842bb4fee3b272ull, 0xd855c61d5b52f0c2ull, 0xd22cb3cd410624d8ull } },
    { 192000.0, 1, { 0x6107b907b2494d96ull, 0x2c2c675b36fa9f2bull, 0x8c616545dd810364ull,
        0x392d87fff4cf17fbull, 0xd1e7595c4b518e1eull, 0x320df02e4d748dbeull,
        0x6b8472b3d54dbeffull, 0xce872cb98cc22b75ull, 0x88a986d7e3d73cecull } },
    { 192000.0, 32, { 0x6906fe8ae3373274ull, 0xabd2a95b8dc0cf55ull, 0x246690f4909a7eebull,
        0x6803a60dcbc85fb4ull, 0x66853159c49a43baull, 0xadf97a514603bbbcull,
        0xf8b71d92a6d2d104ull, 0xf77513eb8daa7b3bull, 0x4c9dbc56330ac30bull } },
    { 192000.0, 333, { 0x6906fe8ae3373274ull, 0x9522e2739f4cd904ull, 0x2942776fbe1a1b53ull,
        0x6803a60dcbc85fb4ull, 0x1b450443df831189ull, 0x0a967aa7c1a06b5eull,
        0xf8b71d92a6d2d104ull, 0x40f6849d8683aa8full, 0xfd77bdc3deead979ull } },
    { 192000.0, 512, { 0x6906fe8ae3373274ull, 0xf5f93583ab518589ull, 0x7ac2ce56a68587c9ull,
        0x6803a60dcbc85fb4ull, 0xc0afcc59af51a020ull, 0xb6f9bca4e8f77b44ull,
        0xf8b71d92a6d2d104ull, 0xcc4f7063500e23faull, 0x028e700a00278a10ull } },
};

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
                    std::printf ("%s0x%016llxull%s", i == 0 ? " " : i % 3 == 0 ? "\n        " : " ",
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
