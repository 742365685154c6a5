#include "CheckerRig.h"

#include "tests/client/hw/RenderHelper.h"

#include <gtest/gtest.h>

using namespace quarnel::update;
using namespace quarnel::update::test;

namespace
{
const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

// The notes box: its border and top indent, and its line height (14-pixel text).
constexpr int notesFrame = 2 + 4, notesLine = 14;

/** A checker whose fields are set by hand; no job runs. */
struct CardRig
{
    CardRig()
    {
        rig.make();
        auto& c = *rig.checker;
        inside (c).release.name = "QN-R38 Enhancer";
        inside (c).release.version = *Version::parse ("1.0.3");
        inside (c).release.notes = "Deeper bass.\nA quieter meter.";
        inside (c).installer.size = 48000000;
        inside (c).receivedBytes = 12500000;
        inside (c).progress = 12.5 / 48.0;
        inside (c).failTitle = "The download didn't finish";
        inside (c).failMessage = "The update could not be downloaded (cancelled). Nothing was installed.";
    }

    UpdateChecker::Overlay& show (State state)
    {
        inside (*rig.checker).cardState = state;
        rig.checker->showCard();
        return *rig.checker->getCard();
    }

    CheckerRig rig;
};

/** Into the build's renders folder, to be looked at. */
void save (juce::Component& c, const juce::String& name)
{
    quarnel::test::saveRender (c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f), name);
}
}

TEST (Card, ShowsEveryStateInItsWords)
{
    CardRig r;
    struct Row
    {
        State state;
        juce::String title, message;
        bool notes, bar;
        juce::String main, second;
    };
    const Row rows[] = {
        { State::checking, "Checking for updates" + ellipsis, "Asking the Quarnel update server for the latest version.", false, false, "", "Cancel" },
        { State::upToDate, "You're up to date (1.0.2)", "There is no newer version of QN-R38 Enhancer.", false, false, "OK", "" },
        { State::available, "Version 1.0.3 is available", "You have 1.0.2. What's new:", true, false, "Download and install", "Later" },
        { State::downloading, "Downloading QN-R38 Enhancer 1.0.3" + ellipsis, "You can keep working while it downloads.", false, true, "", "Cancel" },
        { State::verifying, "Checking the download" + ellipsis, "Making sure it is exactly the signed release.", false, true, "", "" },
        { State::readyToInstall, "Close your DAW to finish", "The installer opens next. Save your session and quit your DAW (and any other app using "
                                                             "QN-R38 Enhancer) before you click Install -- a plug-in that is in use cannot be replaced.",
          false, false,
          "Open the installer", "Later" },
        { State::installerOpened, "The installer is open", "Save your work, close your DAW, then follow the installer's steps. QN-R38 Enhancer 1.0.3 "
                                                           "is ready the next time you open your DAW.",
          false, false, "OK", "" },
        { State::failed, "The download didn't finish", "The update could not be downloaded (cancelled). Nothing was installed.", false, false,
          "Open download page", "Close" },
    };

    for (const auto& row : rows)
    {
        auto& card = r.show (row.state);
        EXPECT_TRUE (card.isVisible());
        EXPECT_EQ (card.getParentComponent(), &r.rig.window);
        EXPECT_EQ (card.getBounds(), r.rig.window.getLocalBounds());
        EXPECT_EQ (insideCard (card).title.getText(), row.title) << row.state;
        EXPECT_EQ (insideCard (card).message.getText(), row.message) << row.state;
        EXPECT_EQ (insideCard (card).notes.isVisible(), row.notes) << row.state;
        EXPECT_EQ (insideCard (card).bar.isVisible(), row.bar) << row.state;
        EXPECT_EQ (insideCard (card).progressLine.isVisible(), row.bar) << row.state;
        EXPECT_EQ (insideCard (card).primary.isVisible() ? insideCard (card).primary.getButtonText() : juce::String(), row.main) << row.state;
        EXPECT_EQ (insideCard (card).secondary.isVisible() ? insideCard (card).secondary.getButtonText() : juce::String(), row.second) << row.state;
        save (r.rig.window, "update-card-" + juce::String ((int) row.state));
    }

    // Progress: the line in MB, then the checking line with a running bar.
    auto& card = r.show (State::downloading);
    EXPECT_EQ (insideCard (card).progressLine.getText(), "12.5 of 48.0 MB");
    EXPECT_NEAR (insideCard (card).bar.getValue(), 12.5 / 48.0, 1e-12);
    r.show (State::verifying);
    EXPECT_EQ (insideCard (card).progressLine.getText(), "Checking size and checksum" + ellipsis);
    EXPECT_EQ (insideCard (card).bar.getValue(), -1.0);

    // Without notes and without a name.
    inside (*r.rig.checker).release.notes = {};
    r.show (State::available);
    EXPECT_EQ (insideCard (card).notes.getText(), "(No release notes.)");
    inside (*r.rig.checker).release.name = {};
    r.show (State::upToDate);
    EXPECT_EQ (insideCard (card).message.getText(), "There is no newer version of this plug-in.");

    r.show (State::none);
    EXPECT_FALSE (card.isVisible());
}

