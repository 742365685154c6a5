#include "client/hw/HwProcessor.h"

namespace quarnel::hw
{

Snapshot Processor::getOtherSlot() const
{
    const juce::ScopedLock lock (compareLock);
    return otherSlot;
}

} // namespace quarnel::hw
