#pragma once

#include "unit/BassRowBank.h"
#include "unit/Decimators.h"
#include "unit/RateClass.h"
#include "unit/SectionOrder.h"
#include "unit/SvfSection.h"

#include <array>
#include <cstdint>

namespace kestrune {

// The ten coefficients of the two mid-hi tune sections at internal rate fs
// for Mid-Hi Tune position v (clamped to [0, 1], NaN reads as 0): travel
// order, first section then second.
Travel10 mhtSectionsAtInternal(float v, double fs) noexcept;

// One channel's bass and mid/high section. Per host sample: the bass stage
// (sections A and B from the bass rows, then the fixed section C of the rate
// class), then an oversampled stage (x4, x2 above 88 kHz) with the two mid-hi
// tune sections, the smoother and the mid-hi gain, the dry signal and the
// intensity band, and a linear-phase decimator back to the host rate. The
// path is delayed by 15.25 host samples at x4 and 15.5 at x2.
//
// A plain value with no pointers: the engine copies it member-wise.
//
// Bass rows: setBass/buildBcRows/setBcRowsRate/applyRow without a bank use
// this section's own BassRowBank. The overloads taking a BassRowBank use the
// caller's bank instead (refreshing it when needed), so two channels fed the
// same position build each row once and share it bit for bit; a section whose
// rows come from a caller's bank takes its compression rows from that bank.
class MidHi4x
{
public:
    // ---- constants -------------------------------------------------------
    static constexpr float kK1 = -1.2488542f;
    static constexpr float kDirectGain = 0.71742684f;
    static constexpr float kDefaultMhGain = 0.64937925f;
    static constexpr int kRing = 129;

    // The fixed 48 kHz bass row (travel order) installed at construction.
    static const Travel10 k48;

    // Section C of the bass stage, travel order, by rate class.
    static Travel5 sectionC(RateClass c) noexcept;
    // Intensity pre-stage (a, b, c) by itAbc index.
    static std::array<float, 3> kAbc(ItAbcIndex i) noexcept;

    // The class tables above are the digital images of two fixed analogue
    // sections: section C the bilinear image (s = 2·rate·(1 - z^-1)/(1 + z^-1))
    // of a second-order section with its poles at (-29.9 ± 42.6j) Hz, the
    // pre-stage a first-order high-pass at 1171.7 Hz, prewarped there. Above
    // kClassTablesTopRate the 48 kHz class's tables would move their corners up
    // with the rate (a 1 kHz tone through the bass stage 15 dB louder at 768
    // kHz); there both are designed at the rate itself, section C's
    // reflection coefficients held within +-kBassMaxReflection as the bass
    // rows' are. Up to it every rate keeps its class's tables.
    static constexpr double kClassTablesTopRate = 192000.0;
    // Section C's analogue prototype (b0 + b1·s + b2·s²)/(a0 + a1·s + a2·s²),
    // s in rad/s: b0, b1, b2, a0, a1, a2. Its bilinear image is taken with
    // s = 2·rate·(1 - z^-1)/(1 + z^-1).
    static constexpr double kSectionCAnalogue[6] = { 53432.15462498528, 1386.1710325623937, 0.5611111126519838,
                                                     106860.7590502014, 375.81750405696107, 1.0 };
    static Travel5 sectionCAt(double rate) noexcept;
    // Section C designed at the rate, before rounding to float.
    static Travel5d sectionCValuesAt(double rate) noexcept;

    // Above this rate the bass stage (sections A, B and C) runs in double,
    // coefficients and states: the poles of the bass rows and of section C
    // lie so close to z = 1 there (section B's lowest is 1.3 Hz; at 2 MHz its
    // reflection coefficient is -1 + 5e-10) that float coefficients put them
    // elsewhere and the bass moves by up to 16 dB at 2 MHz. Up to it the stage
    // runs the float rows as before.
    static constexpr double kFloatBassTopRate = 384000.0;
    bool bassInDouble() const noexcept { return bass64_; }
    static std::array<float, 3> kAbcAt(double rate) noexcept;

    // Section C and the intensity pre-stage in use, travel order and (a, b, c).
    Travel5 sectionCLive() const noexcept;
    const std::array<float, 3>& abcLive() const noexcept { return abc_; }

    // ---- per-sample inputs, written by the engine before each process() ----
    // The channel's raw input sample.
    void setDryIn(float x) noexcept { dryIn_ = x; }
    // The intensity band's input (the driven sample).
    void setItIn(float x) noexcept { itIn_ = x; }
    // Process dry gain.
    void setDryGain(float g) noexcept { dryGain_ = g; }
    float dryGain() const noexcept { return dryGain_; }
    // Multiplier of the mid/high result.
    void setProcTrim(float g) noexcept { procTrim_ = g; }
    float procTrim() const noexcept { return procTrim_; }
    // Mid-hi gain; negative: not set (the default gain). A running glide
    // moves it.
    void setMhGain(float g) noexcept { mhGain_ = g; }
    float mhGain() const noexcept { return mhGain_; }
    // Additive term of the result.
    void setInject(float x) noexcept { inject_ = x; }
    // Intensity gain.
    void setItGain(float g) noexcept { itGain_ = g; }
    float itGain() const noexcept { return itGain_; }
    // LC section coefficients of the intensity band, travel order.
    void setItSection(const Travel5& t) noexcept { itSection_ = t; }
    const Travel5& itSection() const noexcept { return itSection_; }

