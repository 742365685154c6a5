// The engine as a whole: rate classes, the dry path and the Active
// crossfade, copies, block splitting, reset, bad input and every rate.

#include "EngineHarness.h"

#include "unit/EngineDenormals.h"
#include "unit/ParamLaws.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <thread>

using namespace enginetest;
using kestrune::EngineSlots;
using kestrune::RateClass;

namespace {

// Sets every slot the way the product's port does, Active included.
void setAll(Engine& e, const std::array<float, 10>& v)
{
    for (int s = 0; s < 10; ++s)
        e.setParam(s, v[static_cast<std::size_t>(s)]);
    e.setParam(EngineSlots::bank, 0.0f);
    e.setParam(EngineSlots::kill, 0.0f);
}

void expectBitEqual(const Stereo& a, const Stereo& b, std::size_t from, std::size_t to, const char* what)
{
    for (std::size_t i = from; i < to; ++i)
    {
        ASSERT_TRUE(bitEqual(a.l[i], b.l[i])) << what << " left " << i << ": " << a.l[i] << " vs " << b.l[i];
        ASSERT_TRUE(bitEqual(a.r[i], b.r[i])) << what << " right " << i << ": " << a.r[i] << " vs " << b.r[i];
    }
}

void expectDelayedInput(const Stereo& out, const Stereo& in, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i)
    {
        ASSERT_TRUE(bitEqual(out.l[i], in.l[i - 16])) << i;
        ASSERT_TRUE(bitEqual(out.r[i], in.r[i - 16])) << i;
    }
}

const std::array<float, 10> kBusy { 0.7f, 0.3f, 0.6f, 0.35f, 0.8f, 0.6f, 0.7f, 0.5f, 0.45f, 1.0f };

// A settled engine with busy settings and a copy of it that is never toggled.
struct ToggleRun
{
    std::unique_ptr<Engine> e = prepared();
    std::unique_ptr<Engine> ref;
    Stereo in, out, outRef;

    ToggleRun(std::size_t n, std::uint32_t seed) : in(noise(n, 0.4f, seed)), out(n), outRef(n)
    {
        setAll(*e, kBusy);
        settle(*e, 5120, 512);
        ref = std::make_unique<Engine>(*e);
    }
    void to(std::size_t from, std::size_t until) { run(*e, in, out, from, until - from, 512); }
    void finish(std::size_t from)
    {
        to(from, in.size());
        run(*ref, in, outRef, 0, in.size(), 512);
    }
};

} // namespace

TEST(EngineFrame, RateClassesUseOpenWindows)
{
    struct Case
    {
        double rate;
        RateClass cls;
        float aDet;
    };
    const float a48 = 2.5228297e-4f, a44 = 2.7459065e-4f, a88 = 1.3730476e-4f, a96 = 1.2614945e-4f;
    for (const Case k : { Case { 43000, RateClass::k48, a48 }, Case { 43001, RateClass::k44, a44 },
                          Case { 44100, RateClass::k44, a44 }, Case { 44999, RateClass::k44, a44 },
                          Case { 45000, RateClass::k48, a48 }, Case { 87000, RateClass::k48, a48 },
                          Case { 88200, RateClass::k88, a88 }, Case { 89000, RateClass::k48, a48 },
                          Case { 95001, RateClass::k96, a96 }, Case { 97000, RateClass::k48, a48 },
                          Case { 192000, RateClass::k48, a48 } })
    {
        auto e = prepared(k.rate);
        EXPECT_EQ(e->getRateClass(), k.cls) << k.rate;
        EXPECT_EQ(e->getADet(), k.aDet) << k.rate;
    }
    auto e = prepared(96000.0);
    e->prepare(0.0, 512);
    e->prepare(-1.0, 512);
    e->prepare(std::nan(""), 512);
    EXPECT_EQ(e->getSampleRate(), 96000.0);
}

