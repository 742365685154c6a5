#pragma once

#include "client/hw/HwUnitTable.h"

namespace quarnel::unit::tables
{

namespace Lustrel
{
    /** The enhancer's calibration table: three trims of its own parameters, the
        static output gain and the output coupling of its individual units. */
    extern const Table table;
}

} // namespace quarnel::unit::tables
