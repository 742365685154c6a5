#include "client/hw/HwUnitLayer.h"

#include <cmath>
#include <cstring>

namespace quarnel::hw
{

namespace
{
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

    if (unit < 1 || unit > 3)
        return entry.mode == 0 ? 1.0 : 0.0;

    const int group = linked ? 0 : (channel == 0 ? 1 : 2);
    return entry.values[group][unit];
}

void UnitLayer::prepare (double sampleRate)
{
    gainLeft  = gainEntry < 0 ? 1.0 : std::pow (10.0, valueFor (gainEntry, 0) / 20.0);
    gainRight = gainEntry < 0 ? 1.0 : std::pow (10.0, valueFor (gainEntry, 1) / 20.0);

    cutoffLeft  = lfEntry < 0 ? 0.0 : valueFor (lfEntry, 0);
    cutoffRight = lfEntry < 0 ? 0.0 : valueFor (lfEntry, 1);

    // A first-order high-pass is stable only with its corner below half the
    // rate (tan() grows without bound towards it). A corner at or above it
    // leaves that channel without a coupling filter.
    const auto designable = [sampleRate] (double cutoff)
    {
        return sampleRate > 0.0 && cutoff > 0.0 && cutoff < 0.5 * sampleRate;
    };

    using Coefficients = juce::dsp::IIR::Coefficients<double>;

    if (designable (cutoffLeft))
        filterLeft.coefficients = Coefficients::makeFirstOrderHighPass (sampleRate, cutoffLeft);

    if (designable (cutoffRight))
        filterRight.coefficients = Coefficients::makeFirstOrderHighPass (sampleRate, cutoffRight);

    highPassOn = lfEntry >= 0 && designable (cutoffLeft) && designable (cutoffRight);

    reset();
}

void UnitLayer::reset()
{
    filterLeft.reset();
    filterRight.reset();
}

void UnitLayer::runChannel (float* samples, int numSamples, juce::dsp::IIR::Filter<double>& filter,
                            double gain, bool highPass) noexcept
{
    if (highPass)
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = (float) (gain * filter.processSample ((double) samples[i]));

        filter.snapToZero();
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = (float) (gain * (double) samples[i]);
    }
}

void UnitLayer::process (float* left, float* right, int numSamples) noexcept
{
    if (reference || numSamples <= 0)
        return;

    if (left != nullptr)
        runChannel (left, numSamples, filterLeft, gainLeft, highPassOn);

    if (right != nullptr)
        runChannel (right, numSamples, filterRight, gainRight, highPassOn);
}

} // namespace quarnel::hw
