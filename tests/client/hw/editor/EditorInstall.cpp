// Test programs that open editors on a bare framework processor link this file:
// it installs the real editor before main.
#include "client/hw/editor/HwEditor.h"

namespace
{
[[maybe_unused]] const bool editorInstalled = (quarnel::hw::installEditor(), true);
}