TEST (Card, LaysOutAtEveryHostSize)
{
    CardRig r;
    auto& card = r.show (State::failed);

    r.rig.window.setSize (400, 500);
    EXPECT_EQ (insideCard (card).cardBounds.getWidth(), 368);
    r.rig.window.setSize (1200, 500);
    EXPECT_EQ (insideCard (card).cardBounds.getWidth(), 460);
    EXPECT_EQ (insideCard (card).cardBounds.getX(), 370);

    // "Close" stands 10 pixels left of "Open download page" at the inner right edge.
    const int innerRight = insideCard (card).cardBounds.getRight() - 22;
    EXPECT_EQ (insideCard (card).primary.getRight(), innerRight);
    EXPECT_EQ (insideCard (card).secondary.getRight(), insideCard (card).primary.getX() - 10);
    EXPECT_EQ (insideCard (card).primary.getHeight(), 34);

    // A lone "Cancel" stands 10 pixels in from the inner right edge.
    r.show (State::checking);
    EXPECT_EQ (insideCard (card).secondary.getRight(), innerRight - 10);

    // Where the stated layout still clears the button row, it holds: 48 pixels of
    // notes 10 below the message, above the buttons.
    r.rig.window.setSize (1200, 220);
    r.show (State::available);
    EXPECT_EQ (insideCard (card).cardBounds.getHeight(), 220 - 32);
    EXPECT_TRUE (insideCard (card).notes.isVisible());
    EXPECT_EQ (insideCard (card).notes.getHeight(), 48);
    EXPECT_EQ (insideCard (card).notes.getY(), insideCard (card).message.getBottom() + 10);
    EXPECT_LE (insideCard (card).notes.getBottom(), insideCard (card).primary.getY());
    EXPECT_EQ (insideCard (card).primary.getBottom(), insideCard (card).cardBounds.getBottom() - 22);
    save (r.rig.window, "update-card-1200x220");

    // Lower, the stated layout would run the notes into the buttons: they keep their 48
    // pixels and give way only there, narrowed to end 10 left of the buttons, with their
    // heading over them...
    for (const int height : { 215, 200, 192 })
    {
        r.rig.window.setSize (height == 192 ? 1110 : 800, height);
        r.show (State::available);
        const auto where = juce::String (height);
        EXPECT_EQ (insideCard (card).cardBounds.getHeight(), height - 32) << where;
        EXPECT_TRUE (insideCard (card).notes.isVisible()) << where;
        EXPECT_EQ (insideCard (card).notes.getHeight(), 48) << where;
        EXPECT_EQ (insideCard (card).notes.getY(), insideCard (card).message.getBottom() + 10) << where;
        EXPECT_EQ (insideCard (card).notes.getX(), insideCard (card).cardBounds.getX() + 22) << where;
        EXPECT_EQ (insideCard (card).notes.getRight() + 10, insideCard (card).secondary.getX()) << where;
        EXPECT_LE (insideCard (card).notes.getBottom(), insideCard (card).cardBounds.getBottom() - 22) << where;
        EXPECT_EQ (insideCard (card).message.getText(), "You have 1.0.2. What's new:") << where;
    }
    save (r.rig.window, "update-card-low");

    // ...and where not even that holds one line, they are left out with their heading.
    r.rig.window.setSize (800, 150);
    EXPECT_FALSE (insideCard (card).notes.isVisible());
    EXPECT_EQ (insideCard (card).message.getText(), "You have 1.0.2.");
    save (r.rig.window, "update-card-lower");

    // Room enough: the notes are back with 140, less what would show a cut line.
    r.rig.window.setSize (800, 900);
    EXPECT_TRUE (insideCard (card).notes.isVisible());
    EXPECT_EQ (insideCard (card).notes.getHeight(), 132);

    // From tiny through the product's smallest editor (1110 x 192 with the
    // pane closed) to large: nothing visible on the card overlaps anything else.
    for (const auto size : { juce::Point<int> (40, 40), juce::Point<int> (120, 90), juce::Point<int> (320, 240),
                             juce::Point<int> (1110, 192), juce::Point<int> (800, 200), juce::Point<int> (800, 215),
                             juce::Point<int> (1200, 220),
                             juce::Point<int> (800, 243), juce::Point<int> (1480, 576), juce::Point<int> (2960, 1152) })
        for (const auto state : allShownStates)
        {
            r.rig.window.setSize (size.x, size.y);
            r.show (state);
            const auto where = juce::String (size.x) + "x" + juce::String (size.y) + " state " + juce::String ((int) state);
            EXPECT_EQ (card.getBounds(), r.rig.window.getLocalBounds()) << where;
            if (size.x >= 120)
            {
                EXPECT_TRUE (card.getLocalBounds().contains (insideCard (card).cardBounds)) << where;
                for (auto* child : card.getChildren())
                    if (child->isVisible())
                        EXPECT_TRUE (insideCard (card).cardBounds.contains (child->getBounds())) << where;
            }
            juce::Array<juce::Component*> shown;
            for (auto* child : card.getChildren())
                if (child->isVisible() && ! child->getBounds().isEmpty())
                    shown.add (child);
            for (int i = 0; i < shown.size(); ++i)
                for (int j = i + 1; j < shown.size(); ++j)
                    EXPECT_FALSE (shown[i]->getBounds().intersects (shown[j]->getBounds()))
                        << where << ": " << shown[i]->getBounds().toString() << " and " << shown[j]->getBounds().toString();
            if (insideCard (card).notes.isVisible())
            {
                EXPECT_GE (insideCard (card).notes.getHeight(), card.minNotesHeight) << where;
                EXPECT_EQ ((insideCard (card).notes.getHeight() - notesFrame) % notesLine, 0) << where << ": a line is cut";
            }
            if (state == State::available) // the heading stands over its box, or not at all
                EXPECT_EQ (insideCard (card).message.getText().endsWith ("What's new:"), insideCard (card).notes.isVisible()) << where;
            if (state == State::available && size.y >= 244)
                EXPECT_GE (insideCard (card).notes.getHeight(), 48) << where; // the full rule where the host has the room
        }
    // At every size the editor offers, pane open and closed: the notes with 48 pixels or
    // more under their heading.
    for (const int percent : { 75, 100, 125, 150, 200 })
        for (const int base : { 576, 256 })
        {
            r.rig.window.setSize (1480 * percent / 100, base * percent / 100);
            r.show (State::available);
            const auto where = juce::String (percent) + " % " + (base == 576 ? "open" : "closed");
            EXPECT_TRUE (insideCard (card).notes.isVisible()) << where;
            EXPECT_GE (insideCard (card).notes.getHeight(), 48) << where;
            EXPECT_EQ (insideCard (card).notes.getY(), insideCard (card).message.getBottom() + 10) << where;
            EXPECT_EQ (insideCard (card).message.getText(), "You have 1.0.2. What's new:") << where;
        }

    r.rig.window.setSize (320, 240);
    r.show (State::readyToInstall);
    save (r.rig.window, "update-card-small");
    r.rig.window.setSize (1110, 192);
    for (const auto state : allShownStates)
    {
        r.show (state);
        save (r.rig.window, "update-card-smallest-editor-" + juce::String ((int) state));
    }
}

