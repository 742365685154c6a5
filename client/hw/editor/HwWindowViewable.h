#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quarnel::hw
{

/** Whether the native window of a component on the desktop is viewable: it and all
    its ancestors are mapped. A host that closes a plug-in's window by hiding its own
    window leaves the plug-in's window mapped inside it, and the toolkit still reports
    the plug-in as showing; only the window system knows. True for a component on no
    window and where there is no window system to ask. One round trip to the X server
    on Linux. Message thread only. */
bool isWindowViewable (const juce::Component& component);

} // namespace quarnel::hw
