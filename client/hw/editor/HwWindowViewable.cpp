// The X headers come in through JUCE's own switch, in this file alone: Xlib's
// macros must not meet the rest of the project's code.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "client/hw/editor/HwWindowViewable.h"

namespace quarnel::hw
{

bool isWindowViewable (const juce::Component& component)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return true;

    auto* x = juce::XWindowSystem::getInstance();
    auto* display = x != nullptr ? x->getDisplay() : nullptr;
    const auto window = (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());

    if (display == nullptr || window == 0)
        return true; // no window system to ask: the toolkit's answer stands

    juce::XWindowSystemUtilities::ScopedXLock lock;

    // A host may destroy its window, and ours inside it, before it closes the view: the
    // failure of the question then stays here, away from the host's error handler.
    juce::XWindowSystemUtilities::ScopedXErrorTrap errorTrap (display);
    XWindowAttributes attributes {};

    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) == 0)
        return false;

    return attributes.map_state == IsViewable;
#else
    juce::ignoreUnused (component);
    return true;
#endif
}

} // namespace quarnel::hw
