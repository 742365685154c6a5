#pragma once

#include "client/hw/face/HwTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace quarnel::hw
{

/** The strip across the top of the editor: the maker's wordmark, the product's
    name with its tagline, and fourteen keys. It holds no state of its own:
    everything it shows comes from the callbacks below (each may be empty), and
    a press on a key is reported by the key's name. */
class MenuBar : public juce::Component, public juce::TooltipClient
{
public:
    struct Key
    {
        juce::String name;
        juce::String tooltip;
        juce::Rectangle<float> area; // empty before the first layout and while hidden
    };

    MenuBar (const LookAndFeel& lookAndFeel, juce::Image wordmark, juce::String productName);
    ~MenuBar() override;

    std::function<void (const juce::String&)> onKey; // a key was pressed (any mouse button)
    std::function<juce::String()> presetName;        // missing: empty
    std::function<int()> activeSlot;                  // 0 = A, 1 = B; missing: 0
    std::function<bool()> canUndo;                    // missing: true
    std::function<bool()> canRedo;                    // missing: true
    std::function<juce::String()> learnBanner;       // replaces the preset name while not empty
    std::function<bool()> learnMode;                  // pulses the MIDI key's dot; missing: false
    std::function<bool()> displayOpen;                // lights VIEW; missing: false

    bool showView = true;  // whether VIEW is shown; lay out again (resized) after changing it
    juce::String tagline;  // small line under the product name

    /** MENU, SAVE, PRESET, PREV, NEXT, A, B, COPY, UNDO, REDO, VIEW, MIDI, SETTINGS, HELP. */
    static juce::StringArray keyNames();

    /** The area of the first key of that name; empty when there is none or it is hidden. */
    juce::Rectangle<float> keyArea (const juce::String& name) const;

    /** The first shown key containing the point (right and bottom edges outside), or empty text. */
    juce::String keyAt (juce::Point<float> point) const;

    const std::vector<Key>& getKeys() const noexcept { return keys; }
    juce::Rectangle<float> getWordmarkArea() const noexcept { return wordmarkArea; }
    juce::Rectangle<float> getTitleArea() const noexcept { return titleArea; }
    juce::String getHovered() const { return hovered; }

    juce::String getTooltip() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    const LookAndFeel& lookAndFeel;
    juce::Image wordmark;
    juce::String productName;
    std::vector<Key> keys;
    juce::Rectangle<float> wordmarkArea, titleArea;
    juce::String hovered;

    const Theme& theme() const noexcept { return lookAndFeel.theme; }
    juce::Font nameFont() const;
    juce::Font taglineFont() const;
    Key* find (const juce::String& name);
    void paintTitle (juce::Graphics&);
    void paintPresetKey (juce::Graphics&, const Key&);
    void paintKey (juce::Graphics&, const Key&);
    void paintIcon (juce::Graphics&, const juce::String& name, juce::Rectangle<float> area, juce::Rectangle<float> key,
                    juce::Colour colour);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuBar)
};

} // namespace quarnel::hw
