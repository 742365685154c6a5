#include "unit/LustrelResources.h"

#include "LustrelData.h"

#include "client/hw/HwResources.h"

namespace lustrel
{

namespace
{
    const quarnel::hw::ResourcePack& pack()
    {
        static const auto p = QN_RESOURCE_PACK (LustrelData);
        return p;
    }
}

// The framework's lookup over the pack's own list of file names: every asset the
// pack is built with is served, and nothing else.
const char* data (const juce::String& fileName, int& size)
{
    return quarnel::hw::findResource (pack(), fileName, size);
}

juce::Image image (const juce::String& fileName)
{
    return quarnel::hw::resourceImage (pack(), fileName);
}

} // namespace lustrel
