#pragma once

// How long a test waits for something that must happen before it calls it a hang.
// Tests check what happens, not how fast: this bound only ends a test whose awaited
// event never comes. It is far beyond the slowest step seen under ThreadSanitizer on
// a machine loaded with compilers (three processes to a core), and far inside
// CTest's own time-out for a test.

namespace quarnel::test
{

inline constexpr int hangGuardMs = 120000;

} // namespace quarnel::test
