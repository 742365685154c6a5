#pragma once

#include "unit/BassRowBank.h"
#include "unit/BcDetector.h"
#include "unit/EngineRamp.h"
#include "unit/EngineSlots.h"
#include "unit/bass/Lanes.h"
#include "unit/MidHi4x.h"
#include "unit/RateClass.h"
#include "unit/SectionOrder.h"
#include "unit/Waveshaper.h"

#include <array>
#include <cstdint>

namespace kestrune {

class MidHiPair;

// The stereo enhancer: every filter, table row, parameter slot, ramp and delay
// line of it in one self-contained value. It holds no pointers to anything
// outside itself, so a member-wise copy is a complete, independent engine.
// One thread uses an engine at a time; nothing here locks or allocates.
//
// The processed path (drive, bass with its compression detector, the
// oversampled mid/high section with LC-EQ and intensity, stereo expander,
// output waveshaper and output gain) is delayed by 15.25 host samples at x4
// oversampling and 15.5 at x2. The dry path is the input delayed by exactly
// 16 samples; switching Active crossfades between the two over one ramp
// length, starting on a multiple of it.
class Engine
{
public:
    static constexpr int kSlots = EngineSlots::kCount;
    static constexpr int kDryDelay = 16;
    static constexpr int kRingSize = 32;
    static constexpr int kMaxBlockLength = 4096;
    // Samples of output gain taken at a time while the output gain ramps.
    static constexpr int kGainChunk = 256;

    Engine() noexcept;

    // Rate classes and tables for rate r (r <= 0 or not finite keeps the
    // previous rate); ends with reset(). The block size is learned from
    // process(), not from here.
    void prepare(double rate, int blockSize) noexcept;

    // Clears all signal history; keeps parameters, coefficients, ramp
    // targets, the engagement and the crossfade.
    void reset() noexcept;

    // Sets one parameter slot (0..11) to a normalised value. A value equal
    // to the stored one, a slot outside 0..11 and a non-finite value are
    // ignored. The check for an unchanged value is inline, so that a caller
    // setting every slot before each block pays a compare for each slot that
    // did not move.
    void setParam(int slot, float value) noexcept
    {
        if (slot >= 0 && slot < EngineSlots::kCount && slots.seen[static_cast<unsigned>(slot)] != 0
            && slots.values[static_cast<unsigned>(slot)] == value)
            return;
        setParamChanged(slot, value);
    }

    // Processes n samples; inputs and outputs must be distinct buffers and
    // both channels are required. A block whose input holds a non-finite
    // sample or one beyond +-1000 (+60 dBFS), or whose processing went
    // non-finite, comes out as silence and clears the engine's signal
    // history; parameters, ramps and the engagement are kept.
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    // ---- the Process laws the engine ramps to (double, rounded to float) ----
    static float processDryTarget(float v) noexcept;
    static float processMidHighTarget(float v) noexcept;

    // ---- read-only views of the engine's state -------------------------------
    double getSampleRate() const noexcept { return sampleRate; }
    RateClass getRateClass() const noexcept { return rateClass; }
    std::int64_t getBlockLength() const noexcept { return blockLength; }
    std::int64_t getCoreCount() const noexcept { return coreCount; }
    std::int64_t getProcessCount() const noexcept { return processCount; }
    std::int64_t rampLength() const noexcept;
    float getSlot(int slot) const noexcept;
    int getBank() const noexcept { return slots.currentBank; }
    bool isEngaged() const noexcept { return engaged; }
    bool isFading() const noexcept { return fading; }
    float getDryWeight() const noexcept { return dryWeight; }
    float getWetWeight() const noexcept { return wetWeight; }
    std::int64_t getFadeStart() const noexcept { return fadeStart; }
    float getDriveGain() const noexcept { return drive.current; }
    float getOutputGain() const noexcept { return output.value(); }
    float getStereoWidth() const noexcept { return width.value(); }
    float getDryGain() const noexcept { return dryGain.value(); }
    float getADet() const noexcept { return bc.current[0]; }
    float getDetGain() const noexcept { return bc.current[1]; }
    bool isBassCompActive() const noexcept { return bcActive; }
    float getIntensityGain() const noexcept;
    const Travel5& getLcCoefficients() const noexcept { return lc.current; }
    const MidHi4x& section(int channel) const noexcept { return channel == 0 ? left : right; }
    // Whether the per-sample loop runs its AVX form (where the processor has
    // it; on by default). Both forms give the same output bit for bit.
    void useWideLanes(bool on) noexcept { wideLanes = on && hasWideLanes(); }
    bool usesWideLanes() const noexcept { return wideLanes; }

