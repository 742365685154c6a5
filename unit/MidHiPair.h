#pragma once

#include "unit/BcRowsRate.h"
#include "unit/DecimatorDot.h"
#include "unit/bass/Lanes.h"
#include "unit/MidHi4x.h"

#include <cassert>
#include <cstdint>
#include <cstring>

namespace kestrune {

// Both channels' MidHi4x run side by side for one block: the bass stage, the
// smoother and direct term, the gains, the intensity stage and the mix as
// [L, R] lanes, the two tune sections of both channels as [T1 L, T1 R, T2 L,
// T2 R]. Every lane does exactly what MidHi4x::process does for its channel,
// in the same order, so the output is bit for bit that of two separate
// sections.
//
// The engine drives both sections with the same calls, so their coefficients,
// glides and decimator position agree at all times; only the signal states and
// the per-sample inputs differ. The pair takes the control state (glide
// counters, flags, ring position) from the left section and the values of
// every lane from its own channel.
//
// load() takes both sections' state into the pair at the start of a block of
// a given length, store() puts it back at the end, so between blocks the
// sections are complete, independent values as before.
//
// Compression rows come from the bank the sections' rows were made in; a row
// is built there when it is first applied after a change.
class MidHiPair
{
public:
    void load(MidHi4x& l, MidHi4x& r, int samples) noexcept
    {
        assert(l.factor_ == r.factor_ && l.ringPos_ == r.ringPos_);
        assert(l.mhtRamp_.armed == r.mhtRamp_.armed && l.mhtRamp_.counter == r.mhtRamp_.counter);
        assert(l.mhRamp_.armed == r.mhRamp_.armed && l.mhRamp_.counter == r.mhRamp_.counter);

        const bool useLive = l.rateClass_ == RateClass::k48 || l.rowApplied_ || l.cachedValid_;
        const float* coL = useLive ? l.live_.data() : l.rateRow_.data();
        const float* coR = useLive ? r.live_.data() : r.rateRow_.data();
        loadBassStorage(coL, coR);
        ck2 = F4::pair(l.sectC_[sK2], r.sectC_[sK2]);
        ck1 = F4::pair(l.sectC_[sK1], r.sectC_[sK1]);
        cc0 = F4::pair(l.sectC_[sC0], r.sectC_[sC0]);
        cc1 = F4::pair(l.sectC_[sC1], r.sectC_[sC1]);
        cc2 = F4::pair(l.sectC_[sC2], r.sectC_[sC2]);
        aG1 = F4::pair(l.aG1_, r.aG1_);
        aG0 = F4::pair(l.aG0_, r.aG0_);
        bG1 = F4::pair(l.bG1_, r.bG1_);
        bG0 = F4::pair(l.bG0_, r.bG0_);
        cG1 = F4::pair(l.cG1_, r.cG1_);
        cG0 = F4::pair(l.cG0_, r.cG0_);
        bass64 = l.bass64_;
        if (bass64)
        {
            loadBassValues(l.liveD_.data(), r.liveD_.data());
            const auto& cl = l.sectCD_;
            const auto& cr = r.sectCD_;
            dck2 = D2::set(cl[sK2], cr[sK2]);
            dck1 = D2::set(cl[sK1], cr[sK1]);
            dcc0 = D2::set(cl[sC0], cr[sC0]);
            dcc1 = D2::set(cl[sC1], cr[sC1]);
            dcc2 = D2::set(cl[sC2], cr[sC2]);
            daG1 = D2::set(l.aG1d_, r.aG1d_);
            daG0 = D2::set(l.aG0d_, r.aG0d_);
            dbG1 = D2::set(l.bG1d_, r.bG1d_);
            dbG0 = D2::set(l.bG0d_, r.bG0d_);
            dcG1 = D2::set(l.cG1d_, r.cG1d_);
            dcG0 = D2::set(l.cG0d_, r.cG0d_);
        }

        Running& u = run;
        u.tk2 = F4::set(l.mht1_.k2, r.mht1_.k2, l.mht2_.k2, r.mht2_.k2);
        u.tk1 = F4::set(l.mht1_.k1, r.mht1_.k1, l.mht2_.k1, r.mht2_.k1);
        u.tc0 = F4::set(l.mht1_.c0, r.mht1_.c0, l.mht2_.c0, r.mht2_.c0);
        u.tc1 = F4::set(l.mht1_.c1, r.mht1_.c1, l.mht2_.c1, r.mht2_.c1);
        u.tc2 = F4::set(l.mht1_.c2, r.mht1_.c2, l.mht2_.c2, r.mht2_.c2);
        u.tg1 = F4::set(l.mht1_.g1, r.mht1_.g1, l.mht2_.g1, r.mht2_.g1);
        u.tg0 = F4::set(l.mht1_.g0, r.mht1_.g0, l.mht2_.g0, r.mht2_.g0);

        // A glide that is still waiting for its start after the block's last
        // sub-sample does nothing in the block but count: the loop runs it as
        // disarmed and store() arms it again, its counter moved on by the
        // block's sub-samples.
        const std::int64_t subSamples = static_cast<std::int64_t>(l.factor_) * (samples > 0 ? samples : 0);
        u.mhtArmed = l.mhtRamp_.armed;
        u.mhtCounter = l.mhtRamp_.counter;
        mhtLength = l.mhtRamp_.length;
        mhtWaits = u.mhtArmed && u.mhtCounter + subSamples <= 1;
        if (mhtWaits)
        {
            u.mhtArmed = false;
            u.mhtCounter += subSamples;
        }
        if (u.mhtArmed)
        {
            // The glide's step, (to - from)·(1/length) per coefficient, is the
            // same on every sub-sample: it is taken once here.
            const float step = static_cast<float>(1.0 / static_cast<double>(mhtLength));
            for (int k = 0; k < 5; ++k)
            {
                const auto i = static_cast<unsigned>(k), j = static_cast<unsigned>(5 + k);
                const auto& a = l.mhtRamp_;
                const auto& b = r.mhtRamp_;
                curT[k] = F4::set(a.cur[i], b.cur[i], a.cur[j], b.cur[j]);
                toT[k] = F4::set(a.to[i], b.to[i], a.to[j], b.to[j]);
                stepT[k] = F4::set((a.to[i] - a.from[i]) * step, (b.to[i] - b.from[i]) * step,
                                   (a.to[j] - a.from[j]) * step, (b.to[j] - b.from[j]) * step);
            }
        }

        u.mhArmed = l.mhRamp_.armed;
        u.mhCounter = l.mhRamp_.counter;
        mhLength = l.mhRamp_.length;
        mhWaits = u.mhArmed && u.mhCounter + subSamples <= 0;
        if (mhWaits)
        {
            u.mhArmed = false;
            u.mhCounter += subSamples;
        }
        u.mhGain = F4::pair(l.mhGain_, r.mhGain_);
        if (u.mhArmed)
        {
            mhTo = F4::pair(l.mhRamp_.to, r.mhRamp_.to);
            const float step = static_cast<float>(1.0 / static_cast<double>(mhLength));
            mhStep = F4::pair(step * (l.mhRamp_.to - l.mhRamp_.from), step * (r.mhRamp_.to - r.mhRamp_.from));
        }

        u.s = F4::pair(l.s_, r.s_);
        smA = F4::pair(l.smA_, r.smA_);

        ia = F4::pair(l.abc_[0], r.abc_[0]);
        ib = F4::pair(l.abc_[1], r.abc_[1]);
        ic = F4::pair(l.abc_[2], r.abc_[2]);
        loadItSection(l.itSection_, r.itSection_);
        itW = F4::pair(l.itW_, r.itW_);
        itG1 = F4::pair(l.itG1_, r.itG1_);
        itG0 = F4::pair(l.itG0_, r.itG0_);
        procTrim = F4::pair(l.procTrim_, r.procTrim_);
        inject = F4::pair(l.inject_, r.inject_);

        ringL = l.ring_.data();
        ringR = r.ring_.data();
        u.ringPos = l.ringPos_;
        factor = l.factor_;
        taps = factor == 4 ? l.taps4_.data() : l.taps2_.data();
        rowApplied = false;
    }

