#include "client/hw/displays/HwLevelDisplays.h"

#include "client/hw/displays/HwDisplaySetup.h"
#include "client/hw/displays/HwReadoutRow.h"
#include "client/hw/HwTaps.h"
#include "client/hw/face/HwUiFeed.h"

#include <cmath>

namespace quarnel::hw
{

namespace
{
    /** The lowest gain reduction over the frames that are not bypassed; 0 when none is. */
    float lowestGr (const UiFeed& feed) noexcept
    {
        bool any = false;
        float gr = 0.0f;

        for (int i = 0; i < feed.count; ++i)
        {
            const auto& f = feed.frames[i];

            if (f.bypassed)
                continue;

            const float frameGr = finiteOrSilent (f.grDb);
            gr = any ? juce::jmin (gr, frameGr) : frameGr;
            any = true;
        }

        return gr;
    }

    /** The largest input and output peaks of the tick, from 0. */
    std::pair<float, float> largestPeaks (const UiFeed& feed) noexcept
    {
        float in = 0.0f, out = 0.0f;

        for (int i = 0; i < feed.count; ++i)
        {
            in = juce::jmax (in, finiteOrSilent (feed.frames[i].inPeak));
            out = juce::jmax (out, finiteOrSilent (feed.frames[i].outPeak));
        }

        return { in, out };
    }
} // namespace

// ReadoutsDisplay -------------------------------------------------------------------------

ReadoutsDisplay::ReadoutsDisplay (const LookAndFeel& lnf) : Display (lnf, "Gain reduction", false)
{
}

void ReadoutsDisplay::configure (const DisplaySetup& setup, DisplayNeeds& needs)
{
    needs.titleInHeader = false;
    modeText = setup.modeText;

    for (const auto& [label, templ] : setup.face.readoutLines)
    {
        lines.push_back ({ label, [expand = setup.expand, templ = templ] { return expand (templ); } });
        needs.sineWorker = needs.sineWorker || templ.contains ("{@thd}");
    }
}

void ReadoutsDisplay::feed (const UiFeed& feed)
{
    if (feed.count <= 0)
        return;

    countFeed();

    if (lines.empty())
    {
        grNow = lowestGr (feed);

        const auto t = TickLevels::of (feed);
        const double n = t.samples;
        const float targets[2] = { n >= 1.0 ? displayLevelDb (std::sqrt (t.inSum / n)) : -120.0f,
                                   n >= 1.0 ? displayLevelDb (std::sqrt (t.outSum / n)) : -120.0f };
        const float b = std::exp (-feed.dt / 0.3f);

        for (size_t k = 0; k < 2; ++k)
        {
            if (levelDb[k] < targets[k])
                levelDb[k] = targets[k];
            else
                levelDb[k] += (1.0f - b) * (targets[k] - levelDb[k]);
        }

        const double now = nowMs();

        if (grPeak > grNow || now - grPeakTimeMs > 3000.0)
        {
            grPeak = grNow;
            grPeakTimeMs = now;
        }
    }

    repaint();
}

juce::String ReadoutsDisplay::levelText (float db)
{
    return db <= -119.0f ? glyph::enDash() : juce::String (db, 1);
}

std::pair<juce::String, juce::String> ReadoutsDisplay::splitLine (const juce::String& text)
{
    const int space = text.lastIndexOfChar (' ');

    if (space < 0)
        return { text, {} };

    return { text.substring (0, space), text.substring (space + 1) };
}

void ReadoutsDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float>)
{
    const auto b = getLocalBounds().toFloat();
    juce::Rectangle<float> area (b.getX() + 2.0f, b.getY() + 8.0f, juce::jmax (0.0f, b.getWidth() - 4.0f),
                                 juce::jmax (0.0f, b.getHeight() - 16.0f));
    bool first = true;

    const auto row = [&] (const juce::String& label, const juce::String& value, const juce::String& unit) {
        const float h = juce::jmin (area.getHeight(), first ? 54.0f : 36.0f);
        paintReadoutRow (g, theme(), area.removeFromTop (h), label, value, unit, first);
        first = false;
    };

    if (lines.empty())
    {
        row ("GAIN REDUCTION", levelText (grNow), "dB");
        row ("PEAK GR", levelText (grPeak), "dB");
        row ("INPUT", levelText (levelDb[0]), "dBFS");
        row ("OUTPUT", levelText (levelDb[1]), "dBFS");
    }
    else
    {
        for (const auto& line : lines)
        {
            const auto [value, unit] = splitLine (line.text ? line.text() : juce::String());
            row (line.label.toUpperCase(), value, unit);
        }
    }

    if (modeText)
    {
        const float hh = juce::jmax (0.0f, b.getHeight() - 12.0f);
        const float fh = juce::jmin (hh, 12.0f);
        g.setColour (theme().displayInk.withMultipliedAlpha (0.8f));
        g.setFont (font (7.6f, true, 0.2f));
        g.drawText (modeText().toUpperCase(),
                    juce::Rectangle<float> (b.getX() + 2.0f, b.getY() + 6.0f + hh - fh, juce::jmax (0.0f, b.getWidth() - 4.0f), fh),
                    juce::Justification::centredLeft, true);
    }
}

