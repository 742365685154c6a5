#pragma once

#include "client/hw/face/HwFace.h"
#include "client/hw/face/HwFaceControl.h"
#include "client/hw/face/HwFaceHost.h"
#include "client/hw/face/HwLearnMarks.h"
#include "client/hw/face/HwUiFeed.h"
#include "client/hw/HwUnitSpec.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace quarnel::hw
{

class LookAndFeel;
class Processor;
struct Theme;

/** The modelled hardware's front panel: the panel art with one FaceControl per
    control of the controls description placed over its spot, the brand zones and
    badges, the MIDI-learn marks, and a generated substitute panel when there is no
    art. Geometry is in art pixels, mapped to component pixels by one factor k
    (component width / art width). */
class Faceplate : public juce::Component
{
public:
    Faceplate (Processor& processor, FaceHost& host, const LookAndFeel& lookAndFeel,
               const FaceSpec& faceSpec, const FaceLayout& layout);
    ~Faceplate() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    /** Component pixels per art pixel: width / art width, 1 without an art width. */
    float scale() const;

    /** The panel's finish colour, for the display pane. */
    juce::Colour finish() const;

    /** Hands the tick's feed to every control in order. */
    void feed (const UiFeed& feed);

    /** The control whose description id equals `name`, or null. */
    FaceControl* control (const juce::String& name) const;

    /** A control's art area times k. */
    juce::Rectangle<float> areaOf (const ControlSpec& spec) const;

    /** Ink for text printed over an art rectangle. */
    juce::Colour inkFor (juce::Rectangle<float> artRect) const;

    /** Draws the badges or, without badges, the brand zones. */
    void paintBrand (juce::Graphics& g);

    /** Ends every open wheel gesture of the controls, before the editor writes
        parameters of its own. */
    void endWheelGestures();

    /** The controls, in the layout's order. */
    const std::vector<std::unique_ptr<FaceControl>>& controls() const noexcept { return faceControls; }
    /** The layout the plate was made with, its badges' inks resolved against the art. */
    const FaceLayout& getLayout() const noexcept { return layout; }
    /** The panel art (invalid when there is none and the substitute is drawn). */
    const juce::Image& getArt() const noexcept { return art; }

    const LookAndFeel& lookAndFeel;

private:
    Processor& processor;
    FaceHost& host;
    FaceLayout layout;
    juce::Image art;
    std::vector<std::unique_ptr<FaceControl>> faceControls;

    /** The art scaled to `device` pixels by area averaging, with the badges drawn
        over it: the static layer under the controls, built when the size in device
        pixels changes (a resize or a new scale), never per paint. */
    void buildPlate (float scale, juce::Point<float> phase, juce::Point<int> device);

    void paintPlaceholder (juce::Graphics& g);
    void paintZone (juce::Graphics& g, const FaceLayout::Zone& zone, bool hasLogo, bool hasWordmark,
                    bool hasNameZone, bool hasModelZone);

    juce::Image plate;
    float plateScale = 0.0f;
    juce::Point<float> platePhase;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Faceplate)
};

/** One line of a badge: its height, the gap before it and its painter. */
struct BadgePart
{
    float height = 0.0f;
    float gap = 0.0f;
    std::function<void (juce::Graphics&, juce::Rectangle<float>)> paint;
};

/** The stacked parts of a badge in a rectangle of component pixels (empty for
    the kinds drawn at once: "vtext", "emblem" and unknown kinds). */
std::vector<BadgePart> badgeParts (const FaceLayout::Badge& badge, juce::Rectangle<float> rect, const Theme& theme,
                                   const juce::String& shortName, const juce::String& description);

/** Draws one badge into a rectangle of component pixels. */
void paintBadge (juce::Graphics& g, const FaceLayout::Badge& badge, juce::Rectangle<float> rect, const Theme& theme,
                 const juce::String& shortName, const juce::String& description);

} // namespace quarnel::hw
