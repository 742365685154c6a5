#pragma once

// Renders components into images with JUCE's software renderer (no display
// needed) and writes them as PNGs into <build>/renders, to be looked at.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <vector>

#ifndef QN_RENDER_DIR
 #define QN_RENDER_DIR "renders"
#endif

namespace quarnel::test
{

/** The folder renders are written to, created when missing. */
inline juce::File renderFolder()
{
    const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile (QN_RENDER_DIR);
    dir.createDirectory();
    return dir;
}

/** The component and its children painted at `scale` into an ARGB software
    image of the component's size times the scale (rounded). */
inline juce::Image renderComponent (juce::Component& component, float scale = 1.0f)
{
    const auto w = juce::jmax (1, juce::roundToInt ((float) component.getWidth() * scale));
    const auto h = juce::jmax (1, juce::roundToInt ((float) component.getHeight() * scale));
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, false);
    return image;
}

/** Anything drawn by `paint` into a w x h ARGB software image at `scale`. */
template <typename Paint>
juce::Image renderDrawing (int w, int h, float scale, Paint&& paint)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) w * scale)),
                       juce::jmax (1, juce::roundToInt ((float) h * scale)), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    paint (g);
    return image;
}

/** Writes the image as <renders>/<name>.png; the file, or a null file when it could not be written. */
inline juce::File saveRender (const juce::Image& image, const juce::String& name)
{
    const auto file = renderFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        return {};
    out.flush();
    return file;
}

/** The number of pixels in which two images differ at all; every pixel of one when their
    sizes differ. */
inline int differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return a.getWidth() * a.getHeight();

    int n = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

    return n;
}

/** The largest difference of any channel, alpha included, between two colours. */
inline int pixelDifference (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

/** The largest pixelDifference between two images of one size. */
inline int largestPixelDifference (const juce::Image& a, const juce::Image& b)
{
    int largest = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            largest = juce::jmax (largest, pixelDifference (a.getPixelAt (x, y), b.getPixelAt (x, y)));

    return largest;
}

/** Renders the component at `scale` and writes it as <renders>/<name>.png. */
inline juce::Image renderToFile (juce::Component& component, const juce::String& name, float scale = 1.0f)
{
    auto image = renderComponent (component, scale);
    saveRender (image, name);
    return image;
}

/** Set as a component's cached image, records the areas that the component and its
    children ask to repaint (in the component's own pixels), as a window would
    collect them, and keeps them from going further. Installing it repaints the
    component once. */
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    explicit RepaintRecorder (juce::Component& c) : component (c) {}

    void paint (juce::Graphics& g) override { component.paintEntireComponent (g, false); }
    bool invalidateAll() override
    {
        areas.push_back (component.getLocalBounds());
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return false;
    }
    void releaseResources() override {}

    juce::Component& component;
    std::vector<juce::Rectangle<int>> areas;
};

} // namespace quarnel::test