    void store(MidHi4x& l, MidHi4x& r, int samples) noexcept
    {
        aG1.storePair(l.aG1_, r.aG1_);
        aG0.storePair(l.aG0_, r.aG0_);
        bG1.storePair(l.bG1_, r.bG1_);
        bG0.storePair(l.bG0_, r.bG0_);
        cG1.storePair(l.cG1_, r.cG1_);
        cG0.storePair(l.cG0_, r.cG0_);
        bassY.storePair(l.bassOut_, r.bassOut_);
        if (bass64)
        {
            const auto put = [](D2 v, double& a, double& b) {
                a = v.lane0();
                b = v.lane1();
            };
            put(daG1, l.aG1d_, r.aG1d_);
            put(daG0, l.aG0d_, r.aG0d_);
            put(dbG1, l.bG1d_, r.bG1d_);
            put(dbG0, l.bG0d_, r.bG0d_);
            put(dcG1, l.cG1d_, r.cG1d_);
            put(dcG0, l.cG0d_, r.cG0d_);
        }

        float t[4];
        const auto tune = [&t, &l, &r](F4 x, float SvfSection::*field) {
            x.store(t);
            l.mht1_.*field = t[0];
            r.mht1_.*field = t[1];
            l.mht2_.*field = t[2];
            r.mht2_.*field = t[3];
        };
        const Running& u = run;
        tune(u.tk2, &SvfSection::k2);
        tune(u.tk1, &SvfSection::k1);
        tune(u.tc0, &SvfSection::c0);
        tune(u.tc1, &SvfSection::c1);
        tune(u.tc2, &SvfSection::c2);
        tune(u.tg1, &SvfSection::g1);
        tune(u.tg0, &SvfSection::g0);

        for (MidHi4x* m : { &l, &r })
        {
            m->mhtRamp_.armed = u.mhtArmed || mhtWaits;
            m->mhtRamp_.counter = u.mhtCounter;
            m->mhRamp_.armed = u.mhArmed || mhWaits;
            m->mhRamp_.counter = u.mhCounter;
            m->ringPos_ = u.ringPos;
            m->sampleCount_ += samples;
        }
        if (u.mhtArmed)
        {
            for (int k = 0; k < 5; ++k)
            {
                curT[k].store(t);
                const auto i = static_cast<unsigned>(k), j = static_cast<unsigned>(5 + k);
                l.mhtRamp_.cur[i] = t[0];
                r.mhtRamp_.cur[i] = t[1];
                l.mhtRamp_.cur[j] = t[2];
                r.mhtRamp_.cur[j] = t[3];
            }
        }
        u.mhGain.storePair(l.mhGain_, r.mhGain_);
        u.s.storePair(l.s_, r.s_);
        itW.storePair(l.itW_, r.itW_);
        itG1.storePair(l.itG1_, r.itG1_);
        itG0.storePair(l.itG0_, r.itG0_);

        // A compression row applied during the block is the live set now, as
        // if applied sample by sample.
        if (rowApplied)
        {
            storeBass(l.live_.data(), r.live_.data());
            if (bass64)
                storeBassValues(l.liveD_.data(), r.liveD_.data());
            l.rowApplied_ = true;
            r.rowApplied_ = true;
        }
    }

