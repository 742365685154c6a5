#pragma once

#include "client/hw/displays/HwDisplay.h"
#include "client/hw/displays/HwEqCurveDisplay.h"
#include "client/hw/displays/HwHarmonicsDisplay.h"
#include "client/hw/displays/HwLevelDisplays.h"
#include "client/hw/displays/HwNeedleDisplay.h"
#include "client/hw/displays/HwParamReadoutsDisplay.h"
#include "client/hw/displays/HwProcessCurveDisplay.h"
#include "client/hw/displays/HwSineCaptureDisplays.h"
#include "client/hw/displays/HwStereoScopeDisplay.h"
#include "client/hw/displays/HwTransferDisplay.h"
#include "client/hw/HwUnitSpec.h"

#include <memory>

namespace quarnel::hw
{

/** A new display of a kind, built with the look-and-feel and what the kind takes from the
    unit's FaceSpec; empty for a kind outside 0..12. */
std::unique_ptr<Display> makeDisplay (DisplayKind kind, const LookAndFeel& lookAndFeel, const FaceSpec& spec);

} // namespace quarnel::hw
