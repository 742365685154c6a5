#pragma once

#include <juce_core/juce_core.h>

namespace quarnel::hw
{

/** Id of the framework's own bypass parameter, the last host parameter of every unit. */
inline const juce::String bypassId { "bypass" };

/** Property of the host state and of user preset XML holding the current program index. */
inline const juce::Identifier programProperty { "program" };

/** A parameter's element in the host state and in user preset XML, its id and its value. */
inline const juce::Identifier paramType { "PARAM" };
inline const juce::Identifier idProperty { "id" };
inline const juce::Identifier valueProperty { "value" };

/** The host state's element holding the compare slots. */
inline const juce::Identifier compareType { "COMPARE" };

} // namespace quarnel::hw
