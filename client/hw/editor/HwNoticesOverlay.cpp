#include "client/hw/editor/HwNoticesOverlay.h"

#include "client/hw/HwResources.h"

namespace quarnnotices
{

Overlay::Overlay()
{
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);
}

Overlay::~Overlay() = default;

juce::Rectangle<int> Overlay::cardBounds() const noexcept
{
    const auto w = getWidth(), h = getHeight();
    const auto cw = juce::jlimit (240, 760, w) - 40;
    const auto ch = juce::jlimit (200, 600, h) - 40;
    return { (w - cw) / 2, (h - ch) / 2, cw, ch };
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
        setColour (juce::ScrollBar::thumbColourId, inkColour.withAlpha (0.3f)); // the view's scroll bars, in the card's ink
        textView->setColour (juce::TextEditor::backgroundColourId, backdropColour);
        textView->setColour (juce::TextEditor::textColourId, inkColour);
        textView->setColour (juce::TextEditor::outlineColourId, inkColour.withAlpha (0.2f));
        textView->setColour (juce::TextEditor::focusedOutlineColourId, inkColour.withAlpha (0.2f));
        textView->setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain));
        textView->setText (quarnel::hw::noticesText(), false);
        textView->moveCaretToTop (false);
        addAndMakeVisible (*textView);

        closeButton = std::make_unique<juce::TextButton> ("Close");
        closeButton->setColour (juce::TextButton::buttonColourId, accentColour);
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
    juce::MessageManager::callAsync ([weak = juce::WeakReference<Overlay> (this)]
    {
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
    textView->setBounds (card.getX() + 16, card.getY() + 44, card.getWidth() - 32, card.getHeight() - 100);
    closeButton->setBounds (card.getRight() - 112, card.getBottom() - 46, 96, 28);
}

void Overlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.55f));
    const auto card = cardBounds();
    g.setColour (cardColour);
    g.fillRoundedRectangle (card.toFloat(), 8.0f);
    g.setColour (inkColour);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText ("Third-party notices",
                juce::Rectangle<int> (card.getX() + 16, card.getY(), juce::jmax (0, card.getWidth() - 32),
                                      juce::jmin (40, card.getHeight())),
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
    item.setAction ([weak = juce::WeakReference<Overlay> (&overlay)]
    {
        if (auto* o = weak.get())
            o->open();
    });
    menu.addItem (std::move (item));
}

} // namespace quarnnotices
