/*
 * Ties a control to one parameter, taking and giving plain values while the parameter holds
 * normalised ones. A change on the message thread reaches onChange at once; one from another
 * thread is parked and the 30 Hz timer delivers the newest. The constructor tells the control
 * nothing, so sendInitialUpdate has to be called for the starting value.
 */
#include "client/hw/HwControlAttachment.h"

namespace quarnel::hw
{

ControlAttachment::ControlAttachment (juce::RangedAudioParameter& parameterToUse, std::function<void (float)> onChangeToUse)
    : parameter (parameterToUse), onChange (std::move (onChangeToUse))
{
    parameter.addListener (this);
    startTimerHz (30);
}

ControlAttachment::~ControlAttachment()
{
    stopTimer();
    parameter.removeListener (this);
}

void ControlAttachment::sendInitialUpdate()
{
    pending.store (false);
    tell (parameter.getValue());
}

void ControlAttachment::setValueAsCompleteGesture (float plainValue)
{
    const float normalised = parameter.convertTo0to1 (plainValue);

    // An unchanged value opens no gesture, so the host gets no empty one.
    if (parameter.getValue() != normalised)
    {
        beginGesture();
        parameter.setValueNotifyingHost (normalised);
        endGesture();
    }
}

void ControlAttachment::beginGesture()
{
    parameter.beginChangeGesture();
}

// The caller brackets a run of these with beginGesture and endGesture.
void ControlAttachment::setValueAsPartOfGesture (float plainValue)
{
    const float normalised = parameter.convertTo0to1 (plainValue);

    if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost (normalised);
}

void ControlAttachment::endGesture()
{
    parameter.endChangeGesture();
}

void ControlAttachment::deliverPending()
{
    if (pending.exchange (false, std::memory_order_acquire))
        tell (lastValue.load (std::memory_order_relaxed));
}

void ControlAttachment::parameterValueChanged (int, float newValue)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        pending.store (false);
        tell (newValue);
        return;
    }

    // Another thread: two atomic stores, nothing else.
    lastValue.store (newValue, std::memory_order_relaxed);
    // Stored after the value and paired with the acquire in deliverPending, so whoever sees the
    // flag also sees this value or a newer one.
    pending.store (true, std::memory_order_release);
}

void ControlAttachment::timerCallback()
{
    deliverPending();
}

void ControlAttachment::tell (float normalised)
{
    lastValue.store (normalised, std::memory_order_relaxed);

    if (onChange)
        onChange (parameter.convertFrom0to1 (normalised));
}

} // namespace quarnel::hw
