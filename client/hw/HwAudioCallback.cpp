/*
 * Runs a unit's audio. Each block goes through the port or, in bypass, through a dry delay as long
 * as the reported latency. The dry ring is fed while the port runs too, so a switch to bypass
 * finds real past audio in it. prepareToPlay must come first, as it sizes the scratch buffer and
 * the ring; processBlock then carries out a noted reset, measures and taps the input, and hands
 * the port the current parameter values. A latency read during a block is only left in
 * pendingLatency, while the delay keeps to reportedLatency.
 */
#include "client/hw/HwProcessor.h"

#include <algorithm>
#include <cstring>

namespace quarnel::hw
{

// The result is a power of two above both the latency and 4096, so positions wrap with a mask and
// a delay equal to the latency fits. A latency of 0 gives 8192, since 4096 is not above the floor;
// 10000 gives 16384.
int Processor::dryLengthFor (int latencySamples) noexcept
{
    constexpr int largest = 1 << 30;
    const int floor = std::max (latencySamples, 4096);

    // One more doubling from here would overflow an int; delayDry caps its delay to match.
    if (floor >= largest)
        return largest;

    int length = 1;

    while (length <= floor)
        length <<= 1;

    return length;
}

void Processor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    resetPending.store (false);
    // Holds at least one sample, because an empty scratch is how processBlock tells that nothing
    // has been prepared.
    scratch.assign ((size_t) std::max (maximumExpectedSamplesPerBlock, 1), 0.0f);

    if (lastSampleRate <= 0.0)
    {
        if (port->applyBeforePrepare())
        {
            // Parameter i goes to slot valueSlots[i], so the port's order may differ from the
            // host's.
            for (size_t i = 0; i < params.size(); ++i)
                values[(size_t) valueSlots[i]] = params[i]->getValue();

            port->apply (values.data());
        }

        port->prepare (sampleRate, maximumExpectedSamplesPerBlock);
    }
    else if (sampleRate != lastSampleRate)
    {
        port->reconfigure (sampleRate, maximumExpectedSamplesPerBlock);
    }
    else
    {
        port->stop();
    }

    lastSampleRate = sampleRate;

    reportLatency (port->latencySamples());
    pendingLatency.exchange (reportedLatency.load());

    // The editor's tick reads the taps on the message thread: a host preparing on
    // another thread only asks it to discard them.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
        taps.askReset();
    else
        taps.resetFifos();

    const int length = dryLengthFor (getLatencySamples());

    // Both channels share one allocation, the left half first, and it is renewed only when the
    // length changes.
    if (length != dryLength)
    {
        dryRing.assign ((size_t) length * 2, 0.0f);
        dryLength = length;
    }

    clearDry();
}

void Processor::releaseResources()
{
}

// Hosts ask for a reset on any thread, their audio thread too, and now and then while
// a block runs: the request is only noted here, and the next block carries it out.
void Processor::reset()
{
    resetPending.store (true);
}

void Processor::resetBeforeBlock() noexcept
{
    // The relaxed load keeps the usual block to a plain read; the exchange takes the request once,
    // and one arriving later waits for the next block.
    if (! resetPending.load (std::memory_order_relaxed) || ! resetPending.exchange (false))
        return;

    if (lastSampleRate > 0.0)
        port->restart();

    clearDry();
}

void Processor::clearDry() noexcept
{
    std::fill (dryRing.begin(), dryRing.end(), 0.0f);
    dryWrite = 0;
}

// Copies in runs that stop at the ring's end. With a length of 8192, 512 samples from position
// 8000 go in as 192, then 320 from position 0, and dryWrite ends at 320. A null channel leaves its
// half untouched.
void Processor::keepDry (const float* left, const float* right, int numSamples) noexcept
{
    if (dryLength == 0 || numSamples <= 0)
        return;

    const int mask = dryLength - 1;
    float* halves[2] = { dryRing.data(), dryRing.data() + dryLength };
    const float* inputs[2] = { left, right };

    for (int c = 0; c < 2; ++c)
    {
        if (inputs[c] == nullptr)
            continue;

        int position = dryWrite;
        int done = 0;

        while (done < numSamples)
        {
            const int run = std::min (numSamples - done, dryLength - position);
            std::memcpy (halves[c] + position, inputs[c] + done, sizeof (float) * (size_t) run);
            done += run;
            position = (position + run) & mask;
        }
    }

    // The count is masked before the addition, so the sum stays below twice the length and cannot
    // overflow.
    dryWrite = (dryWrite + (numSamples & mask)) & mask;
}