// GrHistoryDisplay ------------------------------------------------------------------------

GrHistoryDisplay::GrHistoryDisplay (const LookAndFeel& lnf) : Display (lnf, "Gain reduction history", true)
{
    inHistory.fill (-120.0f);
    outHistory.fill (-120.0f);
}

void GrHistoryDisplay::configure (const DisplaySetup& setup, DisplayNeeds& needs)
{
    fixedRangeDb = setup.face.grRange;

    if (setup.face.grRange > 0.0f)
        rangeDb = setup.face.grRange;

    repaint();
    // Its chips before a sine display's.
    needs.paneTraces = { { "INPUT", "traceIn" }, { "OUTPUT", "traceOut" }, { "GR", "traceGr" } };
    needs.paneTraceRank = 2;
}

void GrHistoryDisplay::feed (const UiFeed& feed)
{
    if (feed.count <= 0)
        return;

    countFeed();

    const float gr = juce::jmin (0.0f, lowestGr (feed));
    const auto [in, out] = largestPeaks (feed);
    grHistory[(size_t) writeIndex] = gr;
    inHistory[(size_t) writeIndex] = displayLevelDb (in);
    outHistory[(size_t) writeIndex] = displayLevelDb (out);
    writeIndex = (writeIndex + 1) % length;

    if (fixedRangeDb > 0.0f)
        rangeDb = fixedRangeDb;
    else
        rangeDb = *std::min_element (grHistory.begin(), grHistory.end()) < -19.0f ? 40.0f : 20.0f;

    repaint();
}

std::vector<float> GrHistoryDisplay::gridFor (float range)
{
    if (range > 20.0f)
        return { 0.0f, -6.0f, -12.0f, -20.0f, -40.0f };

    if (range > 12.0f)
        return { 0.0f, -3.0f, -6.0f, -10.0f, -15.0f, -20.0f };

    return { 0.0f, -3.0f, -6.0f, -10.0f };
}

void GrHistoryDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float> G)
{
    const auto& th = theme();
    const juce::Rectangle<float> plot (G.getX(), G.getY(), juce::jmax (0.0f, G.getWidth() - 34.0f), juce::jmax (0.0f, G.getHeight() - 14.0f));
    const float range = rangeDb > 0.0f ? rangeDb : 20.0f;
    const auto yFor = [&] (float gr) { return plot.getY() + juce::jlimit (0.0f, 1.0f, -gr / range) * plot.getHeight(); };

    for (int k = 0; k <= 3; ++k)
    {
        const float x = (float) juce::roundToInt (plot.getX() + (float) k * plot.getWidth() / 3.0f);
        g.setColour (th.displayGrid.withMultipliedAlpha (0.6f));
        g.drawVerticalLine ((int) x, plot.getY(), plot.getBottom());

        if (k < 3)
            drawGridLabel (g, juce::String (-6 + 2 * k) + " s", { x, plot.getBottom() + 2.0f, 40.0f, 12.0f }, juce::Justification::centredLeft);
        else
            drawGridLabel (g, "now", { x - 40.0f, plot.getBottom() + 2.0f, 40.0f, 12.0f }, juce::Justification::centredRight);
    }

    for (const float v : gridFor (range))
    {
        const float y = yFor (v);
        g.setColour (th.displayGrid);
        g.drawHorizontalLine (juce::roundToInt (y), plot.getX(), plot.getRight());
        g.setColour (th.traceA.withMultipliedAlpha (0.8f));
        g.setFont (font (8.0f, false));
        g.drawText (juce::String (juce::roundToInt (v)), juce::Rectangle<float> (plot.getRight() + 4.0f, y - 7.0f, 30.0f, 14.0f),
                    juce::Justification::centredLeft, true);
    }

    const auto xAt = [&] (int i) { return plot.getX() + (float) i * plot.getWidth() / (float) (length - 1); };
    const auto oldest = [&] (const std::array<float, length>& h, int i) { return h[(size_t) ((writeIndex + i) % length)]; };

    const auto ribbon = [&] (const std::array<float, length>& h, juce::Colour colour) {
        const float centre = plot.getY() + 0.7f * plot.getHeight();
        const float halfWidth = 0.28f * plot.getHeight();
        const auto n = [] (float v) { return juce::jlimit (0.0f, 1.0f, (v + 60.0f) / 60.0f); };
        juce::Path p;
        p.startNewSubPath (plot.getX(), centre);

        for (int i = 0; i < length; ++i)
            p.lineTo (xAt (i), centre - n (oldest (h, i)) * halfWidth);

        for (int i = length - 1; i >= 0; --i)
            p.lineTo (xAt (i), centre + n (oldest (h, i)) * halfWidth);

        p.closeSubPath();
        g.setColour (colour);
        g.fillPath (p);
    };

    if (traceOn ("traceIn"))
        ribbon (inHistory, th.displayInk.withAlpha (0.16f));

    if (traceOn ("traceOut"))
        ribbon (outHistory, th.traceB.withAlpha (0.45f));

    if (traceOn ("traceGr"))
    {
        juce::Path area, line;
        area.startNewSubPath (plot.getX(), plot.getY());

        for (int i = 0; i < length; ++i)
        {
            const float x = xAt (i), y = yFor (oldest (grHistory, i));
            area.lineTo (x, y);

            if (i == 0)
                line.startNewSubPath (x, y);
            else
                line.lineTo (x, y);
        }

        area.lineTo (plot.getRight(), plot.getY());
        area.closeSubPath();
        g.setColour (th.traceA.withAlpha (0.22f));
        g.fillPath (area);
        g.setColour (th.traceA);
        g.strokePath (line, juce::PathStrokeType (1.8f));

        auto box = plot.reduced (6.0f, 2.0f);
        box = box.removeFromBottom (juce::jmin (22.0f, box.getHeight()));
        g.setFont (font (th.fontSize + 2.0f, true));
        g.drawText (juce::String (grHistory[(size_t) ((writeIndex + length - 1) % length)], 1) + " dB", box,
                    juce::Justification::bottomRight, true);
    }
}

