/*
 * Paints the moving parts of the panel as vertical strips of equal frames. Each public strip
 * method converts panel measurements to frame pixels and passes a painting callback to
 * stackedFrames, which draws every frame enlarged, averages it down and places it below the one
 * before. Knob frames differ by pointer angle; lamps and buttons have two frames, index 0 off and
 * index 1 on. The lamp and the power button share one lens painter and differ in shadow and halo
 * reach. frameForAngle reverses the angle spacing that knobStrip uses, so the two have to change
 * together.
 */
#include "tools/artgen/ControlArt.h"

#include "tools/artgen/ArtPaint.h"

#include <cmath>

namespace quarnel::artgen
{
namespace
{
// Painters work in frame pixels and never see this factor: a 100 pixel frame is painted on 400
// pixels.
constexpr int kSuper = 4; // frames are drawn this many times larger, then averaged down
// Each knob frame restarts the generator from this seed, so the spun rings are the same in every
// frame and don't flicker as the knob turns.
constexpr juce::int64 kSpinSeed = 0x6b6e6f62;
constexpr float kLightAngle = -45.0f; // light from the upper left

const juce::Colour kPointer { 0xfff2f0ea };

// Renders `frames` frames of w x h, each by `paintFrame (g, index)` in frame
// pixels, stacked top to bottom.
template <typename PaintFrame>
juce::Image stackedFrames (int w, int h, int frames, PaintFrame&& paintFrame)
{
    auto strip = paint::blankImage (w, h * frames);
    juce::Graphics out (strip);
    for (int i = 0; i < frames; ++i)
    {
        auto big = paint::blankImage (w * kSuper, h * kSuper);
        {
            // The inner scope ends this Graphics before the frame is averaged down.
            juce::Graphics g (big);
            g.addTransform (juce::AffineTransform::scale ((float) kSuper));
            paintFrame (g, i);
        }
        out.drawImageAt (paint::downsample (big, kSuper), 0, i * h);
    }
    return strip;
}

juce::Path disc (juce::Point<float> c, float r)
{
    juce::Path p;
    p.addEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);
    return p;
}

// A radial gradient in JUCE takes its radius from the distance between its two points, so the
// second point is simply `radius` to the right.
void radial (juce::Graphics& g, juce::Point<float> from, juce::Colour inner, float radius, juce::Colour outer)
{
    g.setGradientFill (juce::ColourGradient (inner, from.x, from.y, outer, from.x + radius, from.y, true));
}

// Layers run from back to front: shadows, skirt, ridges, rim, face, pointer. Sizes are mostly
// fractions of R, while thin edge lines are in frame pixels. Only the ridges and the pointer
// follow `angle`; shadows and gradients stay put, so the light seems fixed while the knob turns.
void paintKnob (juce::Graphics& g, juce::Point<float> c, float R, float angle)
{
    const auto body = disc (c, R);
    paint::softShadow (g, body, juce::Colours::black.withAlpha (0.40f), 0.22f * R, { 0.10f * R, 0.17f * R });
    paint::softShadow (g, body, juce::Colours::black.withAlpha (0.55f), 0.05f * R, { 0.02f * R, 0.05f * R });

    // The skirt: satin black, knurled, lit from the upper left.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3c3e42), c.x - 0.7f * R, c.y - 0.7f * R,
                                             juce::Colour (0xff0b0b0c), c.x + 0.7f * R, c.y + 0.8f * R, false));
    g.fillPath (body);

    constexpr int ridges = 40;
    for (int k = 0; k < ridges; ++k)
    {
        const float theta = angle + 360.0f * (float) k / (float) ridges;
        // Runs from 1 for a ridge facing the light to -1 for one turned away; negative values are
        // cut to 0 below, which puts the highlight's opacity between 0.05 and 0.22.
        const float facing = std::cos (juce::degreesToRadians (theta - kLightAngle));
        const auto ridge = [&] (float a, juce::Colour colour, float width) {
            juce::Path p;
            p.startNewSubPath (paint::polar (c, 0.80f * R, a));
            p.lineTo (paint::polar (c, 0.985f * R, a));
            g.setColour (colour);
            g.strokePath (p, juce::PathStrokeType (width));
        };
        // Ridges are 9 degrees apart, and the light and dark strokes 2.2 + 2.3 = 4.5, half that
        // pitch, so they alternate evenly round the skirt.
        ridge (theta + 2.2f, juce::Colours::white.withAlpha (0.05f + 0.17f * juce::jmax (0.0f, facing)), 0.030f * R);
        ridge (theta - 2.3f, juce::Colours::black.withAlpha (0.40f), 0.034f * R);
    }

    g.setColour (juce::Colours::black.withAlpha (0.85f));
    // Inset by half the stroke width, so the outline's outer edge lies on R and does not enlarge
    // the cap.
    g.drawEllipse (c.x - R + 0.4f, c.y - R + 0.4f, 2.0f * R - 0.8f, 2.0f * R - 0.8f, 0.8f);
    {
        juce::Path rim;
        // The arc from -120 to 30 degrees is centred on -45, the light angle; changing kLightAngle
        // means moving this arc as well.
        rim.addCentredArc (c.x, c.y, R - 1.1f, R - 1.1f, 0.0f, juce::degreesToRadians (-120.0f),
                           juce::degreesToRadians (30.0f), true);
        g.setColour (juce::Colours::white.withAlpha (0.20f));
        g.strokePath (rim, juce::PathStrokeType (0.9f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // The face: a slightly domed, spun top, stepped in from the skirt.
    const float Rf = 0.77f * R;
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.30f), c.x - Rf, c.y - Rf,
                                             juce::Colours::white.withAlpha (0.0f), c.x + 0.2f * Rf, c.y + 0.2f * Rf, false));
    g.drawEllipse (c.x - Rf - 0.9f, c.y - Rf - 0.9f, 2.0f * Rf + 1.8f, 2.0f * Rf + 1.8f, 1.2f);

    const auto face = disc (c, Rf);
    radial (g, { c.x - 0.38f * Rf, c.y - 0.46f * Rf }, juce::Colour (0xff4a4c50), 1.55f * Rf, juce::Colour (0xff111213));
    g.fillPath (face);

    g.saveState();
    // Keeps the outermost ring's stroke from spilling over the face edge onto the skirt.
    g.reduceClipRegion (face);
    juce::Random rng (kSpinSeed);
    for (float r = 1.5f; r < Rf; r += 0.7f)
    {
        g.setColour ((rng.nextBool() ? juce::Colours::white : juce::Colours::black).withAlpha (0.035f));
        g.drawEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r, 0.45f);
    }
    radial (g, { c.x - 0.42f * Rf, c.y - 0.50f * Rf }, juce::Colours::white.withAlpha (0.13f), 0.75f * Rf,
            juce::Colours::white.withAlpha (0.0f));
    g.fillPath (face);
    g.restoreState();

    g.setColour (juce::Colours::black.withAlpha (0.75f));
    g.drawEllipse (c.x - Rf, c.y - Rf, 2.0f * Rf, 2.0f * Rf, 0.7f);

    // The pointer: a filled white line from near the middle over the skirt edge.
    juce::Path pointer;
    pointer.startNewSubPath (paint::polar (c, 0.22f * R, angle));
    // Ends at 0.955 R; the round end adds half the stroke, 0.0375 R, and so still stays within the
    // cap.
    pointer.lineTo (paint::polar (c, 0.955f * R, angle));
    const juce::PathStrokeType stroke (0.075f * R, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    // The offset is applied in frame pixels and not along the pointer, so the shadow falls the
    // same way at every angle.
    g.strokePath (pointer, stroke, juce::AffineTransform::translation (0.25f, 0.6f));
    g.setColour (kPointer);
    g.strokePath (pointer, stroke);
}

