#include "client/hw/editor/HwNoticesOverlay.h"

#include "client/hw/HwResources.h"

namespace quarnnotices
{

namespace
{
    // The card's layout, in pixels.
    constexpr int cardMinWidth = 240, cardMaxWidth = 760;   // the overlay's width, clamped,
    constexpr int cardMinHeight = 200, cardMaxHeight = 600; // and height, less the margin
    constexpr int cardMargin = 40;
    constexpr int cardPad = 16;        // the text's inset left and right
    constexpr int titleHeight = 40;    // the title's band at the top
    constexpr int textTop = 44;        // the text view below the card's top
    constexpr int textBottomRoom = 56; // the card's height below the text view
    constexpr int closeWidth = 96, closeHeight = 28;
    constexpr int closeRight = 16, closeBottom = 18; // the button from the card's corner
    constexpr float cardCorner = 8.0f;
} // namespace

Overlay::Overlay()
{
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);
}

Overlay::~Overlay() = default;

juce::Rectangle<int> Overlay::cardBounds() const noexcept
{
    const auto w = getWidth(), h = getHeight();
    const auto cw = juce::jlimit (cardMinWidth, cardMaxWidth, w) - cardMargin;
    const auto ch = juce::jlimit (cardMinHeight, cardMaxHeight, h) - cardMargin;
    return { (w - cw) / 2, (h - ch) / 2, cw, ch };
}

void Overlay::setColours (const Colours& c)
{
    colours = c;
    repaint();
}

void Overlay::open()
{
    if (textView == nullptr)
    {
        textView = std::make_unique<juce::TextEditor>();
        textView->setMultiLine (true, false);
        textView->setReadOnly (true);
        textView->setCaretVisible (false);
        textView->setScrollbarsShown (true);
        setColour (juce::ScrollBar::thumbColourId, colours.ink.withAlpha (0.3f)); // the view's scroll bars, in the card's ink
        textView->setColour (juce::TextEditor::backgroundColourId, colours.backdrop);
        textView->setColour (juce::TextEditor::textColourId, colours.ink);
        textView->setColour (juce::TextEditor::outlineColourId, colours.ink.withAlpha (0.2f));
        textView->setColour (juce::TextEditor::focusedOutlineColourId, colours.ink.withAlpha (0.2f));
        textView->setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain));
        textView->setText (quarnel::hw::noticesText(), false);
        textView->moveCaretToTop (false);
        addAndMakeVisible (*textView);

        closeButton = std::make_unique<juce::TextButton> ("Close");
        closeButton->setColour (juce::TextButton::buttonColourId, colours.accent);
        closeButton->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        closeButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        closeButton->onClick = [this] { dismiss(); };
        addAndMakeVisible (*closeButton);
    }

    resized();
    setVisible (true);
    toFront (true);
    grabKeyboardFocus();
}

void Overlay::dismiss()
{
    setVisible (false);
    juce::MessageManager::callAsync ([weak = juce::WeakReference<Overlay> (this)] {
        auto* overlay = weak.get();
        if (overlay == nullptr || overlay->isVisible())
            return;
        overlay->textView.reset();
        overlay->closeButton.reset();
    });
}

void Overlay::resized()
{
    if (textView == nullptr || closeButton == nullptr)
        return;
    const auto card = cardBounds();
    textView->setBounds (card.getX() + cardPad, card.getY() + textTop, card.getWidth() - 2 * cardPad, card.getHeight() - textTop - textBottomRoom);
    closeButton->setBounds (card.getRight() - closeRight - closeWidth, card.getBottom() - closeBottom - closeHeight, closeWidth, closeHeight);
}

void Overlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.55f));
    const auto card = cardBounds();
    g.setColour (colours.card);
    g.fillRoundedRectangle (card.toFloat(), cardCorner);
    g.setColour (colours.ink);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText ("Third-party notices",
                juce::Rectangle<int> (card.getX() + cardPad, card.getY(), juce::jmax (0, card.getWidth() - 2 * cardPad),
                                      juce::jmin (titleHeight, card.getHeight())),
                juce::Justification::centredLeft, true);
}

void Overlay::mouseDown (const juce::MouseEvent& e)
{
    if (! cardBounds().contains (e.getPosition()))
        dismiss();
}

bool Overlay::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    dismiss();
    return true;
}

void addMenuItem (juce::PopupMenu& menu, Overlay& overlay)
{
    juce::PopupMenu::Item item (juce::String (juce::CharPointer_UTF8 ("Third-party notices\xe2\x80\xa6")));
    item.itemID = menuItemId;
    item.setEnabled (true);
    item.setAction ([weak = juce::WeakReference<Overlay> (&overlay)] {
        if (auto* o = weak.get())
            o->open();
    });
    menu.addItem (std::move (item));
}

} // namespace quarnnotices
