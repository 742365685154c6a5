#pragma once

// What a component and its children ask to repaint, collected as a window's peer collects
// it, and a paint of just those areas as the peer does it: a component painted without a
// window hears nothing of its repaints otherwise.
#include <juce_gui_basics/juce_gui_basics.h>

namespace quarnel::test
{

/** Installed as the component's cached image (the component owns it); the component must
    be visible, as in a window, or it asks for nothing. */
struct DirtyAreas : juce::CachedComponentImage
{
    explicit DirtyAreas (juce::Component& c) : owner (c) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.add (owner.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return true;
    }
    void releaseResources() override {}

    /** Paints the areas asked for since the last call into the image (the component at a
        scale): each cleared, then the component painted clipped to them all. Returns the
        share of the image repainted, and the number of areas through `count`. */
    double repaintInto (juce::Image& image, float scale, int* count = nullptr)
    {
        auto asked = areas;
        areas.clear();
        asked.consolidate();

        if (count != nullptr)
            *count = asked.getNumRectangles();

        if (asked.isEmpty())
            return 0.0;

        juce::RectangleList<int> device;

        for (const auto& r : asked)
        {
            const auto d = (r.toFloat() * scale).getSmallestIntegerContainer();
            image.clear (d);
            device.add (d);
        }

        juce::Graphics g (image);
        g.reduceClipRegion (device);
        g.addTransform (juce::AffineTransform::scale (scale));
        owner.paintEntireComponent (g, false);
        double pixels = 0.0;

        for (const auto& r : device)
            pixels += (double) r.getWidth() * r.getHeight();

        return pixels / ((double) image.getWidth() * image.getHeight());
    }

    juce::Component& owner;
    juce::RectangleList<int> areas;
};

} // namespace quarnel::test
