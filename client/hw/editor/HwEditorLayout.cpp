/*
 * Turns a panel's proportions into pixel rectangles for the editor. of() fills the inputs except
 * paneHeight, which the caller sets before asking for sizes; baseWidth() then gives the width that
 * baseHeightFor() and place() work from. shape() selects the branch in most of the steps.
 * unitArea() and trayArea() call each other without looping, because a narrow tray is wrapped
 * round its unit while a square unit is set into its tray. Areas stay in floats until place()
 * rounds them, so rounding errors do not add up.
 */
#include "client/hw/editor/HwEditorLayout.h"

#include "client/hw/face/HwFace.h"
#include "client/hw/face/HwTheme.h"

#include <algorithm>
#include <cmath>

namespace quarnel::hw
{

namespace
{
    // Shape thresholds, in panel millimetres (the square one a width-to-height ratio).
    constexpr float squareBelowRatio = 1.2f;
    constexpr float narrowBelowMm = 300.0f;
    constexpr float rackStripBelowMm = 60.0f;
    constexpr float earCropAboveMm = 470.0f; // only a rack strip wider than this loses its ears
    constexpr float earMm = 17.0f;           // cut from each side then

    constexpr float fallbackAspect = 0.3f;    // height over width with neither art nor panel size
    constexpr float fallbackRackRatio = 0.1f; // a rack strip's height over visible width without art

    // Layout pixels at scale 1.
    constexpr float rackFaceHeight = 132.0f;      // a rack strip's faceplate is at least this high
    constexpr float squareBaseHeight = 760.0f;    // a square unit's window
    constexpr float narrowMaxBaseHeight = 920.0f; // the window a narrow unit's scale is chosen to fit
    constexpr float narrowMaxPxPerMm = 3.6f;
    constexpr float narrowTrayPad = 14.0f; // the tray above and below a narrow unit
    constexpr float narrowTrayExtra = 2.0f * narrowTrayPad;
    constexpr float squareTrayPadX = 20.0f;   // the case left and right of a square unit
    constexpr float squareTrayPadY = 40.0f;   // and above and below it
    constexpr float squareDisplayGap = 16.0f; // the tray to the display pane beside it
} // namespace

int EditorLayout::roundEven (double v) noexcept
{
    return (int) std::nearbyint (v); // the default rounding mode: to nearest, halves to even
}

juce::Rectangle<int> EditorLayout::roundEven (juce::Rectangle<float> r) noexcept
{
    // Right and bottom edges are not rounded themselves: x 10.4 with width 20.4 gives 10 and 20,
    // so the right edge lands on 30 although 30.8 is nearer to 31.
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

    // A missing panel size counts as wide, which also keeps the division below away from zero.
    if (w <= 0.0f || h <= 0.0f)
        return wide;

    // The order of the tests decides. A 100 x 100 mm panel is square although it is also below the
    // narrow limit, and a 250 x 50 mm one is narrow although it is low enough for a rack strip. A
    // 482 x 44 mm panel passes both tests and becomes a rack strip.
    if (w / h < squareBelowRatio)
        return square;

    if (w < narrowBelowMm)
        return narrow;

    if (h < rackStripBelowMm)
        return rackStrip;

    return wide;
}

float EditorLayout::earCrop() const noexcept
{
    if (shape() != rackStrip || panelWidthMm <= earCropAboveMm || artWidth <= 0.0f)
        return 0.0f;

    // Converts millimetres to art pixels: for a 482 mm panel drawn 2410 pixels wide, 17 mm become
    // 85 pixels.
    const float crop = std::round (earMm * artWidth / panelWidthMm);

    // One zone reaching into either ear cancels the crop on both sides, so the face stays
    // symmetrical. A zone that starts exactly at the cut does not count.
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

    return fallbackAspect;
}

float EditorLayout::squareHeight() const noexcept
{
    // What the fixed window height leaves for the case: with the default sizes 760 - 70 - 14 - 26
    // - 14 = 636.
    return squareBaseHeight - top() - sizes.gapUnitDisplay - sizes.infoBarHeight - sizes.infoBarGap;
}

int EditorLayout::baseWidth() const noexcept
{
    const int minimum = roundEven (sizes.windowWidth);

    if (shape() != rackStrip || artHeight <= 0.0f)
        return minimum;

    // The base grows until the visible art is 132 pixels high. Art of 2410 x 220 with 85 cropped
    // from each side shows 2240, which scales to 1344; two margins of 24 make the base 1392.
    // Shorter strips stay at the theme's window width.
    const float visible = artWidth - 2.0f * earCrop();
    const float side = sizes.sideMargin;
    const int candidate = roundEven (std::max (visible * rackFaceHeight / artHeight, sizes.windowWidth - 2.0f * side) + 2.0f * side);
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
            float ratio = visible > 0.0f ? artHeight / visible : fallbackRackRatio;

            if (ratio <= 0.0f) // art with a width but no height
                ratio = fallbackRackRatio;

            // The same rule as in baseWidth(), and the two must change together: the 2240 x 220
            // example gives 1344 again, which exactly fills a base of 1392 between its margins.
            const float w = std::max (rackFaceHeight / ratio, sizes.windowWidth - 2.0f * side);
            return { side + (inner - w) / 2.0f, top(), w, ratio * w };
        }