    std::uint64_t bassBuilds() const noexcept { return bassBank.builds(); }
    std::uint64_t bassRowsBuilt() const noexcept { return bassBank.rowsBuilt(); }

private:
    // slots and ramps
    void setParamChanged(int slot, float v) noexcept;
    void setParamImpl(int slot, float v) noexcept;
    void engagementStep() noexcept;
    void reengageClear() noexcept;
    void clearSignalHistory() noexcept;
    void setDrive(float v) noexcept;
    void setBassSound(float v) noexcept;
    void installBass(float v) noexcept;
    void setBassComp(float v) noexcept;
    void setMidHiTune(float v) noexcept;
    void setProcessAmount(float v) noexcept;
    void setLCEQ(float v, bool fromPrepare) noexcept;
    void setIntensity(float v) noexcept;
    void armIntensityFinal(float oldScale, float newScale) noexcept;
    void updateProcGains() noexcept;
    void armGain(Ramp& r, float target, std::int64_t offset = 0) noexcept;
    void armPendingRamps(std::int64_t L) noexcept;

    // signal path
    bool processCore(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;
    // The per-sample loop (sectionLoop), compiled as it is and for AVX, with
    // the bass stage in float or (Bass64, above MidHi4x::kFloatBassTopRate)
    // in double.
    template <int F, bool Bass64 = false>
    bool runSections(MidHiPair& pair, const float* inL, const float* inR, float* outL, float* outR,
                     int n, std::int64_t L) noexcept;
    template <int F, bool Bass64 = false>
    KESTRUNE_WIDE bool runSectionsWide(MidHiPair& pair, const float* inL, const float* inR, float* outL, float* outR,
                                       int n, std::int64_t L) noexcept;
    template <int F, bool Wide, bool Bass64>
    bool sectionLoop(MidHiPair& pair, const float* inL, const float* inR, float* outL, float* outR,
                     int n, std::int64_t L) noexcept;
    bool processFading(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;
    void passDry(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;
    void writeDryRing(const float* inL, const float* inR, int n) noexcept;

    bool wideLanes = hasWideLanes();
    // parameter slots
    EngineSlots slots;

    // engagement and crossfade
    bool engaged = true;
    bool activeSwitch = true;
    bool killSwitch = false;
    float dryWeight = 0.0f;
    float wetWeight = 1.0f;
    float fadeFrom = 0.0f;
    float fadeTarget = 0.0f;
    float fadeStep = 0.0f;
    std::int64_t fadeCounter = 0;
    std::int64_t fadeStart = 0;
    std::int64_t fadeLength = 0;
    std::int64_t changeCount = 0;
    std::int64_t processCount = 0;
    bool fading = false;
    bool fadePending = false;
    bool fadeFromDry = false; // the fade-in began from a fully dry output

    // dry path
    std::array<std::array<float, kRingSize>, 2> dryRing {};
    int dryIndex = 0;

    // rate and clocks
    double sampleRate = 48000.0;
    RateClass rateClass = RateClass::k48;
    std::int64_t blockLength = 128;
    std::int64_t coreCount = 0;

    // blocks
    MidHi4x left;
    MidHi4x right;
    BassRowBank bassBank;
    BcDetector detector;
    Waveshaper shaper;
    float detectorInput = 0.0f;

    // ramped quantities and the values they derive from
    DriveRamp drive;
    BcRamp bc;
    bool bcActive = false;
    Ramp dryGain;
    Ramp output;
    Ramp width;
    RampN<5> lc;
    Ramp intensityGain;        // the Intensity law's own gain (interpolated glide)
    Ramp intensityFinal;       // the gain the intensity band runs with
    float intensityRaw = 0.0f; // itLawRaw of the Intensity position
    float inputScale = 1.0f;   // Process-dependent scale of the intensity band
    float processPos = 0.0f;   // the Process position the gains were made for
    float mhLaw = 0.0f;        // mid-high gain of the current Process position
    float processGain = 0.0f;  // Process gain (kept for the readouts)
    bool mhtPending = false;   // a mid-hi tune glide waits for the first block
    bool mhPending = false;    // a mid-high gain glide waits for the first block
    float mhPendingFrom = 0.0f;
    float mhPendingTo = 0.0f;
};

} // namespace kestrune