TEST(EngineFrame, RampLengthFollowsRateAndBlock)
{
    struct Case
    {
        double rate;
        int block;
        std::int64_t L;
    };
    for (const Case k : { Case { 48000, 512, 2560 }, Case { 48000, 64, 2432 }, Case { 44100, 441, 2205 },
                          Case { 96000, 512, 5120 }, Case { 22050, 256, 1280 } })
    {
        auto e = prepared(k.rate);
        settle(*e, static_cast<std::size_t>(k.block), k.block);
        EXPECT_EQ(e->getBlockLength(), k.block);
        EXPECT_EQ(e->rampLength(), k.L) << k.rate << " " << k.block;
    }
}

TEST(EngineFrame, CrossfadeHoldsUntilItsGridPointAndEndsFullyDry)
{
    // 48 kHz, 512-sample blocks: Active off at sample 1536 holds the mix until
    // 2560, fades over 2560 samples and is exactly dry from 5120 on.
    auto e = prepared();
    setAll(*e, kBusy);
    auto ref = std::make_unique<Engine>(*e);
    const Stereo in = noise(12800, 0.4f, 5);
    Stereo out(in.size()), outRef(in.size());
    run(*e, in, out, 0, 1536, 512);
    run(*ref, in, outRef, 0, 1536, 512);
    e->setParam(EngineSlots::active, 0.0f);
    EXPECT_FALSE(e->isEngaged());

    run(*e, in, out, 1536, 1024, 512);
    EXPECT_EQ(e->getFadeStart(), 2560);
    EXPECT_EQ(e->getDryWeight(), 0.0f);
    run(*e, in, out, 2560, 512, 512);
    EXPECT_NEAR(e->getDryWeight(), 512.0f / 2560.0f, 1e-5f);
    run(*e, in, out, 3072, 2048, 512);
    EXPECT_TRUE(e->isFading());
    EXPECT_NEAR(e->getDryWeight(), 1.0f, 1e-4f);
    run(*e, in, out, 5120, in.size() - 5120, 512);
    EXPECT_FALSE(e->isFading());
    EXPECT_EQ(e->getDryWeight(), 1.0f);
    EXPECT_EQ(e->getWetWeight(), 0.0f);

    run(*ref, in, outRef, 1536, in.size() - 1536, 512);
    for (std::size_t i = 1536; i < 2560; ++i)
        ASSERT_NEAR(out.l[i], outRef.l[i], 1e-6f) << i;
    expectDelayedInput(out, in, 5120, in.size());
}

TEST(EngineFrame, DisengagedOutputIsTheInputDelayedBy16AndTheClockStops)
{
    auto e = prepared();
    setAll(*e, kBusy);
    settle(*e, 1024, 512);
    e->setParam(EngineSlots::active, 0.0f);
    settle(*e, 8192, 512);
    ASSERT_FALSE(e->isFading());
    const std::int64_t clock = e->getCoreCount();
    const Stereo in = noise(5000, 0.9f, 9);
    Stereo out(in.size());
    // Odd block sizes, and the ring carries across them.
    run(*e, in, out, 0, 1000, 333);
    run(*e, in, out, 1000, 4000, 4096);
    expectDelayedInput(out, in, 16, in.size());
    EXPECT_EQ(e->getCoreCount(), clock);

    // Kill takes the processed path out the same way.
    auto k = prepared();
    setAll(*k, kBusy);
    k->setParam(EngineSlots::kill, 1.0f);
    const Stereo outK = runAll(*k, noise(12288, 0.5f, 2), 512);
    const Stereo inK = noise(12288, 0.5f, 2);
    expectDelayedInput(outK, inK, 5120, inK.size());
}

