// The plug-in beside a peer in the same run: the built VST3 bundle in our own host
// (Vst3Player) and Calf Exciter (Debian's calf-plugins, LV2, through lilv), on the
// same stereo pink noise at 48 kHz, in interleaved rounds on the audio thread (run
// it under taskset on one core). Each round plays a still second to each of them
// (untimed, values held), then QN_PEER_SECONDS seconds of audio (4 by default),
// in the audio thread's CPU time; the two go first in turn. A round prints both
// times per block and the ratio, the peer's time over ours: above 1 the plug-in is
// the faster. Every call is also timed on its own (the monotonic clock, net of its
// cost), and each block keeps its least time over the rounds, for the worst block.
//
// Automated: every parameter of the plug-in but Active and the bypass moves along
// its own sine (Vst3Player); of the Exciter, its continuous controls (input and
// output level, amount, drive, blend, scope frequency, ceiling frequency), each
// along its own sine across a range, set before every call; its switches stay at
// their defaults (so its ceiling filter stays off, as at defaults).
//
// Counters:
//   ratio_median, ratio_min, ratio_max   over the rounds
//   ours_rtf, peer_rtf                   medians over the rounds (audio seconds per
//                                        second of CPU time)
//   ours_worst_pct, peer_worst_pct       the worst block, each block's least time
//                                        over the rounds, as a share of its duration
//   ours_first_pct, peer_first_pct       the first block after the still second
//   ours_later_pct, peer_later_pct       the worst block but the first
//
// Without the Exciter on the LV2 path it says so and skips.
//
// Settings (environment):
//   QN_PEER_SECONDS    seconds of audio a round times (4)
//   QN_PEER_ROUNDS     rounds (14)
//   QN_PEER_EVICT_MIB  after each still second, write over this many MiB before the
//                      first timed block: the core's caches then hold none of either
//                      player's code or data, as when a busy machine's other work ran
//                      on the core (or its twin) during the stillness (0: off)
//   QN_PEER_CALLGRIND  under valgrind --tool=callgrind --instr-atstart=no, collect
//                      the plug-in's first timed block of the first round ("first",
//                      with --cache-sim=yes its cold cache lines), all its timed
//                      blocks ("all"), or the Exciter's first block ("peer-first")

#include "AudioThread.h"
#include "Lv2Host.h"
#include "Vst3Player.h"

#include <benchmark/benchmark.h>

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
#else
 #define CALLGRIND_START_INSTRUMENTATION
 #define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

namespace
{

const char* const exciterUri = "http://calf.sourceforge.net/plugins/Exciter";

class ExciterPlayer
{
public:
    ExciterPlayer (double r, int b) : host (exciterUri, r, b), rate (r), block (b)
    {
        if (! host.loaded())
            return;

        // Each control with the range its sine sweeps.
        const struct
        {
            const char* symbol;
            float low, high;
        } controls[] = {
            { "level_in", 0.5f, 2.0f }, { "level_out", 0.5f, 2.0f }, { "amount", 0.25f, 4.0f }, { "drive", 0.1f, 10.0f }, { "blend", -10.0f, 10.0f }, { "freq", 2000.0f, 12000.0f }, { "ceil", 10000.0f, 20000.0f }
        };

        for (const auto& c : controls)
            if (const int port = host.control (c.symbol); port >= 0)
                moving.push_back ({ port, c.low, c.high });

        automation = std::make_unique<qnbench::SineAutomation> ((int) moving.size(), 1.0);
        restartAutomation();
        const auto n = (size_t) (10.0 * rate) / (size_t) block * (size_t) block;
        left = qnbench::pinkNoise (n, 1);
        right = qnbench::pinkNoise (n, 2);
    }

    bool loaded() const noexcept { return host.loaded() && moving.size() == 7; }
    std::string error() const { return host.loaded() ? "the Exciter's controls are not the expected ones" : host.error(); }

