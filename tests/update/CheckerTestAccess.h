#pragma once

#include "update/UpdateChecker.h"
#include "update/UpdateOverlay.h"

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

/** The card's parts, for tests that read what it shows or move the focus between its buttons. */
struct UpdateChecker::Overlay::TestAccess
{
    explicit TestAccess (Overlay& o) noexcept
        : title (o.title), message (o.message), progressLine (o.progressLine), notes (o.notes), bar (o.bar),
          primary (o.primary), secondary (o.secondary), cardBounds (o.cardBounds)
    {
    }

    juce::Label& title;
    juce::Label& message;
    juce::Label& progressLine;
    juce::TextEditor& notes;
    Bar& bar;
    Button& primary;
    Button& secondary;
    const juce::Rectangle<int>& cardBounds;
};

namespace test
{
/** The fields of the checker, to set or read. */
inline UpdateChecker::TestAccess inside (UpdateChecker& c) noexcept { return UpdateChecker::TestAccess (c); }
/** The parts of the card. */
inline UpdateChecker::Overlay::TestAccess insideCard (UpdateChecker::Overlay& o) noexcept
{
    return UpdateChecker::Overlay::TestAccess (o);
}
}

} // namespace quarnel::update
