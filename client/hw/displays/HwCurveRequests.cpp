/*
 * Keeps probe workers measuring the curves that belong to the present parameter values.
 * updateCurve, called repeatedly, turns the values, bypass and sample rate into a signature, sends
 * requests when it differs from the one last sent, and passes finished results to the target
 * callbacks. The sine, curve and process workers are optional and exist only once their make
 * method has run. waitForCurve uses the same steps but blocks until results have arrived or a time
 * limit passes.
 */
#include "client/hw/displays/HwCurveRequests.h"

#include "client/hw/HwProcessor.h"

#include <algorithm>
#include <cmath>

namespace quarnel::hw
{

CurveRequests::CurveRequests (Processor& processorToUse) : processor (processorToUse) {}

CurveRequests::~CurveRequests()
{
    // Ask every thread to exit first, so that their last blocks run side by side, then
    // wait for each.
    if (sine != nullptr)
        sine->signalStop();

    if (curve != nullptr)
        curve->signalStop();

    for (auto& worker : process)
        worker->signalStop();

    // The workers hold a pointer to progress, a member of this object, so their threads must end
    // before the members are destroyed.
    if (sine != nullptr)
        sine->stop();

    if (curve != nullptr)
        curve->stop();

    for (auto& worker : process)
        worker->stop();
}

void CurveRequests::setTargets (Targets newTargets)
{
    targets = std::move (newTargets);
}

SineProbe& CurveRequests::makeSineWorker()
{
    if (sine == nullptr)
    {
        sine = std::make_unique<SineProbe> (processor.getSpec());
        sine->setProgressEvent (&progress);
    }

    return *sine;
}

TransferProbe& CurveRequests::makeTransferWorker()
{
    auto worker = std::make_unique<TransferProbe> (processor.getSpec());
    worker->setProgressEvent (&progress);
    // Taken before the move, because worker is null afterwards. The reference lasts only until the
    // next makeTransferWorker or makeResponseWorker call: both fill the single curve slot and
    // destroy its former worker.
    auto& made = *worker;
    curve = std::move (worker);
    return made;
}

ResponseProbe& CurveRequests::makeResponseWorker (double settleSeconds)
{
    auto worker = std::make_unique<ResponseProbe> (processor.getSpec());
    worker->settleSeconds = settleSeconds;
    worker->setProgressEvent (&progress);
    auto& made = *worker;
    curve = std::move (worker);
    return made;
}

void CurveRequests::makeProcessWorkers (double settleSeconds)
{
    // One set only: worker c >= 1 belongs to response part c - 1.
    if (! process.empty())
        return;

    const size_t count = processor.getSpec().face.responseParts.size() + 1;

    for (size_t c = 0; c < count; ++c)
    {
        auto worker = std::make_unique<ResponseProbe> (processor.getSpec());
        worker->settleSeconds = settleSeconds;
        worker->setProgressEvent (&progress);
        process.push_back (std::move (worker));
    }
}

double CurveRequests::settleSecondsFor (const FaceSpec& face) noexcept
{
    return face.settleSeconds > 0.0f ? (double) face.settleSeconds : 0.3;
}

std::vector<float> CurveRequests::currentValues (const Processor& processor)
{
    return processor.currentValues();
}

bool CurveRequests::isBypassed (const Processor& processor)
{
    return processor.isBypassed();
}

juce::String CurveRequests::signature (const std::vector<float>& values, bool bypassed, double sampleRate)
{
    juce::String text;
    text.preallocateBytes (values.size() * 10 + 16);

    // Six decimals set the resolution: 0.5000001 and 0.5 are both written as 0.500000, so a move
    // that small starts no new measurement.
    for (const float v : values)
        text << juce::String (v, 6) << ",";

    text << (bypassed ? "B" : "-") << juce::String (sampleRate);
    return text;
}

void CurveRequests::deliverCapture (SineCapture captured)
{
    // Kept even without a target, because waitForCurve looks at it to tell whether a capture has
    // ever arrived.
    newestCapture = std::move (captured);

    if (targets.capture)
        targets.capture (newestCapture);
}

void CurveRequests::deliverCurve (ProbeCurve measured)
{
    if (targets.curve)
        targets.curve (std::move (measured));
}

void CurveRequests::updateCurve (double sampleRate)
{
    if (sine == nullptr && curve == nullptr && process.empty())
        return;

    // One reading of the parameters serves every worker on this tick. Values that are
    // those of the last tick have its signature: it is written out only when they change.
    const auto values = currentValues (processor);
    const bool bypassed = isBypassed (processor);

    if (values != signedValues || bypassed != signedBypassed || sampleRate != signedRate || tickSignature.isEmpty())
    {
        tickSignature = signature (values, bypassed, sampleRate);
        signedValues = values;
        signedBypassed = bypassed;
        signedRate = sampleRate;
    }

    const auto& state = tickSignature;

    if (sine != nullptr)
    {
        // The sine worker has its own last-sent signature, so one made after the others still gets
        // its first request although the state has not changed.
        if (state != sineSignature)
        {
            sineSignature = state;
            sine->request (values, sampleRate, bypassed);
        }

        SineCapture captured;

        if (sine->take (captured))
            deliverCapture (std::move (captured));
    }

    if (curve != nullptr || ! process.empty())
    {
        updateCurves (values, state, sampleRate, bypassed);

        if (curve != nullptr)
        {
            if (state != curveSignature)
            {
                curveSignature = state;
                curve->request (values, sampleRate, bypassed);
            }

            ProbeCurve measured;

            if (curve->take (measured))
                deliverCurve (std::move (measured));
        }
    }
}

void CurveRequests::updateCurves (const std::vector<float>& values, const juce::String& state,
                                  double sampleRate, bool bypassed)
{
    if (process.empty())
        return;

    if (state != processSignature)
    {
        processSignature = state;
        const auto& parts = processor.getSpec().face.responseParts;
        const auto& params = processor.getSpec().params;

        for (size_t c = 0; c < process.size(); ++c)
        {
            auto copy = values;

            // Worker 0 gets the values unaltered, and worker 2 gets them with the parameters of
            // part 1 set to 0. Values and spec parameters are matched by index, so both lists must
            // keep the same order.
            if (c >= 1 && c - 1 < parts.size())
            {
                const auto& ids = parts[c - 1].paramIds;
                const size_t shared = std::min (copy.size(), params.size());

                for (size_t j = 0; j < shared; ++j)
                    if (ids.contains (params[j].id))
                        copy[j] = 0.0f;
            }

            process[c]->request (std::move (copy), sampleRate, bypassed);
        }
    }

    for (size_t j = 0; j < process.size(); ++j)
    {
        ProbeCurve measured;

        if (process[j]->take (measured) && targets.processCurve)
            targets.processCurve ((int) j, std::move (measured));
    }
}

void CurveRequests::takeCurve (ProbeCurve measured)
{
    deliverCurve (std::move (measured));
}

bool CurveRequests::hasCurve() const
{
    return targets.hasCurve && targets.hasCurve();
}

bool CurveRequests::wait (double deadline)
{
    const double now = juce::Time::getMillisecondCounterHiRes();

    // The deadline is tested only before sleeping, so a caller gets one more look after its last
    // sleep. With 0.4 ms left the sleep is 1 ms, with 50 ms left it is 20 ms.
    if (now >= deadline)
        return false;

    // Wakes early when a worker ends a measurement.
    progress.wait (juce::jmin (20, juce::jmax (1, (int) std::ceil (deadline - now))));
    return true;
}

bool CurveRequests::waitForCurve (int timeoutMs)
{
    const double rate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 44100.0;
    // One deadline covers all the stages below, so slow process curves leave less time for the
    // sine and curve workers.
    const double deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    if (! process.empty())
    {
        for (;;)
        {
            updateCurve (rate);

            const bool idle = std::all_of (process.begin(), process.end(),
                                           [] (const auto& w) { return w->isIdle(); });

            // Idle workers alone are not enough; the target must also report that it has the
            // curves. Without a hasProcessCurves callback the loop runs to the deadline and the
            // method returns false.
            if (idle && targets.hasProcessCurves && targets.hasProcessCurves())
                break;

            if (! wait (deadline))
                break;
        }

        // A worker may have finished after the loop's last update; this pass collects its result.
        updateCurve (rate);

        if (! (targets.hasProcessCurves && targets.hasProcessCurves()))
            return false;
    }

    // The parameters are not read again after this call, so a change made during the waits below
    // is requested only by a later updateCurve.
    updateCurve (rate);

    if (sine != nullptr)
    {
        for (;;)
        {
            if (sine->isBusy())
            {
                if (! wait (deadline))
                    return false;

                continue;
            }

            SineCapture captured;

            // A capture is not accepted while a request is pending, since it could still show the
            // values from before that request.
            if (! sine->hasPendingRequest() && sine->take (captured))
            {
                deliverCapture (std::move (captured));
                break;
            }

            if (sine->hasPendingRequest() || newestCapture.input.empty())
            {
                if (! wait (deadline))
                    return false;

                continue;
            }

            // Nothing is running or pending and a capture is already kept, so an earlier update
            // has delivered it.
            break;
        }
    }

    if (curve == nullptr)
        return true;

    for (;;)
    {
        if (curve->isIdle() && curve->hasPublishedResult())
        {
            ProbeCurve measured;

            if (curve->take (measured))
                deliverCurve (std::move (measured));

            return true;
        }

        // Without a hasCurve callback this condition stays true, so the loop ends only through a
        // published result above or at the deadline.
        if (curve->isBusy() || curve->hasPendingRequest() || ! hasCurve())
        {
            if (! wait (deadline))
                return false;

            continue;
        }

        return true;
    }
}

} // namespace quarnel::hw