TEST(EngineFrame, ReengagingFromDryWaitsAndResumesFromSilence)
{
    auto e = prepared();
    setAll(*e, kBusy);
    const Stereo loud = noise(5120, 0.8f, 4);
    runAll(*e, loud, 512);
    e->setParam(EngineSlots::active, 0.0f);
    runAll(*e, noise(6144, 0.8f, 8), 512); // fade done: fully dry
    ASSERT_EQ(e->getDryWeight(), 1.0f);
    ASSERT_EQ(e->getProcessCount(), 11264);

    // Continue with the tail of a signal, then silence: until the fade
    // starts (12800) the output is the delayed dry signal; from then on the
    // processed path starts from cleared histories, so silence stays exact.
    Stereo in(6656);
    const Stereo tail = noise(16, 0.8f, 13);
    for (std::size_t i = 0; i < 16; ++i)
    {
        in.l[i] = tail.l[i];
        in.r[i] = tail.r[i];
    }
    e->setParam(EngineSlots::active, 1.0f);
    const Stereo out = runAll(*e, in, 512);
    EXPECT_EQ(e->getFadeStart(), 12800);
    EXPECT_FALSE(e->isFading());
    expectDelayedInput(out, in, 16, in.size());
    for (std::size_t i = 32; i < out.size(); ++i)
        ASSERT_EQ(out.l[i], 0.0f) << i;
}

TEST(EngineFrame, ReversingAFadeBeforeItStartsKeepsTheProcessedOutput)
{
    ToggleRun t(15360, 6);
    t.to(0, 512);
    t.e->setParam(EngineSlots::active, 0.0f);
    t.to(512, 1536);
    t.e->setParam(EngineSlots::active, 1.0f); // before the fade began: nothing is heard
    t.finish(1536);
    for (std::size_t i = 0; i < t.in.size(); ++i)
    {
        ASSERT_NEAR(t.out.l[i], t.outRef.l[i], 2e-6f) << i;
        ASSERT_NEAR(t.out.r[i], t.outRef.r[i], 2e-6f) << i;
    }
    EXPECT_TRUE(t.e->isEngaged());
    EXPECT_EQ(t.e->getDryWeight(), 0.0f);
}

TEST(EngineFrame, ReversingAFadePartWayHoldsTheReachedMix)
{
    ToggleRun t(12800, 16);
    t.to(0, 1536);
    t.e->setParam(EngineSlots::active, 0.0f); // fades on 2560 .. 5119
    t.to(1536, 3584);
    t.e->setParam(EngineSlots::active, 1.0f); // part-way: the processed path is audible
    const float wet = t.e->getWetWeight();
    ASSERT_GT(wet, 0.5f);
    ASSERT_LT(wet, 0.7f);
    t.finish(3584);
    EXPECT_EQ(t.e->getFadeStart(), 5120 + 5120); // the engine had run 5120 samples before
    // Until the new fade starts the mix holds; the processed path was not
    // cleared, so it is the reference's processed output.
    for (std::size_t i = 3584; i < 5120; ++i)
    {
        const float dry = t.in.l[i - 16];
        ASSERT_NEAR(t.out.l[i], dry + (t.outRef.l[i] - dry) * wet, 2e-6f) << i;
    }
    for (std::size_t i = 7681; i < t.in.size(); ++i)
        ASSERT_NEAR(t.out.l[i], t.outRef.l[i], 2e-6f) << i;
}

TEST(EngineFrame, NoJumpAcrossAnyActiveToggleSequence)
{
    // The processed path is louder than the dry one (Output at its maximum),
    // so any switch between them that is not a fade shows as a jump far
    // larger than the signal's own step. (A fade-in from fully dry restarts
    // the processed path from silence; its start-up, weighted by the first
    // samples of the fade, stays well inside the step of a 200 Hz tone.)
    const std::size_t lead = 10240; // settles the ramps on the same signal
    const Stereo in = sine(lead + 153600, 200.0, 48000.0, 0.4f);
    const float ownStep = maxStep(in, 0, in.size());
    const float gainMax = kestrune::ogLaw(1.0f);
    const float bound = 1.05f * gainMax * ownStep + 1.1f * (gainMax + 1.0f) * 0.4f / 2560.0f;

    for (std::uint32_t seed = 1; seed <= 6; ++seed)
    {
        auto e = prepared();
        setAll(*e, { 0.5f, 0.5f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f });
        Stereo out(in.size());
        run(*e, in, out, 0, lead, 512);
        std::uint32_t x = seed * 747796405u;
        bool active = true;
        int toggles = 0;
        for (std::size_t b = lead / 512; b < in.size() / 512; ++b)
        {
            x = x * 1664525u + 1013904223u;
            if ((x >> 24) < 64)
            {
                active = !active;
                ++toggles;
                e->setParam(EngineSlots::active, active ? 1.0f : 0.0f);
            }
            run(*e, in, out, b * 512, 512, 512);
        }
        EXPECT_GT(toggles, 40);
        EXPECT_LE(maxStep(out, lead, out.size()), bound) << "seed " << seed;
    }
}

