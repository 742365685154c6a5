#include "client/hw/HwUnitLayer.h"
#include "UnitLayerTestAccess.h"
#include "unit/LustrelTables.h"

#include "HwAllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using quarnel::hw::UnitLayer;
using LayerInside = UnitLayer::TestAccess;
using quarnel::unit::Entry;
using quarnel::unit::Table;

namespace
{
const Table& product() { return lustrel::calibrationTable; }

std::vector<float> constantRun (UnitLayer& layer, bool leftChannel, int length)
{
    std::vector<float> left ((size_t) length, 1.0f), right ((size_t) length, 1.0f);
    layer.process (left.data(), right.data(), length);
    return leftChannel ? left : right;
}
}

TEST (UnitLayer, ProductTableHoldsFiveEntriesInOrder)
{
    const auto& t = product();
    ASSERT_EQ (t.count, 5);
    EXPECT_STREQ (t.name, "Lustrel");
    EXPECT_FALSE (t.linked);

    const char* ids[] = { "process_freq", "lc_eq_freq", "intensity", "output_gain", "output_coupling" };
    const char* kinds[] = { "eq.freq", "eq.freq", "eq.gain", "static.gain", "static.lf" };
    const int modes[] = { 0, 0, 0, 1, 5 };

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_STREQ (t.entries[i].id, ids[i]);
        EXPECT_STREQ (t.entries[i].kind, kinds[i]);
        EXPECT_EQ (t.entries[i].mode, modes[i]);

        // Units 2 and 3 are nominal everywhere.
        for (int g = 0; g < 3; ++g)
        {
            EXPECT_EQ (t.entries[i].values[g][2], t.entries[i].values[g][0]);
            EXPECT_EQ (t.entries[i].values[g][3], t.entries[i].values[g][0]);
        }
    }
}

TEST (UnitLayer, ProductLayerUsesUnitOnePerChannel)
{
    UnitLayer layer (product());
    EXPECT_EQ (layer.getUnit(), 1);
    EXPECT_FALSE (LayerInside::linked (layer));
    EXPECT_EQ (LayerInside::gainEntry (layer), 3);
    EXPECT_EQ (LayerInside::lfEntry (layer), 4);

    layer.prepare (48000.0);
    EXPECT_DOUBLE_EQ (LayerInside::gainLeft (layer), std::pow (10.0, -0.002 / 20.0));
    EXPECT_DOUBLE_EQ (LayerInside::gainRight (layer), std::pow (10.0, -0.005 / 20.0));
    EXPECT_EQ (LayerInside::cutoffLeft (layer), 2.318);
    EXPECT_EQ (LayerInside::cutoffRight (layer), 2.2883);
    EXPECT_TRUE (LayerInside::highPassOn (layer));
}

TEST (UnitLayer, StepResponseAt48k)
{
    UnitLayer layer (product());
    layer.prepare (48000.0);
    const auto left = constantRun (layer, true, 4801);

    layer.prepare (48000.0);
    const auto right = constantRun (layer, false, 4801);

    EXPECT_NEAR (left[0], 0.9996181, 1e-6);
    EXPECT_NEAR (left[480], 0.8641351, 1e-6);
    EXPECT_NEAR (left[4800], 0.2329750, 1e-6);
    EXPECT_NEAR (right[0], 0.9992749, 1e-6);
    EXPECT_NEAR (right[480], 0.8654519, 1e-6);
    EXPECT_NEAR (right[4800], 0.2372818, 1e-6);
}

TEST (UnitLayer, StepResponseDoesNotDependOnBlockSize)
{
    UnitLayer whole (product()), pieces (product());
    whole.prepare (48000.0);
    pieces.prepare (48000.0);

    std::vector<float> a (1000, 1.0f), b (1000, 1.0f);
    whole.process (a.data(), nullptr, 1000);

    for (int start = 0, size = 1; start < 1000; start += size, size = size * 2 + 1)
        pieces.process (b.data() + start, nullptr, std::min (size, 1000 - start));

    EXPECT_EQ (a, b);
}

TEST (UnitLayer, ReferenceModeIsBitExactAndResumesFilterState)
{
    UnitLayer layer (product()), uninterrupted (product());
    layer.prepare (48000.0);
    uninterrupted.prepare (48000.0);

    std::vector<float> first (256), second (256), third (256);
    for (size_t i = 0; i < 256; ++i)
    {
        first[i] = std::sin (0.01f * (float) i);
        second[i] = 0.3f - 1e-7f * (float) i;
        third[i] = std::cos (0.02f * (float) i);
    }

    auto a1 = first, a3 = third, b1 = first, b3 = third;
    auto passed = second;

    layer.process (a1.data(), nullptr, 256);
    layer.setReference (true);
    layer.process (passed.data(), nullptr, 256);
    layer.setReference (false);
    layer.process (a3.data(), nullptr, 256);

    EXPECT_EQ (0, std::memcmp (passed.data(), second.data(), 256 * sizeof (float)));

    uninterrupted.process (b1.data(), nullptr, 256);
    uninterrupted.process (b3.data(), nullptr, 256);
    EXPECT_EQ (a3, b3);
}

