#pragma once

#include "tools/artgen/ArtLayout.h"

namespace quarnel::artgen
{

// The panel art: a light brushed-aluminium 1U rack front with its ear slots,
// the printed captions and knob scales, the bezels under lamps and switches
// and the dark plate under the logo zone. Brand zones other than the logo stay
// plain panel, and the band the faceplate samples for its finish colour
// (rows H/10 to H/8 across the middle three quarters) holds nothing but the
// uniform finish.
class PanelArt
{
public:
    // Scale figures that would touch a lamp, switch or caption are left out and
    // named in `leftOut` when it is given.
    static juce::Image render (const ArtLayout& layout, juce::StringArray* leftOut = nullptr);

    // The ink the panel's captions and scales are printed in.
    static juce::Colour ink();
};

} // namespace quarnel::artgen