    double play (bool automate)
    {
        if (automate)
        {
            const auto& values = automation->next();

            for (size_t k = 0; k < moving.size(); ++k)
                host.set (moving[k].port, moving[k].low + (moving[k].high - moving[k].low) * (float) values[k]);
        }

        const float* l = left.data() + position;
        const float* r = right.data() + position;
        position = (position + (size_t) block) % left.size();

        const double start = qnbench::monotonicSeconds();
        host.process (l, r, block);
        const double seconds = qnbench::monotonicSeconds() - start;
        sink += host.output (0)[0];
        return seconds;
    }

    void rewind() noexcept { position = 0; }

    // Each call takes the value of the plug-in's last point in the same block.
    void restartAutomation() { automation->restart ((double) (block - 16) / block); }

    float sink = 0.0f;

private:
    struct Moving
    {
        int port;
        float low, high;
    };
    qnbench::Lv2Host host;
    double rate;
    int block;
    std::vector<Moving> moving;
    std::unique_ptr<qnbench::SineAutomation> automation;
    std::vector<float> left, right;
    size_t position = 0;
};

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const auto n = v.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}

// The settings a run takes from its environment.
struct Settings
{
    double seconds = 4.0;
    int rounds = 14;
    size_t evictBytes = 0;
    // Which timed blocks callgrind collects.
    enum class Collect
    {
        none,
        first,
        all,
        peerFirst
    } collect = Collect::none;

    static Settings fromEnvironment()
    {
        Settings s;
        const auto number = [] (const char* name) { const char* v = std::getenv (name); return v != nullptr ? std::atof (v) : 0.0; };
        if (number ("QN_PEER_SECONDS") > 0.0)
            s.seconds = number ("QN_PEER_SECONDS");
        if (number ("QN_PEER_ROUNDS") >= 2.0)
            s.rounds = (int) number ("QN_PEER_ROUNDS");
        if (number ("QN_PEER_EVICT_MIB") > 0.0)
            s.evictBytes = (size_t) (number ("QN_PEER_EVICT_MIB") * 1048576.0);
        if (const char* cg = std::getenv ("QN_PEER_CALLGRIND"); cg != nullptr)
            s.collect = std::strcmp (cg, "first") == 0        ? Collect::first
                        : std::strcmp (cg, "all") == 0        ? Collect::all
                        : std::strcmp (cg, "peer-first") == 0 ? Collect::peerFirst
                                                              : Collect::none;
        return s;
    }
};

// Writes over a buffer larger than the core's caches, a cache line at a time (none
// when it has no bytes).
class Evictor
{
public:
    explicit Evictor (size_t bytes) : buffer (bytes) {}

    void run() noexcept
    {
        for (size_t i = 0; i < buffer.size(); i += 64)
            buffer[i] = (char) (buffer[i] + 1);
    }

private:
    std::vector<char> buffer;
};

// One player's round: the still second, then the timed blocks, each block's time
// kept as the least over the rounds so far. What comes back is the round's CPU time
// on this thread (the host's own share, its automation and clock reads, is a few
// percent of a call at most), which a preemption of the thread does not lengthen.
template <typename Player>
double playRound (Player& player, bool automate, int still, std::vector<double>& least, double clock,
                  const Settings& settings, Evictor& evictor, bool firstRound)
{
    player.rewind();
    player.restartAutomation();

    for (int i = 0; i < still; ++i)
        player.play (false);

    evictor.run();

    using Collect = Settings::Collect;
    constexpr bool ours = std::is_same_v<Player, qnbench::Vst3Player>;
    const bool collectFirst = firstRound && settings.collect == (ours ? Collect::first : Collect::peerFirst);
    const bool collectAll = ours && settings.collect == Collect::all;
    const double start = qnbench::threadCpuSeconds();

    for (size_t n = 0; n < least.size(); ++n)
    {
        if ((collectFirst || collectAll) && n == 0)
            CALLGRIND_START_INSTRUMENTATION;

        least[n] = std::min (least[n], std::max (0.0, player.play (automate) - clock));

        if (collectFirst && n == 0)
            CALLGRIND_STOP_INSTRUMENTATION;
    }

    if (collectAll)
        CALLGRIND_STOP_INSTRUMENTATION;

    return qnbench::threadCpuSeconds() - start;
}

