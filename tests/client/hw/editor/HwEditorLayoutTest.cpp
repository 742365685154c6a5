/*
 * Checks how the editor's layout turns a unit's panel size, art size and name zones into a shape,
 * a base size and the rectangles of its parts. Two builders supply layouts: one with the product's
 * numbers, one bare for other shapes. The tests then ask for shape, ear crop, base width, base
 * height and placement, mostly in that order, because each result feeds the next. A shared helper
 * checks that the placed parts stay inside the base size, and the last test covers zero and
 * oversized dimensions.
 */
#include "client/hw/editor/HwEditorLayout.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quarnel::hw;

namespace
{
using R = juce::Rectangle<int>;

// A rack strip whose zone starts at art pixel 9.9, inside the left ear. The ear is about 113 art
// pixels wide (17 x 3200 / 482.6), so the ears are kept.
EditorLayout product()
{
    EditorLayout l;
    l.panelWidthMm = 482.6f;
    l.panelHeightMm = 44.45f;
    l.artWidth = 3200.0f;
    l.artHeight = 295.0f;
    l.zones = { { 9.9f, 40.0f, 400.0f, 200.0f } };
    // Does not set this unit's base width: a rack strip takes that from its art, which gives 1480
    // here.
    l.sizes.windowWidth = 1200.0f;
    l.paneHeight = 306.0f;
    return l;
}

// Has no zones, so on a strip wide enough to be cropped no zone holds the ears; a test adds its
// own where it needs them.
EditorLayout fixture (float wMm, float hMm, float artW, float artH)
{
    EditorLayout l;
    l.panelWidthMm = wMm;
    l.panelHeightMm = hMm;
    l.artWidth = artW;
    l.artHeight = artH;
    l.paneHeight = 306.0f;
    return l;
}

/** Every placed rectangle lies inside the base size (the cropped faceplate inside its holder's row). */
void expectInside (const EditorLayout& l, bool open, const std::string& name)
{
    // The height depends on the width and on whether the pane is open, so the width comes first
    // and both go into place unchanged.
    const int w = l.baseWidth(), h = l.baseHeightFor (w, open);
    const auto p = l.place (w, h, open);
    const R base { 0, 0, w, h };

    EXPECT_EQ (p.content, base) << name;
    // A cropped faceplate is wider than its holder on purpose, so the holder is tested in its
    // place.
    for (const auto& r : { p.menuBar, p.infoBar, p.cropped ? p.earHolder : p.faceplate })
        EXPECT_TRUE (base.contains (r)) << name << " " << r.toString();
    // Tray and pane are tested only when they are shown.
    if (p.trayVisible)
        EXPECT_TRUE (base.contains (p.tray)) << name << " tray " << p.tray.toString();
    if (open)
        EXPECT_TRUE (base.contains (p.displayPane)) << name << " pane " << p.displayPane.toString();
    EXPECT_LE (p.faceplate.getBottom(), p.infoBar.getY()) << name;
}
} // namespace

TEST (EditorLayout, TheProduct)
{
    const auto l = product();
    EXPECT_EQ (l.shape(), EditorLayout::rackStrip);
    EXPECT_EQ (l.earCrop(), 0.0f) << "the name block starts inside the left ear";
    // The strip is drawn 132 high, so its width is 132 x 3200 / 295 = 1431.86; with 24 of margin
    // on both sides that is 1479.86, rounded to 1480.
    ASSERT_EQ (l.baseWidth(), 1480);

    const auto unit = l.unitArea (1480, true);
    EXPECT_NEAR (unit.getX(), 24.07f, 0.01f);
    EXPECT_FLOAT_EQ (unit.getY(), 70.0f);
    EXPECT_NEAR (unit.getWidth(), 132.0f * 3200.0f / 295.0f, 0.01f);
    EXPECT_NEAR (unit.getHeight(), 132.0f, 1e-3f);

    // Down the window: faceplate from 70 to 202, a gap of 14, the pane from 216 to 522, a gap of
    // 14, the info bar from 536 to 562, and 14 below it make 576.
    EXPECT_EQ (l.baseHeightFor (1480, true), 576);
    const auto open = l.place (1480, 576, true);
    EXPECT_EQ (open.faceplate, R (24, 70, 1432, 132));
    EXPECT_EQ (open.displayPane, R (24, 216, 1432, 306));
    EXPECT_EQ (open.infoBar, R (24, 536, 1432, 26));
    EXPECT_EQ (open.menuBar, R (0, 0, 1480, 52));
    EXPECT_FALSE (open.trayVisible);
    EXPECT_FALSE (open.cropped);
    EXPECT_FALSE (open.stacked);

    // A current width of 0 means no window yet and gives scale 1. The limits are 0.75 and 2 times
    // the base: 1110 x 432 and 2960 x 1152.
    const auto window = EditorLayout::windowFor (1480, 576, 0);
    EXPECT_EQ (R (0, 0, window.width, window.height), R (0, 0, 1480, 576));
    EXPECT_EQ (R (0, 0, window.minWidth, window.minHeight), R (0, 0, 1110, 432));
    EXPECT_EQ (R (0, 0, window.maxWidth, window.maxHeight), R (0, 0, 2960, 1152));

    // Without the pane the info bar moves up to 216, so the height is 216 + 26 + 14 = 256.
    EXPECT_EQ (l.baseHeightFor (1480, false), 256);
    EXPECT_EQ (l.place (1480, 256, false).infoBar, R (24, 216, 1432, 26));

    // Closing the pane at 150 % keeps the width and the scale.
    const auto closed = EditorLayout::windowFor (1480, 256, 2220);
    // 2220 / 1480 is a scale of 1.5, and 256 x 1.5 = 384.
    EXPECT_EQ (closed.width, 2220);
    EXPECT_EQ (closed.height, 384);

    expectInside (l, true, "product open");
    expectInside (l, false, "product closed");
}