    // Installs compression row `row` (0..63) in both channels' bass stage, as
    // MidHi4x::applyRow does with the sections' bank `rows`; a row equal to
    // the one installed last is skipped. Bass64 as for process().
    template <bool Bass64 = false>
    void applyRow(const MidHi4x& l, const MidHi4x& r, const BassRowBank& rows, int row) noexcept
    {
        if (rowApplied && row == lastRow)
            return;
        const int j = row < 0 ? 0 : (row > 63 ? 63 : row);
        loadBassTravel(rowSource(l, rows, j), rowSource(r, rows, j));
        if constexpr (Bass64)
        {
            // Above the float rows' top rate every rate is outside the row-rate
            // classes: the row is the bank's, for both channels.
            double d[10];
            travelToStorage(rows.rowValues(j), d, 2);
            loadBassValues(d, d);
        }
        rowApplied = true;
        lastRow = row;
    }

    // The LC section of the intensity band, both channels.
    void setItSection(const Travel5& t) noexcept { loadItSection(t, t); }

    // The mid-high gain as the engine writes it before a sample: the law's
    // value unless a glide is running or waiting to start.
    void holdMhGain(float law) noexcept
    {
        if (!run.mhArmed && !mhWaits)
            run.mhGain = F4::all(law);
    }

    // One host sample of both channels: X the driven samples, dryIn the raw
    // inputs, itIn the intensity band's inputs, each [L, R]. Returns the
    // decimated [L, R]; bassOut() has the bass stage's outputs.
    // Bass64 runs the bass stage in double (sections whose bassInDouble()
    // holds); otherwise in float.
    template <int F, bool Bass64 = false>
    F4 process(F4 X, F4 dryIn, F4 itIn, F4 itGain, F4 dryGain) noexcept
    {
        return processInLoop<F, false, Bass64>(X, dryIn, itIn, itGain, dryGain);
    }

