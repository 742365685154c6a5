#include "client/hw/displays/HwDisplay.h"

#include "client/hw/face/HwUiFeed.h"

#include <cmath>

namespace quarnel::hw
{

void GlowingTraceOutline::build (const juce::Path& trace, float haloWidth, float lineWidth, float pixelScale)
{
    // As Graphics::strokePath strokes: no transform, the context's pixel scale as accuracy.
    const auto stroke = [&] (float width, juce::Path& into) {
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

namespace
{
    /** Copies some whole pixels of a kept image to where they belong, one to one; the image's
    pixel grid lies `shift` device pixels left of and above the area's top left corner. */
    void copyKeptPixels (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area, float pixelScale, juce::Rectangle<int> pixels,
                         juce::Point<float> shift = {})
    {
        pixels = pixels.getIntersection (image.getBounds());

        if (! pixels.isEmpty())
            g.drawImageTransformed (image.getClippedImage (pixels), juce::AffineTransform::scale (1.0f / pixelScale)
                                                                        .translated (area.getPosition().toFloat() + (pixels.getPosition().toFloat() - shift) / pixelScale));
    }

    /** The whole pixels of a kept image that hold a part of its area; the image's pixel grid
    lies `shift` device pixels left of and above the area's top left corner. */
    juce::Rectangle<int> pixelsFor (juce::Rectangle<int> part, juce::Rectangle<int> area, float pixelScale, juce::Point<float> shift)
    {
        return ((part - area.getPosition()).toFloat() * pixelScale + shift).getSmallestIntegerContainer();
    }

    /** A part of a kept image's pixels in the component's coordinates, rounded outward. */
    juce::Rectangle<int> areaFor (juce::Rectangle<int> pixels, juce::Rectangle<int> area, float pixelScale, juce::Point<float> shift)
    {
        return ((pixels.toFloat() - shift) / pixelScale).getSmallestIntegerContainer() + area.getPosition();
    }

    struct KeptCopy
    {
        explicit KeptCopy (juce::Graphics& gToUse) : g (gToUse), saved (g)
        {
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            g.setOpacity (1.0f); // an image is drawn at the opacity of the colour last set
        }

        juce::Graphics& g;
        juce::Graphics::ScopedSaveState saved;
    };
} // namespace

juce::Point<float> devicePhase (const juce::Component& c, float pixelScale)
{
    const auto* top = c.getTopLevelComponent();
    const auto origin = top->getLocalPoint (&c, juce::Point<float>());
    const float unit = top->getLocalPoint (&c, juce::Point<float> (1.0f, 0.0f)).x - origin.x;
    const auto device = origin * (unit > 0.0f ? pixelScale / unit : 1.0f);
    return { device.x - std::floor (device.x), device.y - std::floor (device.y) };
}

void copyKeptImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area, float pixelScale, juce::Point<float> shift)
{
    constexpr int cellWidth = 64, cellHeight = 32;

    if (! image.isValid() || ! g.clipRegionIntersects (area))
        return;

    KeptCopy copy (g);
    const auto run = [&] (int left, int top, int right, int bottom) {
        copyKeptPixels (g, image, area, pixelScale, pixelsFor (juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom), area, pixelScale, shift),
                        shift);
    };

    for (int top = area.getY(); top < area.getBottom(); top += cellHeight)
    {
        const int bottom = juce::jmin (top + cellHeight, area.getBottom());
        int runStart = -1;

        for (int left = area.getX(); left < area.getRight(); left += cellWidth)
        {
            const int right = juce::jmin (left + cellWidth, area.getRight());
            const bool reached = g.clipRegionIntersects (juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom));

            if (reached && runStart < 0)
                runStart = left;

            if (! reached && runStart >= 0)
            {
                run (runStart, top, left, bottom);
                runStart = -1;
            }
        }

        if (runStart >= 0)
            run (runStart, top, area.getRight(), bottom);
    }
}

void copyKeptImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area, float pixelScale,
                    const juce::RectangleList<int>& parts, juce::Point<float> shift)
{
    if (! image.isValid() || ! g.clipRegionIntersects (area))
        return;

    KeptCopy copy (g);

    for (const auto& pixels : parts)
        if (g.clipRegionIntersects (areaFor (pixels, area, pixelScale, shift)))
            copyKeptPixels (g, image, area, pixelScale, pixels, shift);
}

void KeptLayer::draw (juce::Rectangle<int> areaToDraw, float scale, juce::Point<float> phase, const std::function<void (juce::Graphics&)>& paint)
{
    *this = {};

    if (areaToDraw.isEmpty() || ! (scale > 0.0f))
        return;

    // Where the area's top left corner falls between device pixels: the image's pixels are
    // the device's, so it is drawn that much further in and holds one pixel more each way.
    const auto corner = phase + areaToDraw.getPosition().toFloat() * scale;
    shift = { corner.x - std::floor (corner.x), corner.y - std::floor (corner.y) };
    area = areaToDraw;
    pixelScale = scale;
    image = juce::Image (juce::Image::ARGB, (int) std::ceil ((float) area.getWidth() * scale + shift.x),
                         (int) std::ceil ((float) area.getHeight() * scale + shift.y), true, juce::SoftwareImageType());

    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::translation (-area.getPosition().toFloat()).scaled (scale).translated (shift));
        paint (g);
    }

    constexpr int cell = 16;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int cy = 0; cy < pixels.height; cy += cell)
    {
        for (int cx = 0; cx < pixels.width; cx += cell)
        {
            const int x1 = juce::jmin (cx + cell, pixels.width), y1 = juce::jmin (cy + cell, pixels.height);
            bool any = false;

            for (int y = cy; y < y1 && ! any; ++y)
                for (int x = cx; x < x1 && ! any; ++x)
                    any = pixels.getPixelPointer (x, y)[juce::PixelARGB::indexA] != 0;

            if (any)
                drawn.add (juce::Rectangle<int>::leftTopRightBottom (cx, cy, x1, y1));
        }
    }

    drawn.consolidate();
}

