#pragma once

#include "client/hw/HwUnitLayer.h"

namespace quarnel::hw
{

/** What the calibration layer's tests read of its state (the entries it found, the
    gains, corners and whether the high-passes run), and the unit they choose. */
struct UnitLayer::TestAccess
{
    static bool linked (const UnitLayer& l) { return l.linked; }
    static int gainEntry (const UnitLayer& l) { return l.gainEntry; }
    static int lfEntry (const UnitLayer& l) { return l.lfEntry; }
    static double gainLeft (const UnitLayer& l) { return l.gainLeft; }
    static double gainRight (const UnitLayer& l) { return l.gainRight; }
    static double cutoffLeft (const UnitLayer& l) { return l.cutoffLeft; }
    static double cutoffRight (const UnitLayer& l) { return l.cutoffRight; }
    static bool highPassOn (const UnitLayer& l) { return l.highPassOn; }
    static void setUnit (UnitLayer& l, int unit) { l.unit = unit; }
};

} // namespace quarnel::hw
