#include "client/hw/face/HwVuNeedle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace quarnel::hw;

TEST (VuLaw, PrintedPointsOfTheScale)
{
    EXPECT_NEAR (vuDeflection (-20.0f), 0.0f, 1e-6f);
    EXPECT_NEAR (vuDeflection (0.0f), 0.685714f, 1e-6f);
    EXPECT_NEAR (vuDeflection (3.0f), 1.0000286f, 1e-6f);

    for (float db = -30.0f; db < 6.0f; db += 0.5f)
        EXPECT_LT (vuDeflection (db), vuDeflection (db + 0.5f));
}

namespace
{
// Runs a needle from `start` towards `target` for `seconds` in ticks of `tick`,
// returning the deflection at every tick.
std::vector<float> run (VuNeedle& needle, float target, float tick, float seconds)
{
    std::vector<float> path;
    for (float t = 0.0f; t < seconds - 1e-6f; t += tick)
    {
        needle.advance (target, tick);
        path.push_back (needle.deflection);
    }
    return path;
}
} // namespace

TEST (VuNeedle, StepResponseAtThirtyTicksASecond)
{
    VuNeedle needle;
    const float target = vuDeflection (0.0f);
    const auto path = run (needle, target, 1.0f / 30.0f, 3.0f);

    const float peak = *std::max_element (path.begin(), path.end());
    const float overshoot = (peak - target) / target;
    EXPECT_GT (overshoot, 0.009f);
    EXPECT_LT (overshoot, 0.0125f);

    // Within 2 % of the target from about 0.3 s on.
    for (size_t i = 9; i < path.size(); ++i)
        EXPECT_NEAR (path[i], target, 0.02f * target) << "tick " << i;

    EXPECT_NEAR (path.back(), target, 1e-4f);
}

TEST (VuNeedle, TickLengthsAreLimited)
{
    VuNeedle still { 0.3f, 0.0f };
    still.advance (1.0f, 0.0f);
    EXPECT_EQ (still.deflection, 0.3f);
    EXPECT_EQ (still.velocity, 0.0f);

    still.advance (1.0f, -1.0f);
    still.advance (1.0f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (still.deflection, 0.3f);

    VuNeedle longTick, quarter;
    longTick.advance (0.7f, 1.0f);
    quarter.advance (0.7f, 0.25f);
    EXPECT_EQ (longTick.deflection, quarter.deflection);
    EXPECT_EQ (longTick.velocity, quarter.velocity);
}

TEST (VuNeedle, TargetThatIsNotANumberLeavesTheNeedle)
{
    VuNeedle needle { 0.4f, 0.5f };
    needle.advance (std::numeric_limits<float>::quiet_NaN(), 0.1f);
    needle.advance (std::numeric_limits<float>::infinity(), 0.1f);
    EXPECT_EQ (needle.deflection, 0.4f);
    EXPECT_EQ (needle.velocity, 0.5f);
}

// For random tick lengths (0 to above the limit) and random steps of the target,
// the needle never leaves its stops and settles on every target it is held at.
TEST (VuNeedle, PropertyStaysWithinStopsAndSettles)
{
    std::mt19937 rng (20261215);
    std::uniform_real_distribution<float> targetOf (-0.5f, 1.5f), tickOf (0.0f, 0.3f);

    for (int trial = 0; trial < 200; ++trial)
    {
        VuNeedle needle { targetOf (rng), 0.0f };
        needle.deflection = std::clamp (needle.deflection, VuNeedle::lowStop, VuNeedle::highStop);

        for (int step = 0; step < 6; ++step)
        {
            const float target = targetOf (rng);

            // A burst of random ticks, then enough time to settle.
            for (int i = 0; i < 20; ++i)
            {
                needle.advance (target, tickOf (rng));
                ASSERT_GE (needle.deflection, VuNeedle::lowStop);
                ASSERT_LE (needle.deflection, VuNeedle::highStop);
            }

            for (int i = 0; i < 40; ++i)
            {
                needle.advance (target, 0.1f + 0.2f * (float) (i % 2));
                ASSERT_GE (needle.deflection, VuNeedle::lowStop);
                ASSERT_LE (needle.deflection, VuNeedle::highStop);
            }

            const float expected = std::clamp (target, VuNeedle::lowStop, VuNeedle::highStop);
            EXPECT_NEAR (needle.deflection, expected, 1e-3f) << "trial " << trial << " target " << target;
        }
    }
}

// The path hardly depends on the tick rate: 30 and 60 ticks a second agree at every
// thirtieth of a second within a small fraction of the step.
TEST (VuNeedle, PropertySamePathAtThirtyAndSixtyTicks)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> targetOf (-0.2f, 1.2f);

    for (int trial = 0; trial < 50; ++trial)
    {
        const float start = std::clamp (targetOf (rng), VuNeedle::lowStop, VuNeedle::highStop);
        VuNeedle slow { start, 0.0f }, fast { start, 0.0f };
        float worst = 0.0f, range = 0.0f;

        for (int step = 0; step < 4; ++step)
        {
            const float target = targetOf (rng);
            range = std::max (range, std::abs (target - slow.deflection));

            for (int i = 0; i < 30; ++i)
            {
                slow.advance (target, 1.0f / 30.0f);
                fast.advance (target, 1.0f / 60.0f);
                fast.advance (target, 1.0f / 60.0f);
                worst = std::max (worst, std::abs (slow.deflection - fast.deflection));
            }
        }

        EXPECT_LT (worst, 0.01f * std::max (range, 0.1f) + 1e-3f) << "trial " << trial;
    }
}
