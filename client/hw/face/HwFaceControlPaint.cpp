// Metering and painting of the face controls.
#include "client/hw/face/HwFaceControl.h"

#include "client/hw/face/HwFaceplateArt.h"
#include "client/hw/face/HwTheme.h"
#include "client/hw/HwProcessor.h"
#include "client/hw/face/HwVuNeedle.h"

#include <cmath>
#include <limits>

namespace quarnel::hw
{
namespace
{
    juce::Point<float> polar (juce::Point<float> c, float d, float radians)
    {
        return { c.x + d * std::sin (radians), c.y - d * std::cos (radians) };
    }

    float toRadians (float degrees) { return degrees * juce::MathConstants<float>::pi / 180.0f; }

    void fillDisc (juce::Graphics& g, juce::Point<float> c, float diameter)
    {
        g.fillEllipse (c.x - 0.5f * diameter, c.y - 0.5f * diameter, diameter, diameter);
    }

    void line (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, float thickness)
    {
        g.drawLine ({ a, b }, thickness);
    }

    /** The VU meter's headroom of a mode "out+N": N - 4 dB when N is above 4. */
    float headroomOf (const juce::String& mode)
    {
        return mode.startsWith ("out+") ? juce::jmax (mode.substring (4).getFloatValue() - 4.0f, 0.0f) : 0.0f;
    }

