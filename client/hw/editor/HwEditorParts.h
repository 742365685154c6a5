#pragma once

#include "client/hw/face/HwTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quarnel::hw
{

/** The editor's scaled container of everything drawn at base size: a vertical
    gradient of the window colour. */
class EditorContent : public juce::Component
{
public:
    explicit EditorContent (const Theme& theme);
    void paint (juce::Graphics& g) override;

    /** The backdrop of the panel drawn from top to bottom: the window colour at the
        top, darkened towards the bottom, and the bottom's colour on below it. */
    static juce::ColourGradient backdrop (const Theme& theme, float top, float bottom);

    const Theme& theme;
};

/** The panel's backdrop over the whole of the host's side of the view, behind the
    editor: what a host gives beyond the size the editor asked for (a host that
    keeps a larger window) shows the backdrop, not the host's own black. It follows
    its parent's size and takes no clicks. */
class EditorBackdrop : public juce::Component,
                       private juce::ComponentListener,
                       private juce::AsyncUpdater
{
public:
    EditorBackdrop (const Theme& theme, const juce::Component& panel);
    ~EditorBackdrop() override;

    /** Puts the backdrop behind the panel's editor in its new parent (none: nowhere). */
    void follow (juce::Component* parent);

    void paint (juce::Graphics& g) override;

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override;
    void handleAsyncUpdate() override;

    const Theme& theme;
    const juce::Component& panel;
    juce::Component::SafePointer<juce::Component> parent;
};

/** The help line at the bottom of the editor: "HELP", the help text (the tooltip of
    what the mouse is over, else a default) and the product's short name. It takes
    no clicks. */
class EditorInfoBar : public juce::Component
{
public:
    EditorInfoBar (const Theme& theme, const juce::String& shortName);
    void paint (juce::Graphics& g) override;

    static const juce::String defaultText;

    /** The help text; empty shows the default text. Repaints when it changes. */
    void setText (const juce::String& help);
    const juce::String& getText() const noexcept { return text; }

    const Theme& theme;

private:
    juce::String shortName;
    juce::String text;
};

/** The case behind a narrow unit (a rack shelf with ears) or a square one (a desk
    case with two rails). It takes no clicks. */
class EditorTray : public juce::Component
{
public:
    EditorTray();
    void paint (juce::Graphics& g) override;

    /** The ears' width of the shelf, and whether it is the desk case instead; repaints. */
    void setStyle (float earWidthToUse, bool squareCase);
    bool isSquare() const noexcept { return square; }

private:
    float earWidth = 40.0f;
    bool square = false;

    void paintDeskCase (juce::Graphics& g, float w, float h);
    void paintRackShelf (juce::Graphics& g, float w, float h);
};

} // namespace quarnel::hw
