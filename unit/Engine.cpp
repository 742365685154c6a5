#include "unit/Engine.h"

#include "unit/EngineDenormals.h"
#include "unit/LcSection.h"
#include "unit/MidHiPair.h"
#include "unit/ParamLaws.h"

#include <cmath>
#include <cstring>

namespace kestrune {

namespace {

// Release coefficient aDet of Bass Compression at 0 for each rate class; the
// engine starts from it after every preparation.
float aDetAtZero(RateClass c) noexcept
{
    switch (c)
    {
        case RateClass::k44: return 2.7459065e-4f;
        case RateClass::k88: return 1.3730476e-4f;
        case RateClass::k96: return 1.2614945e-4f;
        case RateClass::k48: break;
    }
    return 2.5228297e-4f;
}

// Scale between the Intensity law's normalised gain and the raw gain of the
// band (the raw gain at full Intensity).
constexpr float kIntensityFull = 0.37480065f;

// Largest input magnitude the engine takes as signal: +60 dBFS. Anything
// beyond it (or not finite) is a fault upstream, not audio.
constexpr float kMaxInput = 1000.0f;

// True when any of the n samples is not finite or beyond kMaxInput: the
// magnitude's bit pattern above kMaxInput's (infinities and NaNs are above
// every finite pattern), an integer test over the block.
inline bool badInput(const float* x, int n) noexcept
{
    std::uint32_t limit;
    std::memcpy(&limit, &kMaxInput, sizeof limit);
    std::uint32_t bad = 0;
    for (int i = 0; i < n; ++i)
    {
        std::uint32_t b;
        std::memcpy(&b, x + i, sizeof b);
        bad |= (b & 0x7fffffffu) > limit ? 1u : 0u;
    }
    return bad != 0;
}

bool sameFive(const Travel5& a, const Travel5& b) noexcept
{
    for (int i = 0; i < 5; ++i)
        if (!(a[static_cast<unsigned>(i)] == b[static_cast<unsigned>(i)]))
            return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// construction, preparation, reset

Engine::Engine() noexcept
{
    // The intensity table is built once for the process, before any audio.
    (void)intGainTable();

    drive.current = drive.start = drive.target = 1.0f;
    bc.jumpTo({ 2.5228297e-4f, 0.0f });
    dryGain.jumpTo(1.0f);
    output.jumpTo(1.0f);
    width.jumpTo(1.0f);
    intensityGain.jumpTo(0.0f);
    intensityFinal.jumpTo(0.0f);
    lc.byReciprocal = true;
    lc.jumpTo(lcSection(slots.values[EngineSlots::lcEq], sampleRate));

    processPos = slots.values[EngineSlots::process];
    inputScale = intensityScale(processPos);
    mhLaw = processMidHighTarget(processPos);
    updateProcGains();

    for (MidHi4x* s : { &left, &right })
    {
        s->setInject(0.0f);
        s->setProcTrim(1.0f);
        s->setItSection(lc.current);
        // The mid-high gain of the current Process position, as if written
        // by a first sample: a glide armed before any sample starts from it.
        s->setMhGain(mhLaw);
    }
}

void Engine::prepare(double rate, int /*blockSize*/) noexcept
{
    if (rate > 0.0 && std::isfinite(rate))
        sampleRate = rate;
    rateClass = classifyRate(sampleRate);
    detector.setRate(sampleRate);
    bc.current[0] = aDetAtZero(rateClass);

    // A Bass Compression value set before this preparation was turned into
    // coefficients at the previous rate: take them again at this one.
    if (slots.seen[EngineSlots::bassComp] != 0)
    {
        const BcCoeffs k = bcCoeffLaw(slots.values[EngineSlots::bassComp], sampleRate);
        const RampN<2>::Values at { static_cast<float>(k.aDet), static_cast<float>(k.detGain) };
        if (bc.running())
            bc.target = at;
        else
            bc.jumpTo(at);
    }

    for (MidHi4x* s : { &left, &right })
        s->setRate(sampleRate);
    left.setBcRowsRate(sampleRate, bassBank);
    right.setBcRowsRate(sampleRate, bassBank);

    updateProcGains();
    const float mht = slots.values[EngineSlots::midHiTune];
    left.setMHTCoeffs(mht);
    right.setMHTCoeffs(mht);

    const float bass = slots.values[EngineSlots::bassSound];
    left.setBass(bass, bassBank);
    right.setBass(bass, bassBank);
    left.buildBcRows(bass, bassBank);
    right.buildBcRows(bass, bassBank);

    setLCEQ(slots.values[EngineSlots::lcEq], true);

    reset();
}

void Engine::reset() noexcept
{
    for (MidHi4x* s : { &left, &right })
    {
        // The sections' glides count in their own samples: a glide still on
        // its way waits for the first window of the new clock, like every
        // other ramp.
        if (s->mhtGliding())
        {
            s->stopMhtGlide();
            mhtPending = true;
        }
        if (s->mhGainGliding())
        {
            mhPendingFrom = s->mhGain();
            mhPendingTo = s->mhGainGlideTarget();
            s->stopMhGainGlide();
            mhPending = true;
        }
    }
    clearSignalHistory();
    detector.setRate(sampleRate);
    coreCount = 0;

    drive.reset();
    bc.restartClock();
    dryGain.restartClock();
    output.restartClock();
    width.restartClock();
    lc.restartClock();
    intensityGain.restartClock();
    intensityFinal.restartClock();
}

std::int64_t Engine::rampLength() const noexcept
{
    // Below 10 Hz the 50 ms length rounds to nothing; one sample is the least
    // a ramp or a crossfade can take.
    const std::int64_t L = bcLen(sampleRate, blockLength);
    return L > 0 ? L : 1;
}

float Engine::getSlot(int slot) const noexcept
{
    return slot >= 0 && slot < kSlots ? slots.values[static_cast<unsigned>(slot)] : 0.0f;
}

float Engine::getIntensityGain() const noexcept
{
    return intensityFinal.running() ? intensityFinal.value() : intensityRaw * inputScale;
}

// ---------------------------------------------------------------------------
// parameter slots

void Engine::setParamChanged(int slot, float v) noexcept
{
    if (slot < 0 || slot >= kSlots || !std::isfinite(v))
        return;
    const auto s = static_cast<unsigned>(slot);
    if (slots.seen[s] != 0 && slots.values[s] == v)
        return;
    slots.seen[s] = 1;

    if (!slots.banksFilled)
    {
        for (auto& b : slots.banks)
            b = EngineSlots::kInitial;
        slots.banksFilled = true;
    }

    if (slot == EngineSlots::bank)
    {
        slots.values[s] = v;
        const int b = EngineSlots::bankFor(v);
        if (b == slots.currentBank)
            return;
        auto& from = slots.banks[static_cast<unsigned>(slots.currentBank)];
        from = slots.values;
        from[EngineSlots::bank] = v;
        slots.currentBank = b;
        const auto& to = slots.banks[static_cast<unsigned>(b)];
        for (int i = 0; i < kSlots; ++i)
        {
            if (i == EngineSlots::bank || i == EngineSlots::kill)
                continue;
            const auto u = static_cast<unsigned>(i);
            if (to[u] != slots.values[u])
            {
                slots.values[u] = to[u];
                setParamImpl(i, to[u]);
            }
        }
        return;
    }

    slots.values[s] = v;
    setParamImpl(slot, v);
}

void Engine::setParamImpl(int slot, float v) noexcept
{
    switch (slot)
    {
        case EngineSlots::drive: setDrive(v); break;
        case EngineSlots::bassSound: setBassSound(v); break;
        case EngineSlots::bassComp: setBassComp(v); break;
        case EngineSlots::midHiTune: setMidHiTune(v); break;
        case EngineSlots::process: setProcessAmount(v); break;
        case EngineSlots::lcEq: setLCEQ(v, false); break;
        case EngineSlots::intensity: setIntensity(v); break;
        case EngineSlots::stereoExpander: armGain(width, seLaw(v)); break;
        case EngineSlots::output: armGain(output, ogLaw(v)); break;
        case EngineSlots::active:
            activeSwitch = v >= 0.5f;
            engagementStep();
            break;
        case EngineSlots::kill:
            killSwitch = v >= 0.5f;
            engagementStep();
            break;
        default: break; // the bank slot has nothing of its own to apply
    }
}

void Engine::armGain(Ramp& r, float target, std::int64_t offset) noexcept
{
    if (coreCount == 0)
    {
        r.record(target);
        return;
    }
    const std::int64_t L = rampLength();
    r.arm(target, nextGridPoint(coreCount, L) + offset, L);
}

void Engine::setDrive(float v) noexcept
{
    const float g = gDriveLaw(v);
    drive.change(g, coreCount, rampLength());
    updateProcGains();
}

void Engine::setBassSound(float v) noexcept
{
    installBass(v);
}

// Row 63 is the static bass filter; while compression works, the detector's
// row replaces it on the first sample of every block, so it is only built when
// the detector picks it.
void Engine::installBass(float v) noexcept
{
    for (MidHi4x* s : { &left, &right })
    {
        if (bcActive)
            s->setBassPosition(v, bassBank);
        else
            s->setBass(v, bassBank);
    }
    left.buildBcRows(v, bassBank);
    right.buildBcRows(v, bassBank);
}

void Engine::setBassComp(float v) noexcept
{
    const BcCoeffs k = bcCoeffLaw(v, sampleRate);
    const RampN<2>::Values to { static_cast<float>(k.aDet), static_cast<float>(k.detGain) };
    if (coreCount == 0)
    {
        bc.record(to);
    }
    else
    {
        const std::int64_t L = rampLength();
        bc.arm(to, nextGridPoint(coreCount, L), L, static_cast<float>(L));
    }
    bcActive = to[1] != 0.0f || bc.current[1] != 0.0f;

    installBass(slots.values[EngineSlots::bassSound]);
}

void Engine::setMidHiTune(float v) noexcept
{
    if (coreCount == 0)
    {
        mhtPending = true;
    }
    else
    {
        const std::int64_t L = rampLength();
        const std::int64_t d = nextGridPoint(coreCount, L) - coreCount;
        if (std::isfinite(v))
        {
            // Both sections run at the same rate: the new set is designed once.
            const Storage10 target = left.mhtCoeffsFor(v);
            for (MidHi4x* s : { &left, &right })
            {
                const std::int64_t f = s->factor();
                s->glideMHTTo(s->rate() == left.rate() ? target : s->mhtCoeffsFor(v), L * f, 1 - d * f);
            }
        }
    }
    updateProcGains();
}

void Engine::setProcessAmount(float v) noexcept
{
    const float oldMh = mhLaw;
    const float oldDry = dryGain.value();
    const float oldScale = inputScale;
    const bool changed = !(v == processPos);

    // The Process gains and the intensity scale of the new position.
    processPos = v;
    updateProcGains();
    inputScale = intensityScale(v);
    if (!changed)
        return;

    // updateProcGains may have set the dry gain at once; it glides instead.
    dryGain.current[0] = oldDry;

    const float dryTarget = processDryTarget(v);
    const float mhTarget = processMidHighTarget(v);
    mhLaw = mhTarget;

    if (coreCount == 0)
    {
        dryGain.record(dryTarget);
        if (!mhPending)
            mhPendingFrom = oldMh;
        mhPendingTo = mhTarget;
        mhPending = true;
    }
    else
    {
        const std::int64_t L = rampLength();
        const std::int64_t g = nextGridPoint(coreCount, L);
        dryGain.arm(dryTarget, g, L);
        const std::int64_t d = g - coreCount;
        for (MidHi4x* s : { &left, &right })
        {
            const std::int64_t f = s->factor();
            s->armMhGainRamp(oldMh, mhTarget, L * f, -d * f);
        }
    }

    // With the band audible it glides to the new scale.
    if (slots.values[EngineSlots::intensity] != 0.0f && inputScale != oldScale)
        armIntensityFinal(oldScale, inputScale);
}

void Engine::updateProcGains() noexcept
{
    const ProcessGains g = processGains(processPos);
    processGain = g.process;
    if (!dryGain.running())
        dryGain.jumpTo(g.dry);
}

void Engine::setLCEQ(float v, bool fromPrepare) noexcept
{
    const Travel5 next = lcSection(v, sampleRate);
    if (fromPrepare || sameFive(next, lc.current))
    {
        lc.jumpTo(next);
        return;
    }
    if (coreCount == 0)
    {
        lc.record(next);
        return;
    }
    const std::int64_t L = rampLength();
    lc.arm(next, nextGridPoint(coreCount, L), L, lcDiv(L, left.factor()));
}

void Engine::setIntensity(float v) noexcept
{
    const float target = itLaw(v);
    intensityRaw = itLawRaw(v);
    if (coreCount == 0)
    {
        intensityGain.record(target);
    }
    else
    {
        const std::int64_t L = rampLength();
        intensityGain.arm(target, nextGridPoint(coreCount, L) + 1, L);
    }
    armIntensityFinal(inputScale, inputScale);
}

// The final intensity gain glides from where it is (or, when it rests, from
// the current intensity at oldScale) to the target at newScale.
void Engine::armIntensityFinal(float oldScale, float newScale) noexcept
{
    if (!intensityFinal.running())
        intensityFinal.current[0] = intensityGain.value() * oldScale * kIntensityFull;
    const float to = newScale * intensityGain.targetValue() * kIntensityFull;
    armGain(intensityFinal, to, 1);
}

void Engine::engagementStep() noexcept
{
    const bool now = activeSwitch && !killSwitch;
    if (now == engaged)
        return;

    // Coming back in after the engine has run, the processed path resumes
    // from silence, but only when nothing of it was still audible: a fade
    // reversed part-way keeps the processed path running and holds the
    // weights it reached until its new start.
    fadeFromDry = now && processCount > 0 && dryWeight >= 1.0f;
    if (fadeFromDry)
        reengageClear();

    fadeFrom = dryWeight;
    fadeTarget = now ? 0.0f : 1.0f;
    wetWeight = 1.0f - dryWeight;
    fading = true;
    fadePending = true;
    changeCount = processCount;
    engaged = now;
}

void Engine::reengageClear() noexcept
{
    left.clearSignalState();
    right.clearSignalState();
    detector.reset();
    detectorInput = 0.0f;
}

void Engine::clearSignalHistory() noexcept
{
    reengageClear();
    for (auto& ch : dryRing)
        ch.fill(0.0f);
    dryIndex = 0;
}

// Pending changes arm so that they step on L .. 2L - 1 (the intensity ramps
// one sample later) and land on 2L.
void Engine::armPendingRamps(std::int64_t L) noexcept
{
    bc.armPending(L, 0, static_cast<float>(L));
    dryGain.armPending(L);
    if (mhPending)
    {
        for (MidHi4x* s : { &left, &right })
        {
            const std::int64_t f = s->factor();
            s->armMhGainRamp(mhPendingFrom, mhPendingTo, L * f, -L * f);
        }
        mhPending = false;
    }
    output.armPending(L);
    lc.armPending(L, 0, lcDiv(L, left.factor()));
    if (mhtPending)
    {
        const float v = slots.values[EngineSlots::midHiTune];
        for (MidHi4x* s : { &left, &right })
        {
            const std::int64_t f = s->factor();
            s->glideMHT(v, L * f, 1 - L * f);
        }
        mhtPending = false;
    }
    width.armPending(L);
    intensityGain.armPending(L, 1);
    intensityFinal.armPending(L, 1);
}

// ---------------------------------------------------------------------------
// block processing

float Engine::processDryTarget(float v) noexcept
{
    const double x = static_cast<double>(v);
    const double s = x * (1.0 - x);
    const double den = 6.9e14 * s + 1.242e15;
    return static_cast<float>((547136563876651.94 * s + 1241999999999999.8) / den);
}

float Engine::processMidHighTarget(float v) noexcept
{
    const double x = static_cast<double>(v);
    const double s = x * (1.0 - x);
    const double den = 6.9e14 * s + 1.242e15;
    return static_cast<float>(806529034841810.1 * x / den);
}

void Engine::writeDryRing(const float* inL, const float* inR, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        dryRing[0][static_cast<unsigned>(dryIndex)] = inL[i];
        dryRing[1][static_cast<unsigned>(dryIndex)] = inR[i];
        dryIndex = (dryIndex + 1) & (kRingSize - 1);
    }
}

// The input delayed by exactly 16 samples, through the dry ring.
void Engine::passDry(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto w = static_cast<unsigned>(dryIndex);
        const auto r = static_cast<unsigned>((dryIndex - kDryDelay) & (kRingSize - 1));
        dryRing[0][w] = inL[i];
        dryRing[1][w] = inR[i];
        outL[i] = dryRing[0][r];
        outR[i] = dryRing[1][r];
        dryIndex = (dryIndex + 1) & (kRingSize - 1);
    }
}

void Engine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    if (n <= 0 || inL == nullptr || inR == nullptr || outL == nullptr || outR == nullptr)
        return;

