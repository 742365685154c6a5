// The checker's hand-overs through the shell-free opener, with a recording
// xdg-open on PATH.
#include "CheckerRig.h"

#include "update/UpdateUrlPolicy.h"

#include <gtest/gtest.h>

#include <clocale>

#include <sys/stat.h>

using namespace quarnel::update;
using namespace quarnel::update::test;

namespace
{
/** PATH holding only a folder with (or without) an xdg-open that appends each
        argument, NUL-terminated, to a log. */
struct PathOpener
{
    // Points the whole process's PATH at a new folder until the destructor puts the old value
    // back, so an instance must outlive each click or hand-over it is meant to catch.
    explicit PathOpener (bool install)
        : folder (makeTempFolder ("qn-xdg"))
    {
        folder.createDirectory();
        log = folder.getChildFile ("log");
        if (install)
        {
            // The script writes the log first and creates log.done last; arguments() waits for
            // that marker and so does not read a half-written log.
            const auto script = folder.getChildFile ("xdg-open");
            // Builtins only: PATH holds nothing else.
            script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done >> '" + log.getFullPathName()
                                        + "'\n: > '" + log.getFullPathName() + ".done'\n",
                                    false, false, "\n");
            ::chmod (script.getFullPathName().toRawUTF8(), 0700);
        }
        if (const char* p = std::getenv ("PATH"))
            oldPath = p;
        ::setenv ("PATH", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~PathOpener()
    {
        ::setenv ("PATH", oldPath.c_str(), 1);
        folder.deleteRecursively();
    }

    // Runs the message loop until the script has finished. If it never ran, the wait times out and
    // the list comes back empty, so a comparison fails instead of hanging.
    juce::StringArray arguments() const
    {
        runUntil ([this] { return juce::File (log.getFullPathName() + ".done").existsAsFile(); });
        juce::MemoryBlock b;
        log.loadFileAsData (b);
        juce::StringArray parts;
        parts.addTokens (juce::String::fromUTF8 (static_cast<const char*> (b.getData()), (int) b.getSize())
                             .replaceCharacter ('\0', '\n'),
                         "\n", "");
        parts.removeEmptyStrings();
        return parts;
    }

    juce::File folder, log;
    std::string oldPath;
};
}

TEST (PagePolicy, TakesOnlyPlainHttpsAddresses)
{
    EXPECT_TRUE (isPlainHttpsAddress ("https://quarnel.test/r38?x=1#y"));
    for (const char* page : { "", "http://quarnel.test", "https://", "https://a b", "https://a\"b", "https://a'b",
                              "https://$(id)", "https://`id`", "https://a\\b", "https://a\tb", "https://a\nb" })
        EXPECT_FALSE (isPlainHttpsAddress (page)) << page;
    // The literal is split because a hex escape takes in each hex digit that follows: written
    // together, the last byte and the letter b would be one escape.
    EXPECT_FALSE (isPlainHttpsAddress (juce::String::fromUTF8 ("https://a\xc2\xa0"
                                                               "b")));

    // Unicode spaces are refused whatever the locale says is white space.
    const std::string old (std::setlocale (LC_ALL, nullptr));
    for (const char* locale : { "C", "C.UTF-8" })
    {
        // A locale that is not installed leaves the previous one active, and the loop would then
        // test the same locale twice.
        ASSERT_NE (std::setlocale (LC_ALL, locale), nullptr) << locale;
        for (const char* space : { "\xe3\x80\x80", "\xe2\x80\x83", "\xe1\x9a\x80", "\xe2\x81\x9f", "\xc2\x85", "\xe2\x80\xaf" })
            EXPECT_FALSE (isPlainHttpsAddress (juce::String::fromUTF8 ("https://quarnel.test/a") + juce::String::fromUTF8 (space) + "b"))
                << locale << " " << juce::String::toHexString (space, (int) std::strlen (space));
        // Letters outside ASCII still pass, so the refusals above come from the spaces and not
        // from non-ASCII bytes as such.
        EXPECT_TRUE (isPlainHttpsAddress (juce::String::fromUTF8 ("https://quarnel.test/d\xc3\xa9j\xc3\xa0"))) << locale;
    }
    std::setlocale (LC_ALL, old.c_str());
}

TEST (PagePolicy, AHostilePageOpensTheFallbackAsOneArgument)
{
    CheckerRig rig;
    rig.config.pageOpener = {}; // the real opener
    PathOpener opener (true);
    auto& c = rig.make();
    inside (c).release.page = "https://quarnel.test/$(touch /tmp/qn-pwned)`id`\"";
    // Set by hand to reach the page-opening click without a real failed check.
    inside (c).cardState = State::failed;
    c.primaryClicked();
    EXPECT_EQ (c.getCardState(), State::none);
    // One entry equal to the fixed download address shows that the release page was dropped whole,
    // not cleaned up and passed on.
    EXPECT_EQ (opener.arguments(), juce::StringArray ("https://quarnel.test/download"));
    EXPECT_FALSE (juce::File ("/tmp/qn-pwned").exists());
}

TEST (PagePolicy, ShowsTheFailureWithoutAnOpener)
{
    CheckerRig rig;
    rig.config.pageOpener = {};
    rig.config.launcher = {}; // the real hand-over: the download folder in the file manager
    // With an empty folder as PATH no xdg-open can be found, so both hand-overs below have to
    // report failure.
    PathOpener none (false);
    auto& c = rig.make();
    inside (c).cardState = State::failed;
    c.primaryClicked();
    EXPECT_EQ (c.getCardState(), State::failed);
    EXPECT_EQ (inside (c).failTitle, "The download page didn't open");

    EXPECT_EQ (launchInstaller (rig.cache.getChildFile ("x.tar.gz")), "Linux would not open the download folder");
}

TEST (PagePolicy, TheLinuxHandOverShowsTheDownloadFolder)
{
    CheckerRig rig;
    rig.config.launcher = {};
    PathOpener opener (true);
    auto& c = rig.make();
    // The same button moves the card on: the first click leads from available to readyToInstall,
    // the second to installerOpened. The waits matter because what a click does depends on the
    // state reached.
    c.checkNow();
    ASSERT_TRUE (rig.waitFor (State::available));
    c.primaryClicked();
    ASSERT_TRUE (rig.waitFor (State::readyToInstall));
    const juce::File installer (inside (c).installerPath);
    c.primaryClicked();
    ASSERT_TRUE (rig.waitFor (State::installerOpened));
    EXPECT_EQ (opener.arguments(), juce::StringArray (installer.getParentDirectory().getFullPathName()));
    EXPECT_TRUE (installer.existsAsFile()); // nothing is unpacked or run
}
