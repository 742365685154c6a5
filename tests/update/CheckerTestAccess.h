#pragma once

#include "update/UpdateChecker.h"

namespace quarnel::update
{

/** The checker's fields, for tests that set a state by hand or read what a job left. */
struct UpdateChecker::TestAccess
{
    explicit TestAccess (UpdateChecker& c) noexcept
        : productKey (c.productKey), cardState (c.cardState), release (c.release), installer (c.installer),
          allowedHosts (c.allowedHosts), installerPath (c.installerPath), progress (c.progress),
          receivedBytes (c.receivedBytes), failTitle (c.failTitle), failMessage (c.failMessage)
    {
    }

    juce::String& productKey;
    CardState& cardState;
    Release& release;
    Installer& installer;
    juce::StringArray& allowedHosts;
    juce::String& installerPath;
    double& progress;
    juce::int64& receivedBytes;
    juce::String& failTitle;
    juce::String& failMessage;
};

namespace test
{
/** The fields of the checker, to set or read. */
inline UpdateChecker::TestAccess inside (UpdateChecker& c) noexcept { return UpdateChecker::TestAccess (c); }
}

} // namespace quarnel::update
