#pragma once

#include "client/hw/HwUnitTable.h"

#include <juce_dsp/juce_dsp.h>

namespace quarnel::hw
{

/** The static calibration of one individual unit, applied to a port's output:
    a fixed output gain and a first-order output-coupling high-pass, separately
    for the left and the right channel. The table's trim entries are left to the
    owning port, which reads the table and the unit for them (getTable, getUnit).

    The owning port prepares the layer whenever it is prepared, resets it when
    it is stopped and runs it over every block after its own processing. In
    reference mode the signal passes untouched. No locks, no allocation in
    process(); one thread at a time.
*/
class UnitLayer
{
public:
    explicit UnitLayer (const quarnel::unit::Table& table);

    /** Computes gains and coupling filters for a sample rate, then resets. */
    void prepare (double sampleRate);

    /** Clears both filters' states. */
    void reset();

    /** Applies the layer in place; either pointer may be null. */
    void process (float* left, float* right, int numSamples) noexcept;

    /** The value of entry e for one channel (0 left, 1 right) of the chosen unit,
        or the entry's neutral value for a unit outside 1..3. */
    double valueFor (int entryIndex, int channel) const noexcept;

    /** Reference mode: process() leaves the signal untouched, and the filters keep
        their states for when it ends. Takes effect at the next process(). */
    void setReference (bool on) noexcept { reference = on; }
    bool isReference() const noexcept { return reference; }

    /** The calibration table and the unit whose values are used (1..3; any other
        number gives the neutral values), for a port that applies the table's trim
        entries itself. */
    const quarnel::unit::Table& getTable() const noexcept { return *table; }
    int getUnit() const noexcept { return unit; }

    struct TestAccess;
    friend struct TestAccess;

private:
    const quarnel::unit::Table* table;
    int unit = 1;
    bool linked = false;
    bool reference = false;
    int gainEntry = -1;
    int lfEntry = -1;
    double gainLeft = 1.0, gainRight = 1.0;
    double cutoffLeft = 0.0, cutoffRight = 0.0;
    juce::dsp::IIR::Filter<double> filterLeft, filterRight; // the designs
    bool highPassOn = false;

    /** One channel's first-order high-pass as the design's filter runs it:
        y = b0·x + s, then s = b1·x - a1·y; the state is snapped to zero after
        every block, as the filter's own snapToZero does. */
    struct HighPass
    {
        double b0 = 1.0, b1 = 0.0, a1 = 0.0;
        double state = 0.0;

        void take (const juce::dsp::IIR::Filter<double>& design) noexcept;
        void snap() noexcept;
    };

    static void runChannel (float* samples, int numSamples, HighPass& filter, double gain, bool highPass) noexcept;
    void runBoth (float* left, float* right, int numSamples) noexcept;

    HighPass hpLeft, hpRight;
};

} // namespace quarnel::hw
