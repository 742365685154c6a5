#pragma once

namespace quarnel::unit
{

/** One calibration value of a modelled device: a nominal value and the values
    of the device's individual units 1 to 3, for both channels together and for
    the left and the right channel separately. */
struct Entry
{
    const char* id;     // e.g. "output_gain"
    const char* kind;   // "static.gain" (dB), "static.lf" (Hz), or a port trim such as "eq.freq"
    const char* source; // where the values come from
    const char* label;  // readable name
    static constexpr int units = 3;

    int mode;                    // 0: factors (neutral 1); any other value: offsets or quantities (neutral 0)
    double values[3][units + 1]; // [both, left, right][nominal, unit 1, unit 2, unit 3]
};

/** A constant calibration table compiled into the program. */
struct Table
{
    const char* name;
    const Entry* entries;
    int count;
    const void* reserved = nullptr; // unused; zero in every table
    int reservedFlags = 0;          // unused; zero in every table
    bool linked = false;            // the units' channels share one set of values
};

} // namespace quarnel::unit
