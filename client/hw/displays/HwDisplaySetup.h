#pragma once

#include "client/hw/displays/HwDisplay.h"
#include "client/hw/displays/HwProbe.h"
#include "client/hw/HwUnitSpec.h"

#include <functional>

namespace quarnel::hw
{

class ProcessCurveDisplay;

/** What the display pane hands each display it takes (Display::configure): the unit's
    face description and the unit's texts as the pane expands them. */
struct DisplaySetup
{
    const FaceSpec& face;
    /** The face's mode line with its parameters' current texts; empty when the unit has none. */
    std::function<juce::String()> modeText;
    /** A readout template with its parameters' current texts and "{@thd}" the distortion
        the sine worker last measured. */
    std::function<juce::String (const juce::String& templ)> expand;
    std::function<juce::RangedAudioParameter*(const juce::String& id)> paramLookup;
};

/** What a display asks of the pane that holds it, told once from Display::configure. */
struct DisplayNeeds
{
    /** Its title is one of the pane header's. */
    bool titleInHeader = true;

    /** The sine worker runs (a readout line may only show its distortion); each new
        capture goes to takeCapture when it is set. */
    bool sineWorker = false;
    std::function<void (const SineCapture&)> takeCapture;

    /** The pane measures one curve: a transfer curve before a response. The last display
        asking for the winning kind gets its worker and takes its curves; its titles and
        chips, when it names any, stand in the header in place of the displays' own. */
    enum class Curve : int
    {
        none = 0,
        response = 1,
        transfer = 2
    };
    Curve curve = Curve::none;
    std::function<void (ProbeCurve)> takeCurve;
    std::function<bool()> hasCurve;
    juce::StringArray curveTitles;
    Display::TraceKeys curveTraces;

    /** The process workers run; their curves go to the last display naming itself here. */
    ProcessCurveDisplay* processCurves = nullptr;

    /** Chips shown ahead of every display's own trace keys: the set of the display with the
        highest rank above 0. */
    Display::TraceKeys paneTraces;
    int paneTraceRank = 0;
};

} // namespace quarnel::hw
