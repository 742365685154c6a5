#pragma once

#include "client/hw/editor/HwEditorLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace quarnel::hw
{

/** The editor's window against the user area of the display it is on: which window
    sizes fit, and the window size and resize limits cut to that area. An empty area
    (no display known) cuts nothing. Plain values. */
struct EditorScreenFit
{
    /** Whether the window at factor times the base size (each side rounded) fits. */
    static bool fits (int baseWidth, int baseHeight, double factor, juce::Rectangle<int> area) noexcept;

    /** The scale when it fits the area; otherwise the largest of the factors (smallest
        first) below it that fits, or the scale itself when none does. */
    static double scaleThatFits (int baseWidth, int baseHeight, double scale, const std::array<double, 5>& factors,
                                 juce::Rectangle<int> area) noexcept;

    /** The window after a change of the display state (EditorLayout::windowFor) with
        its maximum cut to the area at the base's aspect ratio, the minimum never above
        the maximum, and a window that would not fit brought down to the maximum. */
    static EditorLayout::WindowSize windowFor (int baseWidth, int baseHeight, int currentWidth,
                                               juce::Rectangle<int> area) noexcept;

    /** The same limits for the window's current width, keeping its size. */
    static EditorLayout::WindowSize limitsFor (int baseWidth, int baseHeight, int currentWidth,
                                               juce::Rectangle<int> area) noexcept;
};

} // namespace quarnel::hw
