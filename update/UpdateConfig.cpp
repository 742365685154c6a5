#include "update/UpdateConfig.h"

#include "update/UpdateBuildSettings.h"

namespace quarnel::update
{

UpdateConfig UpdateConfig::fromBuild (const juce::String& maker)
{
    UpdateConfig c;
    c.maker = maker;
    c.manifestUrl = QN_UPDATE_MANIFEST_URL;
    c.platformKey = QN_UPDATE_PLATFORM_KEY;
    c.fallbackPage = QN_UPDATE_FALLBACK_PAGE;

    // Configure time checked the form: empty, or 64 lower-case hexadecimal digits.
    juce::MemoryBlock key;
    key.loadFromHexString (QN_UPDATE_PUBLIC_KEY);

    if (key.getSize() == c.publicKey.size())
        std::memcpy (c.publicKey.data(), key.getData(), c.publicKey.size());

    return c;
}

} // namespace quarnel::update