// EnvelopeDisplay -------------------------------------------------------------------------

EnvelopeDisplay::EnvelopeDisplay (const LookAndFeel& lnf) : Display (lnf, "Envelope", true)
{
    inPeakDb.fill (-120.0f);
    outPeakDb.fill (-120.0f);
}

void EnvelopeDisplay::feed (const UiFeed& feed)
{
    if (feed.count <= 0)
        return;

    countFeed();
    hasThreshold = false;

    for (int i = 0; i < feed.count; ++i)
    {
        const float threshold = finiteOrSilent (feed.frames[i].thresholdDb);

        if (threshold != 0.0f)
        {
            hasThreshold = true;
            thresholdDb = threshold;
        }
    }

    const auto [in, out] = largestPeaks (feed);
    inPeakDb[(size_t) writeIndex] = displayLevelDb (in);
    outPeakDb[(size_t) writeIndex] = displayLevelDb (out);
    writeIndex = (writeIndex + 1) % length;
    repaint();
}

void EnvelopeDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float> G)
{
    const auto& th = theme();
    const float w = juce::jmax (0.0f, G.getWidth() - 30.0f);
    const float right = G.getX() + w;
    const float bottom = G.getBottom();
    const auto yFor = [&] (float v) { return bottom - juce::jlimit (0.0f, 1.0f, (v + 60.0f) / 60.0f) * G.getHeight(); };
    const auto xAt = [&] (int i) { return G.getX() + (float) i * w / (float) (length - 1); };
    const auto oldest = [&] (const std::array<float, length>& h, int i) { return h[(size_t) ((writeIndex + i) % length)]; };

    for (const float v : { 0.0f, -12.0f, -24.0f, -36.0f, -48.0f })
    {
        const float y = (float) juce::roundToInt (yFor (v));
        g.setColour (th.displayGrid);
        g.drawHorizontalLine ((int) y, G.getX(), right);
        drawGridLabel (g, juce::String (juce::roundToInt (v)), { right + 3.0f, y - 7.0f, 28.0f, 14.0f }, juce::Justification::centredLeft);
    }

    juce::Path input, output;
    input.startNewSubPath (G.getX(), bottom);

    for (int i = 0; i < length; ++i)
    {
        input.lineTo (xAt (i), yFor (oldest (inPeakDb, i)));

        if (i == 0)
            output.startNewSubPath (xAt (i), yFor (oldest (outPeakDb, i)));
        else
            output.lineTo (xAt (i), yFor (oldest (outPeakDb, i)));
    }

    input.lineTo (right, bottom);
    input.closeSubPath();
    g.setColour (th.traceB.withAlpha (0.3f));
    g.fillPath (input);
    g.setColour (th.traceC);
    g.strokePath (output, juce::PathStrokeType (1.6f));

    if (hasThreshold)
    {
        g.setColour (th.traceA);
        g.drawHorizontalLine (juce::roundToInt (yFor (thresholdDb)), G.getX(), right);
    }
}

} // namespace quarnel::hw
