#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace quarnel::test
{

/** The built bundle in a host of our own, made down at the VST3 interfaces as hosts
    not built on JUCE make it: the module loaded, its audio component and controller
    created, connected and given state by the shared direct host (Vst3DirectHost, with
    no audio set up), and its view attached to a plain window of ours. The host's window answers the view's resize requests by a policy of its
    own, as real hosts differ. Message thread; needs an X server. */
class ViewHost
{
public:
    enum class Policy
    {
        follows,         // takes every size the view asks for
        neverShrinks,    // keeps its window when the view asks for a smaller one
        minimumReadOnce, // reads the view's minimum once on attaching (a zeroed rectangle
                         // through checkSizeConstraint) and holds its window above it; on
                         // every window change it asks the view whether the size is right
                         // and tries the view's answer, as a window manager's configure
                         // events would run its handler
        previousSize,    // as minimumReadOnce, but answers a resize request with the
                         // window's previous size: the window stays as it was until the
                         // next round asks the view about that size and takes its answer
        ownWindowOnly    // answers a resize request by resizing its own window only,
                         // telling the view nothing: the view's own window inside it is
                         // the view's to size
    };

    /** The view's own window inside the host's, as the X server has it: its size, or
        an empty rectangle when there is none. */
    juce::Rectangle<int> viewWindowSize() const;

    explicit ViewHost (Policy policy);
    ~ViewHost();

    /** Whether the module loaded and the component and controller are connected. */
    bool loaded() const;

    /** The plug-in's state, handed to the component and then the controller; whether
        the component took it. */
    bool setState (const juce::MemoryBlock& chunk);

    /** The plug-in's state as the component gives it. */
    juce::MemoryBlock state() const;

    /** Creates the editor's view and gives it the host's frame. */
    bool createView();

    /** What the view answers: its size, and checkSizeConstraint for a size. */
    juce::Rectangle<int> viewSize() const;
    juce::Rectangle<int> constrained (int width, int height) const;

    /** Opens the host's window at the view's size and attaches the view to it. */
    bool attach();

    /** The host sizes its window on its own, as one that restores the window size it
        saved with a project does, and tells the view with onSize, asking it nothing
        first. */
    void resizeWindow (int width, int height);

    /** The host's window, on the desktop once attached. */
    juce::Component& window();

    /** The minimum the host read on attaching (minimumReadOnce and previousSize). */
    juce::Rectangle<int> minimum() const;

    /** The sizes the view asked for with resizeView, in order. */
    const std::vector<juce::Rectangle<int>>& requests() const;

    /** Window changes after which the view's answer still differed from the window. */
    int disagreements() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

} // namespace quarnel::test
