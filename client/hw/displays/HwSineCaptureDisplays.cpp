#include "client/hw/displays/HwSineCaptureDisplays.h"

#include "client/hw/displays/HwDisplaySetup.h"
#include "client/hw/face/HwUiFeed.h"

#include <cmath>

namespace quarnel::hw
{

SineCaptureDisplay::SineCaptureDisplay (const LookAndFeel& lnf, const juce::String& titleToUse)
    : Display (lnf, titleToUse, true)
{
}

void SineCaptureDisplay::configure (const DisplaySetup&, DisplayNeeds& needs)
{
    needs.sineWorker = true;
    needs.takeCapture = [this] (const SineCapture& c) {
        capture = c;
        repaint();
    };
}

namespace
{
    /** The chips of the displays that plot a capture against its harmonics. */
    void harmonicChips (DisplayNeeds& needs)
    {
        needs.paneTraces = { { "INPUT", "traceIn" }, { "OUTPUT", "traceOut" }, { "HARMONICS", "traceHarm" } };
        needs.paneTraceRank = 1;
    }
} // namespace

void WaveformDisplay::configure (const DisplaySetup& setup, DisplayNeeds& needs)
{
    SineCaptureDisplay::configure (setup, needs);
    harmonicChips (needs);
}

void HarmonicBarsDisplay::configure (const DisplaySetup& setup, DisplayNeeds& needs)
{
    SineCaptureDisplay::configure (setup, needs);
    harmonicChips (needs);
}

void SineCaptureDisplay::feed (const UiFeed& feed)
{
    if (feed.count <= 0)
        return;

    countFeed();
    float p = 0.0f;

    for (int i = 0; i < feed.count; ++i)
        p = juce::jmax (p, finiteOrSilent (feed.frames[i].inPeak));

    liveLevel = juce::jmax (std::exp (-feed.dt / 0.3f) * liveLevel, p);
    repaint();
}

float SineCaptureDisplay::plotScale() const
{
    float peak = capture.amplitude;

    for (const float v : capture.output)
        peak = juce::jmax (peak, std::abs (v));

    return juce::jmax (1.12f * peak, 0.001f);
}

juce::String WaveformDisplay::caption() const
{
    return "IN " + glyph::middleDot() + " OUT";
}

void WaveformDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float> G)
{
    const auto& th = theme();
    const juce::Rectangle<float> plot (G.getX() + 4.0f, G.getY() + 6.0f, juce::jmax (0.0f, G.getWidth() - 8.0f),
                                       juce::jmax (0.0f, G.getHeight() - 12.0f));
    const float yc = plot.getY() + plot.getHeight() / 2.0f;

    g.setColour (th.displayGrid);

    for (int k = 1; k <= 3; ++k)
        g.drawVerticalLine (juce::roundToInt (plot.getX() + (float) k * plot.getWidth() / 4.0f), plot.getY(), plot.getBottom());

    g.setColour (th.displayGrid.brighter (0.2f));
    g.drawHorizontalLine (juce::roundToInt (yc), plot.getX(), plot.getRight());

    const auto n = (int) capture.input.size();

    if (n == 0)
        return;

    const float scale = plotScale();
    const auto pathOf = [&] (const std::vector<float>& v) {
        juce::Path p;

        for (int i = 0; i < n && i < (int) v.size(); ++i)
        {
            const float x = plot.getX() + (float) i * plot.getWidth() / (float) juce::jmax (1, n - 1);
            const float y = yc - (plot.getHeight() / 2.0f) * v[(size_t) i] / scale;

            if (i == 0)
                p.startNewSubPath (x, y);
            else
                p.lineTo (x, y);
        }

        return p;
    };

    if (traceOn ("traceOut") && ! capture.output.empty())
    {
        const auto out = pathOf (capture.output);
        auto area = out;
        area.lineTo (plot.getRight(), yc);
        area.lineTo (plot.getX(), yc);
        area.closeSubPath();
        g.setColour (th.traceA.withAlpha (0.12f));
        g.fillPath (area);
        strokeGlowingTrace (g, out, th.traceA, 4.4f, 0.25f, 1.9f);
    }

    if (traceOn ("traceIn"))
    {
        juce::Path dashed;
        const float dashes[] = { 3.0f, 3.0f };
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, pathOf (capture.input), dashes, 2);
        g.setColour (th.displayInk.withAlpha (0.55f));
        g.fillPath (dashed);
    }
}

std::optional<std::pair<float, float>> WaveshaperDisplay::liveDot() const
{
    if (capture.input.empty())
        return std::nullopt;

    const float target = juce::jmin (capture.amplitude, liveLevel);
    size_t best = 0;

    for (size_t i = 1; i < capture.input.size(); ++i)
        if (std::abs (capture.input[i] - target) < std::abs (capture.input[best] - target))
            best = i;

    return std::pair<float, float> { capture.input[best], best < capture.output.size() ? capture.output[best] : 0.0f };
}

void WaveshaperDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float> G)
{
    const auto& th = theme();
    const float s = juce::jmin (G.getWidth() - 16.0f, G.getHeight() - 10.0f);

    if (! (s > 0.0f))
        return;

    const float x0 = G.getX() + G.getWidth() / 2.0f - s / 2.0f;
    const float y0 = G.getY() + G.getHeight() / 2.0f - s / 2.0f;
    const float cx = x0 + s / 2.0f, cy = y0 + s / 2.0f;

    for (const float f : { 0.25f, 0.5f, 0.75f })
    {
        g.setColour (f == 0.5f ? th.displayGrid.brighter (0.2f) : th.displayGrid);
        g.drawVerticalLine (juce::roundToInt (x0 + f * s), y0, y0 + s);
        g.drawHorizontalLine (juce::roundToInt (y0 + f * s), x0, x0 + s);
    }

    {
        juce::Path unity, dashed;
        unity.startNewSubPath (x0, y0 + s);
        unity.lineTo (x0 + s, y0);
        const float dashes[] = { 3.0f, 4.0f };
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, unity, dashes, 2);
        g.setColour (th.displayInk.withAlpha (0.3f));
        g.fillPath (dashed);
    }

    const float scale = plotScale();
    const auto map = [&] (float in, float out) { return juce::Point<float> (cx + in * (s / 2.0f) / scale, cy - out * (s / 2.0f) / scale); };
    const auto n = juce::jmin (capture.input.size(), capture.output.size());

    if (n >= 2)
    {
        juce::Path curve;
        curve.startNewSubPath (map (capture.input[0], capture.output[0]));

        for (size_t i = 1; i < n / 2; ++i)
            curve.lineTo (map (capture.input[i], capture.output[i]));

        curve.lineTo (map (capture.input[0], capture.output[0]));
        strokeGlowingTrace (g, curve, th.traceA, 4.0f, 0.25f, 1.8f);
    }

    drawGridLabel (g, "IN", { x0 + s - 24.0f, y0 + s - 12.0f, 22.0f, 12.0f }, juce::Justification::centredRight);
    drawGridLabel (g, "OUT", { x0 + 2.0f, y0, 28.0f, 12.0f }, juce::Justification::centredLeft);

    if (liveLevel > 0.0001f)
    {
        if (const auto dot = liveDot())
        {
            const auto p = map (dot->first, dot->second);
            g.setColour (th.traceA.withAlpha (0.3f));
            g.fillEllipse (p.x - 7.0f, p.y - 7.0f, 14.0f, 14.0f);
            g.setColour (juce::Colours::white);
            g.fillEllipse (p.x - 3.0f, p.y - 3.0f, 6.0f, 6.0f);
        }
    }
}

void HarmonicBarsDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float> G)
{
    const auto& th = theme();
    const float ph = juce::jmax (0.0f, juce::jmax (0.0f, G.getHeight() - 14.0f) - 4.0f);
    const float x0 = G.getX() + 2.0f;
    const float pw = juce::jmax (0.0f, G.getWidth() - 4.0f);
    const float yb = G.getY() + 2.0f + ph;
    const float slot = pw / (float) SineCapture::harmonics;
    const auto barHeight = [&] (float level) { return juce::jlimit (0.0f, 1.0f, (level + 84.0f) / 84.0f) * ph; };

    g.setColour (th.displayGrid);

    for (const float f : { 1.0f, 16.0f / 21.0f, 11.0f / 21.0f, 6.0f / 21.0f, 1.0f / 21.0f })
        g.drawHorizontalLine (juce::roundToInt (yb - f * ph), x0, x0 + pw);

    for (int k = 1; k <= SineCapture::harmonics; ++k)
        drawGridLabel (g, "H" + juce::String (k), { x0 + (float) (k - 1) * slot, yb + 2.0f, slot, 12.0f }, juce::Justification::centred);

    if (capture.input.empty())
        return;

    const auto bar = [&] (int k) {
        const float level = capture.harmonicsDb[(size_t) k - 1];
        const float h = barHeight (level);
        const float w = 0.56f * slot;
        return juce::Rectangle<float> (x0 + (float) (k - 1) * slot + (slot - w) / 2.0f, yb - h, w, h);
    };

    if (capture.harmonicsDb[0] > -84.0f)
    {
        g.setColour (th.traceB.withAlpha (0.55f));
        g.fillRect (bar (1));
    }

    if (! traceOn ("traceHarm"))
        return;

    for (int k = 2; k <= SineCapture::harmonics; ++k)
    {
        if (capture.harmonicsDb[(size_t) k - 1] <= -84.0f)
            continue;

        const auto r = bar (k);
        g.setColour (th.traceA);
        g.fillRect (r);
        g.setColour (th.traceA.withAlpha (0.25f));
        g.drawRect (r.expanded (1.0f), 1.0f);
    }
}

} // namespace quarnel::hw
