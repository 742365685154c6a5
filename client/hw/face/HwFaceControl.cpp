/*
 * Turns mouse input on one faceplate control into writes to a host parameter or a view property,
 * and turns the current value back into a position, a pointer angle or a lit state. The common
 * currency is a shown position from 0 to 1: position() derives it, and setPosition() takes it
 * back, undoing inversion or merging bits. Parameter writes made there go through
 * writeNormalised(), which fits them into whatever gesture is open. The flags dragging and
 * wheelGesture record that gesture, so a wheel run has to be ended before a drag or a click starts
 * its own.
 */
#include "client/hw/face/HwFaceControl.h"

#include "client/hw/HwIds.h"
#include "client/hw/HwProcessor.h"

#include <cmath>

namespace quarnel::hw
{
namespace
{
    /** The last path component of an image path: the name the image provider is asked for. */
    juce::String imageName (const juce::String& path)
    {
        return path.containsChar ('/') ? path.fromLastOccurrenceOf ("/", false, false) : path;
    }
} // namespace

FaceControl::FaceControl (Processor& processorToUse, FaceHost& hostToUse, const LookAndFeel& lookAndFeelToUse,
                          const ControlSpec& specToUse, bool overArtToUse, const ImageLoader& imageLoader)
    : processor (processorToUse), host (hostToUse), lookAndFeel (lookAndFeelToUse), spec (specToUse),
      overArt (overArtToUse)
{
    if (spec.param.isNotEmpty() && ! isView())
    {
        // An id the processor does not know leaves `parameter` null; the control then takes no
        // clicks and position() stays at 0, unless an alternate parameter lights it.
        parameter = processor.parameter (spec.param);

        if (parameter != nullptr)
        {
            attachment = std::make_unique<ControlAttachment> (*parameter, [this] (float) { parameterChanged(); });
            attachment->sendInitialUpdate();
        }
    }

    if (imageLoader)
    {
        if (spec.filmstrip.isNotEmpty())
            filmstripImage = imageLoader (spec.filmstrip);

        if (spec.cap.isNotEmpty())
            capImage = imageLoader (spec.cap);

        // The strip image is asked for by its last path component, while filmstrip and cap are
        // asked for by their full strings.
        if (spec.strip.usable())
            stripImage = imageLoader (imageName (spec.strip.image));
    }

    // The needle starts at its resting place instead of at deflection 0: the rest value in "gr"
    // mode, the place of -40 dB in the others.
    if (spec.is (ControlSpec::vu))
        deflection = vuMode() == "gr" ? restValue() : positionForDb (-40.0f);

    // Has to follow the parameter lookup, because isInteractive() reads `parameter`.
    const bool interactive = isInteractive();
    setInterceptsMouseClicks (interactive, false);

    if (interactive)
        setMouseCursor (juce::MouseCursor::PointingHandCursor);

    setRepaintsOnMouseActivity (false);
}

FaceControl::~FaceControl()
{
    // A gesture left open would leave the host's touch automation latched.
    stopTimer();

    // At most one of the two flags is set, so a begun gesture is ended exactly once. The
    // attachment is still alive here, as members are destroyed after this body.
    if (attachment != nullptr)
    {
        if (dragging)
            attachment->endGesture();

        if (wheelGesture)
            attachment->endGesture();
    }

    dragging = wheelGesture = false;
}

//==============================================================================
bool FaceControl::isView() const
{
    return spec.param.startsWith ("view:");
}

juce::String FaceControl::viewName() const
{
    // Drops the five characters of "view:", so the result means something only when isView()
    // holds.
    return spec.param.substring (5);
}

int FaceControl::viewIndex() const
{
    return (int) processor.getViewProperty (juce::Identifier (viewName()), spec.defaultIndex);
}

int FaceControl::stepsOf (const juce::RangedAudioParameter& p) const
{
    // The result is at least 2, which keeps the divisions by n - 1 in the bit mask code away from
    // zero.
    const int steps = p.getNumSteps();
    return steps >= 3 ? steps : 2;
}

bool FaceControl::isInteractive() const
{
    // Meters and displays never take the mouse, and neither does a lamp that only follows its
    // source: without a parameter or view property there is nothing to write.
    const bool kind = spec.is (ControlSpec::knob) || spec.is (ControlSpec::selector)
                      || spec.is (ControlSpec::lever) || spec.is (ControlSpec::toggle)
                      || spec.is (ControlSpec::lamp);
    return kind && (parameter != nullptr || isView());
}

int FaceControl::numPositions() const
{
    // Two-state buttons count as two positions however many steps their parameter has. The result
    // is never below 2, so callers may divide by n - 1.
    if (spec.onValue >= 0.0f || spec.bitMask > 0 || spec.is (ControlSpec::toggle))
        return 2;

    if (parameter != nullptr && parameter->isDiscrete())
    {
        const int steps = parameter->getNumSteps();

        // A discrete parameter's own step count wins over the description, but only from 2 to 63;
        // outside that range the described number of positions applies.
        if (steps >= 2 && steps <= 63)
            return steps;
    }

    return spec.positions >= 3 ? spec.positions : 2;
}

float FaceControl::position() const
{
    // position() and isLit() call each other, but on opposite sides of this test: here only with
    // an on-value, there only without one. Changing one condition alone could make them recurse
    // without end.
    if (spec.onValue >= 0.0f)
        return isLit() ? 1.0f : 0.0f;

    if (spec.bitMask > 0)
    {
        if (parameter == nullptr)
            return 0.0f;

        // The normalised value is turned back into a step index to test its bits. With 4 steps and
        // a value of 1/3 the index is 1, so mask 1 reads as on and mask 2 as off.
        const int n = stepsOf (*parameter);
        const int i = juce::roundToInt ((float) (n - 1) * parameter->getValue());
        return (i & spec.bitMask) != 0 ? 1.0f : 0.0f;
    }

    if (parameter != nullptr)
    {
        const float v = parameter->getValue();
        return spec.invert ? 1.0f - v : v;
    }

    if (isView())
    {
        const int n = numPositions();
        // A stored index outside the range is clamped before scaling. With 5 positions, index 2
        // gives 0.5 and index 9 gives 1.
        const int i = juce::jlimit (0, n - 1, viewIndex());
        return (float) i / (float) (n - 1);
    }

    return 0.0f;
}

bool FaceControl::isLit() const
{
    if (spec.onValue < 0.0f)
        return position() >= 0.5f;

    // The alternate parameter being on lights the button whatever the main parameter holds.
    if (spec.altParam.isNotEmpty())
        if (auto* alt = processor.parameter (spec.altParam); alt != nullptr && alt->getValue() >= 0.5f)
            return true;

    if (parameter != nullptr)
        return std::abs (parameter->getValue() - spec.onValue) < 0.001f;

    // For a view property the on-value is a whole index, not a normalised value.
    if (isView())
        return viewIndex() == juce::roundToInt (spec.onValue);

    return false;
}

void FaceControl::writeNormalised (float v, bool completeGesture)
{
    // The attachment is given plain values, so the normalised one is clamped and converted first.
    const float plain = parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, v));

    // One gesture per control: a complete write never nests inside an open drag
    // (it joins it), and ends an open run of wheel turns first.
    if (completeGesture && ! dragging)
    {
        endWheelGesture();
        attachment->setValueAsCompleteGesture (plain);
    }
    else if (hasOpenGesture())
    {
        attachment->setValueAsPartOfGesture (plain);
    }
    else
    {
        // A partial write with no gesture open still goes out as a complete gesture of its own.
        attachment->setValueAsCompleteGesture (plain);
    }
}