void KeptLayer::copy (juce::Graphics& g) const
{
    copyKeptImage (g, image, area, pixelScale, drawn, shift);
}

Display::Display (const LookAndFeel& lookAndFeelToUse, const juce::String& titleToUse, bool isTitled)
    : lookAndFeel (lookAndFeelToUse), titled (isTitled), title (titleToUse)
{
    setOpaque (false);
}

void Display::configure (const DisplaySetup&, DisplayNeeds&) {}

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

void Display::paintGradient (juce::Graphics& g, juce::Rectangle<float> plot) const
{
    const auto& th = theme();
    g.setGradientFill (juce::ColourGradient (th.traceB.withAlpha (0.42f), 0.0f, plot.getY(),
                                             th.traceB.withAlpha (0.06f), 0.0f, plot.getBottom(), false));
}

void Display::backgroundChanged() { keptFill = {}; }
void Display::moved() { keptFill = {}; }
void Display::parentHierarchyChanged() { keptFill = {}; }

bool Display::keepFill (juce::Rectangle<float> plot, float pixelScale, const std::function<void (juce::Graphics&)>& under, float underKey)
{
    auto* parent = getParentComponent();

    // Only an opaque parent paints all of what lies under the plot; a display that is
    // transformed or see-through is painted through a layer of its own.
    if (! under || parent == nullptr || ! parent->isOpaque() || isTransformed() || getAlpha() < 1.0f || ! (pixelScale > 0.0f))
        return false;

    const auto phase = devicePhase (*this, pixelScale);
    auto& k = keptFill;

    if (k.image.isValid() && k.plot == plot && k.pixelScale == pixelScale && k.key == underKey && k.phase == phase
        && k.position == getPosition() && k.parent == parent)
        return true;

    k = {};
    const auto area = plot.toNearestInt();

    if (area.isEmpty())
        return false;

    // The image's pixels are the device's: its grid is laid where the area's corner falls
    // between device pixels, so a copy one to one lands on whole pixels (as KeptLayer).
    const auto corner = phase + area.getPosition().toFloat() * pixelScale;
    k.shift = { corner.x - std::floor (corner.x), corner.y - std::floor (corner.y) };
    k.image = juce::Image (juce::Image::RGB, (int) std::ceil ((float) area.getWidth() * pixelScale + k.shift.x),
                           (int) std::ceil ((float) area.getHeight() * pixelScale + k.shift.y), false, juce::SoftwareImageType());
    k.area = area;
    k.plot = plot;
    k.pixelScale = pixelScale;
    k.key = underKey;
    k.phase = phase;
    k.position = getPosition();
    k.parent = parent;

    juce::Graphics g (k.image);
    g.addTransform (juce::AffineTransform::translation (-area.getPosition().toFloat()).scaled (pixelScale).translated (k.shift));
    g.fillAll (theme().window);

    {
        // What the window shows here before this display paints: its parent's own paint.
        juce::Graphics::ScopedSaveState saved (g);
        g.setOrigin (-getPosition());
        parent->paint (g);
    }

    under (g);
    // The gradient over every pixel: the fill's outline is applied when the image is copied.
    paintGradient (g, plot);
    g.fillAll();
    return true;
}

void Display::paintSpectrumFill (juce::Graphics& g, const juce::Path& line, juce::Rectangle<float> plot,
                                 const std::function<void (juce::Graphics&)>& under, float underKey)
{
    const auto& th = theme();
    auto area = line;
    area.lineTo (plot.getRight(), plot.getBottom());
    area.lineTo (plot.getX(), plot.getBottom());
    area.closeSubPath();

    {
        juce::Graphics::ScopedSaveState saved (g);

        if (keepFill (plot, g.getInternalContext().getPhysicalPixelScaleFactor(), under, underKey))
        {
            const auto& k = keptFill;
            g.reduceClipRegion (area);

            // Only the pixels of the image that the clip reaches: the rest would be clipped
            // away pixel row by pixel row.
            const auto reached = g.getClipBounds().getIntersection (k.area);
            const auto pixels = ((reached - k.area.getPosition()).toFloat() * k.pixelScale + k.shift)
                                    .getSmallestIntegerContainer()
                                    .getIntersection (k.image.getBounds());

            if (! pixels.isEmpty())
            {
                g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
                g.setOpacity (1.0f);
                g.drawImageTransformed (k.image.getClippedImage (pixels),
                                        juce::AffineTransform::scale (1.0f / k.pixelScale)
                                            .translated (k.area.getPosition().toFloat() + (pixels.getPosition().toFloat() - k.shift) / k.pixelScale));
            }
        }
        else
        {
            paintGradient (g, plot);
            g.fillPath (area);
        }
    }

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
