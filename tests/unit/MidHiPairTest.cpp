#include "unit/LcSection.h"
#include "unit/MidHiPair.h"

#include "DspTestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace kestrune {
namespace {

using test::bits;

struct Sections
{
    MidHi4x left, right;
};

// Two channels of different noise through two scalar sections and through a
// pair made from copies of them, with tune and gain glides started mid-run
// (some only after waiting through whole blocks), compression rows switching
// and per-sample inputs moving, in blocks of changing length: every output
// sample, bass output and state stays equal bit for bit.
TEST(MidHiPair, MatchesTwoScalarSectionsBitForBit)
{
    // Both forms of the pair's step, the AVX one where this processor has it.
    for (const bool wide : { false, true })
        for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0, 768000.0, 2000000.0 })
        {
            if (wide && !hasWideLanes())
                continue;
            SCOPED_TRACE(wide ? "AVX form" : "plain form");
            SCOPED_TRACE(rate);
            auto scalar = std::make_unique<Sections>();
            BassRowBank bank;
            for (MidHi4x* s : { &scalar->left, &scalar->right })
            {
                s->setRate(rate);
                s->setBcRowsRate(rate, bank);
                s->setMHTCoeffs(0.3f);
                s->setBass(0.7f, bank);
                s->buildBcRows(0.7f, bank);
                s->setItSection(lcSection(0.8f, rate));
                s->setItGain(0.2f);
                s->setDryGain(0.9f);
            }
            auto paired = std::make_unique<Sections>(*scalar);

            std::uint32_t seed = 7;
            const auto next = [&seed] {
                seed = seed * 1664525u + 1013904223u;
                return static_cast<float>(static_cast<double>(seed >> 8) / 8388608.0 - 1.0);
            };

            std::int64_t t = 0;
            for (int block = 0; block < 24; ++block)
            {
                const int n = 1 + (block * 37) % 200;

                // Changes between blocks, made to both sides alike.
                if (block == 3 || block == 11)
                    for (Sections* s : { scalar.get(), paired.get() })
                        for (MidHi4x* m : { &s->left, &s->right })
                            m->glideMHT(block == 3 ? 0.9f : 0.1f, 300, -20);
                if (block == 5 || block == 15)
                    for (Sections* s : { scalar.get(), paired.get() })
                        for (MidHi4x* m : { &s->left, &s->right })
                            m->armMhGainRamp(m->mhGain(), block == 5 ? 0.8f : 0.1f, 400, -7);
                if (block == 9)
                    for (Sections* s : { scalar.get(), paired.get() })
                        for (MidHi4x* m : { &s->left, &s->right })
                            m->setItSection(lcSection(0.2f, rate));
                // Glides that wait through whole blocks before they start.
                if (block == 17)
                    for (Sections* s : { scalar.get(), paired.get() })
                        for (MidHi4x* m : { &s->left, &s->right })
                            m->glideMHT(0.6f, 300, -300 * m->factor());
                if (block == 19)
                    for (Sections* s : { scalar.get(), paired.get() })
                        for (MidHi4x* m : { &s->left, &s->right })
                            m->armMhGainRamp(m->mhGain(), 0.3f, 400, -200 * m->factor());

                // The mid-high gain law moves on when the second gain glide is
                // armed; a waiting glide keeps the gain it starts from.
                const float law = block < 19 ? 0.5f : 0.45f;
                MidHiPair pair;
                pair.load(paired->left, paired->right, n);
                for (int i = 0; i < n; ++i, ++t)
                {
                    const float inL = 0.5f * next(), inR = 0.4f * next();
                    const float xL = 1.3f * inL, xR = 1.3f * inR;
                    const int row = static_cast<int>((t / 50) % 70) - 3; // also outside 0..63
                    const bool rows = block >= 6;

                    MidHi4x& l = scalar->left;
                    MidHi4x& r = scalar->right;
                    if (rows)
                    {
                        l.applyRow(row, bank);
                        r.applyRow(row, bank);
                    }
                    l.setDryIn(inL);
                    r.setDryIn(inR);
                    l.setItIn(xL);
                    r.setItIn(xR);
                    if (!l.mhGainGliding())
                    {
                        l.setMhGain(law);
                        r.setMhGain(law);
                    }
                    const float yL = l.process(xL, inL);
                    const float yR = r.process(xR, inR);

                    if (rows)
                    {
                        if (pair.bassInDouble())
                            pair.applyRow<true>(paired->left, paired->right, bank, row);
                        else
                            pair.applyRow(paired->left, paired->right, bank, row);
                    }
                    pair.holdMhGain(law);
                    const F4 y = F4::pair(0.2f, 0.2f);
                    const F4 X = F4::pair(xL, xR), in = F4::pair(inL, inR), dry = F4::pair(0.9f, 0.9f);
                    const F4 out = pair.oversampling() == 4 ? (wide ? pair.processWide<4>(X, in, X, y, dry) : pair.process<4>(X, in, X, y, dry))
                                   : pair.bassInDouble()
                                       ? (wide ? pair.processWide<2, true>(X, in, X, y, dry) : pair.process<2, true>(X, in, X, y, dry))
                                       : (wide ? pair.processWide<2>(X, in, X, y, dry) : pair.process<2>(X, in, X, y, dry));
                    ASSERT_EQ(pair.bassInDouble(), rate > MidHi4x::kFloatBassTopRate);

                    ASSERT_EQ(bits(out.lane0()), bits(yL)) << "sample " << t;
                    ASSERT_EQ(bits(out.lane1()), bits(yR)) << "sample " << t;
                    ASSERT_EQ(bits(pair.bassOut().lane0()), bits(l.bassOut())) << "sample " << t;
                    ASSERT_EQ(bits(pair.bassOut().lane1()), bits(r.bassOut())) << "sample " << t;
                }
                pair.store(paired->left, paired->right, n);

                // Between blocks the paired sections are whole values again.
                for (int ch = 0; ch < 2; ++ch)
                {
                    const MidHi4x& a = ch == 0 ? scalar->left : scalar->right;
                    const MidHi4x& b = ch == 0 ? paired->left : paired->right;
                    EXPECT_EQ(a.mhtCoeffs(), b.mhtCoeffs());
                    EXPECT_EQ(a.liveBass(), b.liveBass());
                    EXPECT_EQ(a.liveBassValues(), b.liveBassValues());
                    EXPECT_EQ(a.mhtGliding(), b.mhtGliding());
                    EXPECT_EQ(a.mhGainGliding(), b.mhGainGliding());
                    EXPECT_EQ(bits(a.mhGain()), bits(b.mhGain()));
                    EXPECT_EQ(a.rowApplied(), b.rowApplied());
                }
            }

            // The states carry on alike: more samples each, through the scalar path
            // (the per-sample inputs are the caller's to write).
            for (Sections* s : { scalar.get(), paired.get() })
            {
                s->left.setDryIn(0.25f);
                s->left.setItIn(0.25f);
                s->left.process(0.25f, 0.25f);
            }
            EXPECT_EQ(bits(scalar->left.process(0.0f, 0.0f)), bits(paired->left.process(0.0f, 0.0f)));
        }
}

} // namespace
} // namespace kestrune