TEST (UnitLayer, ZeroRateOnlyScales)
{
    UnitLayer layer (product());
    layer.prepare (0.0);
    EXPECT_FALSE (LayerInside::highPassOn (layer));

    float l[3] = { 1.0f, -0.5f, 0.25f }, r[3] = { 1.0f, 1.0f, 1.0f };
    layer.process (l, r, 3);
    EXPECT_EQ (l[1], (float) (-0.5 * LayerInside::gainLeft (layer)));
    EXPECT_EQ (r[2], (float) LayerInside::gainRight (layer));
}

TEST (UnitLayer, NullRightAndEmptyBlocks)
{
    UnitLayer layer (product());
    layer.prepare (44100.0);

    float l[4] = { 1, 1, 1, 1 };
    layer.process (l, nullptr, 4);
    EXPECT_LT (l[0], 1.0f);

    float untouched[2] = { 0.5f, 0.5f };
    layer.process (untouched, untouched, 0);
    layer.process (untouched, untouched, -3);
    EXPECT_EQ (untouched[0], 0.5f);
    EXPECT_EQ (untouched[1], 0.5f);
}

namespace
{
constexpr Entry fixtureEntries[] = {
    { "g1", "static.gain", "test", "first gain", 1, { { 0, 6, 6, 6 }, { 0, 6.0, 0, 0 }, { 0, -6.0, 0, 0 } } },
    { "g2", "static.gain", "test", "second gain", 1, { { 0, 20, 20, 20 }, { 0, 20, 20, 20 }, { 0, 20, 20, 20 } } },
    { "lf", "static.lf", "test", "coupling", 5, { { 0, 10, 10, 10 }, { 0, 30000, 0, 0 }, { 0, 5, 0, 0 } } },
    { "trim", "eq.freq", "test", "trim", 0, { { 1, 0.5, 0.5, 0.5 }, { 1, 0.5, 0.5, 0.5 }, { 1, 0.5, 0.5, 0.5 } } },
};
const Table fixture { "Fixture", fixtureEntries, 4, nullptr, 0, true };
const Table gainOnly { "GainOnly", fixtureEntries, 2, nullptr, 0, false };
}

TEST (UnitLayer, FirstEntryOfAKindWinsAndLinkedFlagIsNotFollowed)
{
    UnitLayer layer (fixture);
    EXPECT_FALSE (LayerInside::linked (layer));
    EXPECT_EQ (LayerInside::gainEntry (layer), 0);

    layer.prepare (48000.0);
    EXPECT_DOUBLE_EQ (LayerInside::gainLeft (layer), std::pow (10.0, 6.0 / 20.0));
    EXPECT_DOUBLE_EQ (LayerInside::gainRight (layer), std::pow (10.0, -6.0 / 20.0));
}

TEST (UnitLayer, CornerAtOrAboveHalfTheRateGivesNoFilter)
{
    UnitLayer layer (fixture);
    layer.prepare (48000.0); // left corner 30 kHz is above 24 kHz
    EXPECT_FALSE (LayerInside::highPassOn (layer));

    std::vector<float> l (4096, 1.0f), r (4096, 1.0f);
    layer.process (l.data(), r.data(), 4096);

    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << i;
        ASSERT_EQ (l[i], (float) LayerInside::gainLeft (layer)) << i;
    }

    layer.prepare (96000.0); // 30 kHz is below 48 kHz: designed and stable
    EXPECT_TRUE (LayerInside::highPassOn (layer));
    layer.process (l.data(), r.data(), 4096);
    for (auto x : l)
        ASSERT_TRUE (std::isfinite (x) && std::abs (x) < 4.0f);

    layer.prepare (60000.0); // exactly half the rate is refused as well
    EXPECT_FALSE (LayerInside::highPassOn (layer));
}

TEST (UnitLayer, MissingEntriesAndUnknownUnitGiveNeutralValues)
{
    UnitLayer noLf (gainOnly);
    EXPECT_EQ (LayerInside::lfEntry (noLf), -1);
    noLf.prepare (48000.0);
    EXPECT_FALSE (LayerInside::highPassOn (noLf));
    EXPECT_EQ (LayerInside::cutoffLeft (noLf), 0.0);

    UnitLayer none (product());
    LayerInside::setUnit (none, 4);
    none.prepare (48000.0);
    EXPECT_EQ (LayerInside::gainLeft (none), 1.0);
    EXPECT_EQ (LayerInside::gainRight (none), 1.0);
    EXPECT_FALSE (LayerInside::highPassOn (none));
    EXPECT_EQ (none.valueFor (0, 0), 1.0); // a factor's neutral value
    EXPECT_EQ (none.valueFor (3, 1), 0.0); // an offset's neutral value

    float x[2] = { 0.7f, -0.1f };
    none.process (x, nullptr, 2);
    EXPECT_EQ (x[0], 0.7f);
    EXPECT_EQ (x[1], -0.1f);
}

TEST (UnitLayer, ProcessAllocatesNothing)
{
    if (! quarnel::hw::test::AllocationCounter::available())
        GTEST_SKIP() << "allocation counting is unavailable in this build";

    UnitLayer layer (product());
    layer.prepare (44100.0);
    std::vector<float> l (512, 0.25f), r (512, -0.25f);

    quarnel::hw::test::AllocationCounter::Window window;
    for (int k = 0; k < 16; ++k)
    {
        layer.process (l.data(), r.data(), 512);
        layer.process (l.data(), nullptr, 17);
    }
    layer.reset();
    EXPECT_EQ (window.count(), 0u);
}
