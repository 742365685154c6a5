/*
 * Keeps a copy of the newest mid and side samples and derives from them a smoothed correlation and
 * a peak that sets the drawing scale. feed writes this state and asks for a repaint; caption and
 * paintGlass only read it. Until a first feed is accepted, hasData keeps the caption empty and
 * leaves out the dots and the correlation bar.
 */
#include "client/hw/HwStereoScopeDisplay.h"

#include "client/hw/HwUiFeed.h"

#include <cmath>
#include <limits>

namespace quarnel::hw
{

StereoScopeDisplay::StereoScopeDisplay (const LookAndFeel& lnf) : Display (lnf, "Stereo", true)
{
}

void StereoScopeDisplay::feed (const UiFeed& feed)
{
    // These tests come before any state changes, so a refused feed leaves the last picture
    // standing. A window shorter than length would make start negative.
    if (feed.newSamples <= 0 || feed.outMid == nullptr || feed.outSide == nullptr || feed.windowLength < length)
        return;

    ++feedCount;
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
        // With mid (L + R) / 2 and side (L - R) / 2, |mid| + |side| equals the larger of |L| and
        // |R|. The sum is formed in double and capped, since two large floats could overflow to
        // infinity.
        a = juce::jmax (a, (float) juce::jmin ((double) std::numeric_limits<float>::max(), (double) std::abs (m) + std::abs (s)));
    }

    const double den = sumM + sumS;
    // Equal channels have no side energy and give +1, opposite channels give -1, and a single
    // channel splits evenly between mid and side and gives 0. Near silence the target is 0 rather
    // than a division by almost nothing.
    const auto target = den > 1e-12 ? (float) ((sumM - sumS) / den) : 0.0f;
    const float dt = feed.dt;
    // The exponential makes the smoothing depend on elapsed time, not on the number of feeds: dt =
    // 0.25 closes about 63% of the gap.
    correlation += (1.0f - std::exp (-4.0f * dt)) * (target - correlation);

    // The peak rises at once, so new dots stay inside the square, and falls slowly, so the cloud
    // does not jump in size between feeds.
    if (a > peak)
        peak = a;
    else
        peak += (1.0f - std::exp (-dt / 1.5f)) * (a - peak);

    repaint();
}

juce::String StereoScopeDisplay::caption() const
{
    if (! hasData)
        return {};

    float v = correlation;

    // Values that would round to 0.00 lose their sign, so -0.004 shows as "0.00" without a minus.
    if (std::abs (v) < 0.005f)
        v = 0.0f;

    const juce::String sign = v > 0.0f ? juce::String ("+") : (v < 0.0f ? glyph::minus() : juce::String());
    return sign + juce::String (std::abs (v), 2);
}

void StereoScopeDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float> G)
{
    const auto& th = theme();
    const float barH = juce::jmin (G.getHeight(), 16.0f);
    // A glass 210 wide and 116 high leaves 100 above the bar, so side is 94 and half is 47. A very
    // small glass makes half negative, and the square is skipped.
    const float side = juce::jmin (G.getHeight() - barH, G.getWidth()) - 6.0f;
    const float half = side / 2.0f;
    const float cx = G.getX() + G.getWidth() / 2.0f;
    const float cy = G.getY() + (G.getHeight() - barH) / 2.0f;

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
        g.drawText ("L", juce::Rectangle<float> (cx - 0.78f * half - 6.0f, cy - 0.78f * half - 5.0f, 12.0f, 10.0f),
                    juce::Justification::centred, true);
        g.drawText ("R", juce::Rectangle<float> (cx + 0.78f * half - 6.0f, cy - 0.78f * half - 5.0f, 12.0f, 10.0f),
                    juce::Justification::centred, true);

        if (hasData && traceOn ("traceStereo"))
        {
            // The side window holds (L - R) / 2: drawn at cx - side, each channel lies under its label.
            const float scale = half * 0.92f / juce::jmax (peak, 0.0001f);
            g.setColour (th.traceB.brighter (0.3f).withAlpha (0.55f));

            for (int k = 0; k < length; k += 2)
            {
                const float x = cx - sideSamples[(size_t) k] * scale;
                // Screen y grows downwards, so positive mid is subtracted to point up; a mono
                // signal becomes a vertical line.
                const float y = cy - midSamples[(size_t) k] * scale;
                g.fillRect (x - 0.7f, y - 0.7f, 1.4f, 1.4f);
            }
        }
    }

    const juce::Rectangle<float> B (G.getX() + 6.0f, G.getY() + G.getHeight() - barH + 6.0f,
                                    juce::jmax (0.0f, G.getWidth() - 12.0f), juce::jmax (0.0f, barH - 12.0f));
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.fillRoundedRectangle (B, 1.5f);
    g.setColour (th.displayInk.withMultipliedAlpha (0.5f));
    g.fillRect (juce::Rectangle<float> (B.getX() + B.getWidth() / 2.0f - 0.5f, B.getY() - 2.0f, 1.0f, B.getHeight() + 4.0f));

    if (hasData)
    {
        // Maps -1..1 to 0..1 along the bar, which is filled from its middle: a correlation of 0.5
        // gives q = 0.75 and fills the third quarter.
        const float q = correlation < -1.0f ? 0.0f : juce::jmin (correlation, 1.0f) * 0.5f + 0.5f;
        const float p = B.getX() + q * B.getWidth();
        const float mid = B.getX() + B.getWidth() / 2.0f;
        g.setColour (th.traceA);
        g.fillRoundedRectangle (juce::Rectangle<float> (juce::jmin (mid, p), B.getY(), std::abs (p - mid), B.getHeight()), 1.5f);
    }
}

} // namespace quarnel::hw
