// Parameter slots and ramps of the engine: grid timing, pending changes,
// the drive ramp, banks and the Process laws.

#include "EngineHarness.h"

#include "unit/EngineRamp.h"
#include "unit/LcSection.h"
#include "unit/ParamLaws.h"

#include <gtest/gtest.h>

using namespace enginetest;
using kestrune::EngineSlots;

namespace {

// Value of a ramp at every clock from 0 to `until`, ticking once per sample.
template <typename R>
std::vector<float> trace(R& r, std::int64_t from, std::int64_t until)
{
    std::vector<float> v;
    for (std::int64_t c = from; c <= until; ++c)
    {
        r.tick(c);
        v.push_back(r.value());
    }
    return v;
}

// Per-sample gain that the changed engine applies relative to a reference
// copy fed the same input (the Output gain is the last stage).
std::vector<double> ratio(const Stereo& changed, const Stereo& ref)
{
    std::vector<double> g(changed.size());
    for (std::size_t i = 0; i < g.size(); ++i)
        g[i] = static_cast<double>(changed.l[i]) / static_cast<double>(ref.l[i]);
    return g;
}

} // namespace

TEST(EngineRamp, GridPointIsTheNextMultipleOfTheRampLength)
{
    struct Case
    {
        std::int64_t c, L, g;
    };
    for (const Case k : { Case { 0, 2560, 0 }, Case { 1, 2560, 2560 }, Case { 3000, 2560, 5120 },
                          Case { 5120, 2560, 5120 }, Case { 5121, 2560, 7680 }, Case { 7, 1, 7 } })
        EXPECT_EQ(kestrune::nextGridPoint(k.c, k.L), k.g) << k.c << " " << k.L;
}

TEST(EngineRamp, ChangeAtClock3000HoldsStepsFrom5120AndLandsOn7680)
{
    kestrune::Ramp r;
    r.jumpTo(1.0f);
    r.arm(2.0f, kestrune::nextGridPoint(3000, 2560), 2560);
    const auto v = trace(r, 3000, 8000);
    auto at = [&](std::int64_t c) { return v[static_cast<std::size_t>(c - 3000)]; };
    EXPECT_EQ(at(3000), 1.0f);
    EXPECT_EQ(at(5119), 1.0f);
    EXPECT_FLOAT_EQ(at(5120), 1.0f + 1.0f / 2560.0f);
    EXPECT_NEAR(at(7679), 2.0f, 1e-3f); // 2560 float additions
    EXPECT_EQ(at(7680), 2.0f);
    EXPECT_FALSE(r.armed);
    for (std::int64_t c = 5121; c < 7680; ++c)
        EXPECT_GT(at(c), at(c - 1)) << c;
}

TEST(EngineRamp, RearmedRampStartsFromTheValueReached)
{
    kestrune::Ramp r;
    r.jumpTo(0.0f);
    r.arm(1.0f, 0, 100);
    trace(r, 0, 49); // 50 steps: 0.5
    const float reached = r.value();
    r.arm(0.0f, 100, 100);
    EXPECT_EQ(r.value(), reached);
    trace(r, 50, 99);
    EXPECT_EQ(r.value(), reached); // holds until its grid point
    trace(r, 100, 200);
    EXPECT_EQ(r.value(), 0.0f);
}

TEST(EngineRamp, DriveFirstWindowAndPerChangeStepOncePerSample)
{
    const std::int64_t L = 2560;
    // A change before L - 1 glides in the first window only.
    kestrune::DriveRamp d;
    d.reset();
    d.change(2.0f, 0, L);
    for (std::int64_t c = 0; c < L; ++c)
        d.tick(c, L);
    EXPECT_EQ(d.current, 1.0f);
    for (std::int64_t c = L; c < 2 * L; ++c)
        d.tick(c, L);
    EXPECT_NEAR(d.current, 2.0f, 1e-3f);
    d.tick(2 * L, L);
    EXPECT_EQ(d.current, 2.0f);

    // A change at clock L, while the first window would step too: one ramp,
    // monotonic, no overshoot, landing on its own grid.
    for (const std::int64_t at : { L - 1, L, L + 512 })
    {
        kestrune::DriveRamp e;
        e.reset();
        e.change(1.5f, 0, L);
        std::int64_t c = 0;
        for (; c < at; ++c)
            e.tick(c, L);
        e.change(3.0f, c, L);
        float prev = e.current;
        for (; c < 4 * L; ++c)
        {
            e.tick(c, L);
            EXPECT_GE(e.current, prev - 1e-3f) << "at " << at << " clock " << c;
            EXPECT_LE(e.current, 3.0f + 1e-3f) << "at " << at << " clock " << c;
            prev = e.current;
        }
        EXPECT_EQ(e.current, 3.0f) << at;
    }
}