    // The same, compiled for AVX; only where hasWideLanes() holds.
    template <int F, bool Bass64 = false>
    KESTRUNE_WIDE F4 processWide(F4 X, F4 dryIn, F4 itIn, F4 itGain, F4 dryGain) noexcept
    {
        return processInLoop<F, true, Bass64>(X, dryIn, itIn, itGain, dryGain);
    }

    // process (Wide false) or processWide (Wide true), always inlined into
    // the caller's loop: no call on every host sample, and the loop's own
    // values stay in registers across the step. The AVX form belongs only in
    // a function compiled for AVX.
    template <int F, bool Wide, bool Bass64 = false>
    KESTRUNE_INLINE F4 processInLoop(F4 X, F4 dryIn, F4 itIn, F4 itGain, F4 dryGain) noexcept
    {
        return step<F, Wide, Bass64>(X, dryIn, itIn, itGain, dryGain);
    }

    int oversampling() const noexcept { return factor; }
    // Whether the loaded sections run their bass stage in double.
    bool bassInDouble() const noexcept { return bass64; }

    // The bass stage's outputs of the last sample, [L, R].
    F4 bassOut() const noexcept { return bassY; }

private:
    template <int F, bool Wide, bool Bass64>
    KESTRUNE_INLINE F4 step(F4 X, F4 dryIn, F4 itIn, F4 itGain, F4 dryGain) noexcept
    {
        // Bass stage: sections A and B from the rows, then section C.
        F4 y0;
        if constexpr (Bass64)
        {
            const D2 x = D2::widen(X);
            const D2 outA = MidHi4x::bassSectionA(x, dak2, dak1, dac0, dac1, dac2, daG1, daG0);
            const D2 outB = MidHi4x::bassSectionB(outA, dbk2, dbk1, dbc0, dbc1, dbc2, dbG1, dbG0) + x;
            y0 = MidHi4x::bassSectionC(outB, dck2, dck1, dcc0, dcc1, dcc2, dcG1, dcG0).narrow();
        }
        else
        {
            const F4 outA = MidHi4x::bassSectionA(X, ak2, ak1, ac0, ac1, ac2, aG1, aG0);

            const F4 bm = outA - bk2 * bG1;
            const F4 bo = bm - bk1 * bG0;
            const F4 bg1n = bk1 * bo + bG0;
            const F4 outB = ((bc1 * bg1n + bc2 * (bk2 * bm + bG1)) + bc0 * bo) + X;
            bG1 = bg1n;
            bG0 = bo;

            const F4 cm = outB - ck2 * cG1;
            const F4 c_o = cm - ck1 * cG0;
            const F4 cg1n = ck1 * c_o + cG0;
            y0 = (cc0 * c_o + cc1 * cg1n) + cc2 * (ck2 * cm + cG1);
            cG1 = cg1n;
            cG0 = c_o;
        }
        bassY = y0;

        const F4 zero = F4::zero();
        const F4 k1 = F4::all(MidHi4x::kK1);
        const F4 direct = F4::all(MidHi4x::kDirectGain);
        const F4 defaultGain = F4::all(MidHi4x::kDefaultMhGain);

        // The running state in locals for the call: the ring stores below go
        // through float pointers the compiler must assume may alias the
        // members, which would otherwise be stored and reloaded on every
        // sub-sample. The same holds for what the loop only reads.
        Running u = run;
        const F4 smoothing = smA;
        const F4 trim = procTrim;
        float* const rl = ringL;
        float* const rr = ringR;

        // Each sub-sample's [L, R] value; the ring takes all F of them at the
        // end, in order.
        F4 w[static_cast<std::size_t>(F)];

        // The mid-high gain as applied (a negative one means the default):
        // it moves within the host sample only while its glide runs.
        const bool gainGlides = u.mhArmed;
        F4 gain = F4::nonNegativeOr(u.mhGain, defaultGain);

        // First sub-sample: T1 takes the bass output and T2 the driven input,
        // with the direct term, the intensity band and the dry signal.
        {
            mhtStep(u);
            mhGainStep(u);
            const F4 ty = SvfSection::latticeStep(F4::lowHalves(y0, X), u.tk2, u.tk1, u.tc0, u.tc1,
                                                  u.tc2, u.tg1, u.tg0);
            F4 v = (ty + F4::highHalf(ty)) * k1;
            v = v + direct * X;
            u.s = (v - u.s) * smoothing + u.s;
            v = u.s;
            if (gainGlides)
                gain = F4::nonNegativeOr(u.mhGain, defaultGain);
            v = v * gain;

            const F4 wn = itIn - ia * itW;
            const F4 e = ic * wn + ib * (ia * wn + itW);
            const F4 im = e - ik2 * itG1;
            const F4 io = im - ik1 * itG0;
            const F4 ig1n = ik1 * io + itG0;
            const F4 it = ((ic0 * io + (ik2 * im + itG1) * ic2) + ic1 * ig1n) * itGain;
            itW = wn;
            itG1 = ig1n;
            itG0 = io;
            w[0] = ((dryIn * dryGain + it) + v * trim) + inject;
        }

        // The other sub-samples: the tune sections ring out from zero input.
        for (int j = 1; j < F; ++j)
        {
            mhtStep(u);
            mhGainStep(u);
            const F4 ty = SvfSection::latticeStep(zero, u.tk2, u.tk1, u.tc0, u.tc1, u.tc2, u.tg1, u.tg0);
            F4 v = (ty + F4::highHalf(ty)) * k1;
            u.s = (v - u.s) * smoothing + u.s;
            v = u.s;
            if (gainGlides)
                gain = F4::nonNegativeOr(u.mhGain, defaultGain);
            v = v * gain;
            w[j] = v * trim + zero;
        }
        // The decimator, each channel's dot product in its eight fixed
        // partial sums, over the window that ends with these F sub-samples.
        const int p = u.ringPos;
        const int next = p + F >= MidHi4x::kRing ? p + F - MidHi4x::kRing : p + F;
        const int n = next == 0 ? MidHi4x::kRing - 1 : next - 1;
        const int start = F == 4 ? n + 1 : n + MidHi4x::kRing - (kDec2Taps - 1);
        constexpr int length = F == 4 ? kDec4Taps : kDec2Taps;
        F4 y;
#if KESTRUNE_WIDE_LANES
        if constexpr (Wide)
        {
            // Before the ring takes them, so that no load waits for this
            // sample's stores.
            y = decimateWithNewest<F>(taps, rl + start, rr + start, w);
            push<F>(rl, rr, u.ringPos, w);
        }
        else
#endif
        {
            push<F>(rl, rr, u.ringPos, w);
            y = decimatorDotLanes(taps, rl + start, rr + start, length);
        }
        keep(u);
        return F4::all(static_cast<float>(F)) * y;
    }

#if KESTRUNE_WIDE_LANES
    // decimatorDotLanesWide over the window that ends with the F sub-samples
    // w, read before they are in the ring: the ring's loads take what earlier
    // samples stored (at the newest positions the values of a ring length
    // ago, which the lanes of w replace), so none depends on a store still in
    // flight. The newest sub-sample is the window's last term, after its
    // whole chunks; the F - 1 before it end the last chunk. Same terms, same
    // sums, same order.
    template <int F>
    KESTRUNE_WIDE static F4 decimateWithNewest(const float* t, const float* xl, const float* xr,
                                               const F4 (&w)[static_cast<std::size_t>(F)]) noexcept
    {
        constexpr int n = F == 4 ? kDec4Taps : kDec2Taps;
        static_assert(n % 8 == 1, "the newest sub-sample is the one term after the whole chunks");
        constexpr int last = n - 9; // the last chunk's first term
        __m256 l = _mm256_setzero_ps(), r = _mm256_setzero_ps();
        decimatorChunksWide(t, xl, xr, 0, last, l, r);

        // The last chunk's top F - 1 lanes from w: [x, L0, L1, L2] and
        // [x, R0, R1, R2] at x4, [x, x, x, L0] and [x, x, x, R0] at x2.
        __m128 nl, nr;
        constexpr int mask = F == 4 ? 0xE0 : 0x80;
        if constexpr (F == 4)
        {
            F4 left, right;
            channelsOf(w, left, right);
            nl = _mm_shuffle_ps(left.v, left.v, _MM_SHUFFLE(2, 1, 0, 0));
            nr = _mm_shuffle_ps(right.v, right.v, _MM_SHUFFLE(2, 1, 0, 0));
        }
        else
        {
            nl = _mm_shuffle_ps(w[0].v, w[0].v, _MM_SHUFFLE(0, 0, 0, 0));
            nr = _mm_shuffle_ps(w[0].v, w[0].v, _MM_SHUFFLE(1, 1, 1, 1));
        }
        const __m256 tv = _mm256_loadu_ps(t + last);
        const __m256 xlv = _mm256_blend_ps(_mm256_loadu_ps(xl + last),
                                           _mm256_insertf128_ps(_mm256_castps128_ps256(nl), nl, 1), mask);
        const __m256 xrv = _mm256_blend_ps(_mm256_loadu_ps(xr + last),
                                           _mm256_insertf128_ps(_mm256_castps128_ps256(nr), nr, 1), mask);
        l = _mm256_add_ps(l, _mm256_mul_ps(tv, xlv));
        r = _mm256_add_ps(r, _mm256_mul_ps(tv, xrv));

        const F4 y = decimatorCombineWide(l, r);
        return y + F4::all(t[n - 1]) * F4::lowHalves(w[F - 1], F4::zero());
    }
#endif