    ScopedFlushDenormals noDenormals;

    const auto silence = [&] {
        for (int i = 0; i < n; ++i)
            outL[i] = outR[i] = 0.0f;
    };

    // A bad block leaves nothing behind in the signal: the histories are cleared
    // so the filters start again from silence. Parameters, ramps and their clock,
    // and the engagement stay as they were, so the recovery itself is inaudible.
    if (badInput(inL, n) || badInput(inR, n))
    {
        silence();
        clearSignalHistory();
        processCount += n;
        return;
    }

    bool finite = true;
    if (!fading)
    {
        if (engaged)
            writeDryRing(inL, inR, n);
        finite = processCore(inL, inR, outL, outR, n);
        processCount += n;
    }
    else
    {
        finite = processFading(inL, inR, outL, outR, n);
    }

    if (!finite)
    {
        silence();
        clearSignalHistory();
    }
}

bool Engine::processFading(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    if (n <= kMaxBlockLength)
        blockLength = n;

    if (fadePending)
    {
        const std::int64_t L = rampLength();
        fadeStart = changeCount <= 0 ? L : nextGridPoint(changeCount, L);
        fadeLength = L;
        fadeStep = (fadeTarget - fadeFrom) / static_cast<float>(L);
        fadeCounter = 0;
        fadePending = false;
    }

    const bool fadingIn = fadeTarget == 0.0f;
    if (fadingIn && fadeFromDry && changeCount > 0 && processCount + n <= fadeStart)
    {
        passDry(inL, inR, outL, outR, n);
        processCount += n;
        return true;
    }
    if (fadingIn && fadeFromDry && fadeCounter == 0 && processCount <= fadeStart
        && fadeStart < processCount + n)
    {
        left.clearDecimationRing();
        right.clearDecimationRing();
    }

    const bool wasEngaged = engaged;
    engaged = true;
    const bool finite = processCore(inL, inR, outL, outR, n);
    engaged = wasEngaged;

    for (int j = 0; j < n; ++j)
    {
        const auto w = static_cast<unsigned>(dryIndex);
        const auto r = static_cast<unsigned>((dryIndex - kDryDelay) & (kRingSize - 1));
        dryRing[0][w] = inL[j];
        dryRing[1][w] = inR[j];
        const float dL = dryRing[0][r];
        const float dR = dryRing[1][r];
        dryIndex = (dryIndex + 1) & (kRingSize - 1);

        if (processCount + j >= fadeStart)
        {
            if (fadeCounter++ < fadeLength)
            {
                dryWeight += fadeStep;
                wetWeight -= fadeStep;
            }
            else
            {
                dryWeight = fadeTarget;
                wetWeight = 1.0f - fadeTarget;
                fading = false;
            }
        }
        outL[j] = dL + (outL[j] - dL) * wetWeight;
        outR[j] = dR + (outR[j] - dR) * wetWeight;
    }
    processCount += n;
    return finite;
}