void FaceControl::setPosition (float p, bool completeGesture)
{
    p = juce::jlimit (0.0f, 1.0f, p);

    if (spec.bitMask > 0 && parameter != nullptr && attachment != nullptr)
    {
        const int n = stepsOf (*parameter);
        const int i = juce::roundToInt ((float) (n - 1) * parameter->getValue());
        // Only the masked bits change and the rest of the index is kept. With 4 steps at index 1
        // and mask 2, switching on writes index 3 (1.0), and switching off again returns to index
        // 1 (1/3).
        const int next = juce::jlimit (0, n - 1, p >= 0.5f ? (i | spec.bitMask) : (i & ~spec.bitMask));
        writeNormalised ((float) next / (float) (n - 1), completeGesture);
    }
    else if (parameter != nullptr && attachment != nullptr)
    {
        writeNormalised (spec.invert ? 1.0f - p : p, completeGesture);
    }
    else if (isView())
    {
        // View properties have no attachment to report the change back, so the repaint is
        // requested by hand, with the parent's as well.
        processor.setViewProperty (juce::Identifier (viewName()), juce::roundToInt (p * (float) (numPositions() - 1)));
        repaint();
        repaintParent();
    }
}

// Interpolates linearly between neighbouring legend points and holds the end angles outside them.
// It relies on the legend ascending by value: with points (0, -135), (10, 0) and (20, 135), a
// value of 15 lies halfway along the last pair and gives 67.5 degrees.
float FaceControl::legendDegrees (float v) const
{
    const auto& legend = spec.legend;
    const int n = (int) legend.size();

    if (n == 0)
        return spec.minAngle;

    if (v <= legend[0].first)
        return legend[0].second;

    if (v >= legend[(size_t) n - 1].first)
        return legend[(size_t) n - 1].second;

    for (int i = 1; i < n; ++i)
    {
        const auto& [v1, a1] = legend[(size_t) i];

        if (v1 >= v)
        {
            const auto& [v0, a0] = legend[(size_t) i - 1];
            const float t = v1 == v0 ? 0.0f : (v - v0) / (v1 - v0);
            return a0 + (a1 - a0) * t;
        }
    }

    return legend[(size_t) n - 1].second;
}

