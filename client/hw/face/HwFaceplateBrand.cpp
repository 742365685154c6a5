// The faceplate's brand zones and badges: the product's name block and the maker's
// emblem printed where the art had the hardware maker's markings.
#include "client/hw/face/HwFaceplate.h"

#include "client/hw/face/HwBrandImages.h"
#include "client/hw/face/HwTheme.h"
#include "client/hw/HwProcessor.h"

#include <cmath>

namespace quarnel::hw
{
namespace
{
    const juce::Colour darkInk (0xff222326), lightInk (0xffe6e7e8);

    float orDefault (float given, float fallback) { return given < 0.0f ? fallback : given; }

    /** The wordmark in the ink's own shade: the black one for a dark ink, the white one for a light ink. */
    juce::Image wordmarkFor (juce::Colour ink)
    {
        return ink.getPerceivedBrightness() < 0.5f ? brandWordmarkInk() : brandWordmark();
    }

    juce::Font badgeFont (const FaceLayout::Badge& badge, const Theme& theme, float height, bool bold)
    {
        if (badge.font.isNotEmpty() && badge.font == theme.condensedFamily)
        {
            const auto& face = bold ? theme.condensedBoldFace : theme.condensedRegularFace;

            if (face != nullptr)
                return juce::Font (face).withHeight (height);
        }

        return theme.font (height, bold);
    }

    void fitText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, juce::Justification j, float minScale)
    {
        g.drawFittedText (text, box.toNearestInt(), j, 1, minScale);
    }
} // namespace

//==============================================================================
juce::Colour Faceplate::inkFor (juce::Rectangle<float> artRect) const
{
    if (! art.isValid())
        return lookAndFeel.theme.panelInk;

    const auto clipped = artRect.getIntersection (art.getBounds().toFloat());
    const int w = juce::roundToInt (clipped.getWidth()), h = juce::roundToInt (clipped.getHeight());

    if (w <= 0 || h <= 0)
        return darkInk;

    const int x0 = juce::roundToInt (clipped.getX()), y0 = juce::roundToInt (clipped.getY());
    const int sx = juce::jmax (1, w / 16), sy = juce::jmax (1, h / 8);
    double sum = 0.0;
    int n = 0;

    for (int y = y0; y < y0 + h; y += sy)
        for (int x = x0; x < x0 + w; x += sx)
        {
            const auto c = art.getPixelAt (x, y);

            if (c.getAlpha() >= 128)
            {
                sum += c.getPerceivedBrightness();
                ++n;
            }
        }

    if (n == 0)
        return darkInk;

    return sum / n > 0.45 ? darkInk : lightInk;
}

void Faceplate::paintBrand (juce::Graphics& g)
{
    const float k = scale();
    const auto& theme = lookAndFeel.theme;
    const auto& info = processor.getSpec().info;

    if (! layout.badges.empty())
    {
        for (const auto& badge : layout.badges)
            if (badge.id != "meter_face")
                paintBadge (g, badge, badge.rect * k, theme, info.shortName, info.description);
        return;
    }

    bool hasLogo = false, hasWordmark = false, hasNameZone = false, hasModelZone = false;

    const auto isModel = [] (const FaceLayout::Zone& z) {
        return z.id == "model" || (z.id != "wordmark" && z.id != "nameplate" && z.was.containsIgnoreCase ("model number"));
    };

    for (const auto& zone : layout.zones)
    {
        hasLogo = hasLogo || zone.id == "logo";
        hasWordmark = hasWordmark || zone.id == "wordmark";
        hasNameZone = hasNameZone || zone.id == "wordmark" || zone.id == "nameplate";
        hasModelZone = hasModelZone || isModel (zone);
    }

    for (const auto& zone : layout.zones)
        paintZone (g, zone, hasLogo, hasWordmark, hasNameZone, hasModelZone);
}