bool Engine::processCore(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    if (n >= 1 && n <= kMaxBlockLength)
        blockLength = n;
    const std::int64_t L = rampLength();
    armPendingRamps(L);
    if (n <= 0)
        return true;

    if (!engaged)
    {
        passDry(inL, inR, outL, outR, n);
        return true;
    }

    for (MidHi4x* s : { &left, &right })
    {
        s->setInject(0.0f);
        s->setProcTrim(1.0f);
        s->setItSection(lc.current);
    }

    const std::int64_t first = coreCount;
    MidHiPair pair;
    pair.load(left, right, n);
    // Above the float rows' top rate the oversampling is always two-fold.
    bool finite;
    if (pair.oversampling() == 4)
        finite = wideLanes ? runSectionsWide<4>(pair, inL, inR, outL, outR, n, L) : runSections<4>(pair, inL, inR, outL, outR, n, L);
    else if (!pair.bassInDouble())
        finite = wideLanes ? runSectionsWide<2>(pair, inL, inR, outL, outR, n, L) : runSections<2>(pair, inL, inR, outL, outR, n, L);
    else
        finite = wideLanes ? runSectionsWide<2, true>(pair, inL, inR, outL, outR, n, L)
                           : runSections<2, true>(pair, inL, inR, outL, outR, n, L);
    pair.store(left, right, n);

    // The output waveshaper and the output gain, over the block: a pass over
    // each channel while the gain rests, sample by sample while it ramps.
    if (finite && !output.armed)
    {
        const float G = output.value();
        shaper.processBlock(outL, n, G);
        shaper.processBlock(outR, n, G);
        return true;
    }
    if (finite)
    {
        // The gain ramps: its values sample by sample first, then the shaper
        // over each stretch of the block with them.
        float gains[kGainChunk];
        for (int done = 0; done < n; done += kGainChunk)
        {
            const int k = n - done < kGainChunk ? n - done : kGainChunk;
            for (int j = 0; j < k; ++j)
            {
                output.tick(first + done + j);
                gains[j] = output.value();
            }
            shaper.processBlock(outL + done, k, gains);
            shaper.processBlock(outR + done, k, gains);
        }
        return true;
    }
    for (int j = 0; j < n; ++j)
    {
        output.tick(first + j);
        const float G = output.value();
        outL[j] = shaper.process(outL[j]) * G;
        outR[j] = shaper.process(outR[j]) * G;
    }
    return finite;
}