    float levelDbOf (double level)
    {
        return level > 0.0 ? juce::jmax ((float) (20.0 * std::log10 (level)), -120.0f) : -120.0f;
    }
} // namespace

//==============================================================================
void FaceControl::feed (const UiFeed& f)
{
    if (spec.is (ControlSpec::vu))
    {
        VuNeedle needle { deflection, velocity };
        needle.advance (vuDeflectionTarget (f), f.dt);
        deflection = needle.deflection;
        velocity = needle.velocity;

        if (showsOtherThanPainted())
        {
            noteShown();
            repaint();
        }
        return;
    }

    if (! spec.is (ControlSpec::lamp))
        return;

    const bool in = spec.source.startsWith ("in:");

    if ((in || spec.source.startsWith ("out:")) && f.frames != nullptr && f.count > 0)
    {
        float peak = 0.0f;

        for (int i = 0; i < f.count; ++i)
        {
            const float p = in ? f.frames[i].inPeak : f.frames[i].outPeak;

            if (p > peak) // NaN never wins
                peak = p;
        }

        levelDb = levelDbOf (peak);
        hasLevel = true;
    }

    if (showsOtherThanPainted())
    {
        noteShown();
        repaint();
    }
}

bool FaceControl::showsOtherThanPainted() const
{
    if (spec.is (ControlSpec::lamp))
        return (lampLit() ? 1 : 0) != shownLit;

    if (! spec.is (ControlSpec::vu))
        return false;

    if (stripImage.isValid() && spec.strip.usable())
        return stripFrame() != shownFrame;

    // The vector needle: a move of its tip by a fiftieth of a pixel or more.
    const float radians = std::abs (toRadians (spec.maxAngle - spec.minAngle) * (deflection - shownDeflection));
    return ! (radians * juce::jmax (spec.needle * pixelScale, 1.0f) < 0.02f); // NaN before the first paint
}

void FaceControl::noteShown()
{
    if (spec.is (ControlSpec::lamp))
        shownLit = lampLit() ? 1 : 0;
    else if (spec.is (ControlSpec::vu))
    {
        shownFrame = stripFrame();
        shownDeflection = deflection;
    }
}

juce::String FaceControl::vuMode() const
{
    if (spec.source.startsWith ("view:"))
    {
        const auto name = spec.source.substring (5);
        const int i = name.isEmpty() ? spec.defaultIndex
                                     : (int) processor.getViewProperty (juce::Identifier (name), spec.defaultIndex);
        return i >= 0 && i < (int) spec.modes.size() ? spec.modes[i] : juce::String ("gr");
    }

    return spec.source;
}

float FaceControl::positionForDb (float db) const
{
    const auto& marks = spec.marks;
    const int n = (int) marks.size();

    if (n < 2 || spec.minAngle == spec.maxAngle)
        return vuDeflection (db);

    int j = n - 1;

    for (int i = 1; i < n; ++i)
        if (marks[(size_t) i].first >= db)
        {
            j = i;
            break;
        }

    const auto& [d0, a0] = marks[(size_t) j - 1];
    const auto& [d1, a1] = marks[(size_t) j];
    const float t = d1 == d0 ? 0.0f : (db - d0) / (d1 - d0);
    const float angle = a0 + (a1 - a0) * t;
    return (angle - spec.minAngle) / (spec.maxAngle - spec.minAngle);
}

float FaceControl::restValue() const
{
    if (spec.hasAngleDefault && spec.minAngle != spec.maxAngle)
        return (spec.angleDefault - spec.minAngle) / (spec.maxAngle - spec.minAngle);

    return positionForDb (0.0f);
}

float FaceControl::vuDeflectionTarget (const UiFeed& f) const
{
    const auto mode = vuMode();
    const int count = f.frames != nullptr ? f.count : 0;

    if (mode == "gr")
    {
        float gr = std::numeric_limits<float>::infinity();
        bool found = false;

        for (int i = 0; i < count; ++i)
            if (! f.frames[i].bypassed && std::isfinite (f.frames[i].grDb))
            {
                gr = juce::jmin (gr, f.frames[i].grDb);
                found = true;
            }

        if (! found)
            return restValue();

        // A scale printed in dB of reduction counts upwards from 0.
        if (spec.marks.size() >= 2 && spec.marks[0].first >= 0.0f)
            gr = -gr;

        return positionForDb (gr);
    }

    if (count == 0 || mode == "off")
        return positionForDb (-40.0f);

    juce::int64 samples = 0;
    double sum = 0.0;

    for (int i = 0; i < count; ++i)
    {
        const auto& frame = f.frames[i];
        const double meanSquare = mode == "in" ? frame.inMeanSquare : frame.outMeanSquare;
        samples += frame.numSamples;
        sum += meanSquare * (double) frame.numSamples;
    }

    if (samples <= 0)
        return positionForDb (-40.0f);

    const float level = levelDbOf (std::sqrt (sum / (double) samples));
    return positionForDb (level - spec.refDbfs - headroomOf (mode));
}

//==============================================================================
int FaceControl::stripFrame() const
{
    const auto& strip = spec.strip;

    if (! strip.usable())
        return -1;

    const float span = (float) (strip.count - 1);

    if (spec.is (ControlSpec::vu))
    {
        if (strip.angleFirst == strip.angleLast)
            return 0;

        const float d = spec.minAngle + (spec.maxAngle - spec.minAngle) * deflection;
        return juce::roundToInt ((d - strip.angleFirst) / (strip.angleLast - strip.angleFirst) * span);
    }

    if (spec.is (ControlSpec::knob) || spec.is (ControlSpec::selector))
    {
        const float p = position();

        if (spec.is (ControlSpec::selector) || strip.angleFirst == strip.angleLast)
            return juce::roundToInt (p * span);

        return juce::roundToInt ((angleDegrees (p) - strip.angleFirst) / (strip.angleLast - strip.angleFirst) * span);
    }

    if (spec.is (ControlSpec::lamp))
        return lampLit() ? 1 : 0;

    return juce::roundToInt (position() * (float) (numPositions() - 1));
}

bool FaceControl::paintFrame (juce::Graphics& g, int frame)
{
    const auto& strip = spec.strip;

    if (! stripImage.isValid() || ! strip.usable())
        return false;

    frame = juce::jlimit (0, strip.count - 1, frame);
    const int fw = strip.horizontal ? stripImage.getWidth() / strip.count : stripImage.getWidth();
    const int fh = strip.horizontal ? stripImage.getHeight() : stripImage.getHeight() / strip.count;
    const int sx = strip.horizontal ? frame * fw : 0;
    const int sy = strip.horizontal ? 0 : frame * fh;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const juce::Point<float> size ((float) getWidth() * scale, (float) getHeight() * scale);

    // Drawn smaller than the strip holds it: the frame averaged down onto the device
    // pixels it covers, on their grid, once per size, then copied pixel for pixel.
    if (size.x > 0.0f && size.y > 0.0f && size.x <= (float) fw && size.y <= (float) fh && size != juce::Point<float> ((float) fw, (float) fh))
    {
        const auto phase = devicePhaseOf (*this, scale);
        const juce::Point<int> device ((int) std::ceil (phase.x + size.x - 0.001f), (int) std::ceil (phase.y + size.y - 0.001f));

        if (scaledFrameSize != device || scaledFrameScale != scale || scaledFramePhase != phase || (int) scaledFrames.size() != strip.count)
        {
            scaledFrames.assign ((size_t) strip.count, {});
            scaledFrameSize = device;
            scaledFrameScale = scale;
            scaledFramePhase = phase;
        }

        auto& scaled = scaledFrames[(size_t) frame];

        if (! scaled.isValid())
            scaled = areaAveraged (stripImage, { sx, sy, fw, fh }, size, phase, device.x, device.y);

        // On the grid, a copy to the nearest pixel: the control's place, a rounding error
        // off whole device pixels at many window sizes, would have the renderer resample it.
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (scaled, juce::AffineTransform::translation (-phase.x, -phase.y).scaled (1.0f / scale));
        return true;
    }

    g.drawImage (stripImage, 0, 0, getWidth(), getHeight(), sx, sy, fw, fh);
    return true;
}

void FaceControl::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat();
    noteShown();