    // Four sub-samples' [L, R] values as each channel's four, in order:
    // [L0, L1, L2, L3] and [R0, R1, R2, R3].
    KESTRUNE_INLINE static void channelsOf(const F4 (&w)[4], F4& left, F4& right) noexcept
    {
        const F4 lo = F4::interleaveLow(w[0], w[1]); // [L0, L1, R0, R1]
        const F4 hi = F4::interleaveLow(w[2], w[3]); // [L2, L3, R2, R3]
        left = F4::lowHalves(lo, hi);
        right = F4::highHalves(lo, hi);
    }

    // Writes F sub-samples' [L, R] values to both rings from position pos on,
    // each at its position and its mirror one ring length further, and moves
    // pos on: both channels' F values go in whole vectors unless the run
    // wraps round the ring.
    template <int F>
    static void push(float* rl, float* rr, int& pos, const F4 (&w)[static_cast<std::size_t>(F)]) noexcept
    {
        static_assert(F == 2 || F == 4, "the oversampling factors");
        constexpr int N = MidHi4x::kRing;
        const int p = pos;
        if (p <= N - F)
        {
            if constexpr (F == 4)
            {
                F4 left, right;
                channelsOf(w, left, right);
                left.store(rl + p);
                left.store(rl + p + N);
                right.store(rr + p);
                right.store(rr + p + N);
            }
            else
            {
                const F4 lr = F4::interleaveLow(w[0], w[1]); // [L0, L1, R0, R1]
                lr.storeLow(rl + p);
                lr.storeLow(rl + p + N);
                lr.storeHigh(rr + p);
                lr.storeHigh(rr + p + N);
            }
        }
        else
        {
            for (int k = 0; k < F; ++k)
            {
                const auto q = static_cast<unsigned>(p + k < N ? p + k : p + k - N);
                float vl, vr;
                w[k].storePair(vl, vr);
                rl[q] = vl;
                rl[q + N] = vl;
                rr[q] = vr;
                rr[q + N] = vr;
            }
        }
        pos = p + F >= N ? p + F - N : p + F;
    }

