// The inputs, settings and pinned output hashes of the product's output-hash test
// (LustrelOutputHashTest.cpp), shared with the tests that play the same inputs
// through the built plug-in as a host loads it: the same renders must give the
// same bits there.
//
// The inputs are made without libm (a polynomial sine, a Mersenne Twister read
// as integers), so they are the same on every machine and with every C library.

#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace lustrel::outputhash
{

enum class Input
{
    impulse,
    twoTone,
    noise
};
enum class Setting
{
    defaults,
    fixed,
    automated
};

inline constexpr Input inputs[] = { Input::impulse, Input::twoTone, Input::noise };
inline constexpr Setting settings[] = { Setting::defaults, Setting::fixed, Setting::automated };
inline constexpr double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
inline constexpr int blockSizes[] = { 1, 32, 333, 512 };

// A render is an eighth of a second at every rate.
inline int renderLength (double rate) { return (int) (rate / 8.0); }

/** A left and a right channel of samples. */
struct Signal
{
    std::vector<float> left, right;
};

// sin (x) for |x| <= pi from its Taylor series, in a fixed order of operations.
inline double polySin (double x)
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
inline void addTone (std::vector<float>& out, double rate, double hz, double level)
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
inline void fillNoise (std::vector<float>& out, std::uint32_t seed, float level)
{
    std::mt19937 rng (seed);

    for (auto& s : out)
        s = level * ((float) (rng() >> 8) * (2.0f / 16777216.0f) - 1.0f);
}

inline Signal makeInput (Input input, double rate)
{
    const auto n = (size_t) renderLength (rate);
    Signal s { std::vector<float> (n, 0.0f), std::vector<float> (n, 0.0f) };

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

// Settings away from every default, with every stage of the path at work, in
// ParamSpec order (the ten parameters).
inline constexpr float fixedValues[10] = { 0.7f, 0.2f, 0.6f, 0.3f, 0.65f, 0.8f, 0.55f, 0.4f, 0.45f, 1.0f };

// FNV-1a over bytes; the renders hash their output's float bits, left and right
// sample by sample.
inline std::uint64_t fnv1a (std::uint64_t h, const void* data, size_t bytes)
{
    const auto* b = static_cast<const unsigned char*> (data);

    for (size_t i = 0; i < bytes; ++i)
    {
        h ^= b[i];
        h *= 1099511628211ull;
    }

    return h;
}

inline constexpr std::uint64_t fnvBasis = 14695981039346656037ull;

// Per rate and block size, one hash per input (impulse, two-tone, noise) and
// setting (defaults, fixed, automated), input-major.
struct Pinned
{
    double rate;
    int block;
    std::uint64_t hash[9];
};

inline const Pinned pinned[] = {
    { 44100.0, 1, { 0xe92913f54f0bebeeull, 0x6bb729e4cd9c6613ull, 0x4d4879f3cc0293a2ull, 0xebbd06e757b04fd2ull, 0xca8769cdb47e6cdcull, 0x300710ea53fc1effull, 0x44e51a1200d92371ull, 0x2867528ab1860daaull, 0x2414c0c83c805312ull } },
    { 44100.0, 32, { 0x24b826507d423b95ull, 0x50b38251856ab7efull, 0x360718d319bcabb9ull, 0x37dc16d6da018ae9ull, 0xe2c76bcb464ed690ull, 0x188d2699aa70fa58ull, 0xf1498b68733d90fcull, 0x555ba3dc01926e79ull, 0xa2cfd9b5ddecc0e4ull } },
    { 44100.0, 333, { 0x24b826507d423b95ull, 0x52de07a9ab6639a0ull, 0x761652c2811f9eaaull, 0x37dc16d6da018ae9ull, 0x29fd4c68f4ee3c67ull, 0x094610f9074be776ull, 0xf1498b68733d90fcull, 0x3a3811d9cd36b01aull, 0x3f6f8f61daaa3b4full } },
    { 44100.0, 512, { 0x24b826507d423b95ull, 0x939ff49bc0f025a1ull, 0x9a3fa6bf8861dee3ull, 0x37dc16d6da018ae9ull, 0xf391d2eb016c8761ull, 0xf92d1b19bb7accfbull, 0xf1498b68733d90fcull, 0x0b9c51707a062fceull, 0xd03fb0e3a8831e01ull } },
    { 48000.0, 1, { 0x28dd2f0440cdb61eull, 0xe8112e17fb40bf47ull, 0x65ad031496871705ull, 0x74b195577ae241b5ull, 0x84cb08fead98d585ull, 0xc10b39a6251fdd03ull, 0x3446601f54ee5d2aull, 0x5d17a2ec5e90cf28ull, 0x029931e667fea2bbull } },
    { 48000.0, 32, { 0x28dd2f0440cdb61eull, 0xe8112e17fb40bf47ull, 0x65ad031496871705ull, 0x2113493e846e22f4ull, 0xa4028e7eb7e64f19ull, 0x0fb064eff8108c11ull, 0x3446601f54ee5d2aull, 0x5d17a2ec5e90cf28ull, 0x029931e667fea2bbull } },
    { 48000.0, 333, { 0x28dd2f0440cdb61eull, 0x1a62348b31b94347ull, 0x53aa5d5033dbc26cull, 0x2113493e846e22f4ull, 0x68f5b1e7e061fe9cull, 0xb9d58800dc5c2e2bull, 0x3446601f54ee5d2aull, 0xc0552b71973f5657ull, 0xce8f1bd8661d3226ull } },
    { 48000.0, 512, { 0x28dd2f0440cdb61eull, 0x214d7fc6610963abull, 0xacb074d67bc544faull, 0x2113493e846e22f4ull, 0x3b35f9673a0ebcfbull, 0xd5bd558513b00a26ull, 0x3446601f54ee5d2aull, 0x92643918a92f9fdfull, 0xa8d31fbb7c9b2c06ull } },
    { 88200.0, 1, { 0x0dfb9a078d22d0aaull, 0xd44180d1c423d30aull, 0x55e92805aa40e17dull, 0x6416d98bf3805d62ull, 0x3636694af9644d79ull, 0x9640a572a8b355f9ull, 0x8f24e58131927235ull, 0x8e3e6747cb7df99full, 0x52615ac51f93f30dull } },
    { 88200.0, 32, { 0xb94275bdbbc555d0ull, 0x515f74d260483f3aull, 0x7528f70d2974c571ull, 0xf24577e92f85b857ull, 0xfcbe9edcb1df5671ull, 0xa39a85ce7c759054ull, 0xbf59d65b043a858bull, 0xe65b5b1f85765402ull, 0xb04887aee4a325c4ull } },
    { 88200.0, 333, { 0xb94275bdbbc555d0ull, 0xdfa8b6d70d29c6d7ull, 0x3eca1ac0b70dd316ull, 0xf24577e92f85b857ull, 0x8a1cd7ea3fcf1011ull, 0xeb1827531af205a8ull, 0xbf59d65b043a858bull, 0x29da58a725b9cb4dull, 0xeab198a04d2b39c7ull } },
    { 88200.0, 512, { 0xb94275bdbbc555d0ull, 0x023880aa374c0340ull, 0xb90ce10ae262fefaull, 0xf24577e92f85b857ull, 0xfcdf4bab52e2cde5ull, 0x644861c3add728bfull, 0xbf59d65b043a858bull, 0x6812b8c03e240e45ull, 0xb4238444a333f4c3ull } },
    { 96000.0, 1, { 0x99cc8866b67e39ccull, 0xc2bdccf6c020b23aull, 0x36cb4ccfee38c53cull, 0x90222db6b1ffd4faull, 0xbed44d5960e98963ull, 0x4c7527a45a0ce34cull, 0x2e10b56c00f57199ull, 0x015c5c077e97ba04ull, 0x59721264a25e96f6ull } },
    { 96000.0, 32, { 0x10b0327bc27ede59ull, 0xc12b6680438c09a8ull, 0x4246b20ceb21c5a4ull, 0x7c80ee8a8bd5ee4bull, 0xeb0427a600cd442bull, 0x96937ebf6f3611e7ull, 0x03842bb4fee3b272ull, 0x574f6c9400daf438ull, 0x890da9f8ffdf9d5bull } },
    { 96000.0, 333, { 0x10b0327bc27ede59ull, 0x7d4c46cc6e42d3dfull, 0xc5f55cf143c00fb7ull, 0x7c80ee8a8bd5ee4bull, 0xda1e29d313ecaa29ull, 0x812609b2cae4a4daull, 0x03842bb4fee3b272ull, 0xda19f00d93439a5bull, 0xbdccd0293b9b7a77ull } },
    { 96000.0, 512, { 0x10b0327bc27ede59ull, 0x42edbce65f9a4799ull, 0x9fa17e95ad231fb2ull, 0x7c80ee8a8bd5ee4bull, 0xfab0e91f2ed458e4ull, 0x652c5f08fc63bc66ull, 0x03842bb4fee3b272ull, 0xd855c61d5b52f0c2ull, 0xd22cb3cd410624d8ull } },
    { 192000.0, 1, { 0x6107b907b2494d96ull, 0x2c2c675b36fa9f2bull, 0x8c616545dd810364ull, 0x392d87fff4cf17fbull, 0xd1e7595c4b518e1eull, 0x320df02e4d748dbeull, 0x6b8472b3d54dbeffull, 0xce872cb98cc22b75ull, 0x88a986d7e3d73cecull } },
    { 192000.0, 32, { 0x6906fe8ae3373274ull, 0xabd2a95b8dc0cf55ull, 0x246690f4909a7eebull, 0x6803a60dcbc85fb4ull, 0x66853159c49a43baull, 0xadf97a514603bbbcull, 0xf8b71d92a6d2d104ull, 0xf77513eb8daa7b3bull, 0x4c9dbc56330ac30bull } },
    { 192000.0, 333, { 0x6906fe8ae3373274ull, 0x9522e2739f4cd904ull, 0x2942776fbe1a1b53ull, 0x6803a60dcbc85fb4ull, 0x1b450443df831189ull, 0x0a967aa7c1a06b5eull, 0xf8b71d92a6d2d104ull, 0x40f6849d8683aa8full, 0xfd77bdc3deead979ull } },
    { 192000.0, 512, { 0x6906fe8ae3373274ull, 0xf5f93583ab518589ull, 0x7ac2ce56a68587c9ull, 0x6803a60dcbc85fb4ull, 0xc0afcc59af51a020ull, 0xb6f9bca4e8f77b44ull, 0xf8b71d92a6d2d104ull, 0xcc4f7063500e23faull, 0x028e700a00278a10ull } },
};

} // namespace lustrel::outputhash
