#include "client/hw/editor/HwEditorScreenFit.h"

#include <algorithm>

namespace quarnel::hw
{

bool EditorScreenFit::fits (int baseWidth, int baseHeight, double factor, juce::Rectangle<int> area) noexcept
{
    if (area.isEmpty())
        return true;

    return EditorLayout::roundEven (baseWidth * factor) <= area.getWidth()
           && EditorLayout::roundEven (baseHeight * factor) <= area.getHeight();
}

double EditorScreenFit::scaleThatFits (int baseWidth, int baseHeight, double scale, const std::array<double, 5>& factors,
                                       juce::Rectangle<int> area) noexcept
{
    if (fits (baseWidth, baseHeight, scale, area))
        return scale;

    for (auto f = factors.rbegin(); f != factors.rend(); ++f)
        if (*f < scale && fits (baseWidth, baseHeight, *f, area))
            return *f;

    return scale;
}

EditorLayout::WindowSize EditorScreenFit::limitsFor (int baseWidth, int baseHeight, int currentWidth,
                                                     juce::Rectangle<int> area) noexcept
{
    auto w = EditorLayout::windowFor (baseWidth, baseHeight, currentWidth);

    if (area.isEmpty() || baseWidth <= 0 || baseHeight <= 0
        || (w.maxWidth <= area.getWidth() && w.maxHeight <= area.getHeight()))
        return w;

    // The largest window of the base's shape inside the area, in whole pixels.
    const juce::int64 aw = area.getWidth(), ah = area.getHeight();

    if (aw * baseHeight <= ah * baseWidth)
    {
        w.maxWidth = (int) aw;
        w.maxHeight = (int) (aw * baseHeight / baseWidth);
    }
    else
    {
        w.maxWidth = (int) (ah * baseWidth / baseHeight);
        w.maxHeight = (int) ah;
    }

    w.minWidth = std::min (w.minWidth, w.maxWidth);
    w.minHeight = std::min (w.minHeight, w.maxHeight);
    return w;
}

EditorLayout::WindowSize EditorScreenFit::windowFor (int baseWidth, int baseHeight, int currentWidth,
                                                     juce::Rectangle<int> area) noexcept
{
    auto w = limitsFor (baseWidth, baseHeight, currentWidth, area);

    if (w.width > w.maxWidth || w.height > w.maxHeight)
    {
        w.width = w.maxWidth;
        w.height = w.maxHeight;
    }

    return w;
}

} // namespace quarnel::hw
