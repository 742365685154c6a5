#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kestrune::test {

// A float's bit pattern, so that -0 and +0 (and NaN payloads) count as different.
inline std::uint32_t bits(float x)
{
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Distance in units in the last place between two finite floats.
inline std::int64_t ulpDistance(float a, float b)
{
    auto key = [](float f) {
        std::int32_t i;
        std::memcpy(&i, &f, sizeof i);
        return i < 0 ? static_cast<std::int64_t>(INT32_MIN) - i : static_cast<std::int64_t>(i);
    };
    return std::llabs(key(a) - key(b));
}

// A float result against a value printed to about nine significant digits:
// the nearest float to the printed value, give or take `ulps`.
inline ::testing::AssertionResult nearUlps(float actual, double printed, int ulps = 2)
{
    const float want = static_cast<float>(printed);
    const std::int64_t d = ulpDistance(actual, want);
    if (std::isfinite(actual) && d <= ulps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << actual << " want " << printed
                                         << " (" << d << " ulps apart)";
}

inline ::testing::AssertionResult nearRel(double actual, double want, double rel)
{
    if (std::fabs(actual - want) <= rel * std::fabs(want) + 1e-300)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << actual << " want " << want
                                         << " (rel. error " << std::fabs(actual - want) / std::fabs(want) << ")";
}

} // namespace kestrune::test
