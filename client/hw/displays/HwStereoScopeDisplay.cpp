#include "client/hw/displays/HwStereoScopeDisplay.h"

#include "client/hw/face/HwUiFeed.h"

#include <cmath>
#include <limits>

namespace quarnel::hw
{

StereoScopeDisplay::StereoScopeDisplay (const LookAndFeel& lnf) : Display (lnf, "Stereo", true)
{
}

void StereoScopeDisplay::feed (const UiFeed& feed)
{
    if (feed.newSamples <= 0 || feed.outMid == nullptr || feed.outSide == nullptr || feed.windowLength < length)
        return;

    countFeed();
    hasData = true;

    const int start = feed.windowLength - length;
    double sumM = 0.0, sumS = 0.0;
    float a = 1e-6f;

    for (int i = 0; i < length; ++i)
    {
        const float m = finiteOrSilent (feed.outMid[start + i]);
        const float s = finiteOrSilent (feed.outSide[start + i]);
        midSamples[(size_t) i] = m;
        sideSamples[(size_t) i] = s;
        sumM += (double) m * m;
        sumS += (double) s * s;
        a = juce::jmax (a, (float) juce::jmin ((double) std::numeric_limits<float>::max(), (double) std::abs (m) + std::abs (s)));
    }

    const double den = sumM + sumS;
    const auto target = den > 1e-12 ? (float) ((sumM - sumS) / den) : 0.0f;
    const float dt = feed.dt;
    correlation += (1.0f - std::exp (-4.0f * dt)) * (target - correlation);

    if (a > peak)
        peak = a;
    else
        peak += (1.0f - std::exp (-dt / 1.5f)) * (a - peak);

    repaintMoved();
}

StereoScopeDisplay::Layout StereoScopeDisplay::layoutFor (juce::Rectangle<float> G)
{
    Layout l;
    const float barH = juce::jmin (G.getHeight(), 16.0f);
    const float side = juce::jmin (G.getHeight() - barH, G.getWidth()) - 6.0f;
    l.half = side / 2.0f;
    l.cx = G.getX() + G.getWidth() / 2.0f;
    l.cy = G.getY() + (G.getHeight() - barH) / 2.0f;
    l.bar = { G.getX() + 6.0f, G.getY() + G.getHeight() - barH + 6.0f, juce::jmax (0.0f, G.getWidth() - 12.0f), juce::jmax (0.0f, barH - 12.0f) };
    return l;
}

juce::Rectangle<float> StereoScopeDisplay::barFill (const Layout& l) const
{
    const auto& B = l.bar;
    const float q = correlation < -1.0f ? 0.0f : juce::jmin (correlation, 1.0f) * 0.5f + 0.5f;
    const float p = B.getX() + q * B.getWidth();
    const float mid = B.getX() + B.getWidth() / 2.0f;
    return { juce::jmin (mid, p), B.getY(), std::abs (p - mid), B.getHeight() };
}

juce::Rectangle<int> StereoScopeDisplay::dotsArea() const
{
    const auto l = layoutFor (glass());

    if (! (l.half > 0.0f) || ! hasData || ! traceOn ("traceStereo"))
        return {};

    const float scale = l.half * 0.92f / juce::jmax (peak, 0.0001f);
    float left = l.cx, right = l.cx, top = l.cy, bottom = l.cy;

    for (int k = 0; k < length; k += 2)
    {
        const float x = l.cx - sideSamples[(size_t) k] * scale;
        const float y = l.cy - midSamples[(size_t) k] * scale;
        left = juce::jmin (left, x);
        right = juce::jmax (right, x);
        top = juce::jmin (top, y);
        bottom = juce::jmax (bottom, y);
    }

    // Each dot is 1.4 pixels square around its point; one pixel more for its edges.
    return juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom).expanded (2.0f).getSmallestIntegerContainer().getIntersection (getLocalBounds());
}

void StereoScopeDisplay::repaintMoved()
{
    // The grid, the labels and the bar's track stay as they are: repaint where the dots
    // were and are, the bar's fill before and after, and the caption when its text changed.
    const auto dots = dotsArea();
    const auto area = shownDots.isEmpty() ? dots : (dots.isEmpty() ? shownDots : shownDots.getUnion (dots));

    if (! area.isEmpty())
        repaint (area);

    shownDots = dots;

    const auto fill = barFill (layoutFor (glass()));

    if (fill != shownBar)
    {
        repaint (fill.getUnion (shownBar).expanded (2.0f).getSmallestIntegerContainer());
        shownBar = fill;
    }

    const auto text = caption();

    if (text != shownCaption)
    {
        repaint (0, 0, getWidth(), 20);
        shownCaption = text;
    }
}

