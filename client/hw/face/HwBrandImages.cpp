#include "client/hw/face/HwBrandImages.h"

#include "client/hw/HwResources.h"

namespace quarnel::hw
{

juce::Image brandWordmark()
{
    return resourceImage (brandPack(), "quarnel-wordmark-white.png");
}

juce::Image brandWordmarkInk()
{
    return resourceImage (brandPack(), "quarnel-wordmark-black.png");
}

juce::Image brandMark()
{
    return resourceImage (brandPack(), "quarnel-mark.png");
}

} // namespace quarnel::hw
