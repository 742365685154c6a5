#pragma once

#include "client/hw/face/HwControlAttachment.h"
#include "client/hw/face/HwFaceHost.h"
#include "client/hw/face/HwLearnMarks.h"
#include "client/hw/face/HwFace.h"
#include "client/hw/face/HwUiFeed.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace quarnel::hw
{

class LookAndFeel;
class Processor;

/** One control of the faceplate or of the display pane's advanced strip: a knob,
    selector, lever, toggle, VU meter or lamp, described by a ControlSpec. It reads
    and writes one host parameter through a ControlAttachment, or one view
    property ("view:" controls), or only shows something (lamps, meters).

    Change gestures pair up for the host: a drag, a click or a double-click is one
    gesture, a run of wheel turns is one gesture that ends 650 ms after the last turn,
    and a control never has two gestures open. An open wheel gesture is ended before
    any other gesture begins, wheel turns during a drag join the drag's gesture, and
    a control destroyed with a gesture open ends it. */
class FaceControl : public juce::Component,
                    public juce::SettableTooltipClient,
                    public juce::Timer
{
public:
    using ImageLoader = std::function<juce::Image (const juce::String&)>;

    /** How long a run of wheel turns stays one gesture after its last turn. */
    static constexpr int wheelGestureMs = 650;

    /** How a control of the advanced strip is drawn and pressed: as its spec says (a
        knob, say), as one key that switches between off and on, or as a row of keys,
        one per choice. */
    enum class KeyMode
    {
        none = 0,
        onOff = 1,
        segments = 2
    };

    FaceControl (Processor& processor, FaceHost& host, const LookAndFeel& lookAndFeel,
                 const ControlSpec& spec, bool overArt, const ImageLoader& imageLoader);
    ~FaceControl() override;

    // State model
    float position() const;
    void setPosition (float p, bool completeGesture);
    int numPositions() const;
    bool isLit() const;
    bool isInteractive() const;

    /** Pointer angle of a position, radians clockwise from 12 o'clock. */
    float angleFor (float position) const;

    /** The knob legend's pointer angle for a plain parameter value, in degrees. */
    float legendDegrees (float plainValue) const;

    /** The action of a two-state button with an on-value. */
    void click (bool shift);

    /** The segment of a segmented key under x (component pixels). */
    int segmentAt (float x) const;

    /** The lamp rules: lit or dark now. */
    bool lampLit() const;

    /** Ends an open wheel gesture now (the editor calls this before writing
        parameters itself); nothing when none is open. */
    void endWheelGesture();

    /** A gesture of this control is open (a drag or a run of wheel turns). */
    bool hasOpenGesture() const noexcept { return dragging || wheelGesture; }

    // Metering
    void feed (const UiFeed& feed);
    juce::String vuMode() const;
    float positionForDb (float db) const;
    float restValue() const;
    float vuDeflectionTarget (const UiFeed& feed) const;

    // Painting
    void paint (juce::Graphics& g) override;
    bool paintFrame (juce::Graphics& g, int frame);

    /** The frame of the control's strip that a knob or VU meter shows now; -1 when
        it has no usable strip. */
    int stripFrame() const;

    /** The control's art area (art pixels) and the centre in component pixels. */
    juce::Rectangle<float> artArea() const;
    juce::Point<float> centreInComponent() const;

    // juce::Component
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool hitTest (int x, int y) override;

    // juce::Timer: ends the wheel gesture
    void timerCallback() override;

    /** Mouse actions as plain calls, for the mouse overrides and for tests. */
    void pressAt (juce::Point<float> p, bool popup, bool shift);
    void dragTo (juce::Point<float> p, bool shift);
    void release();
    void doubleClick (bool popup);
    void wheel (float deltaX, float deltaY, bool reversed, bool shift);

    // What the faceplate, the display pane and tests read and set.
    const ControlSpec& getSpec() const noexcept { return spec; }
    /** The host parameter, or null for view controls, lamps and meters. */
    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }
    const juce::Image& getStripImage() const noexcept { return stripImage; }
    const juce::Image& getFaceImage() const noexcept { return faceImage; }
    juce::Rectangle<float> getFaceRect() const noexcept { return faceRect; }
    /** Another face in place of the control's own art, drawn into rect (art pixels). */
    void setFace (const juce::Image& image, juce::Rectangle<float> rect)
    {
        faceImage = image;
        faceRect = rect;
    }
    bool isOverArt() const noexcept { return overArt; }
    /** Drawn as a control of the advanced strip. */
    bool isStripStyle() const noexcept { return stripStyle; }
    void setStripStyle (bool shouldBeStripStyle) noexcept { stripStyle = shouldBeStripStyle; }
    KeyMode getKeyMode() const noexcept { return keyMode; }
    void setKeyMode (KeyMode mode) noexcept { keyMode = mode; }
    const juce::String& getKeyCaption() const noexcept { return keyCaption; }
    void setKeyCaption (const juce::String& caption) { keyCaption = caption; }
    juce::Colour getStripInk() const noexcept { return stripInk; }
    void setStripInk (juce::Colour ink) noexcept { stripInk = ink; }
    /** Component pixels per art pixel. */
    float getPixelScale() const noexcept { return pixelScale; }
    void setPixelScale (float scale) noexcept { pixelScale = scale; }
    bool isDragging() const noexcept { return dragging; }
    bool hasWheelGesture() const noexcept { return wheelGesture; }
    float getLevelDb() const noexcept { return levelDb; }
    float getDeflection() const noexcept { return deflection; }

private:
    Processor& processor;
    FaceHost& host;
    const LookAndFeel& lookAndFeel;
    ControlSpec spec;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<ControlAttachment> attachment;
    juce::Image filmstripImage, capImage, stripImage, faceImage;
    juce::Rectangle<float> faceRect;
    bool overArt = false;
    bool stripStyle = false;
    KeyMode keyMode = KeyMode::none;
    juce::String keyCaption;
    juce::Colour stripInk { juce::Colours::white };
    float pixelScale = 0.5f;
    float dragStartPosition = 0.0f;
    juce::Point<float> dragStartMouse;
    bool dragging = false;
    bool wheelGesture = false;
    float levelDb = -120.0f;
    bool hasLevel = false;
    float deflection = 0.0f;
    float velocity = 0.0f;

    /** Whether what a lamp or meter shows now differs from what it last painted or
        asked to paint; a tick repaints only then. */
    bool showsOtherThanPainted() const;
    void noteShown();

    bool isView() const;
    juce::String viewName() const;
    int viewIndex() const;
    int stepsOf (const juce::RangedAudioParameter& p) const;
    void writeNormalised (float v, bool completeGesture);
    void beginDrag (juce::Point<float> mouse);
    void parameterChanged();
    void repaintParent();
    bool running() const;
    float angleDegrees (float position) const;

    void paintKnob (juce::Graphics& g, juce::Rectangle<float> r);
    void paintLever (juce::Graphics& g, juce::Rectangle<float> r);
    void paintToggle (juce::Graphics& g, juce::Rectangle<float> r) { paintLever (g, r); }
    void paintVu (juce::Graphics& g, juce::Rectangle<float> r);
    void paintLamp (juce::Graphics& g, juce::Rectangle<float> r);
    void paintStripKey (juce::Graphics& g, juce::Rectangle<float> r);
    void paintSegments (juce::Graphics& g, juce::Rectangle<float> r);

    // What was last painted or asked for: the lamp's state (-1 before the first),
    // the meter's frame and deflection.
    int shownLit = -1;
    int shownFrame = -1;
    float shownDeflection = std::numeric_limits<float>::quiet_NaN();

    // The strip's frames scaled down onto the device pixels of the last paint (its size,
    // scale and place inside a device pixel), by area averaging, each made when first
    // shown there.
    std::vector<juce::Image> scaledFrames;
    juce::Point<int> scaledFrameSize;
    float scaledFrameScale = 0.0f;
    juce::Point<float> scaledFramePhase;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FaceControl)
};

/** Ends every open wheel gesture of a list of controls (the display pane's strip). */
void endWheelGestures (const std::vector<std::unique_ptr<FaceControl>>& controls);
void endWheelGestures (const std::vector<FaceControl*>& controls);

} // namespace quarnel::hw