    if (keyMode == KeyMode::onOff)
        paintStripKey (g, r);
    else if (keyMode == KeyMode::segments)
        paintSegments (g, r);
    else if (spec.is (ControlSpec::knob) || spec.is (ControlSpec::selector))
        paintKnob (g, r);
    else if (spec.is (ControlSpec::lever))
        paintLever (g, r);
    else if (spec.is (ControlSpec::toggle))
        paintToggle (g, r);
    else if (spec.is (ControlSpec::vu))
        paintVu (g, r);
    else if (spec.is (ControlSpec::lamp))
        paintLamp (g, r);
}

void FaceControl::paintKnob (juce::Graphics& g, juce::Rectangle<float> r)
{
    const auto& theme = lookAndFeel.theme;
    const float p = position();

    if (stripImage.isValid() && spec.strip.usable())
    {
        paintFrame (g, stripFrame());
        return;
    }

    if (filmstripImage.isValid())
    {
        const int w = filmstripImage.getWidth(), h = filmstripImage.getHeight();
        const bool sideBySide = w > h;
        const int longer = juce::jmax (w, h), shorter = juce::jmin (w, h);
        const int count = juce::jmax (1, spec.frames > 0 ? spec.frames : longer / (shorter < 2 ? 1 : shorter));
        const int frame = juce::jlimit (0, count - 1, juce::roundToInt (p * (float) (count - 1)));
        const int fw = sideBySide ? w / count : w;
        const int fh = sideBySide ? h : h / count;

        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (filmstripImage, (int) r.getX(), (int) r.getY(), (int) r.getWidth(), (int) r.getHeight(),
                     sideBySide ? frame * fw : 0, sideBySide ? 0 : frame * fh, fw, fh);
        return;
    }

    juce::Point<float> c;
    float radius = 0.0f;

    if (spec.r > 0.0f)
    {
        c = centreInComponent();
        radius = spec.r * pixelScale;
    }
    else
    {
        c = r.getCentre();
        radius = 0.5f * juce::jmin (r.getWidth(), r.getHeight());
    }

    const float a = angleFor (p);

    if (capImage.isValid())
    {
        const float cw = (float) capImage.getWidth(), ch = (float) capImage.getHeight();
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageTransformed (capImage, juce::AffineTransform::translation (-0.5f * cw, -0.5f * ch)
                                              .rotated (a)
                                              .scaled (2.0f * radius / juce::jmax (cw, ch, 1.0f))
                                              .translated (c));
        return;
    }

    const bool arc = stripStyle && parameter != nullptr;

    // The value arc lies outside the body at 1.18 R; in a square of side 2 r it
    // would be cut off, so the whole knob shrinks until the arc fits inside.
    const float arcStroke = 2.0f;
    const float halfSide = 0.5f * juce::jmin (r.getWidth(), r.getHeight());

    if (arc)
        radius = juce::jmax (0.0f, juce::jmin (radius, (halfSide - arcStroke) / 1.18f));

    if (! overArt)
    {
        if (spec.is (ControlSpec::selector))
        {
            const int n = numPositions();
            const bool own = (int) spec.angles.size() == n;
            g.setColour ((stripStyle ? theme.displayInk : theme.panelInk).withAlpha (0.7f));

            for (int i = 0; i < n; ++i)
            {
                const float deg = own ? spec.angles[(size_t) i]
                                      : spec.minAngle + (float) i * (spec.maxAngle - spec.minAngle) / (float) juce::jmax (1, n - 1);
                line (g, polar (c, 0.9f * radius, toRadians (deg)), polar (c, radius, toRadians (deg)), 2.0f);
            }
        }
        else if (! stripStyle)
        {
            g.setColour (theme.panelInk.withAlpha (0.55f));

            for (int i = 0; i <= 10; ++i)
            {
                const float deg = spec.minAngle + (spec.maxAngle - spec.minAngle) * (float) i / 10.0f;
                const bool major = i == 0 || i == 5 || i == 10;
                line (g, polar (c, 0.93f * radius, toRadians (deg)), polar (c, 0.99f * radius, toRadians (deg)), major ? 1.6f : 1.0f);
            }
        }
    }

    if (arc)
    {
        const float ra = 1.18f * radius;
        juce::Path track, value;
        track.addCentredArc (c.x, c.y, ra, ra, 0.0f, toRadians (spec.minAngle), toRadians (spec.maxAngle), true);
        value.addCentredArc (c.x, c.y, ra, ra, 0.0f, toRadians (spec.minAngle), a, true);
        g.setColour (stripInk.withAlpha (0.14f));
        g.strokePath (track, juce::PathStrokeType (arcStroke));
        g.setColour (theme.accent);
        g.strokePath (value, juce::PathStrokeType (arcStroke));
    }

    const float rb = 0.86f * radius;
    g.setColour (theme.knobCap.brighter (0.25f));
    fillDisc (g, c, 2.0f * rb);

    const float rc = 0.68f * radius;
    g.setGradientFill (juce::ColourGradient (theme.knobCap.brighter (0.35f), c.x, c.y - rc, theme.knobCap, c.x, c.y + rc, false));
    fillDisc (g, c, 2.0f * rc);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawEllipse (c.x - rc, c.y - rc, 2.0f * rc, 2.0f * rc, 1.0f);

    g.setColour (theme.knobPointer);
    line (g, polar (c, 0.25f * rb, a), polar (c, 0.97f * rb, a), juce::jmax (0.07f * radius, 2.0f));
}

