#include "client/hw/displays/HwHarmonicsDisplay.h"

#include "client/hw/face/HwUiFeed.h"

#include <cmath>

namespace quarnel::hw
{

HarmonicsDisplay::HarmonicsDisplay (const LookAndFeel& lnf) : Display (lnf, "Harmonics", true)
{
    spectrumDb.fill (Spectrum::floorDb);
    harmonicDb.fill (Spectrum::floorDb);
}

float HarmonicsDisplay::findFundamental (const std::array<float, Spectrum::bins>& s, double rate)
{
    const double b = rate / Spectrum::size;
    const int lo = juce::jmax (2, (int) (40.0 / b));
    const int hi = juce::jmin ((int) (4000.0 / b), Spectrum::bins - 2);

    if (lo >= hi)
        return 0.0f;

    int t = lo;

    for (int k = lo + 1; k < hi; ++k)
        if (s[(size_t) k] > s[(size_t) t])
            t = k;

    if (s[(size_t) t] < -70.0f)
        return 0.0f;

    const float left = s[(size_t) t - 1], centre = s[(size_t) t], right = s[(size_t) t + 1];
    float offset = 0.0f;

    // Only a peak has a parabola to refine; at the edge of the search range next to a
    // louder bin outside it the formula has no bound.
    if (centre >= left && centre >= right)
    {
        const float d = left - 2.0f * centre + right;

        if (d != 0.0f)
            offset = juce::jlimit (-0.5f, 0.5f, 0.5f * (left - right) / d);
    }

    return (float) (((float) t + offset) * b);
}

void HarmonicsDisplay::feed (const UiFeed& feed)
{
    sampleRate = feed.sampleRate > 0.0 ? feed.sampleRate : 44100.0;

    if (feed.newSamples <= 0 || feed.outMid == nullptr || feed.windowLength < Spectrum::size)
        return;

    countFeed();
    spectrum.analyse (feed.outMid + (feed.windowLength - Spectrum::size), Spectrum::size, spectrumDb.data());

    const float f0 = findFundamental (spectrumDb, sampleRate);
    fundamentalHz = f0;

    if (f0 > 0.0f)
    {
        const double b = sampleRate / Spectrum::size;

        for (int k = 1; k <= harmonics; ++k)
        {
            const int m = juce::roundToInt ((float) k * f0 / b);
            float level = Spectrum::floorDb;

            for (int i = m - 2; i <= m + 2; ++i)
                if (i >= 0 && i < Spectrum::bins)
                    level = juce::jmax (level, spectrumDb[(size_t) i]);

            harmonicDb[(size_t) k - 1] = level;
        }
    }

    repaint();
}

void HarmonicsDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float> G)
{
    const auto& th = theme();
    const float pw = juce::jmax (0.0f, G.getWidth() - 30.0f);
    const float ph = juce::jmax (0.0f, G.getHeight() - 12.0f);
    const float bottom = G.getY() + ph;
    const auto xFor = [&] (double f) { return G.getX() + (float) (std::log10 (juce::jmax (f, 20.0)) - std::log10 (20.0)) * pw / 3.0f; };
    const auto yFor = [&] (float l) { return bottom - juce::jlimit (0.0f, 1.0f, (l + 100.0f) / 100.0f) * ph; };

    for (const float f : { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f })
    {
        const float x = (float) juce::roundToInt (xFor (f));
        g.setColour (th.displayGrid);
        g.drawVerticalLine ((int) x, G.getY(), G.getY() + ph);

        if (f == 100.0f || f == 1000.0f || f == 10000.0f)
            drawGridLabel (g, f >= 1000.0f ? juce::String (juce::roundToInt (f / 1000.0f)) + "k" : juce::String (juce::roundToInt (f)),
                           { x - 20.0f, G.getY() + ph + 1.0f, 40.0f, 12.0f }, juce::Justification::centred);
    }

    const double b = sampleRate / Spectrum::size;
    TraceLine line;

    for (int k = 1; k < Spectrum::bins; ++k)
    {
        const double f = k * b;

        if (f >= 20.0 && f <= 20000.0)
            line.add (xFor (f), yFor (spectrumDb[(size_t) k]));
    }

    g.setColour (th.traceB.withAlpha (0.45f));
    g.strokePath (line.getPath(), juce::PathStrokeType (1.0f));

    if (fundamentalHz <= 0.0f)
        return;

    if (fundamentalHz <= 20000.0f)
    {
        const float top = yFor (harmonicDb[0]);
        g.setColour (th.traceC);
        g.fillRect (juce::Rectangle<float> (xFor (fundamentalHz) - 2.5f, top, 5.0f, juce::jmax (0.0f, bottom - top)));
    }

    for (int k = 2; k <= harmonics && (float) k * fundamentalHz <= 20000.0f; ++k)
    {
        const float cx = xFor ((double) k * fundamentalHz);
        const float top = yFor (harmonicDb[(size_t) k - 1]);
        g.setColour (th.traceA);
        g.fillRect (juce::Rectangle<float> (cx - 2.5f, top, 5.0f, juce::jmax (0.0f, bottom - top)));
        drawGridLabel (g, "H" + juce::String (k), { cx - 14.0f, top - 14.0f, 28.0f, 12.0f }, juce::Justification::centred);
    }

    drawGridLabel (g, juce::String (juce::roundToInt (fundamentalHz)) + " Hz", { G.getX(), G.getY(), pw, 14.0f },
                   juce::Justification::centredRight);
}

} // namespace quarnel::hw