// At the editor's smallest size (75 %, pane closed) the notes box holds two or
// three lines of longer notes: it opens at their top, and shows whole lines.
TEST (Card, NotesOpenAtTheTopWithWholeLines)
{
    CardRig r;
    inside (*r.rig.checker).release.notes = "First line of the notes.\nSecond line.\nThird line.\nFourth line.\nFifth line.";

    for (const auto size : { juce::Point<int> (1110, 192), juce::Point<int> (1110, 200), juce::Point<int> (800, 900) })
    {
        const auto where = juce::String (size.x) + "x" + juce::String (size.y);
        r.rig.window.setSize (size.x, size.y);
        auto& card = r.show (State::available);
        ASSERT_TRUE (insideCard (card).notes.isVisible()) << where;
        auto* view = insideCard (card).notes.getChildComponent (0);
        auto* viewport = dynamic_cast<juce::Viewport*> (view);
        ASSERT_NE (viewport, nullptr);
        EXPECT_EQ (viewport->getViewPositionY(), 0) << where << ": the notes open scrolled";
        EXPECT_EQ ((insideCard (card).notes.getHeight() - notesFrame) % notesLine, 0) << where << ": a line is cut";
        save (r.rig.window, "update-card-notes-" + where);
        r.show (State::none);
    }
}

