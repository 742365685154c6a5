#pragma once

#include "client/hw/displays/HwProbe.h"

#include <functional>
#include <memory>
#include <vector>

namespace quarnel::hw
{

class Processor;

/** The display pane's side of the probe exchange: its workers, the signatures of the
    parameter state each was last asked about, and the hand-over of finished results to
    the displays.

    The pane creates the workers it needs in its constructor, installs its displays as
    targets, and calls updateCurve() on every editor tick. On each call every worker whose
    signature changed gets a request with the current state, and every published result
    is taken and handed to its display; a burst of changes therefore leads to one
    measurement of the last state, and a stale result is never shown.

    Message thread only, apart from the workers' own threads. Destruction stops every
    worker thread at once and waits for all of them, before the pane's displays go.
*/
class CurveRequests
{
public:
    /** Where results go. Any of them may be empty. */
    struct Targets
    {
        /** Copies a new capture into every sine-capture display and repaints each. */
        std::function<void (const SineCapture&)> capture;
        /** Replaces the transfer display's measured curve, or the EQ-curve display's
            when there is no transfer display, and repaints it. */
        std::function<void (ProbeCurve)> curve;
        /** Whether that display's measured curve is non-empty. */
        std::function<bool()> hasCurve;
        /** Hands curve j to the process-curve display (its setCurve), which repaints. */
        std::function<void (int, ProbeCurve)> processCurve;
        /** Whether the process-curve display holds every one of its curves. */
        std::function<bool()> hasProcessCurves;
    };

    explicit CurveRequests (Processor& processorToUse);
    ~CurveRequests();

    // Set-up, by the pane's constructor, before the first update ------------------------
    void setTargets (Targets newTargets);

    /** The sine worker, "hw sine probe". */
    SineProbe& makeSineWorker();

    /** The curve worker of a transfer display, "hw transfer probe". */
    TransferProbe& makeTransferWorker();

    /** The curve worker of an EQ-curve display, "hw response probe". */
    ResponseProbe& makeResponseWorker (double settleSeconds);

    /** The process-curve workers: one for the unit as set, then one per response part of
        the unit's FaceSpec with that part's parameters at 0. A second call makes none. */
    void makeProcessWorkers (double settleSeconds);

    /** The settle time the pane gives its response probes: the FaceSpec's when above 0,
        else 0.3 s. */
    static double settleSecondsFor (const FaceSpec& face) noexcept;

    // Every editor tick ---------------------------------------------------------------
    /** Sends a request to every worker whose signature changed, then takes and hands on
        every finished result. */
    void updateCurve (double sampleRate);

    /** The process-curve part of updateCurve(). */
    void updateCurves (const std::vector<float>& values, const juce::String& signature,
                       double sampleRate, bool bypassed);

    /** Hands a curve to the transfer or EQ-curve display; nothing without either. */
    void takeCurve (ProbeCurve curve);

    /** Whether that display's measured curve is non-empty; false without either. */
    bool hasCurve() const;

    /** Blocks the calling thread until every worker has delivered the result for the
        current state, or the time is up; false when the time ran out first. For tests. */
    bool waitForCurve (int timeoutMs);

    // The parameter state -------------------------------------------------------------
    /** Every parameter's normalised value in ParamSpec order. */
    static std::vector<float> currentValues (const Processor& processor);

    /** The host bypass parameter is at 0.5 or above. */
    static bool isBypassed (const Processor& processor);

    /** Each value with 6 decimals and a ",", then "B" or "-", then the rate. */
    static juce::String signature (const std::vector<float>& values, bool bypassed, double sampleRate);

    // Inspection ----------------------------------------------------------------------
    /** The newest sine capture (a default one before the first). */
    const SineCapture& capture() const noexcept { return newestCapture; }

    SineProbe* sineWorker() const noexcept { return sine.get(); }
    BasicProbeWorker<ProbeCurve>* curveWorker() const noexcept { return curve.get(); }
    const std::vector<std::unique_ptr<ResponseProbe>>& processWorkers() const noexcept { return process; }

private:
    void deliverCapture (SineCapture captured);
    void deliverCurve (ProbeCurve measured);
    bool wait (double deadline);

    Processor& processor;
    Targets targets;
    juce::WaitableEvent progress; // signalled by every worker when a measurement ends
    std::unique_ptr<SineProbe> sine;
    SineCapture newestCapture;
    juce::String sineSignature;
    std::unique_ptr<BasicProbeWorker<ProbeCurve>> curve;
    juce::String curveSignature;
    std::vector<std::unique_ptr<ResponseProbe>> process;
    juce::String processSignature;

    // The parameters the last tick read and their signature.
    std::vector<float> signedValues;
    bool signedBypassed = false;
    double signedRate = 0.0;
    juce::String tickSignature;

    JUCE_DECLARE_NON_COPYABLE (CurveRequests)
};

} // namespace quarnel::hw
