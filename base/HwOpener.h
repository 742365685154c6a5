#pragma once

#include <juce_core/juce_core.h>

namespace quarnel::hw
{

/** Opens a file, a folder or a web address in the user's application for it
    (the file manager, the browser) without a shell.

    JUCE 7.0.5's own openers on Linux (URL::launchInDefaultBrowser, File::startAsProcess,
    Process::openDocument) hand the text to /bin/sh, so a quote, a $(...) or a
    backtick in it runs as a command, and they report success as soon as fork
    succeeds. Here, on Linux, xdg-open is looked up on PATH first and started with
    the text as its one and only argument; the call returns false when there is no
    xdg-open or it could not be started. The opener is started with posix_spawn, so
    the host's process is never forked, in a session of its own; a small thread
    reaps it when it ends: the host never waits for it and no zombie process is
    left behind.

    Message thread or any other; it does not wait for the opened application. */
bool openExternally (const juce::String& fileOrAddress);

/** The full path of an executable file named `program` in the folders of PATH,
    or empty when there is none. A name holding a slash is not searched. */
juce::String findOnPath (const juce::String& program);

} // namespace quarnel::hw
