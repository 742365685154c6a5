#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

namespace quarnel::hw
{

class FaceControl;
class FaceHost;
struct Theme;

/** Draws the MIDI-learn marks over a list of controls (in their parent's
    coordinates): a pulsing ring around each control of the parameter armed for
    learning and, while learn mode is on, a dashed ring around every other control
    with a parameter. Nothing when no parameter is armed and learn mode is off.
    `nowMs` drives the pulse; the millisecond counter when not given. */
void paintLearnMarks (juce::Graphics& g, const std::vector<FaceControl*>& controls,
                      const FaceHost& host, const Theme& theme, double nowMs);
void paintLearnMarks (juce::Graphics& g, const std::vector<FaceControl*>& controls,
                      const FaceHost& host, const Theme& theme);
void paintLearnMarks (juce::Graphics& g, const std::vector<std::unique_ptr<FaceControl>>& controls,
                      const FaceHost& host, const Theme& theme);

} // namespace quarnel::hw
