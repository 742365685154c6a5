#pragma once

#include <juce_core/juce_core.h>

namespace quarnel::hw
{

/** Id of the framework's own bypass parameter, the last host parameter of every unit. */
inline const juce::String bypassId { "bypass" };

/** Property of the host state and of user preset XML holding the current program index. */
inline const juce::Identifier programProperty { "program" };

} // namespace quarnel::hw