void Faceplate::paintZone (juce::Graphics& g, const FaceLayout::Zone& zone, bool hasLogo, bool hasWordmark,
                           bool hasNameZone, bool hasModelZone)
{
    const auto& info = processor.getSpec().info;
    const bool model = zone.id == "model" || (zone.id != "wordmark" && zone.id != "nameplate" && zone.was.containsIgnoreCase ("model number"));
    const auto c = inkFor (zone.rect);
    const auto r = zone.rect * scale();
    const float rh = r.getHeight();

    if (model && hasWordmark)
        return;

    if (zone.id == "nameplate" && ! model && hasModelZone)
    {
        if (info.description.isNotEmpty())
        {
            g.setColour (c.withAlpha (0.85f));
            g.setFont (lookAndFeel.theme.font (0.42f * rh, true).withExtraKerningFactor (0.2f));
            fitText (g, info.description.toUpperCase(), r, juce::Justification::centredLeft, 0.6f);
        }
        return;
    }

    if (zone.id == "wordmark" || zone.id == "nameplate" || model)
    {
        const auto image = wordmarkFor (c);
        const float f = model ? 0.34f : 0.3f;
        const auto j = model ? juce::Justification::centred : juce::Justification::centredLeft;
        float y = r.getY() + 0.06f * rh;

        if (! model && ! hasLogo && image.isValid())
        {
            const float ih = 0.16f * rh;
            const float iw = ih * (float) image.getWidth() / (float) juce::jmax (1, image.getHeight());
            g.setOpacity (0.9f);
            g.drawImage (image, { r.getX(), y, iw, ih }, juce::RectanglePlacement::stretchToFit);
            g.setOpacity (1.0f);
            y += 0.16f * rh + 0.11f * rh;
        }

        g.setColour (c.withAlpha (0.92f));
        g.setFont (lookAndFeel.theme.font (f * rh, true).withExtraKerningFactor (0.06f));
        fitText (g, info.shortName.toUpperCase(), { r.getX(), y, r.getWidth(), 1.15f * f * rh }, j, 0.7f);

        if (info.description.isNotEmpty() && (! model || ! hasNameZone))
        {
            const float th = juce::jmax (0.09f * rh, 6.0f);
            g.setColour (c.withAlpha (0.8f));
            g.setFont (lookAndFeel.theme.font (th, false).withExtraKerningFactor (0.3f));
            fitText (g, info.description.toUpperCase(), { r.getX(), y + 1.2f * f * rh, r.getWidth(), 1.4f * th }, j, 0.6f);
        }
        return;
    }

    if (zone.id == "badge" || zone.id == "emblem")
    {
        const float e = 0.06f * rh;
        const float s = juce::jmax (0.0f, rh - 2.0f * e);
        const juce::Rectangle<float> square (r.getCentreX() - 0.5f * s, r.getY() + e, s, s);
        g.setColour (juce::Colour (0xff101113));
        g.fillRoundedRectangle (square, 0.12f * s);
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        g.drawRoundedRectangle (square.reduced (1.0f), 0.12f * s, 1.0f);

        if (const auto mark = brandMark(); mark.isValid())
            g.drawImage (mark, square.reduced (0.18f * s), juce::RectanglePlacement::centred);
        return;
    }

    if (zone.id == "logo")
    {
        const auto image = wordmarkFor (c);

        if (! image.isValid())
            return;

        const float a = (float) image.getWidth() / (float) (image.getHeight() < 2 ? 1 : image.getHeight());
        const float w = juce::jmin (0.95f * r.getWidth(), 0.32f * rh * a);
        g.drawImage (image, juce::Rectangle<float> (w, w / a).withCentre (r.getCentre()), juce::RectanglePlacement::stretchToFit);
    }
}

