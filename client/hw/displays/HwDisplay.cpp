#include "client/hw/displays/HwDisplay.h"

#include "client/hw/face/HwUiFeed.h"

#include <cmath>

namespace quarnel::hw
{

void GlowingTraceOutline::build (const juce::Path& trace, float haloWidth, float lineWidth, float pixelScale)
{
    // As Graphics::strokePath strokes: no transform, the context's pixel scale as accuracy.
    const auto stroke = [&] (float width, juce::Path& into)
    {
        into.clear();
        juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (into, trace, {}, pixelScale);
    };

    stroke (haloWidth, halo);
    stroke (lineWidth, line);
}

void GlowingTraceOutline::paint (juce::Graphics& g, juce::Colour colour, float haloAlpha) const
{
    g.setColour (colour.withAlpha (haloAlpha));
    g.fillPath (halo);
    g.setColour (colour);
    g.fillPath (line);
}

void strokeGlowingTrace (juce::Graphics& g, const juce::Path& trace, juce::Colour colour,
                         float haloWidth, float haloAlpha, float lineWidth)
{
    GlowingTraceOutline outline;
    outline.build (trace, haloWidth, lineWidth, g.getInternalContext().getPhysicalPixelScaleFactor());
    outline.paint (g, colour, haloAlpha);
}

Display::Display (const LookAndFeel& lookAndFeelToUse, const juce::String& titleToUse, bool isTitled)
    : titled (isTitled), lookAndFeel (lookAndFeelToUse), title (titleToUse)
{
    setOpaque (false);
}

juce::Font Display::font (float height, bool bold, float kerning) const
{
    auto f = theme().font (height, bold);
    return kerning != 0.0f ? f.withExtraKerningFactor (kerning) : f;
}

void Display::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();

    if (titled && g.clipRegionIntersects (juce::Rectangle<float> (b.getX(), b.getY(), b.getWidth(), 20.0f).getSmallestIntegerContainer()))
    {
        const juce::Rectangle<float> row (b.getX() + 2.0f, b.getY() + 4.0f, juce::jmax (0.0f, b.getWidth() - 4.0f), 12.0f);
        paintTitleRow (g, row);

        const auto text = caption();

        if (text.isNotEmpty())
        {
            g.setColour (theme().displayInk.withMultipliedAlpha (0.7f));
            g.setFont (font (8.5f, false, 0.18f));
            g.drawText (text, row, juce::Justification::centredRight, true);
        }
    }

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (b.getSmallestIntegerContainer());
    paintGlass (g, glass());
}

juce::Rectangle<float> Display::glass() const
{
    const auto b = getLocalBounds().toFloat();
    const float top = titled ? 20.0f : 4.0f;
    return { b.getX() + 2.0f, b.getY() + top + 4.0f, juce::jmax (0.0f, b.getWidth() - 4.0f),
             juce::jmax (0.0f, (b.getHeight() - top) - 8.0f) };
}

void Display::paintTitleRow (juce::Graphics& g, juce::Rectangle<float> row)
{
    g.setColour (theme().displayInk);
    g.setFont (font (8.5f, true, 0.18f));
    g.drawText (title.toUpperCase(), row, juce::Justification::centredLeft, true);
}

void Display::drawGridLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                             juce::Justification justification) const
{
    // A paint of a few moving strips leaves the labels outside them alone.
    if (! g.clipRegionIntersects (area.getSmallestIntegerContainer().expanded (4)))
        return;

    g.setColour (theme().displayInk.withMultipliedAlpha (0.8f));
    g.setFont (font (8.0f, false));
    g.drawText (text, area, justification, true);
}

void Display::paintSpectrumFill (juce::Graphics& g, const juce::Path& line, juce::Rectangle<float> plot) const
{
    const auto& th = theme();
    auto area = line;
    area.lineTo (plot.getRight(), plot.getBottom());
    area.lineTo (plot.getX(), plot.getBottom());
    area.closeSubPath();
    g.setGradientFill (juce::ColourGradient (th.traceB.withAlpha (0.42f), 0.0f, plot.getY(),
                                             th.traceB.withAlpha (0.06f), 0.0f, plot.getBottom(), false));
    g.fillPath (area);
    g.setColour (th.traceB.interpolatedWith (juce::Colours::white, 0.55f).withAlpha (0.55f));
    g.strokePath (line, juce::PathStrokeType (0.8f));
}

bool Display::traceOn (const juce::String& key) const
{
    if (! viewGet)
        return true;

    return (bool) viewGet (key, juce::var (true));
}

TickLevels TickLevels::of (const UiFeed& feed) noexcept
{
    TickLevels t;

    for (int i = 0; i < feed.count; ++i)
    {
        const auto& f = feed.frames[i];
        t.inSum += (double) finiteOrSilent (f.inMeanSquare) * f.numSamples;
        t.outSum += (double) finiteOrSilent (f.outMeanSquare) * f.numSamples;
        t.samples += f.numSamples;
    }

    return t;
}

float displayLevelDb (double linear) noexcept
{
    if (! (linear > 0.0))
        return -120.0f;

    return (float) juce::jmax (-120.0, 20.0 * std::log10 (linear));
}

namespace glyph
{
juce::String middleDot() { return juce::String (juce::CharPointer_UTF8 ("\xc2\xb7")); }
juce::String plusMinus() { return juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")); }
juce::String enDash() { return juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x93")); }
juce::String minus() { return juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")); }
juce::String infinity() { return juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e")); }
} // namespace glyph

} // namespace quarnel::hw
