/*
 * Pins down how a sample rate is sorted into a class, which table index each class gets, and how
 * far a rate is oversampled. The second half covers the two orders in which a filter section's
 * five coefficients are kept. Index mappings are checked first, then whole arrays, then the fields
 * of a section filled in one order and read back in the other.
 */
#include "unit/RateClass.h"
#include "unit/SectionOrder.h"
#include "unit/SvfSection.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestrune {
namespace {

struct RateCase
{
    double rate;
    RateClass cls;
};

// Three open windows pick a special class: 43000 to 45000, 87000 to 89000 and 95000 to 97000, with
// the bounds themselves left out. Other rates, including zero, negative values and NaN, fall back
// to k48.
TEST(RateClass, StrictWindowBounds)
{
    // clang-format off
    const RateCase cases[] = {
        { 43000.0, RateClass::k48 }, { 43001.0, RateClass::k44 }, { 44100.0, RateClass::k44 },
        { 44999.0, RateClass::k44 }, { 45000.0, RateClass::k48 }, { 48000.0, RateClass::k48 },
        { 87000.0, RateClass::k48 }, { 87001.0, RateClass::k88 }, { 88200.0, RateClass::k88 },
        { 88999.0, RateClass::k88 }, { 89000.0, RateClass::k48 }, { 95000.0, RateClass::k48 },
        { 95001.0, RateClass::k96 }, { 96000.0, RateClass::k96 }, { 96999.0, RateClass::k96 },
        { 97000.0, RateClass::k48 }, { 192000.0, RateClass::k48 }, { 0.0, RateClass::k48 },
        { -44100.0, RateClass::k48 },
        { std::numeric_limits<double>::quiet_NaN(), RateClass::k48 },
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(classifyRate(c.rate), c.cls) << c.rate;
}

TEST(RateClass, FourNumberings)
{
    struct Row
    {
        RateClass cls;
        int row, lc, abc, srcHi;
        bool dec176;
    };
    // The numberings are not interchangeable: k88 and k96 are 2 and 3 in the row order but 3 and 2
    // in the lc and abc orders. The srcHi order gives k48 and k44 the same index.
    const Row rows[] = {
        { RateClass::k48, 0, 0, 0, 0, false },
        { RateClass::k44, 1, 1, 1, 0, true },
        { RateClass::k88, 2, 3, 3, 2, true },
        { RateClass::k96, 3, 2, 2, 1, false },
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ(toInt(rowRateIndex(r.cls)), r.row);
        EXPECT_EQ(toInt(lcRateIndex(r.cls)), r.lc);
        EXPECT_EQ(toInt(itAbcIndex(r.cls)), r.abc);
        EXPECT_EQ(toInt(srcHiIndex(r.cls)), r.srcHi);
        EXPECT_EQ(usesDec176(r.cls), r.dec176);
    }
}

TEST(RateClass, OversamplingAndInternalRate)
{
    // The factor drops from 4 to 2 just above 88000, whatever the class: 88000 and 88001 both lie
    // inside the k88 window.
    EXPECT_EQ(oversamplingFactor(44100.0), 4);
    EXPECT_EQ(oversamplingFactor(88000.0), 4);
    EXPECT_EQ(oversamplingFactor(88001.0), 2);
    EXPECT_EQ(oversamplingFactor(96000.0), 2);
    // The internal rate is the input rate times the factor, so 44100 x 4 and 88200 x 2 both reach
    // 176400.
    EXPECT_EQ(mhtInternalRate(44100.0), 176400.0);
    EXPECT_EQ(mhtInternalRate(48000.0), 192000.0);
    EXPECT_EQ(mhtInternalRate(88200.0), 176400.0);
    EXPECT_EQ(mhtInternalRate(96000.0), 192000.0);
    EXPECT_EQ(mhtInternalRate(192000.0), 384000.0);
}

TEST(SectionOrder, MappingsAreInverseAndNamed)
{
    // travel c0, c1, k1, c2, k2 -> storage k2, k1, c0, c1, c2
    EXPECT_EQ(travelToStorage(tC0), sC0);
    EXPECT_EQ(travelToStorage(tC1), sC1);
    EXPECT_EQ(travelToStorage(tK1), sK1);
    EXPECT_EQ(travelToStorage(tC2), sC2);
    EXPECT_EQ(travelToStorage(tK2), sK2);
    // Both directions are needed because the permutation is not its own inverse: travel 0 goes to
    // storage 2, but storage 0 comes from travel 4.
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(storageToTravel(travelToStorage(i)), i);
        EXPECT_EQ(travelToStorage(storageToTravel(i)), i);
    }

    // The last argument counts sections, and each group of five is permuted within itself. 1 to 5
    // become 5, 3, 1, 2, 4, and the second group repeats that pattern with 5 added.
    const float travel[10] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    float storage[10];
    travelToStorage(travel, storage, 2);
    const float want[10] = { 5, 3, 1, 2, 4, 10, 8, 6, 7, 9 };
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(storage[i], want[i]) << i;
    float back[10];
    storageToTravel(storage, back, 2);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(back[i], travel[i]);

    // A section filled from travel order has its fields in place.
    SvfSection s;
    s.setTravel({ 1, 2, 3, 4, 5 });
    EXPECT_EQ(s.c0, 1);
    EXPECT_EQ(s.c1, 2);
    EXPECT_EQ(s.k1, 3);
    EXPECT_EQ(s.c2, 4);
    EXPECT_EQ(s.k2, 5);
    float st[5];
    // Storage order puts k2 and k1 first, so the values set as 5 and 3 come out ahead of c0.
    s.getStorage(st);
    EXPECT_EQ(st[0], 5);
    EXPECT_EQ(st[1], 3);
    EXPECT_EQ(st[2], 1);
}

} // namespace
} // namespace kestrune