TEST(EngineFrame, CopyMadeMidRunProducesBitIdenticalOutput)
{
    auto e = prepared(44100.0, 441);
    setAll(*e, kBusy);
    const Stereo in = noise(44100, 0.5f, 21);
    Stereo outA(in.size()), outB(in.size());
    run(*e, in, outA, 0, 4410, 441);
    e->setParam(EngineSlots::active, 0.0f);    // a fade,
    e->setParam(EngineSlots::bassSound, 0.8f); // new bass rows,
    e->setParam(EngineSlots::midHiTune, 0.1f); // a tune glide
    run(*e, in, outA, 4410, 882, 441);
    Engine copy;
    copy = *e;
    copy = copy; // self-assignment is harmless
    for (Engine* x : { e.get(), &copy })
    {
        x->setParam(EngineSlots::process, 0.2f);
        x->setParam(EngineSlots::active, 1.0f);
    }
    run(*e, in, outA, 5292, in.size() - 5292, 441);
    run(copy, in, outB, 5292, in.size() - 5292, 441);
    expectBitEqual(outA, outB, 5292, in.size(), "copy");
}

// The per-sample loop's AVX form and its plain form give the same output bit
// for bit at both oversampling factors, with every slot moving on every block
// (glides waiting and running, compression rows switching, a fade), in
// blocks of a few lengths.
TEST(EngineFrame, BothFormsOfTheLoopGiveTheSameOutput)
{
    if (!kestrune::hasWideLanes())
        GTEST_SKIP() << "this processor has no AVX form";

    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE(rate);
        auto wide = prepared(rate, 64);
        auto narrow = prepared(rate, 64);
        narrow->useWideLanes(false);
        ASSERT_TRUE(wide->usesWideLanes());
        ASSERT_FALSE(narrow->usesWideLanes());

        const Stereo in = noise(static_cast<std::size_t>(rate / 4), 0.7f, 5);
        Stereo outWide(in.size()), outNarrow(in.size());
        std::size_t at = 0;
        for (int b = 0; at < in.size(); ++b)
        {
            const int n = std::min<int>(b % 3 == 0 ? 32 : (b % 3 == 1 ? 64 : 7), static_cast<int>(in.size() - at));
            for (Engine* e : { wide.get(), narrow.get() })
            {
                for (int slot = 0; slot < 9; ++slot)
                    e->setParam(slot, 0.5f + 0.45f * std::sin(0.01f * static_cast<float>(b) * static_cast<float>(slot + 1)));
                e->setParam(EngineSlots::active, b / 300 % 2 == 0 ? 1.0f : 0.0f);
                run(*e, in, e == wide.get() ? outWide : outNarrow, at, static_cast<std::size_t>(n), n);
            }
            at += static_cast<std::size_t>(n);
        }
        expectBitEqual(outWide, outNarrow, 0, in.size(), "wide");
    }
}

TEST(EngineFrame, OneBlockOf1000EqualsBlocksOf512And488)
{
    auto a = prepared();
    setAll(*a, kBusy);
    settle(*a, 10240, 512);
    a->setParam(EngineSlots::output, 0.3f); // a ramp running across the blocks
    a->setParam(EngineSlots::intensity, 0.9f);
    a->setParam(EngineSlots::active, 0.0f); // and a fade
    settle(*a, 2048, 512);
    auto b = std::make_unique<Engine>(*a);
    const Stereo in = noise(1000, 0.5f, 17);
    Stereo outA(1000), outB(1000);
    a->process(in.l.data(), in.r.data(), outA.l.data(), outA.r.data(), 1000);
    run(*b, in, outB, 0, 512, 512);
    run(*b, in, outB, 512, 488, 512);
    expectBitEqual(outA, outB, 0, 1000, "split");
}

