#include "unit/MidHi4x.h"

#include "unit/BcRowsRate.h"
#include "unit/LcSection.h"
#include "unit/ParamLaws.h"
#include "unit/bass/BassRowBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestrune {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxPrewarp = 22170.168375142664;

bool validRate(double r) noexcept
{
    return std::isfinite(r) && r > 0.0;
}

int clampRow(int row) noexcept
{
    return row < 0 ? 0 : (row > 63 ? 63 : row);
}

// Σ a[i]·b[i] for i < n, in eight interleaved partial sums combined pairwise,
// then the remaining n mod 8 terms in order.
inline float dot8(const float* a, const float* b, int n) noexcept
{
    float acc[8] = { 0, 0, 0, 0, 0, 0, 0, 0 };
    const int whole = n & ~7;
    for (int i = 0; i < whole; i += 8)
        for (int l = 0; l < 8; ++l)
            acc[l] += a[i + l] * b[i + l];
    float sum = ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
    for (int i = whole; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

} // namespace

const Travel10 MidHi4x::k48 = {
    -0.003982612f,
    0.21609002f,
    -0.9959034f,
    -0.45803627f,
    0.81937355f,
    6.9215005e-08f,
    -0.024069259f,
    -0.999999f,
    0.9878923f,
    0.98793316f,
};

Travel5 MidHi4x::sectionC(RateClass c) noexcept
{
    switch (c)
    {
        case RateClass::k44:
            return { -1.3696884e-06f, -0.035909433f, -0.99997252f, 0.54308021f, 0.99151433f };
        case RateClass::k88:
            return { -5.8964150e-07f, -0.018030800f, -0.99999315f, 0.55207664f, 0.99574810f };
        case RateClass::k96:
            return { -5.1475007e-07f, -0.016571483f, -0.99999422f, 0.55280930f, 0.99609292f };
        case RateClass::k48: break;
    }
    return { -1.2913165e-06f, -0.033014491f, -0.99997681f, 0.54453957f, 0.99220109f };
}

Travel5d MidHi4x::sectionCValuesAt(double rate) noexcept
{
    // The analogue section of the class tables: the 48 kHz table mapped back
    // through the bilinear transform (in double); mapped forward again it
    // gives the 44.1, 88.2 and 96 kHz tables' reflection coefficients and
    // c2 bit for bit, and c1 and c0 within a few parts in 1e4.
    const double* p = kSectionCAnalogue;
    return bilinearSectionValues(p[0], p[1], p[2], p[3], p[4], p[5], 2.0 * rate);
}

Travel5 MidHi4x::sectionCAt(double rate) noexcept
{
    const Travel5d v = sectionCValuesAt(rate);
    Travel5 t {};
    for (unsigned k = 0; k < 5; ++k)
        t[k] = static_cast<float>(v[k]);
    // Near 2 MHz its poles lie closer to z = 1 than a float can tell and k1
    // rounds to -1; it is held just inside, as the bass rows' are.
    for (unsigned k : { static_cast<unsigned>(tK1), static_cast<unsigned>(tK2) })
        t[k] = std::clamp(t[k], -kBassMaxReflection, kBassMaxReflection);
    return t;
}

std::array<float, 3> MidHi4x::kAbcAt(double rate) noexcept
{
    // G·(1 + p)/2 · (1 - z^-1)/(1 - p·z^-1), the corner w prewarped: the four
    // class tables give w and G alike to within 2e-7 of them, and designed
    // here they come back within two float steps.
    constexpr double w = 7362.145080382522, G = 1.1072664446766247;
    const double t = std::tan(w / (2.0 * rate));
    const double p = (1.0 - t) / (1.0 + t);
    const double b0 = G * (1.0 + p) * 0.5;
    return { static_cast<float>(-p), static_cast<float>(-b0), static_cast<float>(b0 * (1.0 - p)) };
}

Travel5 MidHi4x::sectionCLive() const noexcept
{
    return toTravel(sectC_);
}

std::array<float, 3> MidHi4x::kAbc(ItAbcIndex i) noexcept
{
    switch (i)
    {
        case ItAbcIndex::k44: return { -0.84558809f, -1.0217788f, 0.15777482f };
        case ItAbcIndex::k96: return { -0.92610812f, -1.0663575f, 0.078795142f };
        case ItAbcIndex::k88: return { -0.91982841f, -1.0628808f, 0.085212827f };
        case ItAbcIndex::k48: break;
    }
    return { -0.85728663f, -1.0282556f, 0.14674579f };
}

Travel10 mhtSectionsAtInternal(float v, double fs) noexcept
{
    const double p = taper(v, kLcEqTableHex);
    const double A = p * 76500000.0 + 239700.0;
    const double B = p * 70500000.0 + 220900.0 + A;

    double fw = 0.49875 * fs;
    if (fw > kMaxPrewarp)
        fw = kMaxPrewarp;
    const double w = 2.0 * kPi * fw;
    const double K = w / std::tan(kPi * fw / fs);

    // First section: (b0 + b1·s) / (1 + a1·s + a2·s²).
    const double a1 = (p * 157697100000.0 + 494117580.0) / (B * 22000000.0 + 527340000000000.0);
    const Travel5 s1 = bilinearSection(3.814229249011858, 5.092391304347827e-06, 0.0,
                                       1.0, a1, 5.153500000000001e-11, K);

    // Second section: a band-pass centred on fw with Q = T.
    const double T = (3.1658926407362255e-07 / A) * (B * 242000.00000000003 + 5800740000000.001);
    const double a0 = T * 39.47841760435743 * fw * fw;
    const Travel5 s2 = bilinearSection(0.0, -1.82488837119006 * w, 0.0, a0, w, T, K);

    Travel10 out {};
    for (int i = 0; i < 5; ++i)
    {
        out[static_cast<unsigned>(i)] = s1[static_cast<unsigned>(i)];
        out[static_cast<unsigned>(5 + i)] = s2[static_cast<unsigned>(i)];
    }
    return out;
}

MidHi4x::MidHi4x() noexcept
{
    // The shared constant tables are built here, before any audio runs.
    (void)intGainTable();
    (void)bcRowsRate(RowRateIndex::k48);

    itSection_ = lcSection(0.5f, 48000.0);
    travelToStorage(k48.data(), live_.data(), 2);
    for (unsigned i = 0; i < 10; ++i)
        liveD_[i] = static_cast<double>(live_[i]);
    setRate(48000.0);
    setMHTCoeffs(0.5f);
}

// ---- rate ---------------------------------------------------------------

void MidHi4x::resolveRateRows(double rate) noexcept
{
    const RateClass c = classifyRate(rate);
    src176_ = c == RateClass::k44 ? 1 : 0;
    srcHi_ = srcHiIndex(c);
    mht176_ = usesDec176(c) ? 1 : 0;
    itAbc_ = itAbcIndex(c);
}

void MidHi4x::setRate(double rate) noexcept
{
    if (!validRate(rate))
        return;
    rate_ = rate;
    rateClass_ = classifyRate(rate);
    resolveRateRows(rate);

    if (usesDec176(rateClass_))
    {
        taps4_ = kDec176Taps;
        smA_ = 0.7072807f;
    }
    else
    {
        taps4_ = kDecTapsHex;
        smA_ = 0.6842001f;
    }
    factor_ = oversamplingFactor(rate);
    taps2_ = kDec2x65Hex;

    if (rate > kClassTablesTopRate)
    {
        sectC_ = toStorage(sectionCAt(rate));
        abc_ = kAbcAt(rate);
    }
    else
    {
        sectC_ = toStorage(sectionC(rateClass_));
        abc_ = kAbc(itAbc_);
    }
    bass64_ = rate > kFloatBassTopRate;
    if (bass64_)
        travelToStorage(sectionCValuesAt(rate).data(), sectCD_.data());

    // Before the first setBass the position is 0.5, and outside the 48 kHz
    // class the bass stage runs the class's row 63 at that position.
    const BassRowSet& rr = bcRowsRate(rowRateIndex(rateClass_));
    travelToStorage(rr.rows[63], rateRow_.data(), 2);
}

// ---- mid-hi tune --------------------------------------------------------

namespace {

// The two tune sections' set for v at a rate (v finite).
void designMht(float v, double rate, SvfSection& first, SvfSection& second) noexcept
{
    const Travel10 t = mhtSectionsAtInternal(v, mhtInternalRate(rate));
    Travel5 a {}, b {};
    for (unsigned i = 0; i < 5; ++i)
    {
        a[i] = t[i];
        b[i] = t[5 + i];
    }
    first.setTravel(a);
    second.setTravel(b);
}

// Both sections' coefficients in storage order.
Storage10 storageOf(const SvfSection& first, const SvfSection& second) noexcept
{
    Storage10 s {};
    first.getStorage(s.data());
    second.getStorage(s.data() + 5);
    return s;
}

} // namespace

void MidHi4x::setMHTCoeffs(float v) noexcept
{
    if (!std::isfinite(v))
        return;
    designMht(v, rate_, mht1_, mht2_);
}

Storage10 MidHi4x::mhtCoeffs() const noexcept
{
    return storageOf(mht1_, mht2_);
}

void MidHi4x::setMhtCoeffSet(const Storage10& s) noexcept
{
    mht1_.setStorage(s.data());
    mht2_.setStorage(s.data() + 5);
}

void MidHi4x::armMhtRamp(const Storage10& from, const Storage10& to,
                         std::int64_t length, std::int64_t counter) noexcept
{
    mhtRamp_.from = from;
    mhtRamp_.to = to;
    mhtRamp_.cur = from;
    mhtRamp_.length = length;
    mhtRamp_.counter = counter;
    mhtRamp_.armed = true;
}

void MidHi4x::glideMHT(float v, std::int64_t length, std::int64_t counter) noexcept
{
    if (!std::isfinite(v))
        return;
    glideMHTTo(mhtCoeffsFor(v), length, counter);
}

Storage10 MidHi4x::mhtCoeffsFor(float v) const noexcept
{
    SvfSection first, second;
    designMht(v, rate_, first, second);
    return storageOf(first, second);
}

void MidHi4x::glideMHTTo(const Storage10& target, std::int64_t length, std::int64_t counter) noexcept
{
    armMhtRamp(mhtCoeffs(), target, length, counter);
}

void MidHi4x::mhtStep() noexcept
{
    MhtRamp& r = mhtRamp_;
    if (!r.armed)
        return;
    const std::int64_t c = r.counter;
    if (c <= 0)
    {
        ++r.counter;
        return;
    }
    if (c <= r.length)
    {
        const float step = static_cast<float>(1.0 / static_cast<double>(r.length));
        for (unsigned i = 0; i < 10; ++i)
            r.cur[i] += (r.to[i] - r.from[i]) * step;
        setMhtCoeffSet(r.cur);
        ++r.counter;
        return;
    }
    setMhtCoeffSet(r.to);
    r.armed = false;
}

void MidHi4x::armMhGainRamp(float from, float to, std::int64_t length, std::int64_t counter) noexcept
{
    mhRamp_.from = from;
    mhRamp_.to = to;
    mhRamp_.length = length;
    mhRamp_.counter = counter;
    mhRamp_.armed = true;
}

// ---- bass rows ----------------------------------------------------------

void MidHi4x::setBcRowsRate(double rate) noexcept
{
    setBcRowsRate(rate, ownBank_);
}

void MidHi4x::setBcRowsRate(double rate, BassRowBank& shared) noexcept
{
    if (!validRate(rate))
        return;
    shared.setRate(rate);
    if (&shared != &ownBank_)
        ownBank_.setRate(rate);
    rowClass_ = rowRateIndex(classifyRate(rate));
}

void MidHi4x::setBass(float v) noexcept
{
    setBass(v, ownBank_);
}

void MidHi4x::setBass(float v, BassRowBank& shared) noexcept
{
    if (!std::isfinite(v))
        return;
    bassPos_ = v;
    shared.refresh(v);
    const float* row = shared.row(63);
    travelToStorage(row, live_.data(), 2);
    if (bass64_)
        travelToStorage(shared.rowValues(63), liveD_.data(), 2);
    std::memcpy(cachedRow_.data(), row, sizeof cachedRow_);
    cachedValid_ = true;
}

void MidHi4x::setBassPosition(float v, BassRowBank& shared) noexcept
{
    if (!std::isfinite(v))
        return;
    bassPos_ = v;
    shared.refresh(v);
    cachedValid_ = true;
}

void MidHi4x::buildBcRows(float v) noexcept
{
    buildBcRows(v, ownBank_);
}

void MidHi4x::buildBcRows(float v, BassRowBank& shared) noexcept
{
    if (!std::isfinite(v))
        return;
    shared.refresh(v);
}

void MidHi4x::applyRow(int row) noexcept
{
    applyRow(row, ownBank_);
}

void MidHi4x::applyRow(int row, const BassRowBank& shared) noexcept
{
    const float* src;
    if (rowClass_ == RowRateIndex::k48 || bassPos_ != 0.5f)
        src = shared.row(clampRow(row));
    else
        src = bcRowsRate(rowClass_).rows[clampRow(row)];
    rowApplied_ = true;
    travelToStorage(src, live_.data(), 2);
    if (bass64_)
        travelToStorage(shared.rowValues(clampRow(row)), liveD_.data(), 2);
}

// ---- processing ---------------------------------------------------------

void MidHi4x::reset() noexcept
{
    mht1_.clearState();
    mht2_.clearState();
    s_ = 0.0f;
    clearDecimationRing();
    mhtRamp_.armed = false;
}

void MidHi4x::clearDecimationRing() noexcept
{
    ring_.fill(0.0f);
    ringPos_ = 0;
}

void MidHi4x::clearSignalState() noexcept
{
    mht1_.clearState();
    mht2_.clearState();
    s_ = 0.0f;
    clearDecimationRing();
    itW_ = itG1_ = itG0_ = 0.0f;
    aG1_ = aG0_ = bG1_ = bG0_ = cG1_ = cG0_ = 0.0f;
    aG1d_ = aG0d_ = bG1d_ = bG0d_ = cG1d_ = cG0d_ = 0.0;
    bassOut_ = 0.0f;
}

float MidHi4x::process(float x, float /*aux*/) noexcept
{
    ++sampleCount_;

    // Bass stage. After the first setBass the live coefficients are what
    // runs (setBass writes the cached row and the live set from the same row,
    // so they agree); before it, outside the 48 kHz class, the class's row at
    // the initial position does.
    const bool useLive = rateClass_ == RateClass::k48 || rowApplied_ || cachedValid_;
    const float* co = useLive ? live_.data() : rateRow_.data();

    float y0;
    if (bass64_)
    {
        // The same three sections in double (kFloatBassTopRate).
        const double* cd = liveD_.data();
        const double xd = static_cast<double>(x);
        const double outA = bassSectionA(xd, cd[sK2], cd[sK1], cd[sC0], cd[sC1], cd[sC2], aG1d_, aG0d_);
        const double* cb = cd + 5;
        const double outB = bassSectionB(outA, cb[sK2], cb[sK1], cb[sC0], cb[sC1], cb[sC2], bG1d_, bG0d_) + xd;
        const double* cc = sectCD_.data();
        y0 = static_cast<float>(bassSectionC(outB, cc[sK2], cc[sK1], cc[sC0], cc[sC1], cc[sC2], cG1d_, cG0d_));
    }
    else
    {
        // Section A
        const float outA = bassSectionA(x, co[sK2], co[sK1], co[sC0], co[sC1], co[sC2], aG1_, aG0_);

        // Section B, plus the stage input
        const float* cb = co + 5;
        const float bk2 = cb[sK2], bk1 = cb[sK1];
        const float bm = outA - bk2 * bG1_;
        const float bo = bm - bk1 * bG0_;
        const float bg1n = bk1 * bo + bG0_;
        const float outB = ((cb[sC1] * bg1n + cb[sC2] * (bk2 * bm + bG1_)) + cb[sC0] * bo) + x;
        bG1_ = bg1n;
        bG0_ = bo;

        // Section C
        const float ck2 = sectC_[sK2], ck1 = sectC_[sK1];
        const float cm = outB - ck2 * cG1_;
        const float c_o = cm - ck1 * cG0_;
        const float cg1n = ck1 * c_o + cG0_;
        y0 = (sectC_[sC0] * c_o + sectC_[sC1] * cg1n) + sectC_[sC2] * (ck2 * cm + cG1_);
        cG1_ = cg1n;
        cG0_ = c_o;
    }
    bassOut_ = y0;

    const int f = factor_;
    for (int j = 0; j < f; ++j)
    {
        mhtStep();

        if (mhRamp_.armed)
        {
            GainRamp& r = mhRamp_;
            const std::int64_t c = r.counter;
            if (c >= 0 && r.length <= c)
            {
                mhGain_ = r.to;
                r.armed = false;
            }
            else
            {
                if (c >= 0)
                {
                    const float step = static_cast<float>(1.0 / static_cast<double>(r.length));
                    mhGain_ += step * (r.to - r.from);
                }
                ++r.counter;
            }
        }

        const float u = j == 0 ? y0 : 0.0f;
        const float xz = j == 0 ? x : 0.0f;
        float v = (mht1_.process(u) + mht2_.process(xz)) * kK1;
        if (j == 0)
            v = v + kDirectGain * x;

        s_ = (v - s_) * smA_ + s_;
        v = s_;
        v = v * (mhGain_ >= 0.0f ? mhGain_ : kDefaultMhGain);

        if (j == 0)
        {
            const float a = abc_[0], b = abc_[1], c = abc_[2];
            const float wn = itIn_ - a * itW_;
            const float e = c * wn + b * (a * wn + itW_);
            const float k2 = itSection_[tK2], k1 = itSection_[tK1];
            const float m = e - k2 * itG1_;
            const float o = m - k1 * itG0_;
            const float g1n = k1 * o + itG0_;
            const float it = ((itSection_[tC0] * o + (k2 * m + itG1_) * itSection_[tC2])
                              + itSection_[tC1] * g1n)
                             * itGain_;
            itW_ = wn;
            itG1_ = g1n;
            itG0_ = o;
            v = ((dryIn_ * dryGain_ + it) + v * procTrim_) + inject_;
        }
        else
        {
            v = v * procTrim_ + 0.0f;
        }

        ring_[static_cast<unsigned>(ringPos_)] = v;
        ring_[static_cast<unsigned>(ringPos_ + kRing)] = v;
        ringPos_ = ringPos_ + 1 == kRing ? 0 : ringPos_ + 1;
    }

    // The decimator: scale × Σ taps[k]·(entry k steps older than the newest).
    // The taps are symmetric, so that is the dot product of the taps with the
    // most recent entries oldest first, a contiguous window of the doubled
    // ring. Eight independent partial sums keep it fast; their order is fixed,
    // so the result is the same on every run.
    const int n = ringPos_ == 0 ? kRing - 1 : ringPos_ - 1;
    if (f == 4)
        return 4.0f * dot8(taps4_.data(), ring_.data() + n + 1, kDec4Taps);
    return 2.0f * dot8(taps2_.data(), ring_.data() + n + kRing - (kDec2Taps - 1), kDec2Taps);
}

} // namespace kestrune
