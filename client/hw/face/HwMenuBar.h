#pragma once

#include "client/hw/face/HwTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace quarnel::hw
{

/** The menu bar's fourteen keys, in the order keyNames() names them. */
enum class MenuKey
{
    menu,
    save,
    preset,
    prev,
    next,
    a,
    b,
    copy,
    undo,
    redo,
    view,
    midi,
    settings,
    help
};

/** The strip across the top of the editor: the maker's wordmark, the product's
    name with its tagline, and fourteen keys. It holds no state of its own:
    everything it shows comes from the callbacks below (each may be empty), and
    a press on a key is reported as its MenuKey. */
class MenuBar : public juce::Component, public juce::TooltipClient
{
public:
    static constexpr int numKeys = (int) MenuKey::help + 1;

    struct Key
    {
        MenuKey id;
        juce::String name;
        juce::String tooltip;
        juce::Rectangle<float> area; // empty before the first layout and while hidden
    };

    MenuBar (const LookAndFeel& lookAndFeel, juce::Image wordmark, juce::String productName);
    ~MenuBar() override;

    std::function<void (MenuKey)> onKey;       // a key was pressed (any mouse button)
    std::function<juce::String()> presetName;  // missing: empty
    std::function<int()> activeSlot;           // 0 = A, 1 = B; missing: 0
    std::function<bool()> canUndo;             // missing: true
    std::function<bool()> canRedo;             // missing: true
    std::function<juce::String()> learnBanner; // replaces the preset name while not empty
    std::function<bool()> learnMode;           // pulses the MIDI key's dot; missing: false
    std::function<bool()> displayOpen;         // lights VIEW; missing: false

    /** Whether VIEW is shown; lays the keys out again. */
    void setShowView (bool shown);
    bool showsView() const noexcept { return showView; }
    /** The small line under the product name; lays the title out again. */
    void setTagline (const juce::String& text);
    const juce::String& getTagline() const noexcept { return tagline; }

    /** MENU, SAVE, PRESET, PREV, NEXT, A, B, COPY, UNDO, REDO, VIEW, MIDI, SETTINGS, HELP. */
    static juce::StringArray keyNames();

    /** The key's name as keyNames() gives it. */
    static juce::String keyName (MenuKey key);

    /** The key's area; empty while it is hidden and before the first layout. */
    juce::Rectangle<float> keyArea (MenuKey key) const;

    /** The shown key containing the point (right and bottom edges outside), if any. */
    std::optional<MenuKey> keyAt (juce::Point<float> point) const;

    const std::vector<Key>& getKeys() const noexcept { return keys; }
    juce::Rectangle<float> getWordmarkArea() const noexcept { return wordmarkArea; }
    juce::Rectangle<float> getTitleArea() const noexcept { return titleArea; }
    std::optional<MenuKey> getHovered() const noexcept { return hovered; }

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
    bool showView = true;
    juce::String tagline;
    std::vector<Key> keys;
    juce::Rectangle<float> wordmarkArea, titleArea;
    std::optional<MenuKey> hovered;

    const Theme& theme() const noexcept { return lookAndFeel.theme; }
    juce::Font nameFont() const;
    juce::Font taglineFont() const;
    Key& find (MenuKey key);
    void paintTitle (juce::Graphics&);
    void paintPresetKey (juce::Graphics&, const Key&);
    void paintKey (juce::Graphics&, const Key&);
    void paintIcon (juce::Graphics&, const Key&, juce::Rectangle<float> area, juce::Colour colour);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuBar)
};

} // namespace quarnel::hw
