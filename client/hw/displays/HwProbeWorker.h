#pragma once

#include "client/hw/HwUnitSpec.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace quarnel::hw
{

/** Lowers the calling thread's scheduling priority (a higher nice value), so that busy
    probe threads yield to a host audio thread that runs without real-time priority.
    JUCE ignores its own thread priorities on Linux. */
void lowerCurrentThreadPriority() noexcept;

/** A worker thread that measures one probe result at a time and keeps only the newest
    request.

    The message thread sends requests and takes results; the thread runs compute() on a
    copy of the newest request and publishes the result only when, by the time it ends,
    neither a newer request nor the thread's exit is pending. The lock is held for copies
    only, never while compute() runs. A running compute() sees a newer request or the exit
    through its cancel callback at its next block.

    The concrete class (ProbeWorker below) calls stop() in its destructor, so the thread has
    ended before the part of the object that compute() uses is destroyed.
*/
template <typename Result>
class BasicProbeWorker : public juce::Thread
{
public:
    /** True when the running measurement is no longer wanted. */
    using Cancel = std::function<bool()>;

    BasicProbeWorker (const juce::String& name, const UnitSpec& unitSpec)
        : juce::Thread (name), spec (&unitSpec)
    {
    }

    ~BasicProbeWorker() override
    {
        // A concrete class that stops here is too late: compute() may still be running.
        jassert (! isThreadRunning());
        stop();
    }

    /** Replaces any request the thread has not taken yet and wakes the thread, starting it
        on the first request. A rate that is not above 0 is measured at 48000 Hz. Message
        thread; does nothing once the worker is stopping. */
    void request (std::vector<float> values, double sampleRate, bool bypassed)
    {
        {
            const juce::ScopedLock sl (lock);

            if (stopping)
                return;

            pendingValues = std::move (values);
            pendingRate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0;
            pendingBypassed = bypassed;
            hasRequest = true;
        }

        if (! isThreadRunning())
            startThread (juce::Thread::Priority::low);

        notify();
    }

    /** Moves a published result into out; false when none waits. */
    bool take (Result& out)
    {
        const juce::ScopedLock sl (lock);

        if (! hasResult)
            return false;

        out = std::move (result);
        result = Result();
        hasResult = false;
        return true;
    }

    /** Neither measuring nor holding a request the thread has not taken. */
    bool isIdle() const
    {
        const juce::ScopedLock sl (lock);
        return ! busy && ! hasRequest;
    }

    bool isBusy() const
    {
        const juce::ScopedLock sl (lock);
        return busy;
    }

    bool hasPendingRequest() const
    {
        const juce::ScopedLock sl (lock);
        return hasRequest;
    }

    bool hasPublishedResult() const
    {
        const juce::ScopedLock sl (lock);
        return hasResult;
    }

    /** How many results the thread has published so far. */
    int publications() const
    {
        const juce::ScopedLock sl (lock);
        return publishedCount;
    }

    /** Asks the thread to exit and wakes it, without waiting; later requests are ignored.
        Lets an owner of several workers stop them all at once. */
    void signalStop()
    {
        {
            const juce::ScopedLock sl (lock);
            stopping = true;
        }

        signalThreadShouldExit();
        notify();
    }

    /** Asks the thread to exit and waits, with no time limit, until run() has returned. A
        running measurement notices within one block. */
    void stop()
    {
        signalStop();
        stopThread (-1);
    }

    /** Signalled whenever a measurement ends, published or dropped; may be null. Set it
        before the first request. */
    void setProgressEvent (juce::WaitableEvent* event) noexcept { progress = event; }

    /** The thread loop. */
    void run() override
    {
        lowerCurrentThreadPriority();
        const juce::ScopedNoDenormals noDenormals;
        const Cancel cancel = [this] { return cancelled(); };

        while (! threadShouldExit())
        {
            std::vector<float> values;
            double rate = 0.0;
            bool bypassed = false;

            {
                const juce::ScopedLock sl (lock);

                if (hasRequest)
                {
                    values = pendingValues;
                    rate = pendingRate;
                    bypassed = pendingBypassed;
                    hasRequest = false;
                    busy = true;
                }
            }

            if (rate <= 0.0)
            {
                wait (500);
                continue;
            }

            Result measured = compute (values, rate, bypassed, cancel);

            {
                const juce::ScopedLock sl (lock);

                // A newer request or the exit supersedes this measurement: drop it.
                if (! hasRequest && ! threadShouldExit())
                {
                    result = std::move (measured);
                    hasResult = true;
                    ++publishedCount;
                }

                busy = false;
            }

            if (auto* event = progress)
                event->signal();
        }
    }

    /** Measures one request on the worker thread; asks cancel before every block. */
    virtual Result compute (const std::vector<float>& values, double sampleRate, bool bypassed,
                            const Cancel& cancel) = 0;

    /** The unit whose port factory the probe uses; it outlives the worker. */
    const UnitSpec* spec;

protected:
    /** True when the thread should exit or a newer request is pending. */
    bool cancelled() const
    {
        const juce::ScopedLock sl (lock);
        return hasRequest || threadShouldExit();
    }

private:
    juce::CriticalSection lock; // guards every field below
    std::vector<float> pendingValues;
    double pendingRate = 0.0;
    bool pendingBypassed = false;
    bool hasRequest = false;
    bool hasResult = false;
    bool busy = false;
    Result result {};
    bool stopping = false;
    int publishedCount = 0;
    juce::WaitableEvent* progress = nullptr;

    JUCE_DECLARE_NON_COPYABLE (BasicProbeWorker)
};

/** The worker of one kind of measurement. Measurement names its Result and its thread
    (workerThreadName) and measures a request in measureRequest (spec, values, sampleRate,
    bypassed, cancel); its statics and members are the worker's. Being the concrete
    class, this is where the thread is stopped, before Measurement's part goes. */
template <typename Measurement>
class ProbeWorker final : public BasicProbeWorker<typename Measurement::Result>, public Measurement
{
public:
    using Result = typename Measurement::Result;
    using Cancel = typename BasicProbeWorker<Result>::Cancel;

    explicit ProbeWorker (const UnitSpec& unitSpec, const juce::String& name = Measurement::workerThreadName)
        : BasicProbeWorker<Result> (name, unitSpec)
    {
    }

    ~ProbeWorker() override { this->stop(); }

    Result compute (const std::vector<float>& values, double sampleRate, bool bypassed,
                    const Cancel& cancel) override
    {
        return this->measureRequest (*this->spec, values, sampleRate, bypassed, cancel);
    }
};

} // namespace quarnel::hw