    // ---- output ------------------------------------------------------------
    // Bass stage output of the last sample.
    float bassOut() const noexcept { return bassOut_; }

    MidHi4x() noexcept;

    // ---- rate --------------------------------------------------------------
    // Rate flags, decimator, smoother coefficient and oversampling factor for
    // the host rate. A rate that is not finite and positive is ignored.
    void setRate(double rate) noexcept;
    void resolveRateRows(double rate) noexcept;
    int factor() const noexcept { return factor_; }
    RateClass rateClass() const noexcept { return rateClass_; }
    double rate() const noexcept { return rate_; }
    float smootherCoeff() const noexcept { return smA_; }
    const std::array<float, kDec4Taps>& taps4() const noexcept { return taps4_; }
    const std::array<float, kDec2Taps>& taps2() const noexcept { return taps2_; }

    // ---- mid-hi tune -------------------------------------------------------
    // MHT1 and MHT2 for position v, designed at the internal rate
    // (oversampling factor x host rate). States are kept. A non-finite v is
    // ignored.
    void setMHTCoeffs(float v) noexcept;
    Storage10 mhtCoeffs() const noexcept;
    void setMhtCoeffSet(const Storage10& s) noexcept;
    // Arms the tune glide from `from` to `to` over `length` sub-samples with
    // start counter `counter` (negative: a start delay).
    void armMhtRamp(const Storage10& from, const Storage10& to,
                    std::int64_t length, std::int64_t counter) noexcept;
    // Arms the glide from the current set to the set for v (mhtCoeffsFor); the
    // current set stays until the glide steps.
    void glideMHT(float v, std::int64_t length, std::int64_t counter) noexcept;
    // The set setMHTCoeffs(v) installs, storage order, without installing it
    // (v finite).
    Storage10 mhtCoeffsFor(float v) const noexcept;
    // glideMHT to a set made by mhtCoeffsFor at this section's rate.
    void glideMHTTo(const Storage10& target, std::int64_t length, std::int64_t counter) noexcept;
    void mhtStep() noexcept;
    // Arms the mid-hi gain glide.
    void armMhGainRamp(float from, float to, std::int64_t length, std::int64_t counter) noexcept;
    bool mhGainGliding() const noexcept { return mhRamp_.armed; }
    bool mhtGliding() const noexcept { return mhtRamp_.armed; }
    // Where the mid-hi gain glide and the tune glide go.
    float mhGainGlideTarget() const noexcept { return mhRamp_.to; }
    const Storage10& mhtGlideTarget() const noexcept { return mhtRamp_.to; }
    // Stops a glide where it stands: the gain and the tune set stay as they are.
    void stopMhGainGlide() noexcept { mhRamp_.armed = false; }
    void stopMhtGlide() noexcept { mhtRamp_.armed = false; }

    const SvfSection& mht1() const noexcept { return mht1_; }
    const SvfSection& mht2() const noexcept { return mht2_; }

    // ---- bass rows ---------------------------------------------------------
    void setBcRowsRate(double rate) noexcept;
    void setBcRowsRate(double rate, BassRowBank& shared) noexcept;
    // Installs row 63 for v as the static bass filter. A non-finite v is ignored.
    void setBass(float v) noexcept;
    void setBass(float v, BassRowBank& shared) noexcept;
    // The position and the shared bank's rows for v as setBass makes them, but
    // row 63 is neither built nor installed: for a section whose compression
    // rows replace the live set on the first sample of every block, where the
    // static row would never be heard.
    void setBassPosition(float v, BassRowBank& shared) noexcept;
    // Makes the 64 rows for v the compression rows (each built when first
    // applied).
    void buildBcRows(float v) noexcept;
    void buildBcRows(float v, BassRowBank& shared) noexcept;
    // Installs a compression row (0..63, clamped) into the live coefficients,
    // from the bank the compression rows were made in.
    void applyRow(int row) noexcept;
    void applyRow(int row, const BassRowBank& shared) noexcept;

    float bassSound() const noexcept { return bassPos_; }
    bool rowApplied() const noexcept { return rowApplied_; }
    // Live bass coefficients, storage order (A then B).
    const Storage10& liveBass() const noexcept { return live_; }
    // The same before rounding, what the stage runs above kFloatBassTopRate.
    const Storage10d& liveBassValues() const noexcept { return liveD_; }
    const BassRowBank& ownRows() const noexcept { return ownBank_; }

    // ---- processing --------------------------------------------------------
    // One host sample: x is the driven sample, aux the raw input (not read).
    float process(float x, float aux) noexcept;

