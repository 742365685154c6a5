#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace quarnel::hw
{

struct FaceLayout;
struct Theme;

/** The editor's layout rules: from the panel's shape (its size in millimetres and
    its art), the theme's sizes and the display pane's height, the base size of the
    editor and the areas of the menu bar, unit, tray, display pane and help line, in
    base pixels. Plain values, no components.

    Shapes: a 19-inch rack strip, a wide panel, a narrow module or a square desktop
    unit. A rack strip wider than 470 mm loses its ears (17 mm a side) unless a brand
    zone reaches into them. */
struct EditorLayout
{
    enum Shape : int
    {
        wide = 0,
        narrow = 1,
        rackStrip = 2,
        square = 3
    };

    /** The theme sizes the layout reads, at their built-in defaults. */
    struct Sizes
    {
        float windowWidth = 1200.0f;
        float sideMargin = 24.0f;
        float menuBarHeight = 52.0f;
        float gapBarUnit = 18.0f;
        float gapUnitDisplay = 14.0f;
        float earWidth = 40.0f;
        float infoBarHeight = 26.0f;
        float infoBarGap = 14.0f;
    };

    /** Where each component goes, in base pixels (integers, halves rounded to even). */
    struct Placement
    {
        juce::Rectangle<int> content, menuBar, tray, earHolder, faceplate, displayPane, infoBar;
        bool trayVisible = false;
        bool traySquare = false;
        bool cropped = false; // faceplate inside earHolder, wider than it
        bool stacked = false; // the display pane's stacked flag
    };

    /** The window's size and resize limits after the display pane opened or closed. */
    struct WindowSize
    {
        int width = 0, height = 0;
        int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    };

    // Inputs
    float panelWidthMm = 0.0f, panelHeightMm = 0.0f;
    float artWidth = 0.0f, artHeight = 0.0f;
    std::vector<juce::Rectangle<float>> zones; // brand zones, art pixels
    Sizes sizes;
    float paneHeight = 0.0f; // the display pane's preferred height

    /** The inputs of a controls description and a theme; the pane's height is the caller's. */
    static EditorLayout of (const FaceLayout& face, const Theme& theme);

    Shape shape() const noexcept;

    /** Art pixels cut from each side; 0 unless the ears are cropped. */
    float earCrop() const noexcept;

    /** The art's height over its width; where the art gives none, the panel's, else 0.3. */
    float aspect() const noexcept;

    int baseWidth() const noexcept;
    int baseHeightFor (int baseWidth, bool open) const noexcept;

    juce::Rectangle<float> unitArea (int baseWidth, bool displayShown) const noexcept;
    juce::Rectangle<float> trayArea (int baseWidth, bool displayShown) const noexcept;
    juce::Rectangle<float> displayArea (int baseWidth, bool displayShown) const noexcept;
    float faceHeight (int baseWidth, bool displayShown) const noexcept;

    Placement place (int baseWidth, int baseHeight, bool displayShown) const noexcept;

    /** The window after a change of the display state: the same scale as currentWidth
        shows (1 when there is no width yet), limits from 0.75 to 2 times the base. */
    static WindowSize windowFor (int baseWidth, int baseHeight, int currentWidth) noexcept;

    /** Rounds each of x, y, width and height to the nearest integer, halves to even. */
    static juce::Rectangle<int> roundEven (juce::Rectangle<float> r) noexcept;
    static int roundEven (double v) noexcept;

private:
    float top() const noexcept { return sizes.menuBarHeight + sizes.gapBarUnit; }
    float squareHeight() const noexcept;
};

} // namespace quarnel::hw
