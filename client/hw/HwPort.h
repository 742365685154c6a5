#pragma once

namespace quarnel::hw
{

/** The interface between the framework and a unit's signal processing.

    The processor makes one port when it is constructed and drives it from the
    host's threads; every offline probe makes a port of its own for a single
    measurement on a worker thread. Ports of one unit share no mutable state.
*/
class Port
{
public:
    virtual ~Port() = default;

    /** First preparation of a new port at a sample rate and maximum block size. */
    virtual void prepare (double sampleRate, int maxBlockSize) = 0;

    /** True when the port wants the current values through apply() before its first prepare(). */
    virtual bool applyBeforePrepare() const { return false; }

    /** A later preparation of a port that has been prepared before. */
    virtual void reconfigure (double sampleRate, int maxBlockSize) = 0;

    /** One normalised value per ParamSpec, in ParamSpec order. The array belongs to the
        caller and is rewritten before the next call. */
    virtual void apply (const float* normalisedValues) = 0;

    /** Processes numSamples samples in place. right may be null; numSamples may be 0. */
    virtual void process (float* left, float* right, int numSamples) = 0;

    /** Drops the running state and continues as if freshly prepared, keeping the values. */
    virtual void stop() = 0;

    /** stop() as the audio thread may make it, just before a block, when the host asks
        for a reset on whatever thread it likes: no allocation, no lock and no more work
        than a block's. A port whose stop() is that light keeps this default. */
    virtual void restart() { stop(); }

    virtual float gainReductionDb() const { return 0.0f; }
    virtual float thresholdDb() const { return 0.0f; }

    /** Processing delay in samples at the present preparation. */
    virtual int latencySamples() const = 0;

    virtual void setReference (bool reference) = 0;
    virtual bool isReference() const = 0;
};

} // namespace quarnel::hw