TEST(EngineFrame, NothingOfEarlierAudioSurvivesReset)
{
    auto a = prepared();
    auto b = prepared();
    for (Engine* e : { a.get(), b.get() })
        setAll(*e, { 0.8f, 0.3f, 1.0f, 0.2f, 1.0f, 0.7f, 1.0f, 0.6f, 0.55f, 1.0f });
    runAll(*a, noise(5120, 0.9f, 31), 512);
    settle(*b, 5120, 512);
    a->reset();
    b->reset();
    const Stereo in = noise(20480, 0.3f, 32);
    expectBitEqual(runAll(*a, in, 512), runAll(*b, in, 512), 0, in.size(), "after reset");
}

// A bad block (a non-finite sample, or one beyond +-1000) comes out as silence
// and clears the signal history only: the landed gains stay, and from the next
// block on the engine plays exactly like one with the same settings whose
// history is silence.
TEST(EngineFrame, ABadBlockGivesSilenceAndClearsTheSignalHistoryOnly)
{
    std::array<float, 10> after = kBusy;
    after[EngineSlots::drive] = 0.95f;

    for (const float bad : { std::nanf(""), INFINITY, -INFINITY, 1000.5f, -1e30f })
    {
        // Drive changed while running, and landed.
        auto e = prepared();
        setAll(*e, kBusy);
        runAll(*e, noise(8192, 0.5f, 41), 512);
        e->setParam(EngineSlots::drive, after[EngineSlots::drive]);
        runAll(*e, noise(8192, 0.5f, 45), 512);
        const float drive = kestrune::gDriveLaw(after[EngineSlots::drive]);
        ASSERT_EQ(e->getDriveGain(), drive);
        const float output = e->getOutputGain(), width = e->getStereoWidth(), dry = e->getDryGain();
        const float intensity = e->getIntensityGain(), aDet = e->getADet(), detGain = e->getDetGain();

        // The same settings from the start, on silence only.
        auto ref = prepared();
        setAll(*ref, after);
        settle(*ref, 16384, 512);
        ASSERT_EQ(ref->getDriveGain(), drive);

        Stereo in = noise(512, 0.5f, 42);
        in.r[100] = bad;
        const Stereo out = runAll(*e, in, 512);
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE(out.l[i] == 0.0f && out.r[i] == 0.0f) << bad << " " << i;
        EXPECT_TRUE(e->isEngaged());

        const Stereo next = noise(8192, 0.5f, 43);
        Stereo a(next.size()), b(next.size());
        for (std::size_t at = 0; at < next.size(); at += 512)
        {
            run(*e, next, a, at, 512, 512);
            run(*ref, next, b, at, 512, 512);
            ASSERT_EQ(e->getDriveGain(), drive) << bad << " " << at;
            ASSERT_EQ(e->getOutputGain(), output) << bad << " " << at;
            ASSERT_EQ(e->getStereoWidth(), width) << bad << " " << at;
            ASSERT_EQ(e->getDryGain(), dry) << bad << " " << at;
            ASSERT_EQ(e->getIntensityGain(), intensity) << bad << " " << at;
            ASSERT_EQ(e->getADet(), aDet) << bad << " " << at;
            ASSERT_EQ(e->getDetGain(), detGain) << bad << " " << at;
        }
        expectBitEqual(a, b, 0, next.size(), "after bad block");
    }

    // The largest input still taken as signal plays.
    auto e = prepared();
    setAll(*e, kBusy);
    Stereo loud = noise(1024, 0.5f, 46);
    loud.l[700] = 1000.0f;
    loud.r[701] = -1000.0f;
    const Stereo out = runAll(*e, loud, 512);
    float peak = 0.0f;
    for (std::size_t i = 512; i < out.size(); ++i)
        peak = std::max(peak, std::fabs(out.l[i]));
    EXPECT_GT(peak, 1.0f);
}

