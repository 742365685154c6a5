/*
 * Draws level curves in dB over 20 Hz to 20 kHz, on top of a live spectrum. Slot 0 of the curve
 * list is the main curve and slot j + 1 belongs to response part j of the face. Curves arrive
 * through setCurve and audio through feed; both only store and ask for a repaint, and painting
 * then reads whatever is there. An empty curve is simply left out, so curves and feeds may come in
 * any order. Curve lookups for painting and for tag placement go through responseAt, so a tag's
 * guide line ends on the drawn curve.
 */
#include "client/hw/HwProcessCurveDisplay.h"

#include "client/hw/HwUiFeed.h"

#include <cmath>

namespace quarnel::hw
{

namespace
{
/** Levels are drawn up to this share of the range: a little beyond the top and bottom
    grid lines, so a curve that leaves the range runs along the plot's edge. */
constexpr float clampLimit = 1.08f;
/** The width of the main curve's halo. */
constexpr float mainHaloWidth = 5.0f;

/** One sub-path through the plot, sampled every 1.5 pixels. */
template <typename LevelFn>
juce::Path responsePath (juce::Rectangle<float> area, float range, LevelFn&& fn)
{
    juce::Path path;
    const float half = area.getHeight() / 2.0f;

    // The extra 0.1 lets the last step count when adding 1.5 repeatedly lands a hair past the
    // right edge; otherwise the path ends less than one step short of it.
    for (float x = area.getX(); x <= area.getRight() + 0.1f; x += 1.5f)
    {
        const float t = juce::jlimit (0.0f, 1.0f, (x - area.getX()) / juce::jmax (area.getWidth(), 1.0f));
        // Equal steps in x are equal frequency ratios: t = 0 gives 20 Hz, t = 0.5 about 632 Hz and
        // t = 1 gives 20 kHz. This must stay the inverse of xFor in paintGlass, or the curves
        // drift off the grid and the tags.
        const auto f = (float) (20.0 * std::pow (1000.0, (double) t));
        const float v = juce::jlimit (-clampLimit * range, clampLimit * range, fn (f));
        const float y = area.getCentreY() - v * half / range;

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

// Interpolates linearly in dB over the logarithm of frequency; the points must be in ascending
// frequency. Between 100 Hz at 0 dB and 1000 Hz at 6 dB, 316 Hz gives about 3 dB. Outside the
// points the nearest end's level holds, and an empty curve reads 0 dB.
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

            // Guards the division below: two frequencies so close that their logarithms round to
            // the same float take the upper point's level.
            if (! (span != 0.0f))
                return p.second;

            return q.second + (p.second - q.second) * (std::log (hz) - std::log (q.first)) / span;
        }
    }

    return curve.back().second;
}

ProcessCurveDisplay::ProcessCurveDisplay (const LookAndFeel& lnf, const FaceSpec& faceToUse)
    : Display (lnf, "Process curve", true), face (faceToUse), curves (1 + faceToUse.responseParts.size())
{
}

float ProcessCurveDisplay::rangeDb() const noexcept
{
    return face.curveRangeDb > 0.0f ? face.curveRangeDb : 18.0f;
}

// An index beyond the slots made in the constructor drops the curve, so the slot count never
// changes.
void ProcessCurveDisplay::setCurve (size_t index, Curve curve)
{
    if (index < curves.size())
        curves[index] = std::move (curve);

    repaint();
}

// True only once every slot, the main curve and each part, holds at least one point.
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

// Places each tag where its curve departs furthest from 0 dB within the tag's band. A part is
// skipped until both its own curve and the main one are present.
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
            // The curve on which the guide line ends. A difference tag points at the main curve,
            // although its level holds the difference: main +4 dB and part +1 dB give a level of 3
            // dB.
            t.curve = tag.fromDifference ? 0u : (unsigned) c;

            const float lo = juce::jmax (20.0f, tag.lowHz);
            const float hi = juce::jmin (20000.0f, tag.highHz);

            if (hi >= lo)
            {
                // Below any absolute value, so the first sample is always taken. A band that is
                // flat throughout therefore keeps its tag at the low end with level 0, and on a
                // tie the lowest frequency wins.
                float best = -1.0f;

                // Steps of 2 % suit the logarithmic axis; the full range takes about 350 samples.
                for (float f = lo; f <= hi; f *= 1.02f)
                {
                    float d = tag.fromDifference ? responseAt (0, f) - responseAt (c, f) : responseAt (c, f);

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

    // Counts only feeds that brought samples, while the repaint follows either way.
    if (feed.newSamples > 0)
        ++feedCount;

    repaint();
}

// Pairs of a label and the key that traceOn is asked for. The curves key governs the dashed parts
// and the tags; the main curve is drawn regardless.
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
        // The shift is limited to the row's width, so a narrow row leaves an empty rest.
        auto rest = row.withTrimmedLeft (juce::jmin (shift, row.getWidth()));
        g.setColour (theme().traceB.interpolatedWith (juce::Colours::white, 0.55f));
        g.drawText ("SPECTRUM POST", rest, juce::Justification::centredLeft, true);
    }
}

void ProcessCurveDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float> G)
{
    const auto& th = theme();
    const float R = rangeDb();
    // Leaves 24 pixels on the left for the dB labels and 14 below for the frequency labels; the
    // inner limits keep a tiny display from giving a negative size.
    const juce::Rectangle<float> P (G.getX() + 24.0f, G.getY() + 6.0f,
                                    juce::jmax (0.0f, juce::jmax (0.0f, G.getWidth() - 24.0f) - 4.0f),
                                    juce::jmax (0.0f, juce::jmax (0.0f, G.getHeight() - 14.0f) - 6.0f));

    // 1.30103 is log10 of 20 and the plot spans three decades, so 200 Hz lies one third across.
    const auto xFor = [&] (float f) { return P.getX() + (std::log10 (juce::jmax (f, 20.0f)) - 1.30103f) * P.getWidth() / 3.0f; };
    const auto yFor = [&] (float v) { return P.getCentreY() - juce::jlimit (-clampLimit, clampLimit, v / R) * P.getHeight() / 2.0f; };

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

    const juce::Rectangle<int> plotClip (juce::roundToInt (P.getX()), juce::roundToInt (P.getY()),
                                         juce::roundToInt (P.getWidth()), juce::roundToInt (P.getHeight()));

    if (spectrum.isPrimed() && traceOn ("traceSpectrum"))
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (plotClip);
        TraceLine line;

        for (float x = P.getX(); x <= P.getRight() + 0.1f; x += 2.0f)
        {
            const float t = juce::jlimit (0.0f, 1.0f, (x - P.getX()) / juce::jmax (P.getWidth(), 1.0f));
            const auto f = (float) juce::jmax (20.0 * std::pow (1000.0, (double) t), 20.0);
            // The spectrum has its own scale, independent of the dB grid: -6 dB is the top edge,
            // -51 dB the middle, -96 dB and below the bottom.
            line.add (x, P.getY() + juce::jlimit (0.0f, 1.0f, (-6.0f - spectrum.at (f)) / 90.0f) * P.getHeight());
        }

        paintSpectrumFill (g, line.path, P);
    }

    if (! curves[0].empty())
    {
        // A level beyond the range lies on its clamp line, up to 8 % of the half height
        // outside the plot: the curves' clip reaches that far, and their halo's width more.
        juce::Graphics::ScopedSaveState saved (g);
        const float clampMargin = (clampLimit - 1.0f) * P.getHeight() / 2.0f + mainHaloWidth / 2.0f + 1.0f;
        g.reduceClipRegion (plotClip.expanded (0, (int) std::ceil (clampMargin)));

        if (traceOn ("traceCurves"))
        {
            for (size_t i = 1; i < curves.size(); ++i)
            {
                if (curves[i].empty())
                    continue;

                const auto path = responsePath (P, R, [&] (float f) { return responseAt (i, f); });
                juce::Path dashed;
                const float dashes[] = { 5.0f, 4.0f };
                // The dashed stroke comes back as an outline, hence the fill below instead of a
                // stroke.
                juce::PathStrokeType (1.2f).createDashedStroke (dashed, path, dashes, 2);
                g.setColour (th.traceA.interpolatedWith (juce::Colours::white, 0.45f).withAlpha (0.75f));
                g.fillPath (dashed);
            }
        }

        const auto path = responsePath (P, R, [&] (float f) { return responseAt (0, f); });
        auto area = path;
        // Closing along the 0 dB line shades boosts down to it and cuts up to it. The copy keeps
        // these edges out of the glowing trace.
        area.lineTo (P.getRight(), yFor (0.0f));
        area.lineTo (P.getX(), yFor (0.0f));
        area.closeSubPath();
        g.setColour (th.traceA.withAlpha (0.12f));
        g.fillPath (area);

        strokeGlowingTrace (g, path, th.traceA, mainHaloWidth, 0.22f, 2.0f);
    }

    if (! traceOn ("traceCurves"))
        return;

    const auto chipFont = font (7.4f, true, 0.14f);
    g.setFont (chipFont);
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

        // Repeats until a whole pass moves nothing, since a chip moved clear of one neighbour may
        // land on another checked earlier. A step of 18 clears a 14 pixel chip and its 3 pixel
        // margin, and chips only move down, so the loop ends.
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

        g.setColour (juce::Colour (0xff0a0c0e).withAlpha (0.85f));
        g.fillRoundedRectangle (chip, 3.0f);
        g.setColour (th.traceA.withAlpha (0.9f));
        g.drawRoundedRectangle ({ chip.getX() + 0.5f, chip.getY() + 0.5f, juce::jmax (0.0f, w - 1.0f), 13.0f }, 3.0f, 1.0f);
        g.drawText (tag.label, chip, juce::Justification::centred, true);

        g.setColour (th.traceA.withAlpha (0.35f));
        // The guide runs from 2 pixels under the chip to 3 above the curve, and is left out when
        // the curve lies higher than that.
        const float end = yFor (responseAt (tag.curve, tag.frequency)) - 3.0f;
        const float top = chip.getY() + 16.0f;
        // Uses the tag's true frequency, not the chip's centre, which may have been pushed in from
        // the plot's edge.
        const int lx = juce::roundToInt (xFor (tag.frequency));

        for (float y = top; y < end; y += 4.0f)
            g.drawVerticalLine (lx, y, juce::jmin (y + 2.0f, end));
    }
}

} // namespace quarnel::hw
