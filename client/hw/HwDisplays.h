#pragma once

#include "client/hw/HwDisplay.h"
#include "client/hw/HwEqCurveDisplay.h"
#include "client/hw/HwHarmonicsDisplay.h"
#include "client/hw/HwLevelDisplays.h"
#include "client/hw/HwNeedleDisplay.h"
#include "client/hw/HwParamReadoutsDisplay.h"
#include "client/hw/HwProcessCurveDisplay.h"
#include "client/hw/HwSineCaptureDisplays.h"
#include "client/hw/HwStereoScopeDisplay.h"
#include "client/hw/HwTransferDisplay.h"
#include "client/hw/HwUnitSpec.h"

#include <memory>

namespace quarnel::hw
{

/** A new display of a kind, built with the look-and-feel and what the kind takes from the
    unit's FaceSpec; empty for a kind outside 0..12. */
std::unique_ptr<Display> makeDisplay (DisplayKind kind, const LookAndFeel& lookAndFeel, const FaceSpec& spec);

} // namespace quarnel::hw