TEST(EngineSlotsTiming, OutputChangeWhileRunningStartsOnTheNextGridPoint)
{
    // 48 kHz, 512-sample blocks: L = 2560. A change at clock 3000 (after a
    // first block of 440) or 3072 has its grid point at 5120; a change at
    // exactly 5120 starts there.
    for (const std::size_t changeAt : { std::size_t { 3000 }, std::size_t { 3072 }, std::size_t { 5120 } })
    {
        auto ref = prepared();
        auto e = std::make_unique<Engine>(*ref);
        const Stereo in = noise(12800, 0.3f, 7);
        Stereo outE(in.size()), outR(in.size());
        const std::size_t lead = changeAt % 512;
        for (Engine* x : { e.get(), ref.get() })
        {
            Stereo& out = x == e.get() ? outE : outR;
            run(*x, in, out, 0, lead, 512);
            run(*x, in, out, lead, changeAt - lead, 512);
        }
        ASSERT_EQ(e->getCoreCount(), static_cast<std::int64_t>(changeAt));
        ASSERT_EQ(e->rampLength(), 2560);
        e->setParam(EngineSlots::output, 0.0f);
        run(*e, in, outE, changeAt, in.size() - changeAt, 512);
        run(*ref, in, outR, changeAt, in.size() - changeAt, 512);

        const float target = kestrune::ogLaw(0.0f);
        const auto g = ratio(outE, outR);
        for (std::size_t i = 0; i < 5120; ++i)
            ASSERT_TRUE(bitEqual(outE.l[i], outR.l[i])) << i;
        EXPECT_NEAR(g[5120], 1.0 + (target - 1.0) / 2560.0, 1e-6);
        for (std::size_t i = 5121; i < 7680; ++i)
            ASSERT_LT(g[i], g[i - 1] + 1e-6) << i;
        EXPECT_NEAR(g[7679], target, 1e-4);
        for (std::size_t i = 7680; i < in.size(); ++i)
            ASSERT_TRUE(bitEqual(outE.l[i], outR.l[i] * target)) << i;
        EXPECT_EQ(e->getOutputGain(), target);
    }
}

TEST(EngineSlotsTiming, PendingChangesLandOnTwiceTheRampLength)
{
    auto ref = prepared();
    auto e = prepared();
    // Two changes before the first block: the last target wins.
    e->setParam(EngineSlots::output, 1.0f);
    e->setParam(EngineSlots::output, 0.25f);
    e->setParam(EngineSlots::stereoExpander, 1.0f);
    const Stereo in = noise(8192, 0.3f, 3);
    Stereo mono(in.size());
    mono.r = mono.l = in.l; // width acts on the side only; mono isolates the output gain
    const Stereo outE = runAll(*e, mono, 512);
    const Stereo outR = runAll(*ref, mono, 512);

    const float target = kestrune::ogLaw(0.25f);
    const auto g = ratio(outE, outR);
    for (std::size_t i = 0; i < 2560; ++i)
        ASSERT_TRUE(bitEqual(outE.l[i], outR.l[i])) << i;
    EXPECT_NEAR(g[2560], 1.0 + (target - 1.0) / 2560.0, 1e-6);
    EXPECT_NEAR(g[5119], target, 1e-4);
    for (std::size_t i = 5120; i < in.size(); ++i)
        ASSERT_TRUE(bitEqual(outE.l[i], outR.l[i] * target)) << i;
    EXPECT_EQ(e->getStereoWidth(), kestrune::seLaw(1.0f));
}

TEST(EngineSlotsTiming, RepeatedValueChangesNothing)
{
    auto a = prepared();
    settle(*a, 4096, 512);
    auto b = std::make_unique<Engine>(*a);
    const Stereo in = noise(16384, 0.4f, 11);
    Stereo outA(in.size()), outB(in.size());
    const float values[] = { 0.8f, 0.3f, 0.6f, 0.2f, 0.9f, 0.1f, 0.7f, 0.9f, 0.3f };
    for (int s = 0; s < 9; ++s)
    {
        a->setParam(s, values[s]);
        b->setParam(s, values[s]);
    }
    run(*a, in, outA, 0, 3000, 500);
    run(*b, in, outB, 0, 3000, 500);
    for (int s = 0; s < 9; ++s)
        b->setParam(s, values[s]); // the same values again, mid-ramp
    run(*a, in, outA, 3000, in.size() - 3000, 500);
    run(*b, in, outB, 3000, in.size() - 3000, 500);
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        ASSERT_TRUE(bitEqual(outA.l[i], outB.l[i])) << i;
        ASSERT_TRUE(bitEqual(outA.r[i], outB.r[i])) << i;
    }
}

