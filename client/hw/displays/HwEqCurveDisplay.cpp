#include "client/hw/displays/HwEqCurveDisplay.h"

#include "client/hw/displays/HwDisplaySetup.h"
#include "client/hw/HwFloatParameter.h"
#include "client/hw/displays/HwProcessCurveDisplay.h"
#include "client/hw/face/HwUiFeed.h"

#include <cmath>

namespace quarnel::hw
{

namespace
{
    juce::String signedDb (float v)
    {
        if (std::abs (v) < 0.05f)
            v = 0.0f;

        return (v > 0.05f ? "+" : "") + juce::String (v, 1) + " dB";
    }

    float snapped (juce::RangedAudioParameter& p, float plain)
    {
        return p.getNormalisableRange().snapToLegalValue (plain);
    }
} // namespace

EqCurveDisplay::EqCurveDisplay (const LookAndFeel& lnf) : Display (lnf, "Response", false)
{
    preHeld.fill (Spectrum::floorDb);
    postHeld.fill (Spectrum::floorDb);
}

void EqCurveDisplay::configure (const DisplaySetup& setup, DisplayNeeds& needs)
{
    setBands (setup.face.eqBands, setup.face.curveRangeDb, setup.paramLookup);
    needs.curve = DisplayNeeds::Curve::response;
    needs.takeCurve = [this] (ProbeCurve c) {
        measured = std::move (c);
        repaint();
    };
    needs.hasCurve = [this] { return ! measured.empty(); };
    needs.curveTitles = { "RESPONSE", "SPECTRUM" };
    needs.curveTraces = { { "PRE", "tracePre" }, { "POST", "tracePost" }, { "CURVE", "traceCurve" } };
}

EqCurveDisplay::~EqCurveDisplay()
{
    endGestures();
}

void EqCurveDisplay::endGestures()
{
    for (auto* p : gestures)
        p->endChangeGesture();

    gestures.clear();
}

void EqCurveDisplay::setBands (std::vector<FaceSpec::EqBand> newBands, float range, Lookup lookup)
{
    bands = std::move (newBands);
    rangeDb = range > 0.0f ? range : 18.0f;
    bandLookup = std::move (lookup);
    repaint();
}

juce::RangedAudioParameter* EqCurveDisplay::find (const juce::String& id) const
{
    if (! bandLookup || id.isEmpty())
        return nullptr;

    return bandLookup (id);
}

Display::TraceKeys EqCurveDisplay::traceKeys() const
{
    return { { "PRE", "tracePre" }, { "POST", "tracePost" }, { "CURVE", "traceCurve" } };
}

juce::String EqCurveDisplay::caption() const
{
    return glyph::plusMinus() + juce::String (juce::roundToInt (rangeDb)) + " dB";
}

void EqCurveDisplay::feed (const UiFeed& feed)
{
    sampleRate = feed.sampleRate > 0.0 ? feed.sampleRate : 44100.0;

    if (feed.newSamples <= 0 || feed.inMid == nullptr || feed.outMid == nullptr || feed.windowLength < Spectrum::size)
        return;

    countFeed();
    const int start = feed.windowLength - Spectrum::size;
    spectrum.analyse (feed.inMid + start, Spectrum::size, preNow.data());
    spectrum.analyse (feed.outMid + start, Spectrum::size, postNow.data());

    for (size_t k = 1; k < (size_t) Spectrum::bins; ++k)
    {
        preHeld[k] = juce::jmax (preHeld[k] - 1.5f, preNow[k]);
        postHeld[k] = juce::jmax (postHeld[k] - 1.5f, postNow[k]);
    }

    hasSpectrum = true;
    repaint();
}

juce::Rectangle<float> EqCurveDisplay::stripArea() const
{
    const auto G = glass();

    if (bands.empty() || G.getHeight() < 300.0f)
        return {};

    return { G.getX(), G.getBottom() - 74.0f, G.getWidth(), 74.0f };
}

juce::Rectangle<float> EqCurveDisplay::plotArea() const
{
    const auto G = glass();
    const auto strip = stripArea();
    const float left = G.getX() + 30.0f;
    const float width = juce::jmax (0.0f, G.getWidth() - 64.0f);

    if (strip.isEmpty())
        return { left, G.getY() + 30.0f, width, juce::jmax (0.0f, G.getHeight() - 46.0f) };

    const float top = juce::jmin (G.getY() + 30.0f, strip.getY() - 26.0f);
    return { left, top, width, juce::jmax (0.0f, strip.getY() - 26.0f - top - 16.0f) };
}

float EqCurveDisplay::xFor (float hz) const
{
    const auto P = plotArea();
    return P.getX() + (std::log10 (juce::jlimit (20.0f, 20000.0f, hz)) - std::log10 (20.0f)) * P.getWidth() / 3.0f;
}

float EqCurveDisplay::yFor (float db) const
{
    const auto P = plotArea();
    return P.getY() + P.getHeight() / 2.0f - juce::jlimit (-1.0f, 1.0f, db / rangeDb) * P.getHeight() / 2.0f;
}

float EqCurveDisplay::responseAt (float hz) const
{
    return curveLevelAt (measured, hz);
}

float EqCurveDisplay::bandHz (const FaceSpec::EqBand& band) const
{
    if (auto* p = find (band.freqParam))
    {
        const float v = p->getValue();

        if (band.freqTable.empty())
        {
            const float plain = p->convertFrom0to1 (v);
            return unitOf (*p) == "kHz" ? plain * 1000.0f : plain;
        }

        const int n = (int) band.freqTable.size();
        const int k = juce::roundToInt (v * (float) juce::jmax (1, n - 1));
        return band.freqTable[(size_t) juce::jlimit (0, n - 1, k)];
    }

    return band.fixedHz > 0.0f ? band.fixedHz : 1000.0f;
}

bool EqCurveDisplay::bandIn (const FaceSpec::EqBand& band) const
{
    if (! band.freqTable.empty() && bandHz (band) <= 0.0f)
        return false;

    if (band.enableParam.isEmpty() || ! bandLookup)
        return true;

    auto* p = find (band.enableParam);
    return p == nullptr || p->getValue() >= 0.5f;
}

int EqCurveDisplay::bandsShown() const
{
    int n = 0;

    for (const auto& b : bands)
        n += bandIn (b) ? 1 : 0;

    return n;
}

juce::Rectangle<float> EqCurveDisplay::nodeArea (int index) const
{
    if (index < 0 || index >= (int) bands.size() || ! bandIn (bands[(size_t) index]) || measured.empty() || ! traceOn ("traceCurve"))
        return {};

    const float h = bandHz (bands[(size_t) index]);
    return juce::Rectangle<float> (18.0f, 18.0f).withCentre ({ xFor (h), yFor (responseAt (h)) });
}

juce::String EqCurveDisplay::frequencyText (float hz)
{
    if (hz <= 0.0f)
        return "OFF";

    if (hz < 1000.0f)
        return juce::String (juce::roundToInt (hz)) + " Hz";

    const float k = hz / 1000.0f;
    auto text = juce::String (k, k < 10.0f ? 2 : 1);

    while (text.endsWithChar ('0'))
        text = text.dropLastCharacters (1);

    if (text.endsWithChar ('.'))
        text = text.dropLastCharacters (1);

    return text + "k Hz";
}

juce::String EqCurveDisplay::bandValue (const FaceSpec::EqBand& band) const
{
    return frequencyText (bandHz (band));
}

juce::String EqCurveDisplay::bandDetail (const FaceSpec::EqBand& band) const
{
    if (! bandLookup)
        return {};

    juce::String text;

    if (band.gainParam.isEmpty())
    {
        text = bandIn (band) ? "IN" : "OUT";
    }
    else if (auto* gain = find (band.gainParam))
    {
        if (band.dial)
        {
            if (! bandIn (band))
                return "OFF";

            if (! measured.empty())
                text = signedDb (responseAt (bandHz (band))) + " " + glyph::middleDot() + " ";

            text += "DIAL " + valueText (*gain);
        }
        else
        {
            text = signedDb (gain->convertFrom0to1 (gain->getValue()));
        }
    }

    if (auto* q = find (band.qParam))
        text += " " + glyph::middleDot() + " Q " + valueText (*q);

    if (auto* shape = find (band.shapeParam))
        text += " " + glyph::middleDot() + " " + (shape->getValue() >= 0.5f ? "BELL" : "SHELF");

    return text;
}

void EqCurveDisplay::moveBand (int index, juce::Point<float> position)
{
    if (index < 0 || index >= (int) bands.size() || ! bandLookup)
        return;

    const auto P = plotArea();

    // A plot without width or height has no position to map: 0/0 would reach the host.
    if (! (P.getWidth() > 0.0f && P.getHeight() > 0.0f))
        return;

    const auto& band = bands[(size_t) index];
    const float t = juce::jlimit (0.0f, 1.0f, (position.x - P.getX()) / P.getWidth());
    const auto hz = (float) std::pow (10.0, 3.0 * t + std::log10 (20.0));

    if (auto* f = find (band.freqParam))
    {
        if (band.freqTable.empty())
        {
            const float plain = unitOf (*f) == "kHz" ? hz / 1000.0f : hz;
            f->setValueNotifyingHost (f->convertTo0to1 (snapped (*f, plain)));
        }
        else
        {
            const int n = (int) band.freqTable.size();
            int best = -1;
            double bestDistance = 0.0;

            for (int k = 0; k < n; ++k)
            {
                const float step = band.freqTable[(size_t) k];

                if (step <= 0.0f)
                    continue;

                const double d = std::abs (std::log ((double) step / hz));

                if (best < 0 || d < bestDistance)
                {
                    best = k;
                    bestDistance = d;
                }
            }

            if (best >= 0)
                f->setValueNotifyingHost ((float) best / (float) juce::jmax (1, n - 1));
        }
    }

    if (auto* gain = find (band.gainParam))
    {
        const float g = (P.getY() + P.getHeight() / 2.0f - position.y) / (P.getHeight() / 2.0f);

        if (band.dial)
            gain->setValueNotifyingHost (gain->convertTo0to1 (gain->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, 0.5f * g + 0.5f))));
        else
            gain->setValueNotifyingHost (gain->convertTo0to1 (snapped (*gain, g * rangeDb)));
    }

    repaint();
}