float FaceControl::angleFor (float p) const
{
    return angleDegrees (p) * juce::MathConstants<float>::pi / 180.0f;
}

float FaceControl::angleDegrees (float p) const
{
    const auto linear = [&] { return spec.minAngle + (spec.maxAngle - spec.minAngle) * p; };
    const int numAngles = (int) spec.angles.size();
    const bool switchKind = spec.is (ControlSpec::selector) || spec.is (ControlSpec::lever)
                            || spec.is (ControlSpec::toggle);
    float degrees = 0.0f;

    // The index is scaled by the number of angles, not by numPositions(). With three angles,
    // position 0.5 picks the middle one. Fewer than two angles fall through to the defaults below.
    if (switchKind && numAngles >= 2)
    {
        const int i = juce::jlimit (0, numAngles - 1, juce::roundToInt (p * (float) (numAngles - 1)));
        degrees = spec.angles[(size_t) i];
    }
    else if (spec.is (ControlSpec::knob))
    {
        if (! spec.legend.empty() && parameter != nullptr)
            degrees = legendDegrees (parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, spec.invert ? 1.0f - p : p)));
        else if (parameter == nullptr && spec.unbound && spec.hasAngleDefault)
            degrees = spec.angleDefault;
        else
            degrees = linear();
    }
    else if (spec.is (ControlSpec::lever))
    {
        const int n = numPositions();
        const int i = juce::jlimit (0, n - 1, juce::roundToInt (p * (float) (n - 1)));
        // Without given angles a lever spreads its positions evenly over 70 degrees: three
        // positions stand at -35, 0 and 35.
        degrees = -35.0f + 70.0f * (float) i / (float) (n - 1);
    }
    else if (spec.is (ControlSpec::toggle))
    {
        degrees = p < 0.5f ? 180.0f : 0.0f;
    }
    else
    {
        degrees = linear();
    }

    return degrees;
}