// Finite input far beyond any signal, with every setting up: the block is
// silenced and nothing of it drains out of the filters afterwards.
TEST(EngineFrame, HugeFiniteInputLeavesNothingBehind)
{
    for (const float huge : { 1e30f, FLT_MAX, 2000.0f })
    {
        auto e = prepared();
        std::array<float, 10> up {};
        up.fill(1.0f);
        setAll(*e, up);
        const Stereo quiet = noise(8192, 0.5f, 47);
        Stereo ref = runAll(*e, quiet, 512);
        Engine copy = *e;

        Stereo in(512);
        for (std::size_t i = 0; i < 512; ++i)
            in.l[i] = in.r[i] = (i % 2 != 0) ? huge : -huge;
        const Stereo out = runAll(*e, in, 512);
        for (std::size_t i = 0; i < 512; ++i)
            ASSERT_TRUE(out.l[i] == 0.0f && out.r[i] == 0.0f) << huge << " " << i;

        // Afterwards no louder than the same settings ever play this noise.
        float bound = 0.0f;
        const Stereo more = noise(48000, 0.5f, 48);
        for (const Stereo& s : { ref, runAll(copy, more, 512) })
            for (std::size_t i = 0; i < s.size(); ++i)
                bound = std::max({ bound, std::fabs(s.l[i]), std::fabs(s.r[i]) });
        const Stereo after = runAll(*e, more, 512);
        for (std::size_t i = 0; i < after.size(); ++i)
            ASSERT_TRUE(std::fabs(after.l[i]) <= bound && std::fabs(after.r[i]) <= bound)
                << huge << " " << i << " " << after.l[i] << " bound " << bound;
    }
}

TEST(EngineFrame, EmptyBlocksChangeNothing)
{
    auto e = prepared();
    settle(*e, 1024, 512);
    float buf[4] = {};
    e->process(buf, buf + 1, buf + 2, buf + 3, 0);
    e->process(buf, buf + 1, buf + 2, buf + 3, -5);
    e->process(nullptr, buf, buf + 2, buf + 3, 1);
    EXPECT_EQ(e->getProcessCount(), 1024);
    EXPECT_EQ(e->getCoreCount(), 1024);
    EXPECT_EQ(e->getBlockLength(), 512);
}

TEST(EngineFrame, BlocksLongerThan4096KeepTheRampLength)
{
    auto e = prepared();
    settle(*e, 1024, 512);
    ASSERT_EQ(e->rampLength(), 2560);
    e->setParam(EngineSlots::active, 0.0f);
    const Stereo in = noise(5000, 0.5f, 19);
    Stereo out(in.size());
    e->process(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 5000);
    EXPECT_EQ(e->getBlockLength(), 512);
    EXPECT_EQ(e->rampLength(), 2560);
    EXPECT_EQ(e->getFadeStart(), 2560);
    EXPECT_EQ(e->getProcessCount(), 6024);
    EXPECT_EQ(e->getCoreCount(), 6024);
}

TEST(EngineFrame, EveryRateRunsFiniteAndBounded)
{
    for (const double rate : { 8000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0,
                               176400.0, 192000.0 })
    {
        for (const auto& v : { std::array<float, 10> { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 },
                               std::array<float, 10> { 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 }, kBusy })
        {
            auto e = prepared(rate);
            setAll(*e, v);
            Stereo in = noise(24576, 0.9f, 51);
            const Stereo s = sine(in.size(), 50.0, rate, 0.9f);
            for (std::size_t i = 0; i < in.size(); ++i)
                in.l[i] += s.l[i];
            const Stereo out = runAll(*e, in, 512);
            float peak = 0.0f;
            for (std::size_t i = 0; i < out.size(); ++i)
            {
                ASSERT_TRUE(std::isfinite(out.l[i]) && std::isfinite(out.r[i])) << rate << " " << i;
                peak = std::max({ peak, std::fabs(out.l[i]), std::fabs(out.r[i]) });
            }
            EXPECT_LE(peak, 30.93f * kestrune::ogLaw(1.0f)) << rate;
            EXPECT_GT(peak, 0.01f) << rate;
        }
    }
}

