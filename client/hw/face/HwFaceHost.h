#pragma once

#include <juce_core/juce_core.h>

namespace quarnel::hw
{

struct ControlSpec;

/** How the face controls reach the editor: MIDI learn and tooltips. The editor
    implements it; controls hold it by reference and never delete it. */
class FaceHost
{
public:
    virtual ~FaceHost() = default;

    /** Shows the MIDI-learn menu of the control (right-click). */
    virtual void showLearnMenu (const ControlSpec& control) = 0;

    /** MIDI learn mode is on. */
    virtual bool isLearnMode() const = 0;

    /** The control was clicked in learn mode: arm learning for its parameter. */
    virtual void learnClicked (const ControlSpec& control) = 0;

    /** Id of the parameter armed for learning; empty when none. */
    virtual juce::String armedParam() const = 0;

    /** The control's tooltip text. */
    virtual juce::String tooltipFor (const ControlSpec& control) const = 0;
};

} // namespace quarnel::hw
