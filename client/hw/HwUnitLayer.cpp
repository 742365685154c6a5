/*
 * Gives a block the output gain and low-frequency roll-off of one unit from a calibration table.
 * The constructor finds the two table entries, prepare turns their values into linear gains and
 * filter coefficients, and process applies them in place. The JUCE filter objects only supply the
 * design; the running coefficients and state live in hpLeft and hpRight, which reset refills.
 * prepare must therefore run before the first block and again whenever the sample rate changes.
 */
#include "client/hw/HwUnitLayer.h"

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

#include <cmath>
#include <cstring>

namespace quarnel::hw
{

namespace
{
    // The first match wins, so a later entry of the same kind has no effect here. -1 means the
    // table has none, and callers must test for it because valueFor does not check its index.
    int firstEntryOfKind (const quarnel::unit::Table& table, const char* kind)
    {
        for (int i = 0; i < table.count; ++i)
            if (table.entries[i].kind != nullptr && std::strcmp (table.entries[i].kind, kind) == 0)
                return i;

        return -1;
    }
}

UnitLayer::UnitLayer (const quarnel::unit::Table& t)
    : table (&t),
      gainEntry (firstEntryOfKind (t, "static.gain")),
      lfEntry (firstEntryOfKind (t, "static.lf"))
{
}

double UnitLayer::valueFor (int entryIndex, int channel) const noexcept
{
    const auto& entry = table->entries[entryIndex];

    if (unit < 1 || unit > quarnel::unit::Entry::units)
        return entry.mode == 0 ? 1.0 : 0.0;

    // Row 0 holds the shared values, row 1 the left and row 2 the right; column 0 is the nominal
    // value. Unit 2 on an unlinked right channel therefore reads values[2][2].
    const int group = linked ? 0 : (channel == 0 ? 1 : 2);
    return entry.values[group][unit];
}

void UnitLayer::prepare (double sampleRate)
{
    // Decibels become an amplitude factor: 6 dB gives about 1.995, while a missing entry or 0 dB
    // gives 1.
    gainLeft = gainEntry < 0 ? 1.0 : std::pow (10.0, valueFor (gainEntry, 0) / 20.0);
    gainRight = gainEntry < 0 ? 1.0 : std::pow (10.0, valueFor (gainEntry, 1) / 20.0);

    cutoffLeft = lfEntry < 0 ? 0.0 : valueFor (lfEntry, 0);
    cutoffRight = lfEntry < 0 ? 0.0 : valueFor (lfEntry, 1);

    // A first-order high-pass is stable only with its corner below half the
    // rate (tan() grows without bound towards it). A corner at or above it
    // leaves that channel without a coupling filter.
    const auto designable = [sampleRate] (double cutoff) {
        return sampleRate > 0.0 && cutoff > 0.0 && cutoff < 0.5 * sampleRate;
    };

    using Coefficients = juce::dsp::IIR::Coefficients<double>;

    if (designable (cutoffLeft))
        filterLeft.coefficients = Coefficients::makeFirstOrderHighPass (sampleRate, cutoffLeft);

    if (designable (cutoffRight))
        filterRight.coefficients = Coefficients::makeFirstOrderHighPass (sampleRate, cutoffRight);

    highPassOn = lfEntry >= 0 && designable (cutoffLeft) && designable (cutoffRight);

    // Besides clearing the states, reset copies the new coefficients into hpLeft and hpRight, so
    // it must come after the design.
    reset();
}

void UnitLayer::reset()
{
    filterLeft.reset();
    filterRight.reset();
    hpLeft.take (filterLeft);
    hpRight.take (filterRight);
}

void UnitLayer::HighPass::take (const juce::dsp::IIR::Filter<double>& design) noexcept
{
    // A first-order design holds b0, b1 and a1, normalised by a0.
    const auto* c = design.coefficients->getRawCoefficients();
    b0 = c[0];
    b1 = c[1];
    a1 = c[2];
    state = 0.0;
}

void UnitLayer::HighPass::snap() noexcept
{
    // Written as a negated test so that a NaN, which fails both comparisons, is zeroed too and
    // does not carry over into the next block.
    if (! (state < -1.0e-8f || state > 1.0e-8f))
        state = 0.0;
}

void UnitLayer::runChannel (float* samples, int numSamples, HighPass& filter, double gain, bool highPass) noexcept
{
    if (highPass)
    {
        double s = filter.state;

        for (int i = 0; i < numSamples; ++i)
        {
            const double x = (double) samples[i];
            // The gain is applied after the recursion, so the filter state does not depend on it.
            const double y = (filter.b0 * x) + s;
            s = (filter.b1 * x) - (filter.a1 * y);
            samples[i] = (float) (gain * y);
        }

        filter.state = s;
        filter.snap();
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = (float) (gain * (double) samples[i]);
    }
}

// Both channels' high-passes side by side, [left, right] in the two lanes of
// one register: the same operations in the same order as runChannel.
void UnitLayer::runBoth (float* left, float* right, int numSamples) noexcept
{
#if defined(__SSE2__) || defined(_M_X64)
    const __m128d b0 = _mm_setr_pd (hpLeft.b0, hpRight.b0);
    const __m128d b1 = _mm_setr_pd (hpLeft.b1, hpRight.b1);
    const __m128d a1 = _mm_setr_pd (hpLeft.a1, hpRight.a1);
    const __m128d gain = _mm_setr_pd (gainLeft, gainRight);
    __m128d s = _mm_setr_pd (hpLeft.state, hpRight.state);

    for (int i = 0; i < numSamples; ++i)
    {
        const __m128d x = _mm_setr_pd ((double) left[i], (double) right[i]);
        const __m128d y = _mm_add_pd (_mm_mul_pd (b0, x), s);
        s = _mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, y));
        // Both results land in the two low lanes as floats; the shuffle below brings lane 1 down
        // for the right channel's store.
        const __m128 out = _mm_cvtpd_ps (_mm_mul_pd (gain, y));
        _mm_store_ss (left + i, out);
        _mm_store_ss (right + i, _mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    _mm_storel_pd (&hpLeft.state, s);
    _mm_storeh_pd (&hpRight.state, s);
    hpLeft.snap();
    hpRight.snap();
#else
    runChannel (left, numSamples, hpLeft, gainLeft, true);
    runChannel (right, numSamples, hpRight, gainRight, true);
#endif
}

void UnitLayer::process (float* left, float* right, int numSamples) noexcept
{
    if (reference || numSamples <= 0)
        return;

    // The paired path needs both pointers and the high-pass; a lone channel or a plain gain goes
    // through runChannel.
    if (highPassOn && left != nullptr && right != nullptr)
    {
        runBoth (left, right, numSamples);
        return;
    }

    if (left != nullptr)
        runChannel (left, numSamples, hpLeft, gainLeft, highPassOn);

    if (right != nullptr)
        runChannel (right, numSamples, hpRight, gainRight, highPassOn);
}

} // namespace quarnel::hw
