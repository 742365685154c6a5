#include "client/hw/face/HwControlAttachment.h"

#include <algorithm>
#include <vector>

namespace quarnel::hw
{

/** The one timer of every attachment of the process (message thread): 30 times a
    second it tells each of them of the changes other threads left behind. It runs
    while an attachment exists. */
class ControlAttachment::Poller : private juce::Timer
{
public:
    void add (ControlAttachment& a)
    {
        attachments.push_back (&a);

        if (! isTimerRunning())
            startTimerHz (30);
    }

    void remove (ControlAttachment& a)
    {
        attachments.erase (std::remove (attachments.begin(), attachments.end(), &a), attachments.end());

        if (attachments.empty())
            stopTimer();
    }

private:
    void timerCallback() override
    {
        // By index: a control told of a change may add or remove attachments.
        for (size_t i = 0; i < attachments.size(); ++i)
            attachments[i]->deliverPending();
    }

    std::vector<ControlAttachment*> attachments;
};

ControlAttachment::ControlAttachment (juce::RangedAudioParameter& parameterToUse, std::function<void (float)> onChangeToUse)
    : parameter (parameterToUse), onChange (std::move (onChangeToUse))
{
    parameter.addListener (this);
    poller->add (*this);
}

ControlAttachment::~ControlAttachment()
{
    poller->remove (*this);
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
    pending.store (true, std::memory_order_release);
}

void ControlAttachment::tell (float normalised)
{
    lastValue.store (normalised, std::memory_order_relaxed);

    if (onChange)
        onChange (parameter.convertFrom0to1 (normalised));
}

} // namespace quarnel::hw