TEST(EngineFrame, RatesTooLowForARampLengthStillRun)
{
    for (const double rate : { 1.0, 5.0, 9.0 })
    {
        auto e = prepared(rate, 64);
        setAll(*e, kBusy);
        e->setParam(EngineSlots::active, 0.0f);
        runAll(*e, noise(256, 0.5f, 2), 64);
        e->setParam(EngineSlots::output, 0.2f); // changes while running need a grid
        e->setParam(EngineSlots::active, 1.0f);
        const Stereo out = runAll(*e, noise(4096, 0.5f, 3), 64);
        EXPECT_GE(e->rampLength(), 1) << rate;
        EXPECT_FALSE(e->isFading()) << rate;
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE(std::isfinite(out.l[i]) && std::isfinite(out.r[i])) << rate << " " << i;
    }
}

TEST(EngineSignal, MonoInputGivesIdenticalChannels)
{
    for (const float widthPos : { 0.0f, 0.5f, 1.0f })
    {
        auto e = prepared();
        auto v = kBusy;
        v[7] = widthPos;
        setAll(*e, v);
        Stereo in = noise(16384, 0.6f, 61);
        in.r = in.l;
        const Stereo out = runAll(*e, in, 512);
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE(bitEqual(out.l[i], out.r[i])) << widthPos << " " << i;
    }
}

TEST(EngineSignal, SettledDefaultsHaveUnityGains)
{
    auto e = prepared();
    setAll(*e, { 0.5f, 0.5f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 0.5f, 1.0f });
    settle(*e, 8192, 512);
    EXPECT_EQ(e->getDriveGain(), 1.0f);
    EXPECT_EQ(e->getStereoWidth(), 1.0f);
    EXPECT_EQ(e->getOutputGain(), 1.0f);
    EXPECT_EQ(e->getDryGain(), 1.0f);
    EXPECT_EQ(e->getIntensityGain(), 0.0f);
    EXPECT_EQ(e->section(0).mhGain(), 0.0f);

    // With Process and Intensity at 0 the processed path is the dry signal
    // through the decimator's polyphase (delay 15.25): a slow sine comes out
    // nearly unchanged, about 16 samples late.
    const Stereo in = sine(9600, 100.0, 48000.0, 0.25f);
    const Stereo out = runAll(*e, in, 512);
    for (std::size_t i = 1000; i < in.size(); ++i)
        ASSERT_NEAR(out.l[i], in.l[i - 16], 0.25f * 0.02f) << i;
}

TEST(EngineSignal, IndependentEnginesOnTwoThreadsMatchSerialRuns)
{
    auto work = [](std::uint32_t seed, Stereo& out) {
        auto e = prepared(44100.0, 256);
        setAll(*e, kBusy);
        const Stereo in = noise(44100, 0.5f, seed);
        out = Stereo(in.size());
        for (std::size_t b = 0; b * 256 < in.size(); ++b)
        {
            e->setParam(EngineSlots::bassSound, static_cast<float>(b % 50) / 49.0f);
            run(*e, in, out, b * 256, std::min<std::size_t>(256, in.size() - b * 256), 256);
        }
    };
    Stereo s1, s2, p1, p2;
    work(71, s1);
    work(72, s2);
    std::thread t1([&] { work(71, p1); });
    std::thread t2([&] { work(72, p2); });
    t1.join();
    t2.join();
    expectBitEqual(s1, p1, 0, s1.size(), "thread 1");
    expectBitEqual(s2, p2, 0, s2.size(), "thread 2");
}

TEST(EngineDenormals, ScopedGuardFlushesAndRestores)
{
    volatile float tiny = 1e-30f;
    volatile float scale = 1e-10f;
    {
        kestrune::ScopedFlushDenormals guard;
        const float r = tiny * scale;
        EXPECT_EQ(r, 0.0f);
    }
    const float r = tiny * scale;
    EXPECT_GT(r, 0.0f);
}