//==============================================================================
std::vector<BadgePart> badgeParts (const FaceLayout::Badge& badge, juce::Rectangle<float> rect, const Theme& theme,
                                   const juce::String& shortName, const juce::String& description)
{
    const float H = rect.getHeight();
    const bool tagline = badge.tagline == "auto" ? H >= 28.0f : badge.tagline == "true";
    const juce::Justification j = badge.align == "center"  ? juce::Justification::centred
                                  : badge.align == "right" ? juce::Justification::centredRight
                                                           : juce::Justification::centredLeft;
    const auto horizontal = juce::Justification (j.getOnlyHorizontalFlags());
    std::vector<BadgePart> parts;

    const auto addText = [&] (const juce::String& text, bool bold, float size, float kerning, float alpha, float gap) {
        const auto font = badgeFont (badge, theme, 1.3f * size, bold).withExtraKerningFactor (kerning);
        const auto ink = badge.ink.withAlpha (alpha);
        parts.push_back ({ size, gap, [=] (juce::Graphics& g, juce::Rectangle<float> r) {
                              g.setColour (ink);
                              g.setFont (font);
                              fitText (g, text, r.withTrimmedTop (-2.0f).withTrimmedBottom (-2.0f), j, 0.6f);
                          } });
    };

    const auto& kind = badge.kind;

    if (kind == "wordmark" || kind == "nameplate")
    {
        const auto image = wordmarkFor (badge.ink);
        const float h = juce::jmin (orDefault (badge.wordmarkFrac, kind == "nameplate" ? 0.16f : 0.6f) * H, 13.0f);
        const float alpha = orDefault (badge.opacity, 0.86f);
        parts.push_back ({ h, 0.0f, [=] (juce::Graphics& g, juce::Rectangle<float> r) {
                              if (! image.isValid())
                                  return;

                              const float iw = (float) juce::jmax (1, image.getWidth()), ih = (float) juce::jmax (1, image.getHeight());
                              const float w = juce::jmin (iw * h / ih, r.getWidth());
                              const float hh = ih * w / iw;
                              const float x = horizontal.testFlags (juce::Justification::horizontallyCentred) ? r.getCentreX() - 0.5f * w
                                              : horizontal.testFlags (juce::Justification::right)             ? r.getRight() - w
                                                                                                              : r.getX();
                              g.setOpacity (alpha);
                              g.drawImage (image, { x, r.getCentreY() - 0.5f * hh, w, hh }, juce::RectanglePlacement::stretchToFit);
                              g.setOpacity (1.0f);
                          } });
    }

    if (kind == "nameplate" || kind == "name")
    {
        const float frac = orDefault (badge.nameFrac, kind == "nameplate" ? 0.3f : (tagline ? 0.34f : 0.8f));
        const float size = juce::jmin (frac * H, 26.0f);
        const float alpha = orDefault (badge.opacity, 0.9f);
        addText (shortName.toUpperCase(), true, size, orDefault (badge.spacing, 0.08f), alpha, kind == "nameplate" ? 0.11f * H : 0.0f);

        if (tagline)
        {
            const float t = juce::jmax (0.36f * size, 5.6f);
            addText ((badge.taglineText.isNotEmpty() ? badge.taglineText : description).toUpperCase(), false, t, 0.32f, 0.85f * alpha, 0.7f * t);
        }
    }
    else if (kind == "text")
    {
        addText (badge.text, true, juce::jmin (orDefault (badge.textFrac, 0.42f) * H, 26.0f),
                 orDefault (badge.spacing, 0.12f), orDefault (badge.opacity, 0.92f), 0.0f);
    }
    else if (kind == "desc")
    {
        addText (description.toUpperCase(), false, juce::jmin (orDefault (badge.descFrac, 0.42f) * H, 9.0f),
                 orDefault (badge.spacing, 0.24f), orDefault (badge.opacity, 0.9f), 0.0f);
    }
    else if (kind == "inline")
    {
        const float s = juce::jmin (orDefault (badge.nameFrac, 0.55f) * H, 26.0f);
        const float kerning = orDefault (badge.spacing, 0.14f);
        const auto nameFont = badgeFont (badge, theme, 1.3f * s, true).withExtraKerningFactor (kerning);
        const auto tagFont = badgeFont (badge, theme, 0.82f * 1.3f * s, false).withExtraKerningFactor (kerning);
        const auto name = shortName.toUpperCase();
        const auto tag = (badge.taglineText.isNotEmpty() ? badge.taglineText : description).toUpperCase();
        const auto ink = badge.ink.withAlpha (orDefault (badge.opacity, 0.92f));

        parts.push_back ({ s, 0.0f, [=] (juce::Graphics& g, juce::Rectangle<float> r) {
                              const float nw = nameFont.getStringWidthFloat (name), tw = tagFont.getStringWidthFloat (tag);
                              const float gap = 0.7f * s, total = nw + gap + tw;
                              const float x = horizontal.testFlags (juce::Justification::horizontallyCentred) ? r.getCentreX() - 0.5f * total
                                              : horizontal.testFlags (juce::Justification::right)             ? r.getRight() - total
                                                                                                              : r.getX();
                              g.setColour (ink);
                              g.setFont (nameFont);
                              g.drawText (name, juce::Rectangle<float> (x, r.getY() - 2.0f, nw + 2.0f, r.getHeight() + 4.0f), juce::Justification::centredLeft, true);
                              g.setFont (tagFont);
                              g.drawText (tag, juce::Rectangle<float> (x + nw + gap, r.getY() - 2.0f, tw + 2.0f, r.getHeight() + 4.0f), juce::Justification::centredLeft, true);
                          } });
    }

    return parts;
}