void FaceControl::paintLever (juce::Graphics& g, juce::Rectangle<float> r)
{
    const int n = numPositions();

    if (paintFrame (g, juce::roundToInt (position() * (float) (n - 1))))
        return;

    const bool hasBounds = spec.bounds.getWidth() > 0.0f && spec.bounds.getHeight() > 0.0f;
    const auto c = spec.r <= 0.0f || hasBounds ? r.getCentre() : centreInComponent();
    const float radius = 0.5f * juce::jmin (r.getWidth(), r.getHeight());
    const float a = angleFor (position());

    if (! overArt)
    {
        g.setColour (lookAndFeel.theme.panelInk.withAlpha (0.25f));
        fillDisc (g, c, 1.2f * radius);
    }

    g.setColour (juce::Colour (0xffc9ccd0));
    fillDisc (g, c, 0.8f * radius);

    juce::Path lever;
    lever.startNewSubPath (c);
    lever.lineTo (polar (c, 0.92f * radius, a));
    g.setColour (juce::Colour (0xff2b2c2e));
    g.strokePath (lever, juce::PathStrokeType (0.26f * radius, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (juce::Colour (0xffe9eaec));
    g.strokePath (lever, juce::PathStrokeType (0.16f * radius, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    fillDisc (g, c, 0.34f * radius);
}

void FaceControl::paintVu (juce::Graphics& g, juce::Rectangle<float> r)
{
    const auto& theme = lookAndFeel.theme;
    const float d = spec.minAngle + (spec.maxAngle - spec.minAngle) * deflection;

    if (stripImage.isValid() && spec.strip.usable())
    {
        paintFrame (g, stripFrame());

        if (faceImage.isValid() && faceRect.getWidth() > 0.0f && faceRect.getHeight() > 0.0f)
        {
            const auto z = (faceRect - artArea().getPosition()) * pixelScale;
            const float hw = 0.24f * z.getHeight();
            const float ww = hw * (float) faceImage.getWidth() / (float) juce::jmax (1, faceImage.getHeight());
            g.setOpacity (0.75f);
            g.drawImage (faceImage, juce::Rectangle<float> (z.getCentreX() - 0.5f * ww, z.getBottom() - 1.5f * hw, ww, hw),
                         juce::RectanglePlacement::stretchToFit);
            g.setOpacity (1.0f);
        }
        return;
    }

    const auto pivot = (juce::Point<float> (spec.pivotX, spec.pivotY) - artArea().getPosition()) * pixelScale;
    const float len = spec.needle * pixelScale;
    const auto angleOfDb = [&] (float db) { return toRadians (spec.minAngle + (spec.maxAngle - spec.minAngle) * vuDeflection (db)); };
    const juce::Colour red (0xffc0261d), ink (0xff1a1a1a);

    if (! overArt)
    {
        g.setColour (juce::Colour (0xff2a2a2a));
        g.fillRoundedRectangle (r, 4.0f);

        const float inset = 0.035f * r.getWidth();
        const auto face = r.reduced (juce::jmin (inset, 0.5f * r.getWidth()), juce::jmin (inset, 0.5f * r.getHeight()));
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff6e7b8), face.getX(), face.getY(),
                                                 juce::Colour (0xffe2c98a), face.getX(), face.getBottom(), false));
        g.fillRoundedRectangle (face, 3.0f);

        g.setFont (theme.font (juce::jmax (0.075f * len, 8.0f), true));

        for (const float db : { -20.0f, -10.0f, -7.0f, -5.0f, -3.0f, -2.0f, -1.0f, 0.0f, 1.0f, 2.0f, 3.0f })
        {
            const float a = angleOfDb (db);
            g.setColour (db > 0.0f ? red : ink);
            line (g, polar (pivot, 0.86f * len, a), polar (pivot, 0.93f * len, a), db == 0.0f ? 2.0f : 1.2f);

            const auto text = (db > 0.0f ? "+" : "") + juce::String ((int) db);
            const auto at = polar (pivot, 1.01f * len, a);
            g.drawText (text, juce::Rectangle<float> (0.2f * len, 0.1f * len).withCentre (at), juce::Justification::centred, false);
        }

        juce::Path zone;
        zone.addCentredArc (pivot.x, pivot.y, 0.86f * len, 0.86f * len, 0.0f, angleOfDb (0.0f), angleOfDb (3.0f), true);
        g.setColour (red);
        g.strokePath (zone, juce::PathStrokeType (0.025f * len));

        g.setColour (ink);
        g.setFont (theme.font (juce::jmax (0.11f * len, 9.0f), true));
        g.drawText ("VU", juce::Rectangle<float> (0.4f * len, 0.16f * len).withCentre ({ pivot.x, pivot.y - 0.42f * len }),
                    juce::Justification::centred, false);

        const auto mode = vuMode();
        const auto caption = mode == "gr"               ? juce::String ("GAIN REDUCTION")
                             : mode.startsWith ("out+") ? "OUTPUT +" + mode.fromFirstOccurrenceOf ("+", false, false)
                             : mode == "in"             ? juce::String ("INPUT")
                                                        : juce::String ("OUTPUT");
        g.setFont (theme.font (juce::jmax (0.06f * len, 7.0f), true));
        g.drawText (caption, juce::Rectangle<float> (len, 0.1f * len).withCentre ({ pivot.x, pivot.y - 0.27f * len }),
                    juce::Justification::centred, false);
    }

    const float a = toRadians (d);
    const float thickness = juce::jmax (0.008f * len, 1.2f);
    const juce::Line<float> needle (polar (pivot, 0.18f * len, a), polar (pivot, len, a));
    g.setColour (juce::Colours::black.withAlpha (0.25f));
    const juce::Point<float> shadow (2.0f, 2.0f);
    g.drawLine ({ needle.getStart() + shadow, needle.getEnd() + shadow }, thickness);
    g.setColour (juce::Colour (0xff141414));
    g.drawLine (needle, thickness);
}

void FaceControl::paintLamp (juce::Graphics& g, juce::Rectangle<float> r)
{
    const bool lit = lampLit();

    if (paintFrame (g, lit ? 1 : 0))
    {
        const bool level = spec.source.startsWith ("out:") || spec.source.startsWith ("in:");

        if (lit && level && ! spec.colour.isTransparent())
        {
            const auto c = centreInComponent();
            const float radius = juce::jmax (spec.r * pixelScale, 2.0f);
            const float reach = 2.2f * radius;
            g.setGradientFill (juce::ColourGradient (spec.colour.withAlpha (0.85f), c.x, c.y,
                                                     spec.colour.withAlpha (0.0f), c.x + reach, c.y, true));
            g.fillEllipse (c.x - reach, c.y - reach, 2.0f * reach, 2.0f * reach);
            g.setColour (spec.colour.brighter (0.6f));
            fillDisc (g, c, 0.9f * radius);
        }
        return;
    }

    const auto c = r.getCentre();
    const float radius = 0.5f * juce::jmin (r.getWidth(), r.getHeight());

    if (! overArt)
    {
        g.setColour (juce::Colour (0xff3a0d0b));
        fillDisc (g, c, 1.3f * radius);
    }

    if (lit)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffff5a3c), c.x, c.y, juce::Colour (0x00ff5a3c), c.x + radius, c.y, true));
        g.fillEllipse (r);
        g.setColour (juce::Colour (0xffffc2a8));
        fillDisc (g, c, 0.5f * radius);
    }
}

