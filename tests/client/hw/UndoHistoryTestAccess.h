#pragma once

#include "client/hw/HwUndoHistory.h"

namespace quarnel::hw
{

/** What tests read inside an undo history, beyond what other code may touch. */
struct UndoHistory::TestAccess
{
    static const Stacks& stacks (const UndoHistory& h) { return h.stacks; }
    static int suppressCount (const UndoHistory& h) { return h.suppressCount.load(); }
};

} // namespace quarnel::hw