// `haloReach` is the distance from the centre at which the glow of a lit lens has faded to
// nothing; it has no effect on an unlit one.
void paintLens (juce::Graphics& g, juce::Point<float> c, float r, juce::Colour colour, bool lit, float haloReach)
{
    if (lit)
    {
        // The halo goes down before the lens, which then covers its bright middle.
        radial (g, c, colour.withAlpha (0.55f), haloReach, colour.withAlpha (0.0f));
        g.fillEllipse (c.x - haloReach, c.y - haloReach, 2.0f * haloReach, 2.0f * haloReach);

        // The bright core sits up and left of the centre. From there the far edge is about 1.19 r
        // away, past the gradient's 1.08 r, so that edge takes the plain darkened colour.
        juce::ColourGradient lens (colour.interpolatedWith (juce::Colours::white, 0.78f), c.x - 0.12f * r, c.y - 0.15f * r,
                                   colour.darker (0.45f), c.x - 0.12f * r + 1.08f * r, c.y - 0.15f * r, true);
        lens.addColour (0.62, colour.brighter (0.15f));
        g.setGradientFill (lens);
    }
    else
    {
        juce::ColourGradient lens (colour.withMultipliedBrightness (0.42f).withMultipliedSaturation (0.8f),
                                   c.x - 0.3f * r, c.y - 0.35f * r, juce::Colour (0xff0b0706),
                                   c.x - 0.3f * r + 1.35f * r, c.y - 0.35f * r, true);
        g.setGradientFill (lens);
    }
    g.fillPath (disc (c, r));

    // Moulded rings in the lens.
    for (float k = 0.35f; k < 0.95f; k += 0.2f)
    {
        g.setColour ((lit ? juce::Colours::white : juce::Colours::black).withAlpha (0.07f));
        g.drawEllipse (c.x - k * r, c.y - k * r, 2.0f * k * r, 2.0f * k * r, 0.04f * r);
    }

    // The dome's reflection of the room, upper left, and its rim.
    const juce::Rectangle<float> glint (c.x - 0.62f * r, c.y - 0.72f * r, 0.78f * r, 0.5f * r);
    // The reflection is weaker on a lit lens, where the lens's own light competes with it.
    radial (g, glint.getCentre(), juce::Colours::white.withAlpha (lit ? 0.42f : 0.55f), glint.getWidth() * 0.55f,
            juce::Colours::white.withAlpha (0.0f));
    g.fillEllipse (glint);
    g.setColour (juce::Colours::black.withAlpha (lit ? 0.35f : 0.7f));
    g.drawEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r, 0.06f * r);
}
} // namespace

