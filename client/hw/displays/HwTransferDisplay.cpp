#include "client/hw/displays/HwTransferDisplay.h"

#include "client/hw/displays/HwDisplaySetup.h"
#include "client/hw/HwTaps.h"
#include "client/hw/face/HwUiFeed.h"

#include <cmath>

namespace quarnel::hw
{

TransferDisplay::TransferDisplay (const LookAndFeel& lnf) : Display (lnf, "Transfer", true)
{
    livePoints.fill ({ -120.0f, -120.0f });
}

void TransferDisplay::configure (const DisplaySetup&, DisplayNeeds& needs)
{
    needs.curve = DisplayNeeds::Curve::transfer;
    needs.takeCurve = [this] (ProbeCurve c) {
        measured = std::move (c);
        repaint();
    };
    needs.hasCurve = [this] { return ! measured.empty(); };
}

void TransferDisplay::feed (const UiFeed& feed)
{
    const auto t = TickLevels::of (feed);

    if (feed.count <= 0 || t.samples == 0.0)
        return;

    countFeed();

    const float in = displayLevelDb (std::sqrt (t.inSum / t.samples));
    const float out = displayLevelDb (std::sqrt (t.outSum / t.samples));

    if (in < -90.0f)
        return;

    livePoints[(size_t) liveIndex] = { in, out };
    liveIndex = (liveIndex + 1) % trailLength;
    liveCount = juce::jmin (liveCount + 1, trailLength);
    repaint();
}

std::optional<float> TransferDisplay::measuredThreshold() const
{
    if (measured.size() < 3)
        return std::nullopt;

    const float g0 = measured[0].second - measured[0].first;

    for (size_t k = 1; k < measured.size(); ++k)
        if (measured[k].second - measured[k].first < g0 - 1.0f)
            return measured[k - 1].first;

    return std::nullopt;
}

juce::String TransferDisplay::measuredRatio() const
{
    if (measured.size() < 3)
        return {};

    const auto& last = measured.back();

    for (size_t k = measured.size() - 1; k-- > 0;)
    {
        const auto& p = measured[k];

        if (p.first > last.first - 5.999f)
            continue;

        const float dOut = last.second - p.second;

        if (dOut <= 0.001f)
            return glyph::infinity() + ":1";

        const float ratio = (last.first - p.first) / dOut;

        if (ratio < 1.1f)
            return {};

        return (ratio >= 10.0f ? juce::String (juce::roundToInt (ratio)) : juce::String (ratio, 1)) + ":1";
    }

    return {};
}

void TransferDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float> G)
{
    const auto& th = theme();
    const float s = juce::jmin (G.getWidth() - 24.0f, G.getHeight() - 14.0f);

    if (! (s > 0.0f))
        return;

    const float x0 = G.getX() + G.getWidth() / 2.0f - s / 2.0f + 8.0f;
    const float y0 = G.getY() + G.getHeight() / 2.0f - s / 2.0f - 6.0f;
    const float bottom = y0 + s;
    const auto map = [&] (Point p) {
        return juce::Point<float> (x0 + juce::jlimit (0.0f, 1.0f, (p.first + 60.0f) / 60.0f) * s,
                                   bottom - juce::jlimit (0.0f, 1.0f, (p.second + 60.0f) / 60.0f) * s);
    };

    g.setColour (th.displayGrid);

    for (const float f : { 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f })
    {
        g.drawVerticalLine (juce::roundToInt (x0 + f * s), y0, bottom);
        g.drawHorizontalLine (juce::roundToInt (bottom - f * s), x0, x0 + s);
    }

    drawGridLabel (g, "IN", { x0 + s - 30.0f, bottom + 1.0f, 30.0f, 12.0f }, juce::Justification::centredRight);
    drawGridLabel (g, "OUT", { x0 - 30.0f, y0, 28.0f, 12.0f }, juce::Justification::centredRight);

    {
        juce::Path unity, dashed;
        unity.startNewSubPath (x0, bottom);
        unity.lineTo (x0 + s, y0);
        const float dashes[] = { 4.0f, 4.0f };
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, unity, dashes, 2);
        g.setColour (th.displayInk.withAlpha (0.4f));
        g.fillPath (dashed);
    }

    if (const auto knee = measuredThreshold())
    {
        g.setColour (th.displayInk.withAlpha (0.45f));
        const int x = juce::roundToInt (map ({ *knee, 0.0f }).x);

        for (float y = y0; y < bottom; y += 5.0f)
            g.drawVerticalLine (x, y, juce::jmin (y + 2.0f, bottom));
    }

    if (measured.size() >= 2)
    {
        juce::Path curve;
        curve.startNewSubPath (map (measured[0]));

        for (size_t k = 1; k < measured.size(); ++k)
            curve.lineTo (map (measured[k]));

        strokeGlowingTrace (g, curve, th.traceA, 4.5f, 0.22f, 1.9f);
    }

    if (liveCount > 0)
    {
        juce::Path trail;
        const int first = (liveIndex - liveCount + trailLength) % trailLength;

        for (int i = 0; i < liveCount; ++i)
        {
            const auto p = map (livePoints[(size_t) ((first + i) % trailLength)]);

            if (i == 0)
                trail.startNewSubPath (p);
            else
                trail.lineTo (p);
        }

        g.setColour (th.traceB.withAlpha (0.35f));
        g.strokePath (trail, juce::PathStrokeType (1.0f));

        const auto dot = map (livePoints[(size_t) ((liveIndex + trailLength - 1) % trailLength)]);
        g.setColour (th.traceA.withAlpha (0.3f));
        g.fillEllipse (dot.x - 7.0f, dot.y - 7.0f, 14.0f, 14.0f);
        g.setColour (juce::Colours::white);
        g.fillEllipse (dot.x - 3.0f, dot.y - 3.0f, 6.0f, 6.0f);
    }
}

} // namespace quarnel::hw
