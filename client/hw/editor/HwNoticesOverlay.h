#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quarnnotices
{

/** A card over a whole window showing the notices of the open-source parts in a
    read-only, scrollable monospaced view with a Close button. The host adds it
    as a hidden child sized to its whole area. The text view and the button exist
    only while the card is open; closing releases them on the message thread. */
class Overlay : public juce::Component
{
public:
    Overlay();
    ~Overlay() override;

    /** The card's colours. */
    struct Colours
    {
        juce::Colour card { 0xff1c1e22 };     // the card's fill
        juce::Colour ink { 0xffe8e8e8 };      // title and text
        juce::Colour accent { 0xff3a78f2 };   // the Close button
        juce::Colour backdrop { 0xff121417 }; // behind the text
    };

    /** The card's colours: its fill from the next paint, its text view and button when
        they are next built (on opening with none). */
    void setColours (const Colours& c);

    /** Shows the card, building its content first when it has none. */
    void open();

    /** Hides the card; its content is released by a posted call unless it is opened again first. */
    void dismiss();

    /** The card in the overlay's coordinates: centred, (w clamped to 240..760) - 40 wide
        and (h clamped to 200..600) - 40 high. */
    juce::Rectangle<int> cardBounds() const noexcept;

    juce::TextEditor* getTextView() const noexcept { return textView.get(); }
    juce::TextButton* getCloseButton() const noexcept { return closeButton.get(); }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    Colours colours;
    std::unique_ptr<juce::TextEditor> textView;
    std::unique_ptr<juce::TextButton> closeButton;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Overlay)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Overlay)
};

/** The id of the menu item. A popup menu never triggers an item whose id is 0, so
    the item needs another; it is below 0 because the menus it joins act on the ids
    above 0 they report and leave this one to the item's action. */
constexpr int menuItemId = -2;

/** Adds the enabled item "Third-party notices…" to the menu; its action opens the
    overlay while it still exists. */
void addMenuItem (juce::PopupMenu& menu, Overlay& overlay);

} // namespace quarnnotices
