#pragma once

#include <array>

// The two orders in which the five coefficients of a lattice-ladder section
// appear.
//
// Storage order (the fields of SvfSection and the live coefficient sets):
//   k2, k1, c0, c1, c2
// Travel order (whatever builders return and tables and rows hold):
//   c0, c1, k1, c2, k2
//
// A row of two sections is ten values: the first section's five, then the
// second's, each in the order of the container it sits in.

namespace kestrune {

using Travel5 = std::array<float, 5>;  // c0, c1, k1, c2, k2
using Storage5 = std::array<float, 5>; // k2, k1, c0, c1, c2
using Travel10 = std::array<float, 10>;
using Storage10 = std::array<float, 10>;
// The same in 64 bits, for the sections that run in double at the highest rates.
using Travel5d = std::array<double, 5>;
using Storage5d = std::array<double, 5>;
using Storage10d = std::array<double, 10>;

// clang-format off
enum TravelIndex : int { tC0 = 0, tC1 = 1, tK1 = 2, tC2 = 3, tK2 = 4 };
enum StorageIndex : int { sK2 = 0, sK1 = 1, sC0 = 2, sC1 = 3, sC2 = 4 };
// clang-format on

// Position in storage order of the coefficient at travel position t.
constexpr int travelToStorage(int t) noexcept
{
    constexpr int map[5] = { sC0, sC1, sK1, sC2, sK2 };
    return map[t];
}

// Position in travel order of the coefficient at storage position s.
constexpr int storageToTravel(int s) noexcept
{
    constexpr int map[5] = { tK2, tK1, tC0, tC1, tC2 };
    return map[s];
}

// Reorders n whole sections (5·n values) between the two orders.
inline void travelToStorage(const float* travel, float* storage, int sections = 1) noexcept
{
    for (int n = 0; n < sections; ++n)
        for (int t = 0; t < 5; ++t)
            storage[5 * n + travelToStorage(t)] = travel[5 * n + t];
}

inline void travelToStorage(const double* travel, double* storage, int sections = 1) noexcept
{
    for (int n = 0; n < sections; ++n)
        for (int t = 0; t < 5; ++t)
            storage[5 * n + travelToStorage(t)] = travel[5 * n + t];
}

inline void storageToTravel(const float* storage, float* travel, int sections = 1) noexcept
{
    for (int n = 0; n < sections; ++n)
        for (int s = 0; s < 5; ++s)
            travel[5 * n + storageToTravel(s)] = storage[5 * n + s];
}

inline Storage5 toStorage(const Travel5& t) noexcept
{
    Storage5 s {};
    travelToStorage(t.data(), s.data());
    return s;
}

inline Travel5 toTravel(const Storage5& s) noexcept
{
    Travel5 t {};
    storageToTravel(s.data(), t.data());
    return t;
}

} // namespace kestrune
