#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quarnel::hw
{

// The tables of one compiled-in resource pack, as juce_add_binary_data
// generates them: resource names and asset file names in pack order, and the
// pack's hash lookup by resource name.
struct ResourcePack
{
    const char* const* names = nullptr;                  // namedResourceList
    const char* const* files = nullptr;                  // originalFilenames
    int count = 0;                                       // namedResourceListSize
    const char* (*lookup) (const char*, int&) = nullptr; // getNamedResource
};

// Builds the ResourcePack of a generated pack namespace, e.g. QN_RESOURCE_PACK (LustrelData).
#define QN_RESOURCE_PACK(ns) \
 ::quarnel::hw::ResourcePack { ns::namedResourceList, ns::originalFilenames, ns::namedResourceListSize, ns::getNamedResource }

// The bytes of the asset whose file name is `fileName` (exact, case-sensitive,
// first match in pack order), followed by one zero byte that `size` does not
// count. A file name the pack does not hold gives null and size 0; resource
// names ("theme_json") are not file names and find nothing.
const char* findResource (const ResourcePack& pack, const juce::String& fileName, int& size);

// The asset as UTF-8 text; empty when the pack does not hold it.
juce::String resourceText (const ResourcePack& pack, const juce::String& fileName);

// The asset decoded as an image through JUCE's image cache; a null image when
// the pack does not hold it or it does not decode.
juce::Image resourceImage (const ResourcePack& pack, const juce::String& fileName);

// The maker's brand images and the user interface's typefaces.
ResourcePack brandPack();

// The notices of the open-source parts.
ResourcePack noticesPack();

// "THIRD-PARTY-NOTICES.txt" of the notices pack as text; empty when missing.
juce::String noticesText();

} // namespace quarnel::hw