    static const float* rowSource(const MidHi4x& m, const BassRowBank& rows, int j) noexcept
    {
        if (m.rowClass_ == RowRateIndex::k48 || m.bassPos_ != 0.5f)
            return rows.row(j);
        return bcRowsRate(m.rowClass_).rows[j];
    }

    // Sections A and B from a row (travel order: c0, c1, k1, c2, k2).
    void loadBassTravel(const float* l, const float* r) noexcept
    {
        float sl[10], sr[10];
        travelToStorage(l, sl, 2);
        travelToStorage(r, sr, 2);
        loadBassStorage(sl, sr);
    }

    // Sections A and B back into both live sets (storage order).
    void storeBass(float* l, float* r) const noexcept
    {
        ak2.storePair(l[sK2], r[sK2]);
        ak1.storePair(l[sK1], r[sK1]);
        ac0.storePair(l[sC0], r[sC0]);
        ac1.storePair(l[sC1], r[sC1]);
        ac2.storePair(l[sC2], r[sC2]);
        bk2.storePair(l[5 + sK2], r[5 + sK2]);
        bk1.storePair(l[5 + sK1], r[5 + sK1]);
        bc0.storePair(l[5 + sC0], r[5 + sC0]);
        bc1.storePair(l[5 + sC1], r[5 + sC1]);
        bc2.storePair(l[5 + sC2], r[5 + sC2]);
    }

