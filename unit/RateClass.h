#pragma once

// Sample-rate classes of the engine and the four numberings of them that the
// engine's tables use. Every table lookup that depends on the rate goes
// through one of the mapping functions below; nothing else compares rates.
//
// The windows are open intervals on the host rate r:
//   44.1 kHz: 43000 < r < 45000
//   88.2 kHz: 87000 < r < 89000
//   96 kHz:   95000 < r < 97000
//   48 kHz:   every other rate (including non-finite ones)

namespace kestrune {

enum class RateClass
{
    k48,
    k44,
    k88,
    k96
};

constexpr RateClass classifyRate(double r) noexcept
{
    if (r > 43000.0 && r < 45000.0)
        return RateClass::k44;
    if (r > 87000.0 && r < 89000.0)
        return RateClass::k88;
    if (r > 95000.0 && r < 97000.0)
        return RateClass::k96;
    return RateClass::k48;
}

// Index of the bass-row table and of the bass-compression detector's constant
// table: 0 = 48 kHz, 1 = 44.1 kHz, 2 = 88.2 kHz, 3 = 96 kHz.
enum class RowRateIndex : int
{
    k48 = 0,
    k44 = 1,
    k88 = 2,
    k96 = 3
};

// How many row-rate classes there are: the tables indexed by RowRateIndex have
// this many entries.
constexpr int kRowRateClasses = 4;
static_assert(static_cast<int>(RowRateIndex::k96) == kRowRateClasses - 1,
              "the row-rate classes are 0 to kRowRateClasses - 1");

// Index of the LC section's rate tables: 0 = 48, 1 = 44.1, 2 = 96, 3 = 88.2.
enum class LcRateIndex : int
{
    k48 = 0,
    k44 = 1,
    k96 = 2,
    k88 = 3
};

// Index of the intensity pre-stage coefficients kAbc: 0 = 48, 1 = 44.1,
// 2 = 96, 3 = 88.2 (the same order as the LC index).
enum class ItAbcIndex : int
{
    k48 = 0,
    k44 = 1,
    k96 = 2,
    k88 = 3
};

// High-rate flag of the bass stage: 0 = neither, 1 = 96 kHz, 2 = 88.2 kHz.
enum class SrcHiIndex : int
{
    none = 0,
    k96 = 1,
    k88 = 2
};

constexpr RowRateIndex rowRateIndex(RateClass c) noexcept
{
    switch (c)
    {
        case RateClass::k44: return RowRateIndex::k44;
        case RateClass::k88: return RowRateIndex::k88;
        case RateClass::k96: return RowRateIndex::k96;
        case RateClass::k48: break;
    }
    return RowRateIndex::k48;
}

constexpr LcRateIndex lcRateIndex(RateClass c) noexcept
{
    switch (c)
    {
        case RateClass::k44: return LcRateIndex::k44;
        case RateClass::k88: return LcRateIndex::k88;
        case RateClass::k96: return LcRateIndex::k96;
        case RateClass::k48: break;
    }
    return LcRateIndex::k48;
}

constexpr ItAbcIndex itAbcIndex(RateClass c) noexcept
{
    switch (c)
    {
        case RateClass::k44: return ItAbcIndex::k44;
        case RateClass::k88: return ItAbcIndex::k88;
        case RateClass::k96: return ItAbcIndex::k96;
        case RateClass::k48: break;
    }
    return ItAbcIndex::k48;
}

constexpr SrcHiIndex srcHiIndex(RateClass c) noexcept
{
    switch (c)
    {
        case RateClass::k88: return SrcHiIndex::k88;
        case RateClass::k96: return SrcHiIndex::k96;
        case RateClass::k44:
        case RateClass::k48: break;
    }
    return SrcHiIndex::none;
}

constexpr int toInt(RowRateIndex i) noexcept { return static_cast<int>(i); }
constexpr int toInt(LcRateIndex i) noexcept { return static_cast<int>(i); }
constexpr int toInt(ItAbcIndex i) noexcept { return static_cast<int>(i); }
constexpr int toInt(SrcHiIndex i) noexcept { return static_cast<int>(i); }

// The entry of a table indexed by RowRateIndex: the class's own, the 48 kHz
// class's for a value outside the classes.
constexpr int rowRateEntry(RowRateIndex i) noexcept
{
    const int c = toInt(i);
    return (c >= 0 && c < kRowRateClasses) ? c : 0;
}

// The mid/high section's decimator family: the 176.4 kHz family in the 44.1
// and 88.2 kHz classes, the 192 kHz family otherwise.
constexpr bool usesDec176(RateClass c) noexcept
{
    return c == RateClass::k44 || c == RateClass::k88;
}

// Oversampling factor of the mid/high section: 4 up to 88000 Hz, 2 above.
constexpr int oversamplingFactor(double r) noexcept
{
    return r > 88000.0 ? 2 : 4;
}

// The rate the mid/high section really runs at. The mid-hi tune sections are
// designed at this rate, so their tuning holds at every host rate; at 44.1,
// 48, 88.2 and 96 kHz it is 176.4 or 192 kHz.
constexpr double mhtInternalRate(double r) noexcept
{
    return oversamplingFactor(r) * r;
}

} // namespace kestrune
