#pragma once

#include "tools/artgen/ArtLayout.h"

#include <vector>

namespace quarnel::artgen
{

// One generated image and where it goes under resources/.
struct ArtFile
{
    juce::String folder; // "images" or "brand"
    juce::String name;   // the asset file name
    juce::Image image;
};

// Everything the art generator makes, from one controls description.
class ArtSet
{
public:
    // The six panel images (named as the description names them) and the three
    // brand images. Empty when the description has problems. What had to be
    // left off the panel is added to `notes` when it is given.
    static std::vector<ArtFile> render (const ArtLayout& layout, juce::StringArray* notes = nullptr);

    // PNG bytes (8-bit RGBA) of an image.
    static juce::MemoryBlock png (const juce::Image& image);

    // The panel with every control drawn over it at its place (knobs at their
    // rest angle, lamps lit when `lit`), scaled to `width` pixels.
    static juce::Image preview (const ArtLayout& layout, const std::vector<ArtFile>& files, int width, bool lit);

    static const ArtFile* find (const std::vector<ArtFile>& files, const juce::String& name);
};

} // namespace quarnel::artgen
