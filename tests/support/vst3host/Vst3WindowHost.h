#pragma once

// A Windows host of a bundle's editor as the small hosts built on the VST3 SDK alone
// make it: the bundle loaded by the shared direct host (Vst3DirectHost, with no audio
// set up), its editor's view created and attached to a plain top-level window of our
// own (a Win32 window with a title bar, not a JUCE component), whose client area
// follows every size the view asks for. The window's messages are the thread's: the
// thread that made the host runs a message loop, as a host's UI thread does (the
// plug-in's message thread on Windows is the host's). Windows only.

#include <memory>
#include <string>

namespace quarnel::test
{

class Vst3WindowHost
{
public:
    struct Point
    {
        int x = 0, y = 0;
    };

    /** Loads the bundle (its .vst3 folder), creates its editor's view and opens it in
        a window of its own whose frame is placed at (x, y) of the screen (a window
        manager may move it); error () says why when it fails. */
    explicit Vst3WindowHost (const std::string& bundle, int x = 0, int y = 0);
    ~Vst3WindowHost();

    bool open() const noexcept;
    const std::string& error() const noexcept;

    /** The host's window (an HWND). */
    void* window() const noexcept;

    /** Where the view's top-left corner sits on the screen now. */
    Point editorOrigin() const;

    /** The view's size as the host's window gives it (its client area). */
    Point editorSize() const;

    /** Whether the user closed the window (its close box, Alt+F4). */
    bool closeAsked() const noexcept;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

} // namespace quarnel::test