juce::String StereoScopeDisplay::caption() const
{
    if (! hasData)
        return {};

    float v = correlation;

    if (std::abs (v) < 0.005f)
        v = 0.0f;

    // The text is the correlation to two places: the same hundredths and sign give the same
    // text, so it is formatted only when they change (the correlation moves on every tick).
    // A float times 100 is exact in a double, and rounding it half to even is how the text
    // itself rounds.
    const int sign = v > 0.0f ? 1 : (v < 0.0f ? -1 : 0);
    const double hundredths = std::nearbyint ((double) std::abs (v) * 100.0);

    if (shownCaptionKey.valid && shownCaptionKey.sign == sign && shownCaptionKey.hundredths == hundredths)
        return captionText;

    const juce::String signText = sign > 0 ? juce::String ("+") : (sign < 0 ? glyph::minus() : juce::String());
    captionText = signText + juce::String (std::abs (v), 2);
    shownCaptionKey = { true, sign, hundredths };
    return captionText;
}

void StereoScopeDisplay::paintGrid (juce::Graphics& g, const Layout& l) const
{
    const auto& th = theme();
    const float half = l.half, cx = l.cx, cy = l.cy;

    if (half > 0.0f)
    {
        g.setColour (th.displayGrid.withMultipliedAlpha (1.4f));
        g.drawLine (cx - 0.7f * half, cy - 0.7f * half, cx + 0.7f * half, cy + 0.7f * half, 1.0f);
        g.drawLine (cx - 0.7f * half, cy + 0.7f * half, cx + 0.7f * half, cy - 0.7f * half, 1.0f);

        g.setColour (th.displayGrid);
        g.drawVerticalLine (juce::roundToInt (cx), cy - half, cy + half);
        g.drawHorizontalLine (juce::roundToInt (cy), cx - half, cx + half);

        g.setColour (th.displayInk.withMultipliedAlpha (0.7f));
        g.setFont (font (7.6f, true));

        for (const auto& [text, box] : { std::pair<const char*, juce::Rectangle<float>> { "L", { cx - 0.78f * half - 6.0f, cy - 0.78f * half - 5.0f, 12.0f, 10.0f } },
                                         std::pair<const char*, juce::Rectangle<float>> { "R", { cx + 0.78f * half - 6.0f, cy - 0.78f * half - 5.0f, 12.0f, 10.0f } } })
            g.drawText (text, box, juce::Justification::centred, true);
    }

    const auto& B = l.bar;
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.fillRoundedRectangle (B, 1.5f);
    g.setColour (th.displayInk.withMultipliedAlpha (0.5f));
    g.fillRect (juce::Rectangle<float> (B.getX() + B.getWidth() / 2.0f - 0.5f, B.getY() - 2.0f, 1.0f, B.getHeight() + 4.0f));
}

void StereoScopeDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float> G)
{
    const auto& th = theme();
    const auto layout = layoutFor (G);
    const float half = layout.half, cx = layout.cx, cy = layout.cy;

    // The grid, the labels and the bar's track are drawn once for a glass, scale and place
    // between device pixels, and copied where a paint reaches them (only the dots and the
    // bar's fill move). Nothing of the scope is drawn over the dots, nor the dots over it.
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto phase = devicePhase (*this, pixelScale);

    if (grid.glass != G || grid.pixelScale != pixelScale || grid.phase != phase)
    {
        grid.glass = G;
        grid.pixelScale = pixelScale;
        grid.phase = phase;
        grid.layer.draw (G.getSmallestIntegerContainer().getIntersection (getLocalBounds()), pixelScale, phase,
                         [&] (juce::Graphics& lg) { paintGrid (lg, layout); });
    }

    grid.layer.copy (g);

    if (half > 0.0f && hasData && traceOn ("traceStereo"))
    {
        // The side window holds (L - R) / 2: drawn at cx - side, each channel lies under its label.
        const float scale = half * 0.92f / juce::jmax (peak, 0.0001f);
        g.setColour (th.traceB.brighter (0.3f).withAlpha (0.55f));

        for (int k = 0; k < length; k += 2)
        {
            const float x = cx - sideSamples[(size_t) k] * scale;
            const float y = cy - midSamples[(size_t) k] * scale;
            g.fillRect (x - 0.7f, y - 0.7f, 1.4f, 1.4f);
        }
    }

    if (hasData)
    {
        g.setColour (th.traceA);
        g.fillRoundedRectangle (barFill (layout), 1.5f);
    }
}

} // namespace quarnel::hw