// With angles from -135 to 135 and 11 frames, 30 degrees gives t = 165 / 270 = 0.61, times 10 is
// 6.1, so frame 6. Angles outside the range clamp to the first or last frame. The first and last
// angles must differ, since their difference divides.
int ControlArt::frameForAngle (const ArtLayout::KnobStrip& strip, float degrees)
{
    const float t = (degrees - strip.angleFirst) / (strip.angleLast - strip.angleFirst);
    return juce::jlimit (0, strip.count - 1, juce::roundToInt (t * (float) (strip.count - 1)));
}

juce::Image ControlArt::knobStrip (const ArtLayout::KnobStrip& strip, float capRadiusArt)
{
    // Converts the cap radius from panel to frame pixels: a frame 128 wide drawn 160 wide on the
    // panel scales by 0.8, so a radius of 60 becomes 48.
    const float R = capRadiusArt * (float) strip.frameSize.x / strip.drawWidth;
    return stackedFrames (strip.frameSize.x, strip.frameSize.y, strip.count, [&] (juce::Graphics& g, int i) {
        // Needs at least two frames, because count - 1 divides.
        const float angle = strip.angleFirst + (strip.angleLast - strip.angleFirst) * (float) i / (float) (strip.count - 1);
        paintKnob (g, strip.centreInFrame, R, angle);
    });
}

juce::Image ControlArt::lamp (const ArtLayout::Lamp& lamp)
{
    const auto& f = lamp.frames;
    const auto c = f.toFrame (lamp.centre);
    const float r = lamp.radius * f.frameScale();
    // Distance from the lens centre to the nearest frame edge. A halo reaching further would be
    // cut off in a visible straight line.
    const float reach = juce::jmin (c.x, c.y, (float) f.frameSize.x - c.x, (float) f.frameSize.y - c.y);
    return stackedFrames (f.frameSize.x, f.frameSize.y, 2, [&] (juce::Graphics& g, int i) {
        paintLens (g, c, r, lamp.colour, i == 1, reach);
    });
}

