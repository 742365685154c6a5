#pragma once

#include "client/hw/displays/HwCurveRequests.h"
#include "client/hw/displays/HwDisplaySetup.h"
#include "client/hw/displays/HwDisplays.h"
#include "client/hw/face/HwFace.h"
#include "client/hw/face/HwFaceControl.h"
#include "client/hw/face/HwFaceHost.h"
#include "client/hw/face/HwLearnMarks.h"
#include "client/hw/face/HwTheme.h"

#include <memory>
#include <vector>

namespace quarnel::hw
{

class Processor;

/** The pane under the faceplate: a plate with rack ears (or four screws when stacked), a
    header with the pane title and one chip per trace, a screen recess with the unit's
    displays side by side, and an "ADVANCED" strip with one control for every parameter
    that the faceplate does not show. It creates the probe workers its displays need and
    hands each editor tick's feed on to them. Message thread only. */
class DisplayUnit : public juce::Component
{
public:
    struct TraceKey
    {
        juce::String label;
        juce::String key;
        juce::Rectangle<float> area;
    };

    DisplayUnit (Processor& processor, FaceHost& host, const LookAndFeel& lookAndFeel, const FaceLayout& layout,
                 const std::vector<DisplayKind>& kinds);
    /** Stops every probe thread and waits for it before the displays go. */
    ~DisplayUnit() override;

    /** 0 with neither displays nor advanced controls; otherwise the display row (when
        there are displays), the header and the strip (when there are controls). */
    float preferredHeight() const;
    bool wantsSamples() const;
    juce::Rectangle<float> screenArea() const;
    juce::Rectangle<float> stripArea() const;

    /** Requests and collects the probe curves, then feeds every display. */
    void feed (const UiFeed& feed);
    /** The plate colour: the faceplate's panel colour with 35 % of its saturation. */
    void setFinish (juce::Colour panelColour);
    void toggleTrace (const juce::String& key);

    void updateCurve (double sampleRate);
    void updateCurves (const std::vector<float>& values, const juce::String& signature, double sampleRate, bool bypassed);
    void takeCurve (ProbeCurve curve);
    bool hasCurve() const;
    bool waitForCurve (int timeoutMs);

    /** Ids of the parameters without a faceplate control, in ParamSpec order. */
    static juce::StringArray paramsOffPanel (const Processor& processor, const FaceLayout& layout);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void moved() override;
    void parentSizeChanged() override;
    void parentHierarchyChanged() override;

    /** The thd text of a readout line: "–" before the first capture. */
    juce::String thdText() const;

    const std::vector<std::unique_ptr<Display>>& getDisplays() const noexcept { return displays; }
    /** One control for every parameter off the faceplate, in the strip. */
    const std::vector<std::unique_ptr<FaceControl>>& getAdvancedControls() const noexcept { return advancedControls; }
    const juce::String& getTitle() const noexcept { return title; }
    juce::Colour getFinish() const noexcept { return finish; }
    /** The x positions of the lines between the displays. */
    const std::vector<float>& getDividers() const noexcept { return dividers; }
    const std::vector<TraceKey>& getTraceKeys() const noexcept { return traceKeyList; }
    /** The process-curve display, if the unit has one. */
    ProcessCurveDisplay* getProcessDisplay() const noexcept { return processDisplay; }

    /** The layout of a square unit; after a change the owner lays the pane out again
        and repaints it. */
    bool isStacked() const noexcept { return stacked; }
    void setStacked (bool shouldBeStacked) noexcept { stacked = shouldBeStacked; }

    /** The probe workers, for tests and benchmarks that watch them. */
    const CurveRequests& forTestsRequests() const noexcept { return *requests; }
    /** Stops every probe thread and waits for it, as the destructor does first; for
        benchmarks that time it. Nothing else may be called on the pane after it. */
    void forTestsStopProbes() { requests.reset(); }

private:
    Processor& processor;
    FaceHost& host;
    const LookAndFeel& lookAndFeel;
    std::vector<std::unique_ptr<Display>> displays;
    std::vector<std::unique_ptr<FaceControl>> advancedControls;
    juce::String title;
    juce::Colour finish;
    juce::StringArray advancedRoles;
    std::vector<float> dividers;
    std::vector<TraceKey> traceKeyList;
    /** Where the probes' results go: what the displays asked for when the pane took them. */
    std::vector<std::function<void (const SineCapture&)>> captureTakers;
    std::function<void (ProbeCurve)> curveTaker;
    std::function<bool()> curveHeld;
    bool stacked = false;
    ProcessCurveDisplay* processDisplay = nullptr;
    /** The workers, signatures and newest capture. Declared last: destroyed first. */
    std::unique_ptr<CurveRequests> requests;

    /** Makes and configures the displays of the kinds; what each asks, in display order. */
    std::vector<DisplayNeeds> makeDisplays (const std::vector<DisplayKind>& kinds);
    /** Makes the probe workers the displays ask for, routes their results to them, and
        sets the header's title and trace chips. */
    void serve (const std::vector<DisplayNeeds>& needs);
    /** One strip control for every parameter off the faceplate. */
    void makeAdvancedControls (const FaceLayout& layout);

    juce::Colour ink() const;
    /** Forgets the plate, and what the displays keep of it. */
    void dropPlate();
    /** What lies behind the pane, painted into the plate under its rounded corners. */
    void paintBackdrop (juce::Graphics& g);
    /** The fixed plate and screen recess, drawn at a pixel scale. */
    void paintPlate (juce::Graphics& g);
    void paintChipsAndTitle (juce::Graphics& g, juce::Colour inkColour);
    void paintStrip (juce::Graphics& g, juce::Colour inkColour);
    void applyStripInk (juce::Colour panelColour);
    /** The strip's value badge texts, joined. */
    juce::String badgeTexts() const;

    /** The backdrop, plate and recess at the scale and device phase they were last
        painted at, on the device's pixel grid; redrawn after a resize, a move, a new
        parent or parent size, a new finish or a paint at another scale or phase. */
    juce::Image plateCache;
    float plateCacheScale = 0.0f;
    juce::Point<float> platePhase;
    /** The badge texts the strip was last asked to show. */
    juce::String shownBadges;

    JUCE_DECLARE_NON_COPYABLE (DisplayUnit)
};

/** A text in which "{id}" stands for the parameter's value text and "{id|A|B|C}" for the
    choice its normalised value selects; braces around an unknown id vanish. */
juce::String expandModeLine (const Processor& processor, const juce::String& text);

} // namespace quarnel::hw
