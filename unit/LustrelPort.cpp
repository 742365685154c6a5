/*
 * Runs the host's audio and parameter values through an engine and then a calibration layer.
 * apply() stores the trimmed values in last, from which settle() and restart() set up the engine
 * again; process() feeds it audio in chunks of at most block samples. prepare() or reconfigure()
 * has to come first, since process() returns at once while its buffers are too small.
 * settledUntouched records whether the live engine is still as a settle left it, which lets the
 * next settle be skipped.
 */
#include "unit/LustrelPort.h"

#include "unit/LustrelLaws.h"
#include "unit/LustrelTables.h"
#include "unit/LustrelUnit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lustrel
{

namespace
{
    // Values in ParamSpec order, and the trim entries of the calibration table.
    constexpr int kMidHiTune = 3, kLcEq = 5, kIntensity = 6;
    constexpr int kMidHiTuneEntry = 0, kLcEqEntry = 1, kIntensityEntry = 2;

    using Slots = kestrune::EngineSlots;

    static_assert (LustrelPort::kSlots == Slots::kCount, "the port sets every engine slot");
    static_assert (LustrelPort::kValues == ids::count, "the port takes every host parameter");

    // apply() hands value i to engine slot i, and sets the bank and kill slots after them.
    static_assert (Slots::active == LustrelPort::kValues - 1 && Slots::bank == LustrelPort::kValues
                       && Slots::kill == LustrelPort::kValues + 1,
                   "the host parameters are the engine's first slots");
    static_assert (kMidHiTune == Slots::midHiTune && kLcEq == Slots::lcEq && kIntensity == Slots::intensity,
                   "the trimmed values are those of their engine slots");

    // Mode 0 multiplies, so a trim of 1 changes nothing; other modes add, so there 0 is neutral.
    double trimmed (double value, int mode, double trim) noexcept
    {
        return mode == 0 ? value * trim : value + trim;
    }

    // Never below 1: the processing loops advance by this size and settleLength() divides by it.
    int engineBlockSize (int maxBlockSize) noexcept
    {
        return maxBlockSize < 2 ? 1 : maxBlockSize;
    }
}

LustrelPort::LustrelPort()
    : live (std::make_unique<kestrune::Engine>()),
      pristine (std::make_unique<kestrune::Engine>()),
      layer (lustrel::calibrationTable)
{
}

LustrelPort::~LustrelPort() = default;

// All five buffers share one size, so checking inputLeft is enough. With onlyGrow a smaller block
// keeps the larger buffers.
void LustrelPort::sizeScratch (bool onlyGrow)
{
    const auto size = (size_t) block;

    if (onlyGrow && inputLeft.size() >= size)
        return;

    for (auto* v : { &inputLeft, &inputRight, &silence, &settleLeft, &settleRight })
        v->assign (size, 0.0f);
}

void LustrelPort::prepare (double sampleRate, int maxBlockSize)
{
    rate = sampleRate;
    block = engineBlockSize (maxBlockSize);
    live->prepare (rate, block);
    // No silence has been run here, so neither the skip in settle() nor the copy in restart() may
    // treat this engine as settled.
    settledUntouched = false;
    settledCopyValid = false;
    sizeScratch (false);
    layer.prepare (rate);
}

void LustrelPort::reconfigure (double sampleRate, int maxBlockSize)
{
    block = engineBlockSize (maxBlockSize);
    sizeScratch (true);
    settle (sampleRate);
    layer.prepare (sampleRate);
}

void LustrelPort::stop()
{
    settle (rate);
    layer.reset();
}

void LustrelPort::restart()
{
    juce::ScopedNoDenormals noDenormals;

    if (settledCopyValid && settledRate == rate && settledBlock == block)
    {
        *live = *settledCopy;
        sendLastValues();
        // The copy still equals a fresh settle only if the values just sent are those it settled
        // with; otherwise the next settle() must rebuild.
        settledUntouched = last == settledValues;
    }
    else
    {
        *live = *pristine;
        live->prepare (rate, block);
        sendLastValues();
        settledUntouched = false;
    }

    layer.reset();
}

void LustrelPort::setReference (bool reference)
{
    layer.setReference (reference);
}

bool LustrelPort::isReference() const
{
    return layer.isReference();
}

// Blocks of 600 at 48 kHz round 40960 up to 69 blocks, 41400 samples. Lower and non-finite rates
// use a factor of 1.
std::int64_t LustrelPort::settleLength (double sampleRate, int blockSize) noexcept
{
    const double factor = std::isfinite (sampleRate) ? std::max (sampleRate / 48000.0, 1.0) : 1.0;
    const auto total = (std::int64_t) (factor * 40960.0);
    const auto b = (std::int64_t) engineBlockSize (blockSize);
    return (total + b - 1) / b * b;
}

void LustrelPort::sendLastValues() noexcept
{
    for (int slot = 0; slot < kSlots; ++slot)
        live->setParam (slot, last[(size_t) slot]);
}

void LustrelPort::settle (double sampleRate)
{
    if (settledUntouched && sampleRate == settledRate && block == settledBlock)
    {
        rate = sampleRate;
        return;
    }

    juce::ScopedNoDenormals noDenormals;

    rate = sampleRate;
    *live = *pristine;
    live->prepare (rate, block);
    sendLastValues();

    const auto total = settleLength (rate, block);

    for (std::int64_t done = 0; done < total; done += block)
    {
        if (done > 0)
            sendLastValues();

        live->process (silence.data(), silence.data(), settleLeft.data(), settleRight.data(), block);
    }

    settledUntouched = true;
    settledRate = rate;
    settledBlock = block;
    ++settleCount;

    if (settledCopy == nullptr)
        settledCopy = std::make_unique<kestrune::Engine>();

    *settledCopy = *live;
    settledValues = last;
    settledCopyValid = true;
}

// Returns false when there is nothing to trim: reference mode, an entry beyond the table, a unit
// out of range or a neutral value. Use mode and value only when it returns true.
bool LustrelPort::trimOf (int entry, int& mode, double& value) const noexcept
{
    const auto& table = layer.getTable();
    const int unit = layer.getUnit();

    if (layer.isReference() || entry >= table.count || unit < 1 || unit > quarnel::unit::Entry::units)
        return false;

    const auto& e = table.entries[entry];
    mode = e.mode;
    value = e.values[0][unit];
    return value != (mode == 0 ? 1.0 : 0.0);
}

// Converts to Hz, trims and converts back: position 0.5 is 2800 Hz, a factor of 1.1 makes it 3080
// Hz, and the result is 0.472. An untrimmed position makes the same round trip, which also clamps
// it to 0..1.
float LustrelPort::trimMidHiTune (float position, bool trims, int mode, double trim) noexcept
{
    double hz = laws::midHiTunePositionToKhz ((double) position) * 1000.0;

    if (trims)
        hz = std::clamp (trimmed (hz, mode, trim), 1100.0, 22000.0);

    return (float) laws::midHiTuneKhzToPosition (hz / 1000.0);
}

// The scale is logarithmic, so a factor shifts the position by its log10: 1.1 moves 0.5 to about
// 0.541. The clamp applies only when there is a trim.
float LustrelPort::trimLcEq (float position, bool trims, int mode, double trim) noexcept
{
    double hz = 2000.0 * std::pow (10.0, (double) position);

    if (trims)
        hz = std::clamp (trimmed (hz, mode, trim), 2000.0, 20000.0);

    return (float) std::log10 (hz / 2000.0);
}

// Calls trimFunction only when an argument differs from the last call's. The trim itself is part
// of the comparison, so a changed calibration is not answered with an old result.
template <typename Trim>
float LustrelPort::trimmedOnce (TrimMemo& memo, float position, bool trims, int mode, double trim, Trim trimFunction) noexcept
{
    // The position by its bits, so that -0 and 0 are not taken for each other.
    const bool same = memo.valid && std::memcmp (&memo.position, &position, sizeof position) == 0
                      && memo.trims == trims && memo.mode == mode && memo.trim == trim;

    if (! same)
        memo = { true, position, trims, mode, trim, trimFunction (position, trims, mode, trim) };

    return memo.result;
}

float LustrelPort::trimIntensity (float position, bool trims, int mode, double trim) noexcept
{
    if (! trims)
        return position;

    return (float) std::clamp (trimmed ((double) position, mode, trim), 0.0, 1.0);
}

void LustrelPort::apply (const float* normalisedValues)
{
    if (normalisedValues == nullptr)
        return;

    std::array<float, kValues> v {};

    // A value that is not a number keeps the last good one of its parameter.
    for (int i = 0; i < kValues; ++i)
    {
        if (std::isfinite (normalisedValues[i]))
            lastInput[(size_t) i] = normalisedValues[i];

        v[(size_t) i] = lastInput[(size_t) i];
    }

    // In reference mode the positions go to the engine as received, without even the round trip
    // through Hz.
    if (! layer.isReference())
    {
        int mode = 0;
        double trim = 1.0;

        bool trims = trimOf (kMidHiTuneEntry, mode, trim);
        v[kMidHiTune] = trimmedOnce (midHiTuneTrim, v[kMidHiTune], trims, mode, trim, trimMidHiTune);

        trims = trimOf (kLcEqEntry, mode, trim);
        v[kLcEq] = trimmedOnce (lcEqTrim, v[kLcEq], trims, mode, trim, trimLcEq);

        trims = trimOf (kIntensityEntry, mode, trim);
        v[kIntensity] = trimIntensity (v[kIntensity], trims, mode, trim);
    }

    for (int slot = 0; slot < kValues; ++slot)
    {
        // Compared before last is overwritten, and after trimming, so a calibration change that
        // moves a value also ends the settled state.
        settledUntouched = settledUntouched && last[(size_t) slot] == v[(size_t) slot];
        last[(size_t) slot] = v[(size_t) slot];
    }

    last[Slots::bank] = 0.0f; // bank 0
    last[Slots::kill] = 0.0f; // no kill

    sendLastValues();
}

void LustrelPort::process (float* left, float* right, int numSamples)
{
    if (left == nullptr || numSamples <= 0 || inputLeft.size() < (size_t) block)
        return;

    juce::ScopedNoDenormals noDenormals;
    settledUntouched = false;

    // Without a right channel the engine runs on two copies of the left and the
    // right output is thrown away.
    float* outRight = right != nullptr ? right : settleRight.data();

    for (int offset = 0; offset < numSamples; offset += block)
    {
        const int n = std::min (block, numSamples - offset);
        const size_t bytes = (size_t) n * sizeof (float);

        // The engine writes its output over the host's buffers, so it reads its input from copies.
        std::memcpy (inputLeft.data(), left + offset, bytes);
        std::memcpy (inputRight.data(), right != nullptr ? right + offset : left + offset, bytes);

        // The throwaway right output is not advanced by offset, because settleRight need only hold
        // one block; each chunk overwrites the one before.
        live->process (inputLeft.data(), inputRight.data(), left + offset,
                       right != nullptr ? outRight + offset : outRight, n);
    }

    // Runs once over the whole host block, after every engine chunk has been written.
    layer.process (left, right, numSamples);
}

} // namespace lustrel
