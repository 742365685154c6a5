#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace quarnel::hw
{

/** A faceplate control's link to its host parameter. It writes the parameter from the
    message thread in change gestures, as juce::ParameterAttachment does, and tells the
    control the plain value whenever the parameter changes.

    A change made on the message thread is told at once. A change made on another thread
    (a host's automation, applied on its audio thread) only stores the new value and a flag
    in atomics; one 30 Hz timer shared by every attachment tells it on the message thread,
    the newest value once (a timer each would wake the message thread once per control). juce::ParameterAttachment instead posts a message from that thread: the
    message queue's lock, a write to its pipe and at times an allocation, on every block
    that automates the parameter while the editor is open. */
class ControlAttachment : private juce::AudioProcessorParameter::Listener
{
public:
    /** Message thread. */
    ControlAttachment (juce::RangedAudioParameter& parameterToUse, std::function<void (float)> onChangeToUse);
    ~ControlAttachment() override;

    /** Tells the control the current value now. */
    void sendInitialUpdate();

    /** Writes a plain value in a gesture of its own; nothing when the normalised value
        would not change. */
    void setValueAsCompleteGesture (float plainValue);
    void beginGesture();
    /** Writes a plain value inside an open gesture; nothing when it would not change. */
    void setValueAsPartOfGesture (float plainValue);
    void endGesture();

    /** Tells the control of a change another thread made, when one waits: the timer's work. */
    void deliverPending();

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void tell (float normalised);

    class Poller;

    juce::RangedAudioParameter& parameter;
    std::function<void (float)> onChange;
    std::atomic<float> lastValue { 0.0f };
    std::atomic<bool> pending { false };
    juce::SharedResourcePointer<Poller> poller;

    JUCE_DECLARE_NON_COPYABLE (ControlAttachment)
};

} // namespace quarnel::hw
