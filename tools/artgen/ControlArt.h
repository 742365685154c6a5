#pragma once

#include "tools/artgen/ArtLayout.h"

namespace quarnel::artgen
{

// The image strips drawn over the panel: the knob filmstrip (one frame per
// pointer angle, turning about the strip's rotation centre), and the two
// frames (off, on) of the lamps, the power button and the Active switch, each
// sized and centred from the frame geometry of the controls description.
class ControlArt
{
public:
    // Frames stacked top to bottom; frame i points at
    // angleFirst + (angleLast - angleFirst) * i / (count - 1).
    static juce::Image knobStrip (const ArtLayout::KnobStrip& strip, float capRadiusArt);

    // A small indicator lamp: a domed lens of the lamp's colour.
    static juce::Image lamp (const ArtLayout::Lamp& lamp);

    // The large illuminated power button.
    static juce::Image powerButton (const ArtLayout::Lamp& lamp);

    // The Active latching push-button with its lit window.
    static juce::Image pushButton (const ArtLayout::Switch& sw, juce::Colour lit);

    // The frame index whose pointer angle is nearest `degrees`.
    static int frameForAngle (const ArtLayout::KnobStrip& strip, float degrees);
};

} // namespace quarnel::artgen
