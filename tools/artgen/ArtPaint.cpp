/*
 * Works on pixels and glyph outlines for the art: shrinking images, casting blurred shadows and
 * placing text by its ink. A shadow is drawn as a one-channel mask, blurred as floats and then
 * painted through in the wanted colour. The text functions all measure the outline that textPath
 * builds, so the box from centredBox matches where drawCentred puts the capitals.
 */
#include "tools/artgen/ArtPaint.h"

#include <cmath>
#include <vector>

namespace quarnel::artgen::paint
{

juce::Image blankImage (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

// The source must be ARGB, since its pixels are read as PixelARGB. Columns and rows beyond a whole
// multiple of the factor are dropped: 1001 pixels at factor 2 give 500.
juce::Image downsample (const juce::Image& source, int factor)
{
    const int w = source.getWidth() / factor, h = source.getHeight() / factor;
    auto out = blankImage (w, h);
    const juce::Image::BitmapData src (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (out, juce::Image::BitmapData::writeOnly);
    const int n = factor * factor;

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            int a = 0, r = 0, g = 0, b = 0;
            for (int dy = 0; dy < factor; ++dy)
            {
                const auto* p = reinterpret_cast<const juce::PixelARGB*> (src.getPixelPointer (x * factor, y * factor + dy));
                for (int dx = 0; dx < factor; ++dx)
                {
                    a += p[dx].getAlpha();
                    r += p[dx].getRed();
                    g += p[dx].getGreen();
                    b += p[dx].getBlue();
                }
            }
            auto* q = reinterpret_cast<juce::PixelARGB*> (dst.getPixelPointer (x, y));
            // Adding n / 2 rounds to nearest instead of down: with factor 2, a sum of 510 gives
            // 512 / 4 = 128, where plain division gives 127.
            q->setARGB ((juce::uint8) ((a + n / 2) / n), (juce::uint8) ((r + n / 2) / n),
                        (juce::uint8) ((g + n / 2) / n), (juce::uint8) ((b + n / 2) / n));
        }
    return out;
}

namespace
{
// Blurs rows from v into tmp, then columns from tmp back into v. Samples past an edge repeat the
// edge value, so the divisor stays 2 * radius + 1 everywhere.
void boxBlur (std::vector<float>& v, int w, int h, int radius)
{
    if (radius < 1)
        return;
    // A separate buffer is needed because blurring in place would feed already blurred neighbours
    // into the next sum.
    std::vector<float> tmp (v.size());
    const float norm = 1.0f / (float) (2 * radius + 1);

    for (int y = 0; y < h; ++y)
    {
        const float* row = v.data() + (size_t) y * (size_t) w;
        float* out = tmp.data() + (size_t) y * (size_t) w;
        for (int x = 0; x < w; ++x)
        {
            float s = 0.0f;
            for (int k = -radius; k <= radius; ++k)
                s += row[juce::jlimit (0, w - 1, x + k)];
            out[x] = s * norm;
        }
    }
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
        {
            float s = 0.0f;
            for (int k = -radius; k <= radius; ++k)
                s += tmp[(size_t) juce::jlimit (0, h - 1, y + k) * (size_t) w + (size_t) x];
            v[(size_t) y * (size_t) w + (size_t) x] = s * norm;
        }
}
} // namespace

void softShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float blur,
                 juce::Point<float> offset)
{
    // Leaves room for the blur to fade out inside the mask. For a blur of 10 the radius is 6, so
    // three passes spread 18 pixels, and the pad is 22.
    const int pad = (int) std::ceil (blur * 2.0f) + 2;
    const auto area = path.getBounds().getSmallestIntegerContainer().expanded (pad);
    if (area.isEmpty())
        return;

    juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    {
        // The inner blocks end each Graphics or BitmapData before the mask is used again. The path
        // is shifted so that the area's top left corner lands on the mask's origin.
        juce::Graphics mg (mask);
        mg.setColour (juce::Colours::white);
        mg.fillPath (path, juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()));
    }

    const int w = area.getWidth(), h = area.getHeight();
    std::vector<float> v ((size_t) w * (size_t) h);
    {
        const juce::Image::BitmapData bd (mask, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v[(size_t) y * (size_t) w + (size_t) x] = (float) *bd.getPixelPointer (x, y);
    }
    // A blur of 4 gives a radius of 2. The floor of 1 keeps boxBlur from returning without doing
    // anything.
    const int radius = juce::jmax (1, (int) std::lround (blur / 1.7f));
    for (int pass = 0; pass < 3; ++pass)
        boxBlur (v, w, h, radius);
    {
        juce::Image::BitmapData bd (mask, juce::Image::BitmapData::writeOnly);
        // Rounding and clamping keep small float errors from wrapping round in the byte.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                *bd.getPixelPointer (x, y) = (juce::uint8) juce::jlimit (0, 255, (int) std::lround (v[(size_t) y * (size_t) w + (size_t) x]));
    }

    g.saveState();
    g.setColour (colour);
    // The final true makes the mask act as a stencil for the current colour. The offset is applied
    // only here, so it may be fractional and needs no extra padding.
    g.drawImageTransformed (mask, juce::AffineTransform::translation ((float) area.getX() + offset.x, (float) area.getY() + offset.y),
                            true);
    g.restoreState();
}

juce::Path textPath (const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement ga;
    // With the baseline at zero, ink above it has negative y.
    ga.addLineOfText (font, text, 0.0f, 0.0f);
    juce::Path p;
    ga.createPath (p);
    return p;
}

float capHeight (const juce::Font& font)
{
    return textPath ("H", font).getBounds().getHeight();
}

juce::Rectangle<float> centredBox (const juce::String& text, const juce::Font& font, juce::Point<float> centre)
{
    const auto ink = textPath (text, font).getBounds();
    const float ch = capHeight (font);
    // Letters that reach below the baseline stick out of this box, as its height is that of the
    // capitals alone.
    return { centre.x - ink.getWidth() * 0.5f, centre.y - ch * 0.5f, ink.getWidth(), ch };
}

void drawCentred (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Point<float> centre)
{
    const auto path = textPath (text, font);
    const auto ink = path.getBounds();
    const float ch = capHeight (font);
    // Uses the capital height rather than the text's own ink, so a descender doesn't shift the
    // line. With capitals 10 high and a centre at y = 50, the baseline lies at 55 and capitals
    // fill 45 to 55.
    g.fillPath (path, juce::AffineTransform::translation (centre.x - ink.getCentreX(), centre.y + ch * 0.5f));
}

juce::Point<float> polar (juce::Point<float> centre, float distance, float degrees)
{
    const float a = juce::degreesToRadians (degrees);
    // Cosine is subtracted because y grows downwards: 0 degrees lies above the centre and 90
    // degrees to its right.
    return { centre.x + distance * std::sin (a), centre.y - distance * std::cos (a) };
}

} // namespace quarnel::artgen::paint