// A build without an update address says so, with no button that cannot work;
// with a download page of the build's it offers that page.
TEST (Card, ABuildWithoutAnUpdateServerSaysSo)
{
    for (const bool withPage : { false, true })
    {
        CheckerRig rig;
        rig.config.manifestUrl = {};
        rig.config.fallbackPage = withPage ? "https://quarnel.test/download" : "";
        auto& c = rig.make();
        c.checkNow();
        EXPECT_FALSE (c.hasJob()) << "nothing to ask";
        ASSERT_EQ (c.getCardState(), State::failed);
        auto& card = *c.getCard();
        EXPECT_EQ (insideCard (card).title.getText(), "No update server");
        EXPECT_EQ (insideCard (card).message.getText(), "This build has no update server, so it cannot check for updates."
                                                            + juce::String (withPage ? " You can get the latest version from the download page." : ""));
        EXPECT_EQ (insideCard (card).primary.isVisible(), withPage);
        EXPECT_EQ (insideCard (card).secondary.getButtonText(), "Close");
        EXPECT_TRUE (insideCard (card).secondary.isVisible());
        drainMessages();
        EXPECT_EQ (rig.server.connections(), 0);
    }
}

TEST (Card, EscapeActsByState)
{
    CheckerRig rig;
    rig.script ([&] (Reply&, Reply& i) { i.stall = Reply::inBody; i.body = rig.installerBytes; });
    auto& c = rig.make();
    c.checkNow();
    ASSERT_TRUE (rig.waitFor (State::available));
    auto& card = *c.getCard();

    EXPECT_TRUE (card.keyPressed (juce::KeyPress ('a'))); // swallowed, nothing happens
    EXPECT_EQ (c.getCardState(), State::available);

    c.primaryClicked();
    ASSERT_TRUE (runUntil ([&] { return inside (c).receivedBytes > 0; }));
    EXPECT_TRUE (card.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (c.getCardState(), State::none);
    EXPECT_FALSE (c.hasJob());
    EXPECT_FALSE (card.isVisible());
    drainMessages();
    EXPECT_EQ (rig.downloadFolders().size(), 0); // the cancelled download left nothing

    inside (c).cardState = State::verifying;
    c.showCard();
    card.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (c.getCardState(), State::verifying); // checking the download: Escape waits

    for (const auto state : { State::upToDate, State::available, State::readyToInstall, State::installerOpened, State::failed })
    {
        inside (c).cardState = state;
        c.showCard();
        card.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_EQ (c.getCardState(), State::none) << state;
    }
}

TEST (Card, ClickingTheDimmedAreaDoesNothingAndTheCardLeavesWithTheChecker)
{
    CheckerRig rig;
    juce::TextButton below;
    rig.window.setVisible (true);
    rig.window.addAndMakeVisible (below);
    below.setBounds (0, 0, 50, 50);
    auto& c = rig.make();
    inside (c).cardState = State::upToDate;
    c.showCard();
    EXPECT_EQ (rig.window.getComponentAt (5, 5), c.getCard());
    rig.checker.reset();
    EXPECT_EQ (rig.window.getNumChildComponents(), 1);
}
