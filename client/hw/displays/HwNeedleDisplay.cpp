#include "client/hw/displays/HwNeedleDisplay.h"

#include "client/hw/face/HwUiFeed.h"

#include <cmath>

namespace quarnel::hw
{

namespace
{
    const char* const chipTexts[] = { "IN", "GR", "OUT" };

    float angleOf (float deflection) noexcept
    {
        return (100.0f * deflection - 50.0f) * 0.017453292f;
    }

    juce::Point<float> along (juce::Point<float> centre, float distance, float angle) noexcept
    {
        return centre + juce::Point<float> (std::sin (angle), -std::cos (angle)) * distance;
    }
} // namespace

NeedleDisplay::NeedleDisplay (const LookAndFeel& lnf, const juce::String& meterSource)
    : Display (lnf, "Meter", true), defaultMode (meterSource == "in" ? 0 : (meterSource == "out" ? 2 : 1))
{
    needle.deflection = defaultMode == 1 ? vuDeflection (0.0f) : 0.0f;
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

int NeedleDisplay::mode() const
{
    if (! viewGet)
        return defaultMode;

    const auto v = viewGet ("paneMeter", juce::var (defaultMode));
    return juce::jlimit (0, 2, (int) v);
}

juce::Rectangle<float> NeedleDisplay::chipArea (int i) const
{
    const auto g = glass();
    return { g.getCentreX() - 51.0f + 36.0f * (float) i, g.getBottom() - 16.0f, 30.0f, 14.0f };
}

float NeedleDisplay::targetFor (const UiFeed& feed, int m) noexcept
{
    if (m == 1)
    {
        float gr = 0.0f;

        for (int i = 0; i < feed.count; ++i)
            if (! feed.frames[i].bypassed)
                gr = juce::jmin (gr, finiteOrSilent (feed.frames[i].grDb));

        return vuDeflection (gr);
    }

    if (feed.count <= 0)
        return 0.0f;

    const auto t = TickLevels::of (feed);

    if (t.samples < 1.0)
        return 0.0f;

    const double rms = std::sqrt ((m == 0 ? t.inSum : t.outSum) / t.samples);
    const float level = rms > 0.0 ? (float) juce::jmax (-120.0, 20.0 * std::log10 (rms)) + 18.0f : -102.0f;
    return vuDeflection (level);
}

void NeedleDisplay::feed (const UiFeed& feed)
{
    const int m = mode();

    if (feed.count > 0)
        countFeed();

    needle.advance (targetFor (feed, m), juce::jlimit (0.0f, 0.25f, feed.dt));
    repaint();
}

void NeedleDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float> G)
{
    const auto& th = theme();
    const float x = G.getX(), y = G.getY(), w = G.getWidth(), h = G.getHeight();
    const float e = juce::jmax (0.0f, h - 22.0f);
    const juce::Point<float> C (x + 0.5f * w, y + 1.12f * e);
    const float r = juce::jmin (0.62f * w, 0.98f * e);

    if (r > 0.0f)
    {
        for (const int u : { -20, -10, -7, -5, -3, -1, 0, 1, 2, 3 })
        {
            const float theta = angleOf (vuDeflection ((float) u));
            const auto colour = u > 0 ? th.overRed : th.displayValue.withMultipliedAlpha (0.75f);
            g.setColour (colour);
            g.drawLine (juce::Line<float> (along (C, 0.86f * r, theta), along (C, 0.94f * r, theta)), u == 0 ? 1.6f : 1.0f);

            if (u == -20 || u == -10 || u == -5 || u == -3 || u == 0 || u == 3)
            {
                g.setFont (font (8.0f, true));
                g.drawText ((u > 0 ? "+" : "") + juce::String (u),
                            juce::Rectangle<float> (26.0f, 10.0f).withCentre (along (C, 1.03f * r, theta)),
                            juce::Justification::centred, false);
            }
        }

        juce::Path low, high;
        low.addCentredArc (C.x, C.y, 0.86f * r, 0.86f * r, 0.0f, -0.8726646f, 0.3241325f, true);
        high.addCentredArc (C.x, C.y, 0.86f * r, 0.86f * r, 0.0f, 0.3241325f, 0.8726646f, true);
        g.setColour (th.displayValue.withMultipliedAlpha (0.5f));
        g.strokePath (low, juce::PathStrokeType (1.0f));
        g.setColour (th.overRed);
        g.strokePath (high, juce::PathStrokeType (2.0f));

        g.setColour (th.displayInk);
        g.setFont (font (11.0f, true));
        g.drawText ("VU", juce::Rectangle<float> (x + 6.0f, y + e - 19.0f, 40.0f, 14.0f), juce::Justification::centred, false);

        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (juce::Rectangle<float> (x, y, w, e).toNearestInt());
        const float theta = angleOf (position());
        const juce::Line<float> line (C, along (C, 0.95f * r, theta));
        g.setColour (th.traceA.withAlpha (0.25f));
        g.drawLine (line, 4.0f);
        g.setColour (th.traceA);
        g.drawLine (line, 1.6f);
    }

    const int m = mode();
    g.setColour (th.displayInk);
    g.setFont (font (8.0f, true, 0.14f));
    g.drawText (chipTexts[m], juce::Rectangle<float> ((float) getWidth() - 50.0f, 4.0f, 46.0f, 12.0f),
                juce::Justification::centredRight, true);

    g.setFont (font (7.4f, true, 0.14f));

    for (int i = 0; i < 3; ++i)
    {
        const auto chip = chipArea (i);

        if (i == m)
        {
            g.setColour (th.traceA);
            g.fillRoundedRectangle (chip, 4.0f);
            g.setColour (th.onAccent);
        }
        else
        {
            g.setColour (juce::Colours::white.withAlpha (0.08f));
            g.drawRoundedRectangle (chip, 4.0f, 1.0f);
            g.setColour (th.displayInk);
        }

        g.drawText (chipTexts[i], chip, juce::Justification::centred, false);
    }
}

void NeedleDisplay::mouseDown (const juce::MouseEvent& e)
{
    for (int i = 0; i < 3; ++i)
    {
        if (chipArea (i).expanded (3.0f).contains (e.position) && viewSet)
        {
            viewSet ("paneMeter", juce::var (i));
            repaint();
            return;
        }
    }
}

} // namespace quarnel::hw
