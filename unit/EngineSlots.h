#pragma once

#include <array>
#include <cstdint>

namespace kestrune {

// The engine's twelve parameter slots (normalised values) and the four
// parameter memories that slot 10 selects between.
struct EngineSlots
{
    static constexpr int kCount = 12;
    static constexpr int kBanks = 4;

    enum Slot : int
    {
        drive = 0,
        bassSound = 1,
        bassComp = 2,
        midHiTune = 3,
        process = 4,
        lcEq = 5,
        intensity = 6,
        stereoExpander = 7,
        output = 8,
        active = 9,
        bank = 10,
        kill = 11
    };
    static_assert(kill == kCount - 1, "the slots are 0 to kCount - 1");

    using Values = std::array<float, kCount>;

    // The values every slot holds before it has received one.
    static constexpr Values kInitial { 0.5f, 0.5f, 0.0f, 0.5f, 0.0f, 0.5f,
                                       0.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.0f };

    Values values = kInitial;
    std::array<Values, kBanks> banks {};
    std::array<std::uint8_t, kCount> seen {};
    bool banksFilled = false;
    int currentBank = 0;

    // Bank chosen by a slot-10 value: round(v·3), half up, clamped to 0..3.
    static_assert(kBanks == 4, "bankFor picks one of banks 0 to 3");
    static int bankFor(float v) noexcept
    {
        const float x = v * 3.0f + 0.5f;
        if (!(x >= 1.0f))
            return 0;
        if (x >= 3.0f)
            return 3;
        return static_cast<int>(x);
    }
};

} // namespace kestrune