//==============================================================================
void FaceControl::click (bool shift)
{
    if (spec.onValue < 0.0f)
        return;

    auto* alt = spec.altParam.isNotEmpty() ? processor.parameter (spec.altParam) : nullptr;

    if (alt != nullptr && parameter != nullptr)
    {
        // The writes below go straight to the parameters and bypass writeNormalised(), which would
        // otherwise have ended the wheel run.
        endWheelGesture();

        // One undo step for the pair of writes.
        auto& history = processor.getUndoHistory();
        history.checkpoint();
        history.beginSuppress();

        const auto ownGesture = [] (juce::RangedAudioParameter& p, float v) {
            p.beginChangeGesture();
            p.setValueNotifyingHost (v);
            p.endChangeGesture();
        };

        if (shift)
        {
            // Each parameter is written only if it differs, so the host gets no gesture without a
            // change. Shift leaves the main parameter alone; a plain click sets it and then
            // switches the alternate off.
            if (alt->getValue() != 1.0f)
                ownGesture (*alt, 1.0f);
        }
        else
        {
            if (parameter->getValue() != spec.onValue)
                ownGesture (*parameter, spec.onValue);

            if (alt->getValue() != 0.0f)
                ownGesture (*alt, 0.0f);
        }

        history.endSuppress();
    }
    else if (parameter != nullptr && attachment != nullptr)
    {
        writeNormalised (spec.onValue, true);
    }
    else if (isView())
    {
        processor.setViewProperty (juce::Identifier (viewName()), juce::roundToInt (spec.onValue));
    }

    repaintParent();
}

int FaceControl::segmentAt (float x) const
{
    // Both jmax calls guard empty cases, no labels and zero width. With 4 labels over 100 pixels,
    // x = 60 gives segment 2, and x = 100 would give 4 but is clamped to 3.
    const int m = juce::jmax (1, (int) spec.labels.size());
    return juce::jlimit (0, m - 1, (int) ((float) m * x / (float) juce::jmax (getWidth(), 1)));
}

//==============================================================================
bool FaceControl::running() const
{
    auto* bypass = processor.parameter (bypassId);
    // A missing bypass parameter counts as not running.
    return bypass != nullptr && bypass->getValue() < 0.5f;
}

bool FaceControl::lampLit() const
{
    // A bound parameter decides alone; the source is looked at only without one.
    if (parameter != nullptr)
        return position() >= 0.5f;

    const auto& source = spec.source;
    const float gr = processor.getTaps().lastGainReductionDb();

    if (source == "power")
        return running();

    if (source == "gr")
        return gr < -0.5f;

    if (source == "above" || source == "below")
    {
        if (! running())
            return false;

        return source == "above" ? gr < -0.1f : gr >= -0.1f;
    }

    // Sources of the form kind:value compare against a threshold or name a parameter, and stay
    // dark while the unit is bypassed. Gain reduction is negative in dB, so "gr:3" lights at -3 dB
    // or lower.
    if (source.containsChar (':') && ! source.startsWith ("view:"))
    {
        if (! running())
            return false;

        const auto kind = source.upToFirstOccurrenceOf (":", false, false);
        const auto value = source.fromFirstOccurrenceOf (":", false, false);

        if (kind == "gr")
            return -gr >= value.getFloatValue();

        if (kind == "in" || kind == "out")
            return hasLevel && levelDb >= value.getFloatValue();

        if (kind == "param")
        {
            auto* p = processor.parameter (value);

            if (p == nullptr)
                return false;

            // Switches and stepped parameters count as on from the halfway point, continuous ones
            // as soon as they leave zero.
            return p->isBoolean() || p->isDiscrete() ? p->getValue() >= 0.5f : p->getValue() > 0.0001f;
        }
    }

    return false;
}

//==============================================================================
juce::Rectangle<float> FaceControl::artArea() const
{
    return spec.artArea();
}

juce::Point<float> FaceControl::centreInComponent() const
{
    // Art coordinates are made relative to the control's area, then scaled. A centre at (120, 80)
    // in an area starting at (100, 60) with scale 0.5 lands at (10, 10).
    return (juce::Point<float> (spec.cx, spec.cy) - artArea().getPosition()) * pixelScale;
}

