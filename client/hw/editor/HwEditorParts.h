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

    const Theme& theme;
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

    const Theme& theme;
    juce::String shortName;
    juce::String text;   // empty: the default text
};

/** The case behind a narrow unit (a rack shelf with ears) or a square one (a desk
    case with two rails). It takes no clicks. */
class EditorTray : public juce::Component
{
public:
    EditorTray();
    void paint (juce::Graphics& g) override;

    float earWidth = 40.0f;
    bool square = false;

private:
    void paintDeskCase (juce::Graphics& g, float w, float h);
    void paintRackShelf (juce::Graphics& g, float w, float h);
};

} // namespace quarnel::hw