TEST (EditorLayout, Shapes)
{
    struct Case
    {
        float wMm, hMm;
        EditorLayout::Shape shape;
    };

    // The proportion of width to height decides: 1.19 is still square, 1.33 narrow, 3 wide and
    // 10.9 a rack strip. A panel without a height has no proportion and falls back to wide.
    const Case cases[] = {
        { 0, 0, EditorLayout::wide },
        { 300, 0, EditorLayout::wide },
        { 100, 100, EditorLayout::square },
        { 119, 100, EditorLayout::square },
        { 200, 150, EditorLayout::narrow },
        { 482.6f, 44.45f, EditorLayout::rackStrip },
        { 600, 200, EditorLayout::wide },
    };

    for (const auto& c : cases)
        EXPECT_EQ (fixture (c.wMm, c.hMm, 100, 100).shape(), c.shape) << c.wMm << " x " << c.hMm;
}

TEST (EditorLayout, RackStripWithCroppedEars)
{
    auto l = fixture (482.6f, 44.45f, 3200.0f, 200.0f);
    // From 400 to 700, clear of both ears, so this zone allows the crop.
    l.zones = { { 400.0f, 50.0f, 300.0f, 100.0f } };

    // The ear is 17 mm of the panel in art pixels, rounded to whole ones: 112.72 becomes 113.
    const float crop = std::round (17.0f * 3200.0f / 482.6f);
    ASSERT_EQ (l.earCrop(), crop);
    // Both ears go: 3200 - 226 = 2974 visible pixels, times 132 / 200 is 1962.84, plus 48 of
    // margins rounds to 2011.
    EXPECT_EQ (l.baseWidth(), (int) std::nearbyint ((3200.0f - 2 * crop) * 132.0f / 200.0f + 48.0f))
        << "the base width follows the visible width";

    const int w = l.baseWidth(), h = l.baseHeightFor (w, true);
    const auto p = l.place (w, h, true);
    ASSERT_TRUE (p.cropped);
    EXPECT_EQ (p.earHolder.getHeight(), 132);
    EXPECT_LT (p.faceplate.getX(), 0) << "the faceplate starts left of its holder";
    EXPECT_GT (p.faceplate.getWidth(), p.earHolder.getWidth());
    // The overhang is the same left and right, about 74.6 each, so the extra width is twice the
    // negative x. The tolerance of 1 allows for rounding to whole pixels.
    EXPECT_NEAR (p.faceplate.getWidth() - p.earHolder.getWidth(), -2 * p.faceplate.getX(), 1.0);
    expectInside (l, true, "cropped");

    // A zone in an ear, or a strip of 470 mm or less, keeps the ears.
    l.zones.push_back ({ 3180.0f, 10.0f, 10.0f, 10.0f });
    // The right ear starts at 3200 - 113 = 3087, and this zone lies at 3180.
    EXPECT_EQ (l.earCrop(), 0.0f);
    l.zones.pop_back();
    l.panelWidthMm = 470.0f;
    EXPECT_EQ (l.earCrop(), 0.0f);
}