bool FaceControl::hitTest (int x, int y)
{
    if (! isInteractive())
        return false;

    if (keyMode != KeyMode::none)
        return true;

    if (! spec.is (ControlSpec::knob) && spec.bounds.getWidth() > 0.0f && spec.bounds.getHeight() > 0.0f)
        return true;

    const auto centre = centreInComponent();
    // Controls not accepted as rectangles above react within a circle 5 percent larger than their
    // radius: a radius of 40 at scale 0.5 reaches 21 pixels. Without a radius, half the shorter
    // side is used.
    const float radius = spec.r > 0.0f ? spec.r * pixelScale : 0.5f * (float) juce::jmin (getWidth(), getHeight());
    return centre.getDistanceFrom ({ (float) x, (float) y }) <= 1.05f * radius;
}

//==============================================================================
void FaceControl::endWheelGesture()
{
    // Stopping the timer and clearing the flag together make repeated calls harmless, since the
    // gesture is ended only while the flag is set.
    stopTimer();

    if (wheelGesture && attachment != nullptr)
        attachment->endGesture();

    wheelGesture = false;
}

void FaceControl::beginDrag (juce::Point<float> mouse)
{
    // The anchor is taken before the early return, so a second press moves it without beginning a
    // second gesture. The caller must have checked that the attachment exists.
    dragStartPosition = position();
    dragStartMouse = mouse;

    // A second press while a drag is open (a double click) re-anchors the open drag.
    if (dragging)
        return;

    endWheelGesture();
    dragging = true;
    attachment->beginGesture();
}

void FaceControl::pressAt (juce::Point<float> p, bool popup, bool shift)
{
    // The order of these tests is the rule: menu and learn presses come first and never change a
    // value, then knobs start a drag, and only then do the button, key and switch actions apply.
    if (popup)
    {
        if (parameter != nullptr)
            host.showLearnMenu (spec);
        return;
    }

    if (host.isLearnMode())
    {
        if (parameter != nullptr)
            host.learnClicked (spec);
        return;
    }

    if (spec.is (ControlSpec::knob) && attachment != nullptr)
    {
        beginDrag (p);
        return;
    }

    if (spec.onValue >= 0.0f)
    {
        click (shift);
        return;
    }

    if (keyMode == KeyMode::onOff)
    {
        setPosition (position() >= 0.5f ? 0.0f : 1.0f, true);
        return;
    }

    if (keyMode == KeyMode::segments)
    {
        const int n = numPositions();

        if (n >= 2)
        {
            const int s = segmentAt (p.x);

            if (s != juce::roundToInt (position() * (float) (n - 1)))
                setPosition ((float) s / (float) (n - 1), true);
        }
        return;
    }

    if (spec.is (ControlSpec::selector) || spec.is (ControlSpec::lever))
    {
        const int n = numPositions();
        const int i = juce::roundToInt (position() * (float) (n - 1));
        // Two positions flip wherever the press lands. With more, the right half steps up and the
        // left half down, stopping at the ends: at the last position a right press gives next == i
        // and nothing is written.
        const int next = n == 2 ? 1 - i
                                : juce::jlimit (0, n - 1, p.x >= (float) getWidth() * 0.5f ? i + 1 : i - 1);

        if (next != i)
            setPosition ((float) next / (float) (n - 1), true);
        return;
    }

    if (spec.is (ControlSpec::toggle) || spec.is (ControlSpec::lamp))
        setPosition (position() >= 0.5f ? 0.0f : 1.0f, true);
}

void FaceControl::dragTo (juce::Point<float> p, bool shift)
{
    if (! dragging || attachment == nullptr)
        return;

    // Upward movement counts fully and rightward movement a quarter. At scale 0.5 the full range
    // takes 250 pixels, so 50 up and 20 right add 55 / 250 = 0.22. The lower bound keeps very
    // small scales from making the knob too fast.
    const float delta = ((p.x - dragStartMouse.x) * 0.25f + (dragStartMouse.y - p.y))
                        / (juce::jmax (2.0f * pixelScale, 0.25f) * 250.0f);

    if (! shift)
    {
        setPosition (dragStartPosition + delta, false);
        return;
    }

    // Fine adjustment accumulates from wherever the last event left the knob.
    const float next = juce::jlimit (0.0f, 1.0f, dragStartPosition + delta * 0.1f);
    dragStartPosition = next;
    dragStartMouse = p;
    setPosition (next, false);
}

