// The JUCE modules' own sources are compiled into this library; this file only
// gives the library a translation unit of its own.
#include <juce_core/juce_core.h>
namespace qn { const char* jucePackVersion() { return JUCE_STRINGIFY(JUCE_MAJOR_VERSION) "." JUCE_STRINGIFY(JUCE_MINOR_VERSION); } }