TEST(EngineSlotsTiming, DriveChangeDuringTheFirstWindowNeverOvershoots)
{
    // 64-sample blocks: L = 2432. Drive glides in the first window, and a
    // second change arrives on the very sample the window starts stepping.
    auto e = prepared(48000.0, 64);
    e->setParam(EngineSlots::drive, 1.0f);
    const Stereo z(64);
    Stereo out(64);
    for (int b = 0; b < 38; ++b)
        e->process(z.l.data(), z.r.data(), out.l.data(), out.r.data(), 64);
    ASSERT_EQ(e->getCoreCount(), 2432);
    ASSERT_EQ(e->rampLength(), 2432);
    EXPECT_EQ(e->getDriveGain(), 1.0f);
    const float target = kestrune::gDriveLaw(0.75f);
    e->setParam(EngineSlots::drive, 0.75f);
    float prev = e->getDriveGain();
    for (int b = 0; b < 200; ++b)
    {
        e->process(z.l.data(), z.r.data(), out.l.data(), out.r.data(), 64);
        EXPECT_GE(e->getDriveGain(), prev - 1e-3f) << b;
        EXPECT_LE(e->getDriveGain(), target + 1e-3f) << b;
        prev = e->getDriveGain();
    }
    EXPECT_EQ(e->getDriveGain(), target);
}

TEST(EngineSlotsTiming, LcRampCoversOneFactorthThenLandsOnTheTarget)
{
    struct Case
    {
        double rate;
        float fraction;
    };
    for (const Case k : { Case { 48000.0, 0.25f }, Case { 96000.0, 0.5f } })
    {
        auto e = prepared(k.rate, 512);
        settle(*e, 2048, 512);
        const std::int64_t L = e->rampLength();
        const auto before = e->getLcCoefficients();
        e->setParam(EngineSlots::lcEq, 1.0f);
        const auto target = kestrune::lcSection(1.0f, k.rate);
        const std::int64_t g = kestrune::nextGridPoint(e->getCoreCount(), L);
        settle(*e, static_cast<std::size_t>(g - e->getCoreCount()), 512);
        EXPECT_EQ(e->getLcCoefficients(), before) << k.rate;
        settle(*e, static_cast<std::size_t>(L), 512);
        for (std::size_t i = 0; i < 5; ++i)
        {
            const float expect = before[i] + (target[i] - before[i]) * k.fraction;
            EXPECT_NEAR(e->getLcCoefficients()[i], expect, 0.02f * std::fabs(target[i] - before[i]) + 1e-6f)
                << k.rate << " coefficient " << i;
        }
        settle(*e, 512, 512);
        EXPECT_EQ(e->getLcCoefficients(), target) << k.rate;
    }
}

TEST(EngineSlots, BanksFollowSlotTen)
{
    struct Case
    {
        float v;
        int bank;
    };
    for (const Case k : { Case { 0.0f, 0 }, Case { 0.16f, 0 }, Case { 0.4f, 1 }, Case { 0.5f, 2 },
                          Case { 1.0f, 3 }, Case { 2.0f, 3 }, Case { -1.0f, 0 } })
        EXPECT_EQ(EngineSlots::bankFor(k.v), k.bank) << k.v;

    auto e = prepared();
    e->setParam(EngineSlots::drive, 0.8f);
    e->setParam(EngineSlots::bank, 0.0f); // the product's value: no change
    EXPECT_EQ(e->getBank(), 0);
    e->setParam(EngineSlots::bank, 0.4f);
    EXPECT_EQ(e->getBank(), 1);
    EXPECT_EQ(e->getSlot(EngineSlots::drive), 0.5f); // bank 1 holds the initial values
    e->setParam(EngineSlots::drive, 0.3f);
    e->setParam(EngineSlots::bank, 0.0f);
    EXPECT_EQ(e->getSlot(EngineSlots::drive), 0.8f);
    e->setParam(EngineSlots::bank, 0.34f);
    EXPECT_EQ(e->getSlot(EngineSlots::drive), 0.3f);
}

TEST(EngineSlots, IgnoresSlotsOutsideTheRangeAndNonFiniteValues)
{
    auto e = prepared();
    e->setParam(EngineSlots::output, 0.2f);
    e->setParam(EngineSlots::output, std::nanf(""));
    e->setParam(EngineSlots::output, INFINITY);
    e->setParam(-1, 0.3f);
    e->setParam(12, 0.3f);
    EXPECT_EQ(e->getSlot(EngineSlots::output), 0.2f);
    settle(*e, 8192, 512);
    EXPECT_EQ(e->getOutputGain(), kestrune::ogLaw(0.2f));
}

