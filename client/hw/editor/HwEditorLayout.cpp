#include "client/hw/editor/HwEditorLayout.h"

#include "client/hw/face/HwFace.h"
#include "client/hw/face/HwTheme.h"

#include <algorithm>
#include <cmath>

namespace quarnel::hw
{

int EditorLayout::roundEven (double v) noexcept
{
    return (int) std::nearbyint (v);   // the default rounding mode: to nearest, halves to even
}

juce::Rectangle<int> EditorLayout::roundEven (juce::Rectangle<float> r) noexcept
{
    return { roundEven (r.getX()), roundEven (r.getY()), roundEven (r.getWidth()), roundEven (r.getHeight()) };
}

EditorLayout EditorLayout::of (const FaceLayout& face, const Theme& theme)
{
    EditorLayout l;
    l.panelWidthMm = face.panelMm.x;
    l.panelHeightMm = face.panelMm.y;
    l.artWidth = face.artWidth;
    l.artHeight = face.artHeight;

    for (const auto& zone : face.zones)
        l.zones.push_back (zone.rect);

    l.sizes.windowWidth = theme.windowWidth;
    l.sizes.sideMargin = theme.sideMargin;
    l.sizes.menuBarHeight = theme.menuBarHeight;
    l.sizes.gapBarUnit = theme.gapBarUnit;
    l.sizes.gapUnitDisplay = theme.gapUnitDisplay;
    l.sizes.earWidth = theme.earWidth;
    l.sizes.infoBarHeight = theme.infoBarHeight;
    l.sizes.infoBarGap = theme.infoBarGap;
    return l;
}

EditorLayout::Shape EditorLayout::shape() const noexcept
{
    const float w = panelWidthMm, h = panelHeightMm;

    if (w <= 0.0f || h <= 0.0f)
        return wide;

    if (w / h < 1.2f)
        return square;

    if (w < 300.0f)
        return narrow;

    if (h < 60.0f)
        return rackStrip;

    return wide;
}

float EditorLayout::earCrop() const noexcept
{
    if (shape() != rackStrip || panelWidthMm <= 470.0f || artWidth <= 0.0f)
        return 0.0f;

    const float crop = std::round (17.0f * artWidth / panelWidthMm);

    for (const auto& zone : zones)
        if (zone.getX() < crop || zone.getRight() > artWidth - crop)
            return 0.0f;

    return crop;
}

float EditorLayout::aspect() const noexcept
{
    // One fallback for the unit and the tray, so that a square unit's face always
    // fits its case: the panel's own proportions where the art gives none.
    if (artWidth > 0.0f && artHeight > 0.0f)
        return artHeight / artWidth;

    if (panelWidthMm > 0.0f && panelHeightMm > 0.0f)
        return panelHeightMm / panelWidthMm;

    return 0.3f;
}

float EditorLayout::squareHeight() const noexcept
{
    return 760.0f - top() - sizes.gapUnitDisplay - sizes.infoBarHeight - sizes.infoBarGap;
}

int EditorLayout::baseWidth() const noexcept
{
    const int minimum = roundEven (sizes.windowWidth);

    if (shape() != rackStrip || artHeight <= 0.0f)
        return minimum;

    const float visible = artWidth - 2.0f * earCrop();
    const float side = sizes.sideMargin;
    const int candidate = roundEven (std::max (visible * 132.0f / artHeight, sizes.windowWidth - 2.0f * side) + 2.0f * side);
    return std::max (candidate, minimum);
}

juce::Rectangle<float> EditorLayout::unitArea (int base, bool displayShown) const noexcept
{
    const float side = sizes.sideMargin;
    const float inner = (float) base - 2.0f * side;

    switch (shape())
    {
        case rackStrip:
        {
            const float visible = artWidth - 2.0f * earCrop();
            float ratio = visible > 0.0f ? artHeight / visible : 0.1f;

            if (ratio <= 0.0f)   // art with a width but no height
                ratio = 0.1f;

            const float w = std::max (132.0f / ratio, sizes.windowWidth - 2.0f * side);
            return { side + (inner - w) / 2.0f, top(), w, ratio * w };
        }

        case narrow:
        {
            const float reserved = top() + sizes.gapUnitDisplay + paneHeight + 2.0f * sizes.infoBarGap + sizes.infoBarHeight;
            const float pxPerMm = juce::jlimit (0.0f, 3.6f, (920.0f - 28.0f - reserved) / panelHeightMm);
            const float w = std::min (pxPerMm * panelWidthMm, inner);
            return { side + (inner - w) / 2.0f, top(), w, aspect() * w };
        }

        case square:
        {
            const auto tray = trayArea (base, displayShown);
            const float h = tray.getHeight() - 80.0f;
            return { tray.getX() + 20.0f, tray.getY() + 40.0f, h / aspect(), h };
        }

        case wide:
        default:
            return { side, top(), inner, aspect() * inner };
    }
}

juce::Rectangle<float> EditorLayout::trayArea (int base, bool displayShown) const noexcept
{
    const float side = sizes.sideMargin;

    if (shape() == narrow)
    {
        const auto unit = unitArea (base, displayShown);
        return { side, unit.getY() - 14.0f, (float) base - 2.0f * side, unit.getHeight() + 28.0f };
    }

    if (shape() == square)
    {
        const float width = (squareHeight() - 80.0f) / aspect() + 40.0f;
        const float x = displayShown ? side : ((float) base - width) / 2.0f;
        return { x, top(), width, squareHeight() };
    }

    return {};
}

juce::Rectangle<float> EditorLayout::displayArea (int base, bool displayShown) const noexcept
{
    const float side = sizes.sideMargin;

    if (shape() == square)
    {
        const auto tray = trayArea (base, displayShown);
        const float x = tray.getRight() + 16.0f;
        return { x, top(), (float) base - side - x, squareHeight() };
    }

    const float unitHeight = unitArea (base, displayShown).getHeight() + (shape() == narrow ? 28.0f : 0.0f);
    return { side, top() + unitHeight + sizes.gapUnitDisplay, (float) base - 2.0f * side, paneHeight };
}

float EditorLayout::faceHeight (int base, bool displayShown) const noexcept
{
    if (shape() == narrow || shape() == square)
        return trayArea (base, displayShown).getHeight();

    return unitArea (base, displayShown).getHeight();
}

int EditorLayout::baseHeightFor (int base, bool open) const noexcept
{
    if (shape() == square)
        return 760;

    const float h = unitArea (base, open).getHeight() + (shape() == narrow ? 28.0f : 0.0f);
    const float d = open ? sizes.gapUnitDisplay + paneHeight : 0.0f;
    return roundEven (top() + h + d + 2.0f * sizes.infoBarGap + sizes.infoBarHeight);
}

EditorLayout::Placement EditorLayout::place (int base, int baseHeight, bool displayShown) const noexcept
{
    Placement p;
    const float side = sizes.sideMargin;
    const auto s = shape();
    const auto unit = unitArea (base, displayShown);

    p.content = { 0, 0, base, baseHeight };
    p.menuBar = { 0, 0, base, roundEven (sizes.menuBarHeight) };
    p.trayVisible = s == narrow || s == square;
    p.traySquare = s == square;
    p.tray = roundEven (trayArea (base, displayShown));

    const float crop = earCrop();

    if (crop > 0.0f && artWidth > 0.0f)
    {
        const float scale = unit.getWidth() / (artWidth - 2.0f * crop);
        p.cropped = true;
        p.earHolder = roundEven (unit);
        p.faceplate = roundEven ({ -(crop * scale), 0.0f, artWidth * scale, unit.getHeight() });
    }
    else
    {
        p.faceplate = roundEven (unit);
    }

    p.stacked = s == square;
    p.displayPane = roundEven (displayArea (base, displayShown));
    p.infoBar = roundEven ({ side, (float) baseHeight - sizes.infoBarGap - sizes.infoBarHeight,
                             (float) base - 2.0f * side, sizes.infoBarHeight });
    return p;
}

EditorLayout::WindowSize EditorLayout::windowFor (int base, int baseHeight, int currentWidth) noexcept
{
    const double scale = currentWidth > 0 && base > 0 ? (double) currentWidth / base : 1.0;
    WindowSize w;
    w.width = roundEven (base * scale);
    w.height = roundEven (baseHeight * scale);
    w.minWidth = roundEven (base * 0.75);
    w.minHeight = roundEven (baseHeight * 0.75);
    w.maxWidth = 2 * base;
    w.maxHeight = 2 * baseHeight;
    return w;
}

} // namespace quarnel::hw