        case narrow:
        {
            // Everything in the window's height except the unit and its tray, as baseHeightFor()
            // adds it up for an open pane. The pane is reserved even while hidden, so the unit
            // keeps its scale when the display opens or closes.
            const float reserved = top() + sizes.gapUnitDisplay + paneHeight + 2.0f * sizes.infoBarGap + sizes.infoBarHeight;
            // With default sizes and a pane of 300, 438 is reserved and 920 - 28 - 438 = 454
            // remains; a panel 128.5 mm high then gets about 3.53 pixels per mm. The lower limit
            // turns a negative remainder, from a very high pane, into an empty unit. narrow
            // implies a panel height above 0.
            const float pxPerMm = juce::jlimit (0.0f, narrowMaxPxPerMm, (narrowMaxBaseHeight - narrowTrayExtra - reserved) / panelHeightMm);
            const float w = std::min (pxPerMm * panelWidthMm, inner);
            // The height follows aspect(), which prefers the art, so art that is proportionally
            // taller than the panel can exceed the height budgeted above.
            return { side + (inner - w) / 2.0f, top(), w, aspect() * w };
        }

        case square:
        {
            const auto tray = trayArea (base, displayShown);
            // With default sizes 636 - 80 = 556; the width follows from the aspect, the reverse of
            // the other shapes.
            const float h = tray.getHeight() - 2.0f * squareTrayPadY;
            return { tray.getX() + squareTrayPadX, tray.getY() + squareTrayPadY, h / aspect(), h };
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
        return { side, unit.getY() - narrowTrayPad, (float) base - 2.0f * side, unit.getHeight() + narrowTrayExtra };
    }

    if (shape() == square)
    {
        // The inverse of the unit's inset in unitArea(): an aspect of 1 gives 556 + 40 = 596. Both
        // sides must use the same paddings and aspect().
        const float width = (squareHeight() - 2.0f * squareTrayPadY) / aspect() + 2.0f * squareTrayPadX;
        // Beside a visible pane the case moves to the left margin; alone it is centred, at x 302
        // for a base of 1200.
        const float x = displayShown ? side : ((float) base - width) / 2.0f;
        return { x, top(), width, squareHeight() };
    }

    // Rack strips and wide panels have no tray; place() marks it invisible.
    return {};
}

juce::Rectangle<float> EditorLayout::displayArea (int base, bool displayShown) const noexcept
{
    const float side = sizes.sideMargin;

    if (shape() == square)
    {
        const auto tray = trayArea (base, displayShown);
        // The pane takes the rest of the row: after a case of 596 it starts at 636 and is 540 wide
        // in a base of 1200.
        const float x = tray.getRight() + squareDisplayGap;
        return { x, top(), (float) base - side - x, squareHeight() };
    }

    const float unitHeight = unitArea (base, displayShown).getHeight() + (shape() == narrow ? narrowTrayExtra : 0.0f);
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
    // The pane lies beside a square unit, so opening it does not change the height.
    if (shape() == square)
        return (int) squareBaseHeight;

    // For these shapes unitArea() ignores its flag, so opening adds exactly the gap and the pane.
    // The sum has to match displayArea(), or the pane would no longer end one infoBarGap above the
    // help line.
    const float h = unitArea (base, open).getHeight() + (shape() == narrow ? narrowTrayExtra : 0.0f);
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
        // Scales the whole art so that only its visible part fills the unit: 1344 / 2240 = 0.6.
        // The faceplate is then 1446 wide and starts at -51, relative to earHolder, which hides 51
        // pixels on each side. Without a crop the faceplate is in content coordinates instead.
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
    // Anchored to the bottom, so baseHeight must come from baseHeightFor() with the same display
    // state; otherwise the line can overlap the pane.
    p.infoBar = roundEven ({ side, (float) baseHeight - sizes.infoBarGap - sizes.infoBarHeight,
                             (float) base - 2.0f * side, sizes.infoBarHeight });
    return p;
}

EditorLayout::WindowSize EditorLayout::windowFor (int base, int baseHeight, int currentWidth) noexcept
{
    // The base width does not depend on the display state, so the scale carries over and only the
    // height changes: 1500 over a base of 1200 is 1.25, and a base height of 600 becomes 750.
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
