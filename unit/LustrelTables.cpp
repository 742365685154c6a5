#include "unit/LustrelTables.h"

namespace lustrel
{

namespace
{
    using quarnel::unit::Entry;

    // Units 2 and 3 hold the nominal value everywhere.
    constexpr Entry entries[] = {
        { "process_freq", "eq.freq", "reveng/Kestrune", "mid-hi tune", 0, { { 1.0, 0.99376, 1.0, 1.0 }, { 1.0, 0.99376, 1.0, 1.0 }, { 1.0, 0.99376, 1.0, 1.0 } } },
        { "lc_eq_freq", "eq.freq", "reveng/Kestrune", "lc-eq", 0, { { 1.0, 0.98569, 1.0, 1.0 }, { 1.0, 0.98569, 1.0, 1.0 }, { 1.0, 0.98569, 1.0, 1.0 } } },
        { "intensity", "eq.gain", "reveng/Kestrune", "intensity", 0, { { 1.0, 1.01771, 1.0, 1.0 }, { 1.0, 1.01771, 1.0, 1.0 }, { 1.0, 1.01771, 1.0, 1.0 } } },
        { "output_gain", "static.gain", "reveng/Kestrune", "output (always on)", 1, { { 0.0, 0.002, 0.0, 0.0 }, { 0.0, -0.002, 0.0, 0.0 }, { 0.0, -0.005, 0.0, 0.0 } } },
        { "output_coupling", "static.lf", "reveng/Kestrune", "output coupling (always on)", 5, { { 0.0, 2.368, 0.0, 0.0 }, { 0.0, 2.318, 0.0, 0.0 }, { 0.0, 2.2883, 0.0, 0.0 } } },
    };
}

const quarnel::unit::Table calibrationTable { "Lustrel", entries, (int) (sizeof (entries) / sizeof (entries[0])), nullptr, 0, false };

} // namespace lustrel
