#include "client/hw/displays/HwProcessCurveDisplay.h"

#include "client/hw/displays/HwDisplaySetup.h"
#include "client/hw/face/HwUiFeed.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarnel::hw
{

namespace
{
    /** Levels are drawn up to this share of the range: a little beyond the top and bottom
    grid lines. */
    constexpr float clampLimit = 1.08f;
    /** The width of the main curve's halo. */
    constexpr float mainHaloWidth = 5.0f;

    /** The plot inside the glass: room for the level labels on the left and the
    frequency labels below. */
    juce::Rectangle<float> plotIn (juce::Rectangle<float> G)
    {
        return { G.getX() + 24.0f, G.getY() + 6.0f, juce::jmax (0.0f, juce::jmax (0.0f, G.getWidth() - 24.0f) - 4.0f),
                 juce::jmax (0.0f, juce::jmax (0.0f, G.getHeight() - 14.0f) - 6.0f) };
    }

    /** The plot on whole pixels, as it is clipped and repainted. */
    juce::Rectangle<int> pixelsOf (juce::Rectangle<float> P)
    {
        return { juce::roundToInt (P.getX()), juce::roundToInt (P.getY()),
                 juce::roundToInt (P.getWidth()), juce::roundToInt (P.getHeight()) };
    }

    /** Where a frequency lies across the plot: 20 Hz at the left edge, 20 kHz at the right. */
    float xForHz (juce::Rectangle<float> P, float f)
    {
        return P.getX() + (std::log10 (juce::jmax (f, 20.0f)) - 1.30103f) * P.getWidth() / 3.0f;
    }

    /** Where a level lies up the plot, clamped a little beyond the range. */
    float yForDb (juce::Rectangle<float> P, float range, float v)
    {
        return P.getCentreY() - juce::jlimit (-clampLimit, clampLimit, v / range) * P.getHeight() / 2.0f;
    }

    /** Where a curve's line runs at a height: a level beyond the range runs along the plot's
    edge, inside it by half the main line's width, so neither the line nor its glow ever
    runs through the labels around the plot (which clips them). */
    float curveY (juce::Rectangle<float> P, float y)
    {
        const float inset = juce::jmin (1.0f, P.getHeight() / 2.0f);
        return juce::jlimit (P.getY() + inset, P.getBottom() - inset, y);
    }

    /** One sub-path through the plot, sampled every 1.5 pixels. */
    template <typename LevelFn>
    juce::Path responsePath (juce::Rectangle<float> area, float range, LevelFn&& fn)
    {
        juce::Path path;
        const float half = area.getHeight() / 2.0f;

        for (float x = area.getX(); x <= area.getRight() + 0.1f; x += 1.5f)
        {
            const float t = juce::jlimit (0.0f, 1.0f, (x - area.getX()) / juce::jmax (area.getWidth(), 1.0f));
            const auto f = (float) (20.0 * std::pow (1000.0, (double) t));
            const float v = juce::jlimit (-clampLimit * range, clampLimit * range, fn (f));
            const float y = curveY (area, area.getCentreY() - v * half / range);

            if (x == area.getX())
                path.startNewSubPath (x, y);
            else
                path.lineTo (x, y);
        }

        return path;
    }

    juce::String frequencyLabel (float f)
    {
        return f >= 1000.0f ? juce::String (juce::roundToInt (f / 1000.0f)) + "k" : juce::String (juce::roundToInt (f));
    }
} // namespace

float curveLevelAt (const Curve& curve, float hz) noexcept
{
    if (curve.empty())
        return 0.0f;

    if (hz <= curve.front().first)
        return curve.front().second;

    for (size_t k = 1; k < curve.size(); ++k)
    {
        if (curve[k].first >= hz)
        {
            const auto& q = curve[k - 1];
            const auto& p = curve[k];
            const float span = std::log (p.first) - std::log (q.first);

            if (! (span != 0.0f))
                return p.second;

            return q.second + (p.second - q.second) * (std::log (hz) - std::log (q.first)) / span;
        }
    }

    return curve.back().second;
}

float ownLevel (const Curve& curve)
{
    if (curve.empty())
        return 0.0f;

    std::vector<float> levels;
    levels.reserve (curve.size());

    for (const auto& point : curve)
        levels.push_back (point.second);

    const auto middle = levels.begin() + (std::ptrdiff_t) (levels.size() / 2);
    std::nth_element (levels.begin(), middle, levels.end());
    const float upper = *middle;

    if (levels.size() % 2 != 0)
        return upper;

    return 0.5f * (upper + *std::max_element (levels.begin(), middle));
}

ProcessCurveDisplay::ProcessCurveDisplay (const LookAndFeel& lnf, const FaceSpec& faceToUse)
    : Display (lnf, "Process curve", true), face (faceToUse), curves (1 + faceToUse.responseParts.size())
{
}

void ProcessCurveDisplay::configure (const DisplaySetup&, DisplayNeeds& needs) { needs.processCurves = this; }

float ProcessCurveDisplay::rangeDb() const noexcept
{
    return face.curveRangeDb > 0.0f ? face.curveRangeDb : 18.0f;
}

void ProcessCurveDisplay::setCurve (size_t index, Curve curve)
{
    if (index < curves.size())
    {
        curves[index] = std::move (curve);
        curveLayer.valid = false;
    }

    repaint();
}

bool ProcessCurveDisplay::hasCurves() const
{
    for (const auto& c : curves)
        if (c.empty())
            return false;

    return true;
}

float ProcessCurveDisplay::responseAt (size_t index, float hz) const
{
    if (index >= curves.size())
        return 0.0f;

    return curveLevelAt (curves[index], hz);
}

std::vector<ProcessCurveDisplay::Tag> ProcessCurveDisplay::tags() const
{
    std::vector<Tag> result;

    for (size_t j = 0; j < face.responseParts.size(); ++j)
    {
        const size_t c = j + 1;

        if (c >= curves.size() || curves[c].empty() || curves[0].empty())
            continue;

        for (const auto& tag : face.responseParts[j].tags)
        {
            Tag t;
            t.label = tag.label;
            t.frequency = tag.lowHz;
            t.level = 0.0f;
            t.curve = tag.fromDifference ? 0u : (unsigned) c;

            const float lo = juce::jmax (20.0f, tag.lowHz);
            const float hi = juce::jmin (20000.0f, tag.highHz);

            if (hi >= lo)
            {
                float best = -1.0f;
                // A level counts from the curve's own level, so the unit's output gain,
                // which lifts or lowers the whole curve, moves no tag; a difference counts
                // from the part's curve already.
                const float own = tag.fromDifference ? 0.0f : ownLevel (curves[c]);

                for (float f = lo; f <= hi; f *= 1.02f)
                {
                    float d = (tag.fromDifference ? responseAt (0, f) - responseAt (c, f) : responseAt (c, f)) - own;

                    // A measured flat curve still wanders by a few hundredths of a dB (the
                    // output coupling at 20 Hz, rounding near the top): no place to point at.
                    if (std::abs (d) < tagFloorDb)
                        d = 0.0f;

                    if (std::abs (d) > best)
                    {
                        best = std::abs (d);
                        t.frequency = f;
                        t.level = d;
                    }
                }
            }

            result.push_back (t);
        }
    }

    return result;
}

void ProcessCurveDisplay::feed (const UiFeed& feed)
{
    spectrum.feed (feed);

    if (feed.newSamples > 0)
        countFeed();

    // A trace switched from elsewhere (another view, a restored host state) shows at once.
    const bool switches[] = { traceOn ("traceSpectrum"), traceOn ("traceCurves") };

    if (switches[0] != shownSwitches[0] || switches[1] != shownSwitches[1])
    {
        shownSwitches[0] = switches[0];
        shownSwitches[1] = switches[1];
        repaint();
    }

    repaintMovedSpectrum();
}

juce::Rectangle<float> ProcessCurveDisplay::plotArea() const
{
    return plotIn (glass());
}

void ProcessCurveDisplay::spectrumLine (juce::Rectangle<float> P, std::vector<juce::Point<float>>& points) const
{
    points.clear();

    for (float x = P.getX(); x <= P.getRight() + 0.1f; x += 2.0f)
    {
        const float t = juce::jlimit (0.0f, 1.0f, (x - P.getX()) / juce::jmax (P.getWidth(), 1.0f));
        const auto f = (float) juce::jmax (20.0 * std::pow (1000.0, (double) t), 20.0);
        points.push_back ({ x, P.getY() + juce::jlimit (0.0f, 1.0f, (-6.0f - spectrum.at (f)) / 90.0f) * P.getHeight() });
    }
}

void ProcessCurveDisplay::repaintMovedSpectrum()
{
    // Only the spectrum moves from tick to tick: repaint the strips where its line moved,
    // from the old line to the new with room for the line's joints and antialiasing. The
    // fill under both lines is the same gradient, so it needs no repaint.
    const auto P = plotArea();
    const bool shown = spectrum.isPrimed() && traceOn ("traceSpectrum");
    const auto plotClip = pixelsOf (P);

    if (! shown)
    {
        if (spectrumShown)
            repaint (plotClip);

        spectrumShown = false;
        return;
    }

    newLine.swap (shownLine); // shownLine now holds the line the last repaint asked for
    spectrumLine (P, newLine);

    if (! spectrumShown || P != shownPlot || newLine.size() != shownLine.size())
    {
        repaint (plotClip);
    }
    else
    {
        constexpr size_t span = 16;               // points per repainted strip (32 pixels)
        constexpr float margin = 4.0f;            // a mitred joint of the 0.8 line reaches 2.4 beyond its point
        constexpr double joinAllowance = 12000.0; // pixels an area may grow by rather than add one more
        const size_t n = newLine.size();
        juce::Rectangle<int> pending;

        for (size_t a = 0; a < n; a += span)
        {
            const size_t b = std::min (n, a + span);
            float top = std::numeric_limits<float>::max(), bottom = std::numeric_limits<float>::lowest();
            bool moved = false;

            const size_t first = a > 0 ? a - 1 : 0, last = std::min (n - 1, b);

            for (size_t k = first; k <= last; ++k)
            {
                moved = moved || newLine[k].y != shownLine[k].y;
                top = std::min ({ top, newLine[k].y, shownLine[k].y });
                bottom = std::max ({ bottom, newLine[k].y, shownLine[k].y });
            }

            if (! moved)
                continue;

            // The fill closes from the last point to the plot's bottom right corner: where
            // that point moved, the slope below it moved too.
            if (last == n - 1)
                bottom = P.getBottom();

            const float left = newLine[first].x - margin;
            const float right = newLine[last].x + margin;
            const auto strip = juce::Rectangle<float>::leftTopRightBottom (left, top - margin, right, bottom + margin)
                                   .getSmallestIntegerContainer()
                                   .getIntersection (plotClip);

            if (strip.isEmpty())
                continue;

            // Every area of the window's repaint region makes each path of the paint cost
            // more to clip: neighbours join when that adds little area.
            if (! pending.isEmpty())
            {
                const auto joined = pending.getUnion (strip);

                if ((double) joined.getWidth() * joined.getHeight()
                    <= (double) pending.getWidth() * pending.getHeight() + (double) strip.getWidth() * strip.getHeight() + joinAllowance)
                {
                    pending = joined;
                    continue;
                }

                repaint (pending);
            }

            pending = strip;
        }

        if (! pending.isEmpty())
            repaint (pending);
    }

    spectrumShown = true;
    shownPlot = P;
}

void ProcessCurveDisplay::buildCurveLayer (juce::Rectangle<float> P, float R, float pixelScale, bool withParts, juce::Point<float> phase)
{
    auto& c = curveLayer;
    c.phase = phase;
    c.plot = P;
    c.range = R;
    c.pixelScale = pixelScale;
    c.withParts = withParts;
    c.valid = true;
    c.dashed.clear();
    c.area.clear();
    c.chips.clear();
    c.layer = {};

    if (curves[0].empty())
        return;

    const auto yFor = [&] (float v) { return yForDb (P, R, v); };
    const auto xFor = [&] (float f) { return xForHz (P, f); };

    for (size_t i = 1; i < curves.size(); ++i)
    {
        if (curves[i].empty())
            continue;

        const auto path = responsePath (P, R, [&] (float f) { return responseAt (i, f); });
        juce::Path dashed;
        const float dashes[] = { 5.0f, 4.0f };
        juce::PathStrokeType (1.2f).createDashedStroke (dashed, path, dashes, 2);
        c.dashed.push_back (std::move (dashed));
    }

    const auto path = responsePath (P, R, [&] (float f) { return responseAt (0, f); });
    c.area = path;
    c.area.lineTo (P.getRight(), yFor (0.0f));
    c.area.lineTo (P.getX(), yFor (0.0f));
    c.area.closeSubPath();
    c.main.build (path, mainHaloWidth, 2.0f, pixelScale);

    const auto chipFont = font (7.4f, true, 0.14f);
    std::vector<juce::Rectangle<float>> placed;

    for (const auto& tag : tags())
    {
        const float w = chipFont.getStringWidthFloat (tag.label) + 14.0f;
        float cx = xFor (tag.frequency);

        if (cx < P.getX() + w / 2.0f)
            cx = P.getX() + w / 2.0f;
        else if (cx > P.getRight() - w / 2.0f)
            cx = P.getRight() - w / 2.0f;

        juce::Rectangle<float> chip (cx - w / 2.0f, P.getY() + 2.0f, w, 14.0f);

        for (bool moved = true; moved;)
        {
            moved = false;

            for (const auto& other : placed)
            {
                if (other.expanded (3.0f).intersects (chip))
                {
                    chip.translate (0.0f, 18.0f);
                    moved = true;
                }
            }
        }

        placed.push_back (chip);
        // A leader to a curve beyond the range ends above the plot's edge, where the curve runs.
        c.chips.push_back ({ tag.label, chip, juce::roundToInt (xFor (tag.frequency)),
                             chip.getY() + 16.0f, curveY (P, yFor (responseAt (tag.curve, tag.frequency))) - 3.0f });
    }

    // The image covers the curves' clip and, when the parts show, the chips and leaders.
    auto area = pixelsOf (P);

    if (withParts)
        for (const auto& chip : c.chips)
            area = area.getUnion (chip.box.getSmallestIntegerContainer().expanded (2))
                       .getUnion ({ chip.leaderX, (int) std::floor (chip.leaderTop), 1, (int) std::ceil (chip.leaderEnd - chip.leaderTop) + 1 });

    c.layer.draw (area.getIntersection (getLocalBounds()), pixelScale, phase, [this] (juce::Graphics& g) { drawCurveLayer (g); });
}

Display::TraceKeys ProcessCurveDisplay::traceKeys() const
{
    return { { "SPECTRUM", "traceSpectrum" }, { "CURVES", "traceCurves" } };
}

juce::String ProcessCurveDisplay::caption() const
{
    return glyph::plusMinus() + juce::String (juce::roundToInt (rangeDb())) + " dB";
}

void ProcessCurveDisplay::paintTitleRow (juce::Graphics& g, juce::Rectangle<float> row)
{
    const auto f = font (8.5f, true, 0.18f);
    g.setFont (f);
    g.setColour (theme().displayInk);
    const juce::String head ("PROCESS CURVE");
    g.drawText (head, row, juce::Justification::centredLeft, true);

    if (traceOn ("traceSpectrum"))
    {
        const float shift = f.getStringWidthFloat (head) + 22.0f;
        auto rest = row.withTrimmedLeft (juce::jmin (shift, row.getWidth()));
        g.setColour (theme().traceB.interpolatedWith (juce::Colours::white, 0.55f));
        g.drawText ("SPECTRUM POST", rest, juce::Justification::centredLeft, true);
    }
}

void ProcessCurveDisplay::paintGrid (juce::Graphics& g, juce::Rectangle<float> P, float R) const
{
    const auto& th = theme();
    const auto xFor = [&] (float f) { return xForHz (P, f); };
    const auto yFor = [&] (float v) { return yForDb (P, R, v); };

    for (const float f : { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f })
    {
        const bool major = f == 100.0f || f == 1000.0f || f == 10000.0f;
        g.setColour (th.displayGrid.withMultipliedAlpha (major ? 1.0f : 0.5f));
        g.drawVerticalLine (juce::roundToInt (xFor (f)), P.getY(), P.getBottom());
        drawGridLabel (g, frequencyLabel (f), { xFor (f) - 20.0f, P.getBottom() + 2.0f, 40.0f, 11.0f },
                       juce::Justification::centred);
    }

    for (const float v : { -R, -R / 2.0f, 0.0f, R / 2.0f, R })
    {
        g.setColour (th.displayGrid.withMultipliedAlpha (v == 0.0f ? 1.6f : 0.5f));
        g.drawHorizontalLine (juce::roundToInt (yFor (v)), P.getX(), P.getRight());
        const int rounded = juce::roundToInt (v);
        drawGridLabel (g, (v > 0.0f ? "+" : "") + juce::String (rounded), { P.getX() - 24.0f, yFor (v) - 6.0f, 20.0f, 12.0f },
                       juce::Justification::centredRight);
    }
}

void ProcessCurveDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float> G)
{
    const float R = rangeDb();
    const auto P = plotIn (G);
    paintGrid (g, P, R);

    const auto plotClip = pixelsOf (P);

    if (spectrum.isPrimed() && traceOn ("traceSpectrum") && g.clipRegionIntersects (plotClip))
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (plotClip);
        spectrumLine (P, paintLine);
        TraceLine line;

        for (const auto& point : paintLine)
            line.add (point.x, point.y);

        // Under the fill lie the pane's plate and the grid, which change only with the range.
        paintSpectrumFill (
            g, line.getPath(), P, [this, P, R] (juce::Graphics& ug) { paintGrid (ug, P, R); }, R);
    }

    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const bool withParts = traceOn ("traceCurves");

    const auto phase = devicePhase (*this, pixelScale);

    if (! curveLayer.valid || curveLayer.plot != P || curveLayer.range != R || curveLayer.pixelScale != pixelScale
        || curveLayer.withParts != withParts || curveLayer.phase != phase)
        buildCurveLayer (P, R, pixelScale, withParts, phase);

    // Drawn for whole device pixels, and only the cells that hold something.
    curveLayer.layer.copy (g);
}

