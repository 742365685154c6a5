#pragma once

#include "client/hw/HwPort.h"
#include "client/hw/HwUnitLayer.h"
#include "unit/Engine.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace lustrel
{

/** The enhancer's port: the processor and every offline probe drive the engine
    through it.

    It owns a live engine, a pristine engine that is never prepared and is
    copied over the live one on every later preparation, and the unit's
    calibration layer. apply() trims Mid-Hi Tune, LC-EQ and Intensity by the
    unit's calibration and sets the engine's twelve slots; process() splits host
    blocks into engine blocks and runs the calibration layer after the engine.
    After reconfigure() and stop() the rebuilt engine runs on silence until
    every first-window ramp and crossfade has finished; a second stop with
    nothing played or changed since (a host's stop followed by its restart at
    the same rate) keeps the engine the first one made. restart(), the audio
    thread's stop, copies back the engine the last settle left instead of
    settling again. The latency is 16 samples in every state.

    One thread at a time; apply() and process() allocate nothing.
*/
class LustrelPort final : public quarnel::hw::Port
{
public:
    static constexpr int kLatency = 16;
    static constexpr int kSlots = 12;
    static constexpr int kValues = 10; // host parameters, in ParamSpec order

    LustrelPort();
    ~LustrelPort() override;

    void prepare (double sampleRate, int maxBlockSize) override;
    void reconfigure (double sampleRate, int maxBlockSize) override;
    void apply (const float* normalisedValues) override;
    void process (float* left, float* right, int numSamples) override;
    void stop() override;
    /** stop() within a block's work, for the audio thread: the engine its last settle
        left, kept for this, with the last values sent again (where they have changed
        since, the engine moves to them as it does while playing); before any settle,
        the engine as the first preparation left it. */
    void restart() override;
    int latencySamples() const override { return kLatency; }
    void setReference (bool reference) override;
    bool isReference() const override;

    /** Samples of silence run after a re-preparation at rate r with engine blocks of
        blockSize: the integer part of max(r / 48000, 1) x 40960, rounded up to whole
        blocks. */
    static std::int64_t settleLength (double sampleRate, int blockSize) noexcept;

    /** The Mid-Hi Tune position after a frequency trim (a factor for a mode-0 entry,
        an offset in Hz otherwise), clamped to the knob's 1.1..22 kHz. */
    static float trimMidHiTune (float position, bool trims, int mode, double trim) noexcept;

    /** The LC-EQ position after a frequency trim, clamped to 2..20 kHz. */
    static float trimLcEq (float position, bool trims, int mode, double trim) noexcept;

    /** The Intensity position after a gain trim, clamped to 0..1. */
    static float trimIntensity (float position, bool trims, int mode, double trim) noexcept;

    // Inspection
    const std::array<float, kSlots>& lastValues() const noexcept { return last; }
    double sampleRate() const noexcept { return rate; }
    int blockSize() const noexcept { return block; }
    /** How many times the engine has been rebuilt and settled so far. */
    std::uint64_t settles() const noexcept { return settleCount; }
    const kestrune::Engine& engine() const noexcept { return *live; }
    const quarnel::hw::UnitLayer& calibration() const noexcept { return layer; }

private:
    void settle (double sampleRate);
    void sendLastValues() noexcept;
    void sizeScratch (bool onlyGrow);
    bool trimOf (int entry, int& mode, double& value) const noexcept;

    /** The last trim of one parameter: the same position under the same entry
        gives the same result, which apply() then takes without the conversions'
        library calls. */
    struct TrimMemo
    {
        bool valid = false;
        float position = 0.0f;
        bool trims = false;
        int mode = 0;
        double trim = 0.0;
        float result = 0.0f;
    };

    /** The engine's initial values of the slots the host parameters feed. */
    static constexpr std::array<float, kValues> firstValues() noexcept
    {
        std::array<float, kValues> values {};

        for (size_t i = 0; i < values.size(); ++i)
            values[i] = kestrune::EngineSlots::kInitial[i];

        return values;
    }

    template <typename Trim>
    static float trimmedOnce (TrimMemo& memo, float position, bool trims, int mode, double trim, Trim trimFunction) noexcept;

    std::unique_ptr<kestrune::Engine> live;
    std::unique_ptr<kestrune::Engine> pristine;
    std::vector<float> inputLeft, inputRight;
    std::vector<float> silence;
    std::vector<float> settleLeft, settleRight;
    std::array<float, kSlots> last = kestrune::EngineSlots::kInitial;
    std::array<float, kValues> lastInput = firstValues();
    double rate = 48000.0;
    int block = 512;
    quarnel::hw::UnitLayer layer;
    TrimMemo midHiTuneTrim, lcEqTrim;

    // A settle rebuilds the engine from the pristine one, the last values, the
    // rate and the block size alone, so while the engine is as its last settle
    // left it (no audio since, no value changed) another settle at the same rate
    // and block size would make exactly the same engine, and is skipped.
    bool settledUntouched = false;
    double settledRate = 0.0;
    int settledBlock = 0;
    std::uint64_t settleCount = 0;

    // The engine as the last settle left it, and the values it settled with: restart()
    // copies it back. Made by the first settle (a probe's port never settles).
    std::unique_ptr<kestrune::Engine> settledCopy;
    std::array<float, kSlots> settledValues {};
    bool settledCopyValid = false;
};

} // namespace lustrel