juce::Image ControlArt::powerButton (const ArtLayout::Lamp& lamp)
{
    const auto& f = lamp.frames;
    const auto c = f.toFrame (lamp.centre);
    const float r = lamp.radius * f.frameScale();
    // The glow stops at 1.7 radii, or at the frame edge when that is nearer: a radius of 40 with
    // 60 pixels of room gives min (68, 60) = 60.
    const float reach = juce::jmin (1.7f * r, juce::jmin (c.x, c.y, (float) f.frameSize.x - c.x, (float) f.frameSize.y - c.y));
    return stackedFrames (f.frameSize.x, f.frameSize.y, 2, [&] (juce::Graphics& g, int i) {
        const bool lit = i == 1;
        // Drawn in both frames and before the lens, so the lit halo lies over the shadow.
        paint::softShadow (g, disc (c, r), juce::Colours::black.withAlpha (0.5f), 0.08f * r, { 0.03f * r, 0.07f * r });
        paintLens (g, c, r, lamp.colour, lit, reach);
    });
}

juce::Image ControlArt::pushButton (const ArtLayout::Switch& sw, juce::Colour lit)
{
    const auto& f = sw.frames;
    const auto c = f.toFrame (sw.centre);
    // At 0.72 of the switch width the cap fits the recess PanelArt draws: for a 100 pixel switch
    // the hole is 83 wide and the cap 72.
    const float side = sw.bounds.getWidth() * 0.72f * f.frameScale();
    return stackedFrames (f.frameSize.x, f.frameSize.y, 2, [&] (juce::Graphics& g, int i) {
        const bool on = i == 1;
        // Pressed in while latched on: it sits lower and throws less shadow.
        const float drop = on ? 0.35f : 0.0f;
        const auto cap = juce::Rectangle<float> (side, side).withCentre (c.translated (0.0f, drop));
        juce::Path body;
        body.addRoundedRectangle (cap, 0.13f * side);
        paint::softShadow (g, body, juce::Colours::black.withAlpha (on ? 0.45f : 0.7f), on ? 1.0f : 2.0f,
                           { 0.3f, on ? 0.6f : 1.6f });

        g.setGradientFill (juce::ColourGradient (juce::Colour (on ? 0xff34363a : 0xff3e4045), cap.getX(), cap.getY(),
                                                 juce::Colour (on ? 0xff141516 : 0xff18191b), cap.getX(), cap.getBottom(), false));
        g.fillPath (body);

        // A slightly dished top.
        const auto top = cap.reduced (0.12f * side);
        juce::Path dish;
        dish.addRoundedRectangle (top, 0.08f * side);
        // Dark at the top and light at the bottom, the reverse of the cap's own gradient, which
        // makes the surface look hollow.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1c1d20), top.getX(), top.getY(),
                                                 juce::Colour (0xff303236), top.getX(), top.getBottom(), false));
        g.fillPath (dish);

        g.setColour (juce::Colours::white.withAlpha (0.22f));
        // The line stops 3 pixels short of each side to stay clear of the rounded corners.
        g.drawHorizontalLine ((int) cap.getY(), cap.getX() + 3.0f, cap.getRight() - 3.0f);
        g.setColour (juce::Colours::black.withAlpha (0.8f));
        g.strokePath (body, juce::PathStrokeType (0.5f));

        // The lit window across the upper part of the cap.
        const auto window = juce::Rectangle<float> (0.5f * side, 0.12f * side)
                                .withCentre ({ cap.getCentreX(), cap.getY() + 0.3f * side });
        if (on)
        {
            // The glow fades out at 0.42 of the side, while the filled rectangle reaches 0.55 to
            // the left and right, so no edge shows there.
            radial (g, window.getCentre(), lit.withAlpha (0.5f), 0.42f * side, lit.withAlpha (0.0f));
            g.fillRect (window.expanded (0.3f * side, 0.3f * side));
            g.setGradientFill (juce::ColourGradient (lit.interpolatedWith (juce::Colours::white, 0.55f), window.getCentreX(),
                                                     window.getCentreY(), lit, window.getRight(), window.getCentreY(), true));
        }
        else
        {
            g.setColour (lit.withMultipliedBrightness (0.28f).withMultipliedSaturation (0.7f));
        }
        g.fillRoundedRectangle (window, 0.4f);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.drawRoundedRectangle (window, 0.4f, 0.35f);
    });
}

} // namespace quarnel::artgen
