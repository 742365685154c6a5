#pragma once

#include "client/hw/HwUnitTable.h"

namespace lustrel
{

/** The enhancer's calibration table: three trims of its own parameters, the
    static output gain and the output coupling of its individual units. */
extern const quarnel::unit::Table calibrationTable;

} // namespace lustrel
