#pragma once

// The Windows API for test support, without the macros (min, max and the rarely used
// parts of the headers) that clash with the standard library and JUCE.
#if defined(_WIN32)
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#endif