void EqCurveDisplay::mouseDown (const juce::MouseEvent& e)
{
    endGestures();
    activeBand = -1;

    for (int i = 0; i < (int) bands.size(); ++i)
    {
        const auto area = nodeArea (i);

        if (! area.isEmpty() && area.expanded (4.0f).contains (e.position))
            activeBand = i;
    }

    if (activeBand >= 0 && bandLookup)
    {
        const auto& band = bands[(size_t) activeBand];

        for (const auto& id : { band.freqParam, band.gainParam })
        {
            if (auto* p = find (id))
            {
                p->beginChangeGesture();
                gestures.push_back (p);
            }
        }
    }

    repaint();
}

void EqCurveDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (activeBand >= 0)
        moveBand (activeBand, e.position);
}

void EqCurveDisplay::mouseUp (const juce::MouseEvent&)
{
    endGestures();
    activeBand = -1;
    repaint();
}

void EqCurveDisplay::mouseMove (const juce::MouseEvent& e)
{
    bool over = false;

    for (int i = 0; i < (int) bands.size(); ++i)
    {
        const auto area = nodeArea (i);
        over = over || (! area.isEmpty() && area.expanded (4.0f).contains (e.position));
    }

    setMouseCursor (over ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
}

juce::Path EqCurveDisplay::spectrumPath (const std::array<float, Spectrum::bins>& held, juce::Rectangle<float> P) const
{
    TraceLine line;
    const double b = sampleRate / Spectrum::size;

    for (float x = P.getX(); x <= P.getRight(); x += 2.0f)
    {
        const double f = 20.0 * std::pow (10.0, 3.0 * (x - P.getX()) / juce::jmax (P.getWidth(), 1.0f));
        double sum = 0.0;

        for (int k = -4; k <= 4; ++k)
        {
            const double p = juce::jlimit (1.0, 2046.0, f * std::pow (2.0, k / 48.0) / b);
            const int i = (int) std::floor (p);
            const double frac = p - i;
            sum += std::pow (10.0, held[(size_t) i] / 10.0) * (1.0 - frac) + std::pow (10.0, held[(size_t) i + 1] / 10.0) * frac;
        }

        const auto level = (float) (10.0 * std::log10 (juce::jmax (sum / 9.0, 1e-14)));
        line.add (x, P.getY() + juce::jlimit (0.0f, 1.0f, (-6.0f - level) / 90.0f) * P.getHeight());
    }

    return line.getPath();
}

void EqCurveDisplay::paintGrid (juce::Graphics& g, juce::Rectangle<float> G) const
{
    const auto& th = theme();
    const auto P = plotArea();

    {
        auto legend = juce::Rectangle<float> (P.getX(), G.getY(), juce::jmax (0.0f, G.getRight() - P.getX()), 16.0f);
        const auto f = font (8.5f, true, 0.18f);
        g.setFont (f);
        const std::tuple<juce::String, juce::Colour, float> items[] = {
            { "RESPONSE", th.displayInk, 26.0f },
            { "EQ", th.traceA, 12.0f },
            { "SPECTRUM POST", th.traceB.interpolatedWith (juce::Colours::white, 0.55f), 12.0f },
            { "PRE", th.displayInk.withMultipliedAlpha (0.55f), 0.0f },
        };

        for (const auto& [text, colour, gap] : items)
        {
            g.setColour (colour);
            g.drawText (text, legend, juce::Justification::centredLeft, true);
            legend.removeFromLeft (juce::jmin (legend.getWidth(), f.getStringWidthFloat (text) + gap));
        }

        g.setColour (th.displayInk.withMultipliedAlpha (0.8f));
        g.setFont (font (8.5f, false, 0.12f));
        g.drawText (caption(), juce::Rectangle<float> (G.getX(), G.getY(), juce::jmax (0.0f, P.getRight() - G.getX()), 16.0f),
                    juce::Justification::centredRight, true);
    }

    for (const float f : { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f })
    {
        const bool major = f == 100.0f || f == 1000.0f || f == 10000.0f;
        const float x = xFor (f);
        g.setColour (th.displayGrid.withMultipliedAlpha (major ? 1.0f : 0.5f));
        g.drawVerticalLine (juce::roundToInt (x), P.getY(), P.getBottom());
        drawGridLabel (g, f >= 1000.0f ? juce::String (juce::roundToInt (f / 1000.0f)) + "k" : juce::String (juce::roundToInt (f)),
                       { x - 20.0f, P.getBottom() + 3.0f, 40.0f, 12.0f }, juce::Justification::centred);
    }

    const int r = (int) rangeDb;
    const int step = rangeDb > 12.0f ? 6 : 3;

    for (int v = -r; v <= r; v += step)
    {
        const float y = yFor ((float) v);
        g.setColour (th.displayGrid.withMultipliedAlpha (v == 0 ? 1.6f : 0.5f));
        g.drawHorizontalLine (juce::roundToInt (y), P.getX(), P.getRight());
        drawGridLabel (g, (v > 0 ? "+" : "") + juce::String (v), { P.getX() - 30.0f, y - 7.0f, 25.0f, 14.0f },
                       juce::Justification::centredRight);
    }

    g.setColour (th.displayInk.withMultipliedAlpha (0.45f));
    g.setFont (font (7.5f, false));

    for (const auto& [text, f] : { std::pair<const char*, float> { "-24", 0.2f }, { "-48", 7.0f / 15.0f }, { "-72", 11.0f / 15.0f } })
        g.drawText (text, juce::Rectangle<float> (P.getRight() + 4.0f, P.getY() + f * P.getHeight() - 7.0f, 28.0f, 14.0f),
                    juce::Justification::centredLeft, true);
}

void EqCurveDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float> G)
{
    const auto& th = theme();
    const auto P = plotArea();
    paintGrid (g, G);

    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (P.toNearestInt());

        if (hasSpectrum)
        {
            if (traceOn ("tracePost"))
            {
                // Under the fill lie the pane's plate and the legend and grid, which change
                // only with the range.
                paintSpectrumFill (
                    g, spectrumPath (postHeld, P), P, [this, G] (juce::Graphics& ug) { paintGrid (ug, G); }, rangeDb);
            }

            if (traceOn ("tracePre"))
            {
                juce::Path dashed;
                const float dashes[] = { 2.0f, 2.0f };
                juce::PathStrokeType (0.8f).createDashedStroke (dashed, spectrumPath (preHeld, P), dashes, 2);
                g.setColour (juce::Colours::white.withAlpha (0.24f));
                g.fillPath (dashed);
            }
        }

        if (measured.size() >= 2 && traceOn ("traceCurve"))
        {
            juce::Path line;
            line.startNewSubPath (xFor (measured.front().first), yFor (measured.front().second));

            for (size_t k = 1; k < measured.size(); ++k)
                line.lineTo (xFor (measured[k].first), yFor (measured[k].second));

            juce::Path area;
            area.startNewSubPath (xFor (measured.front().first), yFor (0.0f));

            for (const auto& [hz, db] : measured)
                area.lineTo (xFor (hz), yFor (db));

            area.lineTo (xFor (measured.back().first), yFor (0.0f));
            area.closeSubPath();
            g.setColour (th.traceA.withAlpha (0.1f));
            g.fillPath (area);
            strokeGlowingTrace (g, line, th.traceA, 5.0f, 0.22f, 2.1f);
        }
    }

    for (int i = 0; i < (int) bands.size(); ++i)
    {
        const auto area = nodeArea (i);

        if (area.isEmpty())
            continue;

        const auto& band = bands[(size_t) i];
        const bool active = i == activeBand;
        g.setColour (juce::Colour::fromRGB (11, 13, 16));
        g.fillEllipse (area);
        g.setColour (band.colour.withAlpha (active ? 1.0f : 0.95f));
        g.drawEllipse (area.reduced (0.8f), active ? 2.2f : 1.6f);
        g.setColour (band.colour.interpolatedWith (juce::Colours::white, 0.25f));
        g.setFont (font (8.0f, true));
        g.drawText (band.mark, area, juce::Justification::centred, false);
    }

    const auto strip = stripArea();

    if (strip.isEmpty())
        return;

    const int n = (int) bands.size();
    const float c = strip.getWidth() / (float) n - 8.0f;
    const float h = strip.getHeight();

    for (int i = 0; i < n; ++i)
    {
        const auto& band = bands[(size_t) i];
        const float x = strip.getX() + 4.0f + (float) i * (c + 8.0f);
        const float a = bandIn (band) ? 1.0f : 0.4f;
        const juce::Rectangle<float> chip (x, strip.getY(), juce::jmax (0.0f, c), h);

        g.setColour (juce::Colours::white.withAlpha (0.02f));
        g.fillRoundedRectangle (chip.reduced (0.5f), 7.0f);
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        g.drawRoundedRectangle (chip.reduced (0.5f), 7.0f, 1.0f);

        g.setColour (band.colour.withMultipliedAlpha (a));
        g.drawEllipse (x + 13.7f, strip.getY() + h / 2.0f - 10.3f, 20.6f, 20.6f, 1.4f);
        g.setFont (font (9.0f, true));
        g.drawText (band.mark, juce::Rectangle<float> (x + 13.0f, strip.getY() + h / 2.0f - 11.0f, 22.0f, 22.0f),
                    juce::Justification::centred, false);

        const float tx = x + 46.0f;
        const int tw = (int) juce::jmax (0.0f, c - 52.0f);
        g.setColour (th.displayInk.withMultipliedAlpha (a));
        g.setFont (font (7.6f, true, 0.2f));
        g.drawText (band.name.toUpperCase(), juce::Rectangle<float> (tx, strip.getY() + 12.0f, (float) tw, 12.0f).toNearestInt(),
                    juce::Justification::centredLeft, true);
        g.setColour (th.displayValue.withMultipliedAlpha (a));
        g.setFont (font (13.0f, true));
        g.drawFittedText (bandValue (band), juce::Rectangle<float> (tx, strip.getY() + 24.0f, (float) tw, 20.0f).toNearestInt(),
                          juce::Justification::centredLeft, 1, 0.8f);
        g.setColour (th.traceA.withMultipliedAlpha (a));
        g.setFont (font (9.0f, true, 0.04f));
        g.drawFittedText (bandDetail (band), juce::Rectangle<float> (tx, strip.getY() + 44.0f, (float) tw, 18.0f).toNearestInt(),
                          juce::Justification::centredLeft, 1, 0.7f);
    }
}

} // namespace quarnel::hw
