#pragma once

#include "client/hw/HwResources.h"
#include "client/hw/HwTheme.h"

#include "LustrelData.h"

namespace quarnel::test
{

/** The product's theme with the brand typefaces, as the editor builds it. */
inline hw::Theme productTheme()
{
    auto theme = hw::Theme::fromJson (hw::resourceText (QN_RESOURCE_PACK (LustrelData), "theme.json"));
    hw::loadBrandTypefaces (theme);
    return theme;
}

} // namespace quarnel::test
