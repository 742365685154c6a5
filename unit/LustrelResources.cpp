#include "unit/LustrelResources.h"

#include "LustrelData.h"

namespace lustrel
{

namespace
{
    struct Asset
    {
        const char* fileName;
        const char* resourceName;
    };

    // The only files the product serves; the pack's own lookup compares hashes,
    // not names, so the file name is matched exactly here first.
    constexpr Asset assets[] = {
        { "controls.json", "controls_json" },
        { "active.png",    "active_png" },
        { "art_bg.png",    "art_bg_png" },
        { "knob.png",      "knob_png" },
        { "led_clip.png",  "led_clip_png" },
        { "led_gr.png",    "led_gr_png" },
        { "power.png",     "power_png" },
        { "theme.json",    "theme_json" },
    };
}

const char* data (const juce::String& fileName, int& size)
{
    size = 0;

    for (const auto& asset : assets)
    {
        if (fileName == asset.fileName)
        {
            int bytes = 0;
            const char* found = LustrelData::getNamedResource (asset.resourceName, bytes);

            if (found == nullptr || bytes <= 0)
                return nullptr;

            size = bytes;
            return found;
        }
    }

    return nullptr;
}

juce::Image image (const juce::String& fileName)
{
    int size = 0;
    const char* bytes = data (fileName, size);

    if (bytes == nullptr)
        return {};

    return juce::ImageCache::getFromMemory (bytes, size);
}

} // namespace lustrel