void ProcessCurveDisplay::drawCurveLayer (juce::Graphics& g) const
{
    const auto& th = theme();
    const auto& layer = curveLayer;
    const auto P = layer.plot;

    if (! curves[0].empty())
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (pixelsOf (P));

        if (layer.withParts)
        {
            g.setColour (th.traceA.interpolatedWith (juce::Colours::white, 0.45f).withAlpha (0.75f));

            for (const auto& dashed : layer.dashed)
                g.fillPath (dashed);
        }

        g.setColour (th.traceA.withAlpha (0.12f));
        g.fillPath (layer.area);
        layer.main.paint (g, th.traceA, 0.22f);
    }

    if (! layer.withParts)
        return;

    g.setFont (font (7.4f, true, 0.14f));

    for (const auto& chip : layer.chips)
    {
        const auto& box = chip.box;
        g.setColour (juce::Colour (0xff0a0c0e).withAlpha (0.85f));
        g.fillRoundedRectangle (box, 3.0f);
        g.setColour (th.traceA.withAlpha (0.9f));
        g.drawRoundedRectangle ({ box.getX() + 0.5f, box.getY() + 0.5f, juce::jmax (0.0f, box.getWidth() - 1.0f), 13.0f }, 3.0f, 1.0f);
        g.drawText (chip.label, box, juce::Justification::centred, true);
        g.setColour (th.traceA.withAlpha (0.35f));

        for (float y = chip.leaderTop; y < chip.leaderEnd; y += 4.0f)
            g.drawVerticalLine (chip.leaderX, y, juce::jmin (y + 2.0f, chip.leaderEnd));
    }
}

} // namespace quarnel::hw