void paintBadge (juce::Graphics& g, const FaceLayout::Badge& badge, juce::Rectangle<float> rect, const Theme& theme,
                 const juce::String& shortName, const juce::String& description)
{
    const float H = rect.getHeight(), W = rect.getWidth();

    if (badge.kind == "vtext")
    {
        const auto text = (badge.text == "desc" ? (badge.textValue.isNotEmpty() ? badge.textValue : description) : shortName).toUpperCase();
        const auto font = badgeFont (badge, theme, 1.3f * juce::jmin (orDefault (badge.textFrac, 0.42f) * W, 26.0f), true)
                              .withExtraKerningFactor (orDefault (badge.spacing, 0.18f));
        const auto c = rect.getCentre();
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::rotation (juce::degreesToRadians (badge.direction == "up" ? -90.0f : 90.0f), c.x, c.y));
        g.setColour (badge.ink.withAlpha (orDefault (badge.opacity, 0.9f)));
        g.setFont (font);
        fitText (g, text, juce::Rectangle<float> (H, W).withCentre (c), juce::Justification::centred, 0.6f);
        return;
    }

    if (badge.kind == "emblem")
    {
        const float side = juce::jmin (W, H);
        const auto square = juce::Rectangle<float> (side, side).withCentre (rect.getCentre());
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1b1c1f), 0.0f, square.getY(), juce::Colour (0xff0b0c0d), 0.0f, square.getBottom(), false));
        g.fillRoundedRectangle (square, 4.0f);
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        g.drawLine (square.getX() + 3.0f, square.getY() + 1.0f, square.getRight() - 3.0f, square.getY() + 1.0f, 1.0f);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.drawRoundedRectangle (square, 4.0f, 1.0f);

        if (const auto mark = brandMark(); mark.isValid())
        {
            const float w = 0.72f * side;
            const float h = w * (float) mark.getHeight() / (float) juce::jmax (1, mark.getWidth());
            g.drawImage (mark, juce::Rectangle<float> (w, h).withCentre (square.getCentre()), juce::RectanglePlacement::stretchToFit);
        }
        return;
    }

    const auto parts = badgeParts (badge, rect, theme, shortName, description);
    float total = 0.0f;

    for (const auto& part : parts)
        total += part.gap + part.height;

    float y = badge.valign == "top"      ? rect.getY()
              : badge.valign == "bottom" ? rect.getY() + H - 2.0f - total
                                         : rect.getY() + 0.5f * H - 0.5f * total;

    for (const auto& part : parts)
    {
        y += part.gap;
        part.paint (g, { rect.getX(), y, W, part.height });
        y += part.height;
    }
}

} // namespace quarnel::hw
