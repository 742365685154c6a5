/*
 * Turns an asset's file name into the resource name at the same index of the pack's parallel
 * tables, then asks the pack's own lookup for the bytes. The text and image helpers both go
 * through findResource and turn its null into an empty value, so their callers need no separate
 * test for a missing asset.
 */
#include "client/hw/HwResources.h"

#include "QuarnHwBrand.h"
#include "QuarnNoticesData.h"

namespace quarnel::hw
{

const char* findResource (const ResourcePack& pack, const juce::String& fileName, int& size)
{
    size = 0;
    if (pack.names == nullptr || pack.files == nullptr || pack.lookup == nullptr)
        return nullptr;

    for (int i = 0; i < pack.count; ++i)
        if (fileName == juce::String::fromUTF8 (pack.files[i]))
        {
            int found = 0;
            if (const auto* data = pack.lookup (pack.names[i], found))
            {
                size = found;
                return data;
            }
            // The first matching file name settles the search, even when the lookup yields nothing
            // for it; size is still 0 then.
            return nullptr;
        }
    return nullptr;
}

juce::String resourceText (const ResourcePack& pack, const juce::String& fileName)
{
    int size = 0;
    const auto* data = findResource (pack, fileName, size);
    return data != nullptr ? juce::String::fromUTF8 (data, size) : juce::String();
}

juce::Image resourceImage (const ResourcePack& pack, const juce::String& fileName)
{
    int size = 0;
    const auto* data = findResource (pack, fileName, size);
    return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
}

ResourcePack brandPack()
{
    return QN_RESOURCE_PACK (QuarnHwBrand);
}

ResourcePack noticesPack()
{
    return QN_RESOURCE_PACK (QuarnNoticesData);
}

juce::String noticesText()
{
    return resourceText (noticesPack(), "THIRD-PARTY-NOTICES.txt");
}

} // namespace quarnel::hw