    // Sections A and B from a live set (storage order: k2, k1, c0, c1, c2).
    void loadBassStorage(const float* l, const float* r) noexcept
    {
        ak2 = F4::pair(l[sK2], r[sK2]);
        ak1 = F4::pair(l[sK1], r[sK1]);
        ac0 = F4::pair(l[sC0], r[sC0]);
        ac1 = F4::pair(l[sC1], r[sC1]);
        ac2 = F4::pair(l[sC2], r[sC2]);
        bk2 = F4::pair(l[5 + sK2], r[5 + sK2]);
        bk1 = F4::pair(l[5 + sK1], r[5 + sK1]);
        bc0 = F4::pair(l[5 + sC0], r[5 + sC0]);
        bc1 = F4::pair(l[5 + sC1], r[5 + sC1]);
        bc2 = F4::pair(l[5 + sC2], r[5 + sC2]);
    }

    // The double sections A and B from live sets (storage order).
    void loadBassValues(const double* l, const double* r) noexcept
    {
        dak2 = D2::set(l[sK2], r[sK2]);
        dak1 = D2::set(l[sK1], r[sK1]);
        dac0 = D2::set(l[sC0], r[sC0]);
        dac1 = D2::set(l[sC1], r[sC1]);
        dac2 = D2::set(l[sC2], r[sC2]);
        dbk2 = D2::set(l[5 + sK2], r[5 + sK2]);
        dbk1 = D2::set(l[5 + sK1], r[5 + sK1]);
        dbc0 = D2::set(l[5 + sC0], r[5 + sC0]);
        dbc1 = D2::set(l[5 + sC1], r[5 + sC1]);
        dbc2 = D2::set(l[5 + sC2], r[5 + sC2]);
    }

    void storeBassValues(double* l, double* r) const noexcept
    {
        const D2* v[10] = { &dak2, &dak1, &dac0, &dac1, &dac2, &dbk2, &dbk1, &dbc0, &dbc1, &dbc2 };
        for (int i = 0; i < 10; ++i)
        {
            l[i] = v[i]->lane0();
            r[i] = v[i]->lane1();
        }
    }

    void loadItSection(const Travel5& l, const Travel5& r) noexcept
    {
        ik2 = F4::pair(l[tK2], r[tK2]);
        ik1 = F4::pair(l[tK1], r[tK1]);
        ic0 = F4::pair(l[tC0], r[tC0]);
        ic1 = F4::pair(l[tC1], r[tC1]);
        ic2 = F4::pair(l[tC2], r[tC2]);
    }