template <int F, bool Bass64>
bool Engine::runSections(MidHiPair& pair, const float* inL, const float* inR, float* outL, float* outR,
                         int n, std::int64_t L) noexcept
{
    return sectionLoop<F, false, Bass64>(pair, inL, inR, outL, outR, n, L);
}

template <int F, bool Bass64>
KESTRUNE_WIDE bool Engine::runSectionsWide(MidHiPair& pair, const float* inL, const float* inR, float* outL,
                                           float* outR, int n, std::int64_t L) noexcept
{
    return sectionLoop<F, KESTRUNE_WIDE_LANES != 0, Bass64>(pair, inL, inR, outL, outR, n, L);
}

// The per-sample loop of processCore: ramps, detector and both channels'
// sections, leaving the mix (before the waveshaper) in outL and outR.
template <int F, bool Wide, bool Bass64>
KESTRUNE_INLINE bool Engine::sectionLoop(MidHiPair& pair, const float* inL, const float* inR, float* outL,
                                         float* outR, int n, std::int64_t L) noexcept
{
    F4 guard = F4::zero();
    float itGain = 0.0f, dry = 0.0f;

    // The clock and the detector's input in locals for the block: the stores
    // of the sections' rings may alias any member, which would otherwise be
    // stored and reloaded on every sample.
    std::int64_t clock = coreCount;
    float detectorIn = detectorInput;

    // A ramp that is not armed, or whose first step lies beyond this block,
    // does nothing in it (nothing in the loop arms one).
    const std::int64_t end = clock + n;
    const auto moves = [end](const auto& r) { return r.armed && r.begin < end; };
    const bool dryMoves = moves(dryGain), widthMoves = moves(width), lcMoves = moves(lc);
    const bool intensityMoves = moves(intensityGain), finalMoves = moves(intensityFinal);

    for (int i = 0; i < n; ++i)
    {
        const std::int64_t c = clock;

        drive.tick(c, L);
        const float g = drive.current;
        const F4 in = F4::pair(inL[i], inR[i]);
        const F4 X = F4::all(g) * in;

        if (bcActive)
            bc.tick(c);
        if (dryMoves)
            dryGain.tick(c);
        if (widthMoves)
            width.tick(c);

        ++clock;

        const int row = detector.process(detectorIn, bc.current[0], bc.current[1]);
        if (bcActive)
            pair.template applyRow<Bass64>(left, right, bassBank, row);

        if (intensityMoves)
            intensityGain.tick(c);
        if (finalMoves)
            intensityFinal.tick(c);
        itGain = intensityFinal.running() ? intensityFinal.value() : intensityRaw * inputScale;

        // The LC coefficients change only on a sample the ramp reaches.
        const bool lcMoving = lcMoves && lc.armed && c >= lc.begin;
        if (lcMoves)
            lc.tick(c);

        dry = dryGain.value();
        if (lcMoving)
            pair.setItSection(lc.current);
        pair.holdMhGain(mhLaw);

        const F4 y = pair.processInLoop<F, Wide, Bass64>(X, in, X, F4::all(itGain), F4::all(dry));
        detectorIn = pair.bassOut().lane0() + pair.bassOut().lane1();

        float yL, yR;
        y.storePair(yL, yR);
        const float w = width.value();
        const float mid = yL + yR;
        const float side = (yL - yR) * w;
        const float oL = 0.5f * (mid + side);
        const float oR = 0.5f * (mid - side);
        const F4 o = F4::pair(oL, oR);
        guard = guard + (o - o);

        outL[i] = oL;
        outR[i] = oR;
    }

    coreCount = clock;
    detectorInput = detectorIn;

    left.setDryIn(inL[n - 1]);
    right.setDryIn(inR[n - 1]);
    left.setItIn(drive.current * inL[n - 1]);
    right.setItIn(drive.current * inR[n - 1]);
    left.setItGain(itGain);
    right.setItGain(itGain);
    left.setDryGain(dry);
    right.setDryGain(dry);

    return guard.lane0() + guard.lane1() == 0.0f;
}

} // namespace kestrune