void Processor::delayDry (float* left, float* right, int numSamples) noexcept
{
    if (dryLength == 0 || numSamples <= 0)
        return;

    const int latency = reportedLatency.load (std::memory_order_relaxed);
    const int delay = std::min (latency, dryLength - 1);

    // With nothing to delay the audio stays as it is, but the ring is still fed for a later
    // latency.
    if (latency < 0 || delay == 0)
    {
        keepDry (left, right, numSamples);
        return;
    }

    const int mask = dryLength - 1;
    float* halves[2] = { dryRing.data(), dryRing.data() + dryLength };
    float* channels[2] = { left, right };

    for (int c = 0; c < 2; ++c)
    {
        float* x = channels[c];

        if (x == nullptr)
            continue;

        float* ring = halves[c];
        int w = dryWrite;

        for (int i = 0; i < numSamples; ++i)
        {
            // The input is stored before x[i] is overwritten, as the delay works in place. With a
            // delay of 100 and w at 40, the read wraps to 8132 in a ring of 8192.
            ring[w] = x[i];
            x[i] = ring[(w - delay) & mask];
            w = (w + 1) & mask;
        }
    }

    dryWrite = (dryWrite + (numSamples & mask)) & mask;
}

void Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Denormals flush to zero for the whole block, the port's processing included; the
    // host's own floating-point mode comes back when the block ends.
    const juce::ScopedNoDenormals noDenormals;

    midiLearn.processMidi (midi);

    const int n = buffer.getNumSamples();

    // Channels beyond the inputs can arrive holding anything, so they are silenced before they are
    // measured or processed.
    for (int ch = getTotalNumInputChannels(); ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, n);

    const int channels = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());

    if (n <= 0 || channels <= 0)
        return;

    // A block before the first preparation has nothing to run on: it passes unchanged.
    if (scratch.empty())
        return;

    resetBeforeBlock();

    float* left = buffer.getWritePointer (0);
    float* right = channels >= 2 ? buffer.getWritePointer (1) : nullptr;

    MeterFrame frame;
    const bool bypass = bypassParam->getValue() >= 0.5f;
    frame.bypassed = bypass;

    const auto input = BlockLevel::measure (left, right, n);
    frame.inPeak = input.peak;
    frame.inMeanSquare = input.meanSquare;

    taps.tapInput (left, right, n);

    if (bypass)
    {
        delayDry (left, right, n);
    }
    else
    {
        keepDry (left, right, n);

        for (size_t i = 0; i < params.size(); ++i)
            values[(size_t) valueSlots[i]] = params[i]->getValue();

        port->apply (values.data());
        pendingLatency.store (port->latencySamples(), std::memory_order_relaxed);

        if (right != nullptr)
        {
            port->process (left, right, n);
        }
        else if (spec.monoNullRight)
        {
            port->process (left, nullptr, n);
        }
        else
        {
            // A port that needs two channels gets the scratch as its right one, and what it writes
            // there is dropped. The scratch also bounds each call: prepared for 512, a block of
            // 1200 runs as 512, 512 and 176.
            const int chunkLimit = (int) scratch.size();

            for (int done = 0; done < n && chunkLimit > 0;)
            {
                const int k = std::min (n - done, chunkLimit);

                if (spec.monoSilentRight)
                    std::fill (scratch.begin(), scratch.begin() + k, 0.0f);
                else
                    std::copy (left + done, left + done + k, scratch.begin());

                port->process (left + done, scratch.data(), k);
                done += k;
            }
        }

        frame.grDb = port->gainReductionDb();
        frame.thresholdDb = port->thresholdDb();
    }

    taps.tapOutput (left, right, n, frame);
}

} // namespace quarnel::hw