namespace
{
    /** The key face of the advanced strip: r moved in by half a pixel and shrunk by one. */
    juce::Rectangle<float> keyFace (juce::Rectangle<float> r)
    {
        return { r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f), juce::jmax (0.0f, r.getHeight() - 1.0f) };
    }
} // namespace

void FaceControl::paintStripKey (juce::Graphics& g, juce::Rectangle<float> r)
{
    const auto& theme = lookAndFeel.theme;
    const auto k = keyFace (r);
    const bool on = position() >= 0.5f;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1e1f23), k.getX(), k.getY(),
                                             juce::Colour (0xff0b0c0d), k.getX(), k.getBottom(), false));
    g.fillRoundedRectangle (k, 4.0f);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawRoundedRectangle (k, 4.0f, 1.0f);

    const juce::Point<float> dot (k.getX() + 10.0f, k.getCentreY());

    if (on)
    {
        g.setColour (theme.accent.withAlpha (0.35f));
        fillDisc (g, dot, 10.0f);
        g.setColour (theme.accent);
    }
    else
    {
        g.setColour (juce::Colour (0xff3a3e44));
    }

    fillDisc (g, dot, 5.0f);

    if (keyCaption.isNotEmpty())
    {
        g.setColour (juce::Colour (0xffd9dde1).withAlpha (on ? 0.95f : 0.7f));
        g.setFont (theme.font (8.0f, true).withExtraKerningFactor (0.14f));
        const float left = k.getX() + 17.0f;
        g.drawText (keyCaption.toUpperCase(), juce::Rectangle<float> (left, k.getY(), juce::jmax (0.0f, k.getRight() - 5.0f - left), k.getHeight()),
                    juce::Justification::centred, false);
    }
}

void FaceControl::paintSegments (juce::Graphics& g, juce::Rectangle<float> r)
{
    const auto& theme = lookAndFeel.theme;
    const auto k = keyFace (r);
    const int m = juce::jmax (1, (int) spec.labels.size());
    const int s = juce::roundToInt (position() * (float) (m - 1));
    const float w = k.getWidth() / (float) m;

    g.setColour (juce::Colour (0xff0b0c0d));
    g.fillRoundedRectangle (k, 4.0f);
    g.setFont (theme.font (8.4f, true));

    for (int i = 0; i < m; ++i)
    {
        const juce::Rectangle<float> segment (k.getX() + (float) i * w, k.getY(), w, k.getHeight());

        if (i == s)
        {
            g.setColour (theme.accent);
            g.fillRoundedRectangle (segment.getX() + 1.0f, k.getY() + 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, k.getHeight() - 2.0f), 3.0f);
        }

        if (i < (int) spec.labels.size())
        {
            g.setColour (juce::Colour (i == s ? 0xff111214 : 0xffb8bec5));
            g.drawText (spec.labels[i], segment, juce::Justification::centred, false);
        }
    }

    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawRoundedRectangle (k, 4.0f, 1.0f);
}

} // namespace quarnel::hw