    // What the oversampled loop changes on every sub-sample: the tune
    // sections [T1 L, T1 R, T2 L, T2 R], the glides' counters, the mid-hi
    // gain, the smoother and the decimation ring's position (the tune glide's
    // current set changes only while it runs, and stays a member).
    struct Running
    {
        F4 tk2, tk1, tc0, tc1, tc2, tg1, tg0;
        std::int64_t mhtCounter = 0;
        bool mhtArmed = false;
        F4 mhGain;
        std::int64_t mhCounter = 0;
        bool mhArmed = false;
        F4 s;
        int ringPos = 0;
    };

    // Puts the loop's state back: the signal states always, the tune sections'
    // coefficients and the glides only while a glide runs, since nothing else
    // moves them.
    void keep(const Running& u) noexcept
    {
        run.tg1 = u.tg1;
        run.tg0 = u.tg0;
        run.s = u.s;
        run.ringPos = u.ringPos;
        if (run.mhtArmed)
        {
            run.tk2 = u.tk2;
            run.tk1 = u.tk1;
            run.tc0 = u.tc0;
            run.tc1 = u.tc1;
            run.tc2 = u.tc2;
            run.mhtCounter = u.mhtCounter;
            run.mhtArmed = u.mhtArmed;
        }
        if (run.mhArmed)
        {
            run.mhGain = u.mhGain;
            run.mhCounter = u.mhCounter;
            run.mhArmed = u.mhArmed;
        }
    }

    void mhtStep(Running& u) noexcept
    {
        if (!u.mhtArmed)
            return;
        const std::int64_t c = u.mhtCounter;
        if (c <= 0)
        {
            ++u.mhtCounter;
            return;
        }
        if (c <= mhtLength)
        {
            for (int k = 0; k < 5; ++k)
                curT[k] = curT[k] + stepT[k];
            setTune(u, curT);
            ++u.mhtCounter;
            return;
        }
        setTune(u, toT);
        u.mhtArmed = false;
    }

    // Coefficient sets in storage order (k2, k1, c0, c1, c2).
    static void setTune(Running& u, const F4* t) noexcept
    {
        u.tk2 = t[sK2];
        u.tk1 = t[sK1];
        u.tc0 = t[sC0];
        u.tc1 = t[sC1];
        u.tc2 = t[sC2];
    }

    void mhGainStep(Running& u) const noexcept
    {
        if (!u.mhArmed)
            return;
        const std::int64_t c = u.mhCounter;
        if (c >= 0 && mhLength <= c)
        {
            u.mhGain = mhTo;
            u.mhArmed = false;
            return;
        }
        if (c >= 0)
            u.mhGain = u.mhGain + mhStep;
        ++u.mhCounter;
    }

    // bass stage coefficients and states, [L, R], and its last outputs
    F4 bassY = F4::zero();
    F4 ak2, ak1, ac0, ac1, ac2, bk2, bk1, bc0, bc1, bc2;
    F4 ck2, ck1, cc0, cc1, cc2;
    F4 aG1, aG0, bG1, bG0, cG1, cG0;
    // the same in double, for sections that run the bass stage in double
    D2 dak2, dak1, dac0, dac1, dac2, dbk2, dbk1, dbc0, dbc1, dbc2;
    D2 dck2, dck1, dcc0, dcc1, dcc2;
    D2 daG1, daG0, dbG1, dbG0, dcG1, dcG0;
    bool bass64 = false;
    Running run;
    // the tune glide's current set and fixed parts, storage order
    F4 curT[5], toT[5], stepT[5];
    std::int64_t mhtLength = 0;
    F4 mhTo, mhStep;
    std::int64_t mhLength = 0;
    // smoother coefficient
    F4 smA;
    // intensity stage
    F4 ia, ib, ic, ik2, ik1, ic0, ic1, ic2, itW, itG1, itG0;
    F4 procTrim, inject;
    // decimation rings (the sections' own) and taps
    float* ringL = nullptr;
    float* ringR = nullptr;
    const float* taps = nullptr;
    int factor = 4;
    // glides that only wait through this block (run as disarmed)
    bool mhtWaits = false;
    bool mhWaits = false;
    // the compression row installed during this block
    bool rowApplied = false;
    int lastRow = 0;
};

} // namespace kestrune
