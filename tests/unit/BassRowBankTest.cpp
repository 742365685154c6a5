#include "unit/BassRowBank.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace kestrune {
namespace {

bool sameRow(const float* a, const float* b)
{
    return std::memcmp(a, b, sizeof(float) * BassRowSet::kRowLength) == 0;
}

// One step of use: a position reaches the bank, then rows are read in this
// order (as the detector picks them); a new rate first where one is given.
struct Step
{
    double rate; // 0: keep the rate
    float position;
    std::vector<int> rows;
};

// Rows read one at a time, in any order, after any sequence of position and
// rate changes, are bit for bit the rows of a full build for the position and
// rate in force; so is the whole set afterwards. Each rate class is covered,
// rows read before a change are read again after it, and a rate change keeps
// the position.
TEST(BassRowBank, RowsOnDemandAreThoseOfAFullBuild)
{
    const std::vector<Step> steps = {
        { 48000.0, 0.5f, { 63, 20, 0 } },
        { 0.0, 0.5f, { 5, 20 } },          // same position: nothing to take again
        { 0.0, 0.3f, { 20, 63, 41, 62 } }, // row 20 first after a change
        { 0.0, 0.71f, { 0, 63 } },
        { 44100.0, 0.71f, { 0, 63, 17 } }, // new rate, same position
        { 88200.0, 0.71f, { 17 } },
        { 0.0, 1.0f, { 62, 63, 31 } },
        { 96000.0, 0.5f, { 63, 31 } },
        { 0.0, 0.0f, { 31, 1 } },
        { 192000.0, 0.0f, { 1, 63, 47 } },
        { 0.0, 0.25f, { 47, 46, 45 } },
    };

    auto bank = std::make_unique<BassRowBank>();
    auto full = std::make_unique<BassRowSet>();
    double rate = 0.0;
    for (std::size_t s = 0; s < steps.size(); ++s)
    {
        const Step& step = steps[s];
        SCOPED_TRACE(testing::Message() << "step " << s);
        if (step.rate > 0.0)
        {
            rate = step.rate;
            bank->setRate(rate);
        }
        bank->refresh(step.position);
        bassBuildAll(step.position, rate, *full);

        for (int j : step.rows)
            ASSERT_TRUE(sameRow(bank->row(j), full->rows[j])) << "row " << j;
    }
    EXPECT_EQ(std::memcmp(&bank->all(), full.get(), sizeof(BassRowSet)), 0);
}

// A position change evaluates the model once and builds only the rows read
// afterwards; reading a row again builds nothing.
TEST(BassRowBank, BuildsOnlyTheRowsRead)
{
    auto bank = std::make_unique<BassRowBank>();
    bank->setRate(48000.0);
    bank->refresh(0.4f);
    const auto rows = bank->rowsBuilt();
    bank->row(63);
    bank->row(63);
    bank->row(12);
    EXPECT_EQ(bank->rowsBuilt() - rows, 2u);
    EXPECT_TRUE(bank->isBuilt(12));
    EXPECT_FALSE(bank->isBuilt(11));

    EXPECT_FALSE(bank->refresh(0.4f));
    EXPECT_TRUE(bank->refresh(0.6f));
    EXPECT_EQ(bank->builds(), 2u);
    EXPECT_FALSE(bank->isBuilt(63));
    bank->all();
    EXPECT_EQ(bank->rowsBuilt() - rows, 2u + 64u);

    // Without a position every row reads as zeros.
    bank->setRate(96000.0);
    const float zeros[BassRowSet::kRowLength] {};
    EXPECT_TRUE(sameRow(bank->row(5), zeros));
}

} // namespace
} // namespace kestrune