TEST(EngineLaws, ProcessDryAndMidHighTable)
{
    struct Case
    {
        float v, dry, midHigh;
    };
    for (const Case k : { Case { 0.0f, 1.0f, 0.0f }, Case { 0.25f, 0.98046714f, 0.14702927f },
                          Case { 0.5f, 0.97475016f, 0.28509334f }, Case { 0.75f, 0.98046714f, 0.44108778f },
                          Case { 1.0f, 1.0f, 0.64937925f } })
    {
        EXPECT_NEAR(Engine::processDryTarget(k.v), k.dry, 6e-8f) << k.v;
        EXPECT_NEAR(Engine::processMidHighTarget(k.v), k.midHigh, 3e-8f) << k.v;
    }
}

TEST(EngineLaws, ProcessChangeGlidesDryAndMidHighGainsTogether)
{
    auto e = prepared();
    settle(*e, 5120, 512);
    e->setParam(EngineSlots::process, 0.5f);
    const std::int64_t g = kestrune::nextGridPoint(e->getCoreCount(), e->rampLength());
    settle(*e, static_cast<std::size_t>(g - e->getCoreCount()), 512);
    EXPECT_EQ(e->getDryGain(), 1.0f);
    EXPECT_EQ(e->section(0).mhGain(), 0.0f);
    settle(*e, 1280, 512);
    EXPECT_GT(e->getDryGain(), 0.97475016f);
    EXPECT_LT(e->getDryGain(), 1.0f);
    EXPECT_GT(e->section(0).mhGain(), 0.0f);
    EXPECT_LT(e->section(0).mhGain(), 0.28509334f);
    settle(*e, 2048, 512);
    EXPECT_EQ(e->getDryGain(), Engine::processDryTarget(0.5f));
    EXPECT_EQ(e->section(0).mhGain(), Engine::processMidHighTarget(0.5f));
    EXPECT_EQ(e->section(1).mhGain(), Engine::processMidHighTarget(0.5f));
}

TEST(EngineLaws, BassCompressionAtZeroIsInactive)
{
    auto e = prepared();
    e->setParam(EngineSlots::bassComp, 0.0f);
    EXPECT_EQ(e->getDetGain(), 0.0f);
    EXPECT_FALSE(e->isBassCompActive());
    const Stereo loud = sine(24000, 60.0, 48000.0, 0.9f);
    runAll(*e, loud, 512);
    EXPECT_FALSE(e->section(0).rowApplied());

    e->setParam(EngineSlots::bassComp, 1.0f);
    EXPECT_TRUE(e->isBassCompActive());
    const Stereo out = runAll(*e, loud, 512);
    EXPECT_TRUE(e->section(0).rowApplied());
    EXPECT_NEAR(e->getDetGain(), 47.808511f, 1e-4f);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_TRUE(std::isfinite(out.l[i]) && std::isfinite(out.r[i])) << i;
}

TEST(EngineSlots, BassSoundChangesAtOnceWithOneSharedBuild)
{
    auto e = prepared();
    settle(*e, 1024, 512);
    const auto builds = e->bassBuilds();
    const auto before = e->section(0).liveBass();
    e->setParam(EngineSlots::bassSound, 0.8f);
    EXPECT_EQ(e->bassBuilds(), builds + 1);
    EXPECT_NE(e->section(0).liveBass(), before);
    EXPECT_EQ(e->section(0).liveBass(), e->section(1).liveBass());
    e->setParam(EngineSlots::bassSound, 0.8f);
    e->setParam(EngineSlots::bassComp, 0.4f); // reinstalls the rows of the same position
    EXPECT_EQ(e->bassBuilds(), builds + 1);
}

// A Bass Sound change builds the rows in use, not all 64: with compression off
// that is row 63 alone, for both channels; with compression working, the rows
// its detector picks, each once, and none before it picks them (the static row
// 63 would be replaced by the detector's before it is heard).
TEST(EngineSlots, BassSoundChangeBuildsOnlyTheRowsInUse)
{
    auto e = prepared();
    settle(*e, 1024, 512);
    auto rows = e->bassRowsBuilt();
    e->setParam(EngineSlots::bassSound, 0.8f);
    EXPECT_EQ(e->bassRowsBuilt(), rows + 1);
    runAll(*e, sine(4096, 60.0, 48000.0, 0.9f), 512);
    EXPECT_EQ(e->bassRowsBuilt(), rows + 1);

    e->setParam(EngineSlots::bassComp, 1.0f);
    runAll(*e, sine(4096, 60.0, 48000.0, 0.9f), 512);
    rows = e->bassRowsBuilt();
    e->setParam(EngineSlots::bassSound, 0.3f);
    EXPECT_EQ(e->bassRowsBuilt(), rows);
    runAll(*e, sine(512, 60.0, 48000.0, 0.9f), 512);
    EXPECT_TRUE(e->section(0).rowApplied());
    EXPECT_GT(e->bassRowsBuilt(), rows);
    EXPECT_LT(e->bassRowsBuilt(), rows + 64);
}