void BM_PeerExciter (benchmark::State& state)
{
    const double rate = 48000.0;
    const int block = (int) state.range (0);
    const bool automate = state.range (1) != 0;
    const auto settings = Settings::fromEnvironment();
    const int rounds = settings.rounds;
    const double seconds = settings.seconds;
    const auto blocks = std::max<size_t> (2, (size_t) (seconds * rate / block));
    const int still = (int) (rate / block);
    const double blockSeconds = block / rate;

    ExciterPlayer peer (rate, block);

    if (! peer.loaded())
    {
        std::printf ("bench_peer: Calf Exciter (Debian's calf-plugins, LV2) is not available: %s; skipped\n",
                     peer.error().c_str());
        state.SkipWithError ("Calf Exciter is not installed (apt-get install calf-plugins)");
        return;
    }

    qnbench::Vst3Player ours (rate, block);

    if (! ours.loaded())
    {
        state.SkipWithError (("the VST3 bundle did not load: " + ours.error()).c_str());
        return;
    }

    Evictor evictor (settings.evictBytes);
    std::vector<double> ratios, oursRtf, peerRtf;
    std::vector<double> oursLeast (blocks, 1.0e9), peerLeast (blocks, 1.0e9);

    for (auto _ : state)
    {
        qnbench::onAudioThread ([&] {
            const double clock = qnbench::monotonicClockCost();
            ours.warmUp (automate);

            for (int r = 0; r < rounds; ++r)
            {
                double oursTotal = 0.0, peerTotal = 0.0;

                if (r % 2 == 0)
                {
                    oursTotal = playRound (ours, automate, still, oursLeast, clock, settings, evictor, r == 0);
                    peerTotal = playRound (peer, automate, still, peerLeast, clock, settings, evictor, r == 0);
                }
                else
                {
                    peerTotal = playRound (peer, automate, still, peerLeast, clock, settings, evictor, r == 0);
                    oursTotal = playRound (ours, automate, still, oursLeast, clock, settings, evictor, r == 0);
                }

                const double audio = (double) blocks * blockSeconds;
                ratios.push_back (peerTotal / oursTotal);
                oursRtf.push_back (audio / oursTotal);
                peerRtf.push_back (audio / peerTotal);
                std::printf ("  %s %4d samples, round %2d: ours %7.2f us/block (%6.1fx), Exciter %7.2f us/block (%6.1fx), ratio %.2f\n",
                             automate ? "automated" : "defaults ", block, r + 1,
                             1e6 * oursTotal / (double) blocks, oursRtf.back(),
                             1e6 * peerTotal / (double) blocks, peerRtf.back(), ratios.back());
            }
        });
    }

    std::fflush (stdout);
    state.counters["ratio_median"] = median (ratios);
    state.counters["ratio_min"] = *std::min_element (ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element (ratios.begin(), ratios.end());
    state.counters["ours_rtf"] = median (oursRtf);
    state.counters["peer_rtf"] = median (peerRtf);
    state.counters["ours_worst_pct"] = 100.0 * *std::max_element (oursLeast.begin(), oursLeast.end()) / blockSeconds;
    state.counters["peer_worst_pct"] = 100.0 * *std::max_element (peerLeast.begin(), peerLeast.end()) / blockSeconds;
    state.counters["ours_first_pct"] = 100.0 * oursLeast.front() / blockSeconds;
    state.counters["peer_first_pct"] = 100.0 * peerLeast.front() / blockSeconds;
    state.counters["ours_later_pct"] = 100.0 * *std::max_element (oursLeast.begin() + 1, oursLeast.end()) / blockSeconds;
    state.counters["peer_later_pct"] = 100.0 * *std::max_element (peerLeast.begin() + 1, peerLeast.end()) / blockSeconds;
    state.counters["evict_mib"] = (double) settings.evictBytes / 1048576.0;
    benchmark::DoNotOptimize (ours.sink + peer.sink);
}

} // namespace

BENCHMARK (BM_PeerExciter)
    ->ArgNames ({ "block", "automated" })
    ->Args ({ 32, 1 })
    ->Args ({ 512, 0 })
    ->Args ({ 512, 1 })
    ->Args ({ 32, 0 })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1);