    // Section A of the bass stage on any lane type with +, - and * (float,
    // F4): its own output order, (c0·o + c1·g1') + c2·(g1 + k2·m).
    template <typename T>
    static T bassSectionA(T x, T k2, T k1, T c0, T c1, T c2, T& g1, T& g0) noexcept
    {
        const T m = x - k2 * g1;
        const T o = m - k1 * g0;
        const T g1n = k1 * o + g0;
        const T out = (c0 * o + c1 * g1n) + c2 * (g1 + k2 * m);
        g1 = g1n;
        g0 = o;
        return out;
    }

    // Section B of the bass stage, its output order: (c1·g1' + c2·(g1 + k2·m)) + c0·o.
    template <typename T>
    static T bassSectionB(T x, T k2, T k1, T c0, T c1, T c2, T& g1, T& g0) noexcept
    {
        const T m = x - k2 * g1;
        const T o = m - k1 * g0;
        const T g1n = k1 * o + g0;
        const T out = (c1 * g1n + c2 * (k2 * m + g1)) + c0 * o;
        g1 = g1n;
        g0 = o;
        return out;
    }

    // Section C of the bass stage, its output order: (c0·o + c1·g1') + c2·(k2·m + g1).
    template <typename T>
    static T bassSectionC(T x, T k2, T k1, T c0, T c1, T c2, T& g1, T& g0) noexcept
    {
        const T m = x - k2 * g1;
        const T o = m - k1 * g0;
        const T g1n = k1 * o + g0;
        const T out = (c0 * o + c1 * g1n) + c2 * (k2 * m + g1);
        g1 = g1n;
        g0 = o;
        return out;
    }

    // Clears the running state of the oversampled stage (tune sections,
    // smoother, decimation ring) and disarms the tune glide; keeps the bass and
    // intensity stage states and the mid-hi gain.
    void reset() noexcept;
    // Zeroes the decimation ring and its position.
    void clearDecimationRing() noexcept;
    // Zeroes every signal state (bass stage, tune sections, smoother,
    // intensity stage, decimation ring, bassOut); coefficients, gains and
    // glides stay.
    void clearSignalState() noexcept;

private:
    friend class MidHiPair; // runs two sections side by side, see MidHiPair.h

    // Mid-hi tune glide. Sets are ten floats in storage order (MHT1 then MHT2).
    struct MhtRamp
    {
        Storage10 from {}, to {}, cur {};
        std::int64_t counter = 0;
        std::int64_t length = 0;
        bool armed = false;
    };
    // Mid-hi gain glide.
    struct GainRamp
    {
        float from = 0.0f, to = 0.0f;
        std::int64_t counter = 0;
        std::int64_t length = 0;
        bool armed = false;
    };

    // per-sample inputs (see the setters)
    float dryIn_ = 0.0f;
    float itIn_ = 0.0f;
    float dryGain_ = 1.0f;
    float procTrim_ = 1.0f;
    float mhGain_ = -1.0f;
    float inject_ = 0.0f;
    float itGain_ = 0.0f;
    Travel5 itSection_ {};
    // output
    float bassOut_ = 0.0f;
    // glides
    MhtRamp mhtRamp_;
    GainRamp mhRamp_;

    // tune sections
    SvfSection mht1_ {}, mht2_ {};
    // smoother
    float s_ = 0.0f;
    float smA_ = 0.6842001f;
    std::int64_t sampleCount_ = 0;
    // intensity stage states
    float itW_ = 0.0f, itG1_ = 0.0f, itG0_ = 0.0f;
    // decimation ring, written twice so every read is contiguous
    std::array<float, 2 * kRing> ring_ {};
    int ringPos_ = 0;
    int factor_ = 4;
    std::array<float, kDec2Taps> taps2_ {};
    std::array<float, kDec4Taps> taps4_ {};
    // bass stage states (A, B, C)
    float aG1_ = 0.0f, aG0_ = 0.0f, bG1_ = 0.0f, bG0_ = 0.0f, cG1_ = 0.0f, cG0_ = 0.0f;
    // the bass stage in double above kFloatBassTopRate: its states, live
    // coefficients and section C (storage order)
    bool bass64_ = false;
    double aG1d_ = 0.0, aG0d_ = 0.0, bG1d_ = 0.0, bG0d_ = 0.0, cG1d_ = 0.0, cG0d_ = 0.0;
    Storage10d liveD_ {};
    Storage5d sectCD_ {};
    // bass state
    float bassPos_ = 0.5f;
    Travel10 cachedRow_ {};
    bool cachedValid_ = false;
    Storage10 live_ {};
    BassRowBank ownBank_ {};
    RowRateIndex rowClass_ = RowRateIndex::k48;
    bool rowApplied_ = false;
    // rate
    double rate_ = 48000.0;
    RateClass rateClass_ = RateClass::k48;
    Storage5 sectC_ {};
    std::array<float, 3> abc_ {};
    // rate flags
    int src176_ = 0;
    SrcHiIndex srcHi_ = SrcHiIndex::none;
    int mht176_ = 0;
    ItAbcIndex itAbc_ = ItAbcIndex::k48;
    // fixed row of the bass stage before the first setBass outside 48 kHz
    Storage10 rateRow_ {};
};

} // namespace kestrune
