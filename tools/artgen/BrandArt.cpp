/*
 * Draws two brand images as filled vector outlines on blank images of fixed size. The wordmark is
 * text turned into a path, letter-spaced by a numeric search and then scaled to fit; the mark is
 * plain geometry laid out in fractions of its side. The two methods share no state and need no
 * order of calls.
 */
#include "tools/artgen/BrandArt.h"

#include "tools/artgen/ArtFonts.h"
#include "tools/artgen/ArtPaint.h"

namespace quarnel::artgen
{
namespace
{
const juce::String kMakerName (QN_ARTGEN_MAKER); // the build's maker's name (QN_MAKER_NAME)
constexpr float kMargin = 1.5f;

juce::Path spacedName (float kerning)
{
    return paint::textPath (kMakerName.toUpperCase(), ArtFonts::get().sansBold (100.0f).withExtraKerningFactor (kerning));
}
} // namespace

juce::Image BrandArt::wordmark (juce::Colour ink)
{
    // Find the letter spacing at which the name's ink has the image's aspect.
    const float target = ((float) wordmarkWidth - 2.0f * kMargin) / ((float) wordmarkHeight - 2.0f * kMargin);
    // Bisection works because wider spacing widens the ink and leaves its height alone. The target
    // is (987 - 3) / (101 - 3), about 10.04; a name already wider than that drives the spacing to
    // 0, and the fit below still keeps its proportions.
    float lo = 0.0f, hi = 2.0f;
    for (int i = 0; i < 40; ++i)
    {
        const float mid = 0.5f * (lo + hi);
        const auto b = spacedName (mid).getBounds();
        (b.getWidth() / b.getHeight() < target ? lo : hi) = mid;
    }
    auto path = spacedName (0.5f * (lo + hi));
    path.applyTransform (path.getTransformToScaleToFit (kMargin, kMargin, (float) wordmarkWidth - 2.0f * kMargin,
                                                        (float) wordmarkHeight - 2.0f * kMargin, true));

    auto image = paint::blankImage (wordmarkWidth, wordmarkHeight);
    juce::Graphics g (image);
    g.setColour (ink);
    g.fillPath (path);
    return image;
}

juce::Image BrandArt::mark()
{
    const float s = (float) markSize;
    const juce::Point<float> c (s * 0.5f, s * 0.5f);
    const float outer = s * 0.40f, inner = s * 0.29f;

    juce::Path ring;
    ring.addEllipse (c.x - outer, c.y - outer, 2.0f * outer, 2.0f * outer);
    ring.addEllipse (c.x - inner, c.y - inner, 2.0f * inner, 2.0f * inner);
    // Even-odd filling makes the inner circle a hole, so the pointer and hub stay out of this path
    // and are filled separately.
    ring.setUsingNonZeroWinding (false);

    // A pointer from the centre out through the ring at half past four, square-ended.
    juce::Path pointer;
    const float width = outer - inner;
    // Built pointing up from the origin, then turned and moved. Its tip at 0.485 * 512 = 248 stays
    // inside the half side of 256, and the hub covers its inner end.
    pointer.addRectangle (-width * 0.5f, -s * 0.485f, width, s * 0.485f - s * 0.06f);
    pointer.applyTransform (juce::AffineTransform::rotation (juce::degreesToRadians (135.0f)).translated (c));

    juce::Path hub;
    hub.addEllipse (c.x - s * 0.085f, c.y - s * 0.085f, s * 0.17f, s * 0.17f);

    auto image = paint::blankImage (markSize, markSize);
    juce::Graphics g (image);
    g.setColour (juce::Colour (0xfff1f1ee));
    g.fillPath (ring);
    g.fillPath (pointer);
    g.fillPath (hub);
    return image;
}

} // namespace quarnel::artgen
