#include "unit/BcRowsRate.h"
#include "unit/MidHi4x.h"

#include "DspTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>

namespace kestrune {
namespace {

using test::nearUlps;

Storage10 storageOf(const float* travelRow)
{
    Storage10 s {};
    travelToStorage(travelRow, s.data(), 2);
    return s;
}

TEST(BcRowsRate, TellingRows)
{
    const struct
    {
        RowRateIndex cls;
        int row;
        double t[10];
    } cases[] = {
        { RowRateIndex::k44, 63, { -0.0048458264, 0.23107935, -0.99514604, -0.4485357, 0.80497783, 8.711129e-08, -0.026176715, -0.9999988, 0.9868251, 0.9868696 } },
        { RowRateIndex::k88, 0, { -0.00083895645, 0.112719044, -0.99895614, -0.4921502, 0.90693545, 1.9665752e-08, -0.0024288623, -0.9999997, 0.99878484, 0.99879456 } },
        { RowRateIndex::k96, 63, { -0.0008217612, 0.11951502, -0.99897647, -0.5149637, 0.90537363, 1.1204299e-08, -0.01209469, -0.99999976, 0.99393433, 0.9939548 } },
    };
    for (const auto& c : cases)
    {
        const float* r = bcRowsRate(c.cls).rows[c.row];
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(nearUlps(r[i], c.t[i], 8)) << toInt(c.cls) << " coef " << i;
    }
    // The fixed 48 kHz row of a new section is the model's row 63 at 0.5.
    const float* r48 = bcRowsRate(RowRateIndex::k48).rows[63];
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(nearUlps(r48[i], MidHi4x::k48[static_cast<unsigned>(i)], 8)) << i;
    // Built once: every call returns the same storage.
    EXPECT_EQ(&bcRowsRate(RowRateIndex::k96), &bcRowsRate(RowRateIndex::k96));
}

TEST(BassRows, SetBassBuildsOnlyWhenNeeded)
{
    auto m = std::make_unique<MidHi4x>();
    m->setBcRowsRate(48000.0);
    m->setBass(0.3f);
    EXPECT_EQ(m->ownRows().builds(), 1u);
    m->setBass(0.3f);
    m->buildBcRows(0.3f);
    EXPECT_EQ(m->ownRows().builds(), 1u);
    m->setBcRowsRate(48000.0);
    m->setBass(0.3f);
    EXPECT_EQ(m->ownRows().builds(), 2u);
    m->setBass(0.7f);
    EXPECT_EQ(m->ownRows().builds(), 3u);
    EXPECT_EQ(m->bassSound(), 0.7f);

    // Non-finite positions are ignored.
    const Storage10 live = m->liveBass();
    m->setBass(std::numeric_limits<float>::quiet_NaN());
    m->buildBcRows(std::numeric_limits<float>::infinity());
    EXPECT_EQ(m->ownRows().builds(), 3u);
    EXPECT_EQ(m->liveBass(), live);
    EXPECT_EQ(m->bassSound(), 0.7f);

    BassRowSet ref {};
    bassBuildAll(0.7f, 48000.0, ref);
    EXPECT_EQ(m->liveBass(), storageOf(ref.rows[63]));
}

TEST(BassRows, ApplyRowAt48k)
{
    auto m = std::make_unique<MidHi4x>();
    m->setBcRowsRate(48000.0);
    m->setBass(0.5f);
    m->buildBcRows(0.5f);
    const Storage10 installed = m->liveBass();
    m->applyRow(63);
    EXPECT_TRUE(m->rowApplied());
    EXPECT_EQ(m->liveBass(), installed);
    m->applyRow(10);
    EXPECT_EQ(m->liveBass(), storageOf(m->ownRows().row(10)));
    m->applyRow(70);
    EXPECT_EQ(m->liveBass(), installed);
    m->applyRow(-3);
    EXPECT_EQ(m->liveBass(), storageOf(m->ownRows().row(0)));
    // Switching compression off puts row 63 back.
    m->setBass(0.5f);
    EXPECT_EQ(m->liveBass(), installed);
}

TEST(BassRows, TableRowsAtExactlyHalfInTheRateClasses)
{
    auto m = std::make_unique<MidHi4x>();
    m->setRate(96000.0);
    m->setBcRowsRate(96000.0);
    m->setBass(0.5f);
    m->buildBcRows(0.5f);
    m->applyRow(20);
    EXPECT_EQ(m->liveBass(), storageOf(bcRowsRate(RowRateIndex::k96).rows[20]));
    m->applyRow(99);
    EXPECT_EQ(m->liveBass(), storageOf(bcRowsRate(RowRateIndex::k96).rows[63]));

    m->setBass(0.5001f);
    m->buildBcRows(0.5001f);
    m->applyRow(20);
    BassRowSet ref {};
    bassBuildAll(0.5001f, 96000.0, ref);
    EXPECT_EQ(m->liveBass(), storageOf(ref.rows[20]));
}

// Before any setBass, outside the 48 kHz class, the bass stage runs the
// class's row at the initial position 0.5; after setBass(0.5) it runs the
// model's row, which is the same row.
TEST(BassRows, InitialRowOutsideThe48kClass)
{
    auto a = std::make_unique<MidHi4x>();
    auto b = std::make_unique<MidHi4x>();
    for (auto* m : { a.get(), b.get() })
    {
        m->setRate(44100.0);
        m->setBcRowsRate(44100.0);
        m->setMhGain(0.6f);
    }
    b->setBass(0.5f);
    for (int i = 0; i < 3000; ++i)
    {
        const float x = 0.5f * std::sin(0.02f * static_cast<float>(i));
        a->setDryIn(x);
        b->setDryIn(x);
        ASSERT_EQ(a->process(x, x), b->process(x, x)) << i;
        ASSERT_EQ(a->bassOut(), b->bassOut());
    }
}

// Two channels sharing one bank: one build, and exactly the rows each
// channel would have built alone.
TEST(BassRows, SharedBankBuildsOnceBitExact)
{
    auto bank = std::make_unique<BassRowBank>();
    auto left = std::make_unique<MidHi4x>();
    auto right = std::make_unique<MidHi4x>();
    auto alone = std::make_unique<MidHi4x>();
    for (double rate : { 48000.0, 88200.0 })
    {
        const auto before = bank->builds();
        left->setBcRowsRate(rate, *bank);
        right->setBcRowsRate(rate, *bank);
        alone->setBcRowsRate(rate);
        for (float v : { 0.25f, 0.8f })
        {
            left->setBass(v, *bank);
            left->buildBcRows(v, *bank);
            right->setBass(v, *bank);
            right->buildBcRows(v, *bank);
            alone->setBass(v);
            alone->buildBcRows(v);
        }
        EXPECT_EQ(bank->builds() - before, 2u) << rate;
        EXPECT_EQ(std::memcmp(&bank->all(), &alone->ownRows().all(), sizeof(BassRowSet)), 0);
        for (int row : { 0, 31, 63 })
        {
            left->applyRow(row, *bank);
            right->applyRow(row, *bank);
            alone->applyRow(row);
            EXPECT_EQ(left->liveBass(), alone->liveBass());
            EXPECT_EQ(right->liveBass(), alone->liveBass());
        }
    }
}

} // namespace
} // namespace kestrune