void FaceControl::release()
{
    if (dragging && attachment != nullptr)
        attachment->endGesture();

    dragging = false;
}

void FaceControl::doubleClick (bool popup)
{
    if (popup || host.isLearnMode() || ! spec.is (ControlSpec::knob) || parameter == nullptr)
        return;

    const float def = parameter->getDefaultValue();
    // setPosition() inverts again, so a default of 0.3 on an inverted knob is passed as 0.7 and
    // written as 0.3. An open drag takes the write into its own gesture.
    setPosition (spec.invert ? 1.0f - def : def, ! dragging);

    // Dragging on after the double click moves on from the default.
    if (dragging)
        dragStartPosition = position();
}

void FaceControl::wheel (float deltaX, float deltaY, bool reversed, bool shift)
{
    if (! spec.is (ControlSpec::knob) || attachment == nullptr || host.isLearnMode())
        return;

    // The axis with the larger movement wins, and horizontal movement counts with its sign
    // flipped.
    float d = std::abs (deltaY) > std::abs (deltaX) ? deltaY : -deltaX;

    // Leaving here on zero or non-finite movement avoids opening a gesture that would carry no
    // change.
    if (d == 0.0f || ! std::isfinite (d))
        return;

    if (reversed)
        d = -d;

    const float step = d * (shift ? 0.02f : 0.12f);

    if (dragging)
    {
        // The turn joins the drag's gesture; the drag carries on from the new value.
        const float before = position();
        setPosition (before + step, false);
        // The anchor moves by what the value really changed, not by the step: from 0.98, a step of
        // 0.05 stops at 1 and shifts it by 0.02. Otherwise the next drag event would undo the
        // turn.
        dragStartPosition += position() - before;
        return;
    }

    if (! wheelGesture)
    {
        // Begun before the write, so that writeNormalised() finds an open gesture and joins it.
        attachment->beginGesture();
        wheelGesture = true;
    }

    setPosition (position() + step, false);
    // Each turn restarts the countdown, so the gesture ends only after a pause.
    startTimer (wheelGestureMs);
}

void FaceControl::timerCallback()
{
    endWheelGesture();
}

//==============================================================================
void FaceControl::mouseEnter (const juce::MouseEvent&)
{
    setTooltip (host.tooltipFor (spec));
}

void FaceControl::mouseDown (const juce::MouseEvent& e)
{
    pressAt (e.position, e.mods.isRightButtonDown() || e.mods.isCtrlDown(), e.mods.isShiftDown());
}

void FaceControl::mouseDrag (const juce::MouseEvent& e)
{
    dragTo (e.position, e.mods.isShiftDown());
}

void FaceControl::mouseUp (const juce::MouseEvent&)
{
    release();
}

void FaceControl::mouseDoubleClick (const juce::MouseEvent& e)
{
    doubleClick (e.mods.isRightButtonDown() || e.mods.isCtrlDown());
}

void FaceControl::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
{
    // Only knobs turn; over anything else the wheel goes on to the parent.
    if (spec.type != ControlSpec::knob || attachment == nullptr)
    {
        juce::Component::mouseWheelMove (e, w);
        return;
    }

    wheel (w.deltaX, w.deltaY, w.isReversed, e.mods.isShiftDown());
}

void FaceControl::parameterChanged()
{
    repaint();

    // Away from the mouse the tooltip may go stale, because mouseEnter() fetches it anew.
    if (isMouseOverOrDragging())
        setTooltip (host.tooltipFor (spec));
}

void FaceControl::repaintParent()
{
    // Repainting the parent also redraws the sibling controls inside it, which may show the same
    // value.
    if (auto* parent = getParentComponent())
        parent->repaint();
    else
        repaint();
}

void endWheelGestures (const std::vector<FaceControl*>& controls)
{
    for (auto* control : controls)
        if (control != nullptr)
            control->endWheelGesture();
}

void endWheelGestures (const std::vector<std::unique_ptr<FaceControl>>& controls)
{
    for (const auto& control : controls)
        if (control != nullptr)
            control->endWheelGesture();
}

} // namespace quarnel::hw