TEST (EditorLayout, NarrowWideAndSquare)
{
    // Narrow: the pane's height sets the scale whether the pane is open or not.
    auto narrow = fixture (200.0f, 128.5f, 1000.0f, 640.0f);
    ASSERT_EQ (narrow.shape(), EditorLayout::narrow);
    EXPECT_EQ (narrow.unitArea (1200, true), narrow.unitArea (1200, false));
    const auto unit = narrow.unitArea (1200, true);
    // The height left for the face is 920 - 28 - 444 = 448, which over 128.5 mm gives about 3.49
    // pixels per mm, just under the limit of 3.6.
    const float pxPerMm = std::min ((920.0f - 28.0f - (70.0f + 14.0f + 306.0f + 28.0f + 26.0f)) / 128.5f, 3.6f);
    EXPECT_FLOAT_EQ (unit.getWidth(), pxPerMm * 200.0f);
    EXPECT_FLOAT_EQ (unit.getX(), 24.0f + (1152.0f - unit.getWidth()) / 2.0f);
    const auto tray = narrow.trayArea (1200, true);
    // The tray spans the full content width and reaches 14 above and 14 below the face.
    EXPECT_EQ (tray, juce::Rectangle<float> (24.0f, 56.0f, 1152.0f, unit.getHeight() + 28.0f));
    EXPECT_FLOAT_EQ (narrow.displayArea (1200, true).getY(), 70.0f + unit.getHeight() + 28.0f + 14.0f);
    EXPECT_EQ (narrow.baseHeightFor (1200, false), (int) std::nearbyint (70.0f + unit.getHeight() + 28.0f + 28.0f + 26.0f));
    EXPECT_TRUE (narrow.place (1200, 700, true).trayVisible);
    expectInside (narrow, true, "narrow open");
    expectInside (narrow, false, "narrow closed");

    // Wide, and without any panel size: the art's aspect, 0.3 without art.
    auto wide = fixture (600.0f, 200.0f, 1200.0f, 400.0f);
    // The face fills the width between the margins, and its height follows the art: 1152 x 400 /
    // 1200 = 384.
    EXPECT_EQ (wide.unitArea (1200, true), juce::Rectangle<float> (24.0f, 70.0f, 1152.0f, 384.0f));
    expectInside (wide, true, "wide");
    auto bare = fixture (0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ (bare.unitArea (1200, true).getHeight(), 0.3f * 1152.0f);
    EXPECT_EQ (bare.baseWidth(), 1200);

    // Square: always 760 high; the tray at the margin beside the pane, centred without it.
    auto square = fixture (200.0f, 200.0f, 800.0f, 800.0f);
    ASSERT_EQ (square.shape(), EditorLayout::square);
    EXPECT_EQ (square.baseHeightFor (1200, true), 760);
    EXPECT_EQ (square.baseHeightFor (1200, false), 760);
    const auto open = square.trayArea (1200, true), closed = square.trayArea (1200, false);
    EXPECT_FLOAT_EQ (open.getX(), 24.0f);
    EXPECT_FLOAT_EQ (closed.getCentreX(), 600.0f);
    // 760 less the 70 at the top and the 14 + 26 + 14 at the bottom leaves 636, with or without
    // the pane.
    EXPECT_FLOAT_EQ (open.getHeight(), 760.0f - 70.0f - 14.0f - 26.0f - 14.0f);
    EXPECT_FLOAT_EQ (square.displayArea (1200, true).getX(), open.getRight() + 16.0f);
    const auto face = square.unitArea (1200, true);
    EXPECT_FLOAT_EQ (face.getRight(), open.getRight() - 20.0f) << "the face fits its case";
    const auto p = square.place (1200, 760, true);
    EXPECT_TRUE (p.trayVisible && p.traySquare && p.stacked);
    expectInside (square, true, "square open");
    expectInside (square, false, "square closed");
}

TEST (EditorLayout, DescriptionsThatWouldDivideByZero)
{
    // A rack strip whose art has a width but no height.
    auto rack = fixture (482.6f, 44.45f, 3200.0f, 0.0f);
    const auto unit = rack.unitArea (rack.baseWidth(), true);
    EXPECT_TRUE (std::isfinite (unit.getWidth()) && std::isfinite (unit.getX()));
    // With an art height of 0 the strip's width would be a division by zero, so the base width
    // falls back to 1200.
    EXPECT_EQ (rack.baseWidth(), 1200);

    // A square unit whose art has a width but no height, or no art at all: its face
    // takes the panel's proportions and fits the case.
    for (const float artW : { 800.0f, 0.0f })
    {
        // The two widths differ in kind: 800 / 0 would be infinite and 0 / 0 not a number, and
        // both must end in the same finite face.
        auto square = fixture (200.0f, 200.0f, artW, 0.0f);
        const auto face = square.unitArea (1200, true);
        EXPECT_TRUE (std::isfinite (face.getWidth())) << artW;
        EXPECT_FLOAT_EQ (face.getRight(), square.trayArea (1200, true).getRight() - 20.0f) << artW;
        expectInside (square, true, "square without art height");
    }

    // A narrow unit under a pane too tall for the window's budget: no negative size.
    auto narrow = fixture (200.0f, 128.5f, 1000.0f, 640.0f);
    narrow.paneHeight = 2000.0f;
    // 892 - (70 + 14 + 2000 + 28 + 26) is -1246, so the scale is held at 0.
    EXPECT_EQ (narrow.unitArea (1200, true).getWidth(), 0.0f);

    // No base width yet: the window keeps scale 1.
    EXPECT_EQ (EditorLayout::windowFor (0, 0, 500).width, 0);
}
