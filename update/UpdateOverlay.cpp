#include "update/UpdateOverlay.h"

namespace quarnel::update
{

namespace
{
    const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

    const juce::String notesHeading = " What's new:";

    /** The card's layout, in pixels. */
    namespace layout
    {
        constexpr int maxCardWidth = 492; // with the margin
        constexpr int hostMargin = 32;    // the host's width and height around the card, together
        constexpr int padding = 22;       // inside the card, on each side
        constexpr int messageGap = 8;     // between the title and the message
        constexpr int labelSlack = 4;     // under a label's wrapped text
        constexpr int buttonHeight = 34;
        constexpr int buttonRowSpace = 54; // the button row and the gap above it
        constexpr int minButtonTextWidth = 72, buttonTextMargin = 24;
        constexpr int barGap = 14, barHeight = 18, progressLineGap = 6, progressLineHeight = 18;
        constexpr int barSpace = barGap + barHeight + progressLineGap + progressLineHeight;
        constexpr int gap = 10;            // between the buttons, and around the notes
        constexpr int notesMaxRoom = 150;  // the notes and the gap above them, at most
        constexpr int notesLowHeight = 48; // the notes' height where the host leaves less room
        constexpr float corner = 10.0f;
        constexpr float titleFontSize = 19.0f, messageFontSize = 14.5f, progressFontSize = 13.0f, notesFontSize = 14.0f;
        constexpr float dimAlpha = 0.55f, outlineContrast = 0.18f;
    }

    int wrappedHeight (const juce::Label& label, const juce::String& shown, int width)
    {
        if (! label.isVisible() || width <= 0)
            return 0;

        juce::AttributedString text;
        text.setText (shown);
        text.setFont (label.getFont());
        text.setWordWrap (juce::AttributedString::byWord);
        juce::TextLayout textLayout;
        textLayout.createLayout (text, (float) width);
        return (int) std::ceil (textLayout.getHeight()) + layout::labelSlack;
    }

    /** The editor's view at the text's first line. Its own scrolling follows the
        caret, and a box laid out smaller than before keeps an offset. */
    void showFromTheTop (juce::TextEditor& editor)
    {
        for (auto* child : editor.getChildren())
            if (auto* view = dynamic_cast<juce::Viewport*> (child))
                view->setViewPosition (0, 0);
    }

    int buttonWidth (juce::TextButton& b, int limit)
    {
        return juce::jmin (limit, juce::jmax (b.getBestWidthForHeight (layout::buttonHeight), layout::minButtonTextWidth)
                                      + layout::buttonTextMargin);
    }
}

//==============================================================================
UpdateChecker::Overlay::Bar::Bar()
{
    addChildComponent (inner);
}

void UpdateChecker::Overlay::Bar::paint (juce::Graphics& g)
{
    if (value < 0.0 && isShowing() && ! isTimerRunning())
        startTimerHz (30);

    const auto text = value >= 0.0 ? juce::String (juce::roundToInt (value * 100.0)) + "%" : juce::String();
    getLookAndFeel().drawProgressBar (g, inner, getWidth(), getHeight(), value, text);
}

void UpdateChecker::Overlay::Bar::setValue (double v)
{
    value = v;
    repaint();
}

void UpdateChecker::Overlay::Bar::resized()
{
    inner.setBounds (getLocalBounds());
}

void UpdateChecker::Overlay::Bar::timerCallback()
{
    if (value >= 0.0 || ! isShowing())
        stopTimer();

    repaint();
}

//==============================================================================
void UpdateChecker::Overlay::Button::mouseDown (const juce::MouseEvent& e)
{
    ignoring = ! settled();

    if (! ignoring)
        juce::TextButton::mouseDown (e);
}

void UpdateChecker::Overlay::Button::mouseDrag (const juce::MouseEvent& e)
{
    if (! ignoring)
        juce::TextButton::mouseDrag (e);
}

void UpdateChecker::Overlay::Button::mouseUp (const juce::MouseEvent& e)
{
    if (std::exchange (ignoring, false))
        return;

    juce::TextButton::mouseUp (e);
}

bool UpdateChecker::Overlay::Button::keyPressed (const juce::KeyPress& key)
{
    return settled() && juce::TextButton::keyPressed (key);
}

//==============================================================================
UpdateChecker::Overlay::Overlay (UpdateChecker& owner) : checker (owner)
{
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);

    title.setFont (juce::Font (layout::titleFontSize, juce::Font::bold));
    title.setJustificationType (juce::Justification::topLeft);
    message.setFont (juce::Font (layout::messageFontSize));
    message.setJustificationType (juce::Justification::topLeft);
    progressLine.setFont (juce::Font (layout::progressFontSize));
    progressLine.setJustificationType (juce::Justification::centredLeft);

    notes.setMultiLine (true, true);
    notes.setReadOnly (true);
    notes.setScrollbarsShown (true);
    notes.setCaretVisible (false);
    notes.setFont (juce::Font (layout::notesFontSize));

    for (auto* b : { &primary, &secondary })
    {
        b->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        b->setWantsKeyboardFocus (true);
    }

    primary.setComponentID ("primary");
    secondary.setComponentID ("secondary");
    primary.onClick = [this] { checker.primaryClicked(); };
    secondary.onClick = [this] { checker.secondaryClicked(); };

    for (auto* c : std::initializer_list<juce::Component*> { &title, &message, &notes, &bar, &progressLine,
                                                             &primary, &secondary })
        addChildComponent (c);
}

UpdateChecker::Overlay::~Overlay() = default;

void UpdateChecker::Overlay::configure()
{
    const auto& c = checker;
    const auto n = c.release.name.isNotEmpty() ? c.release.name : juce::String ("this plug-in");
    const auto v = c.release.version.toString();
    const auto o = c.ownVersion;

    juce::String t, m, main, second;
    bool showNotes = false, showBar = false;

    switch (c.cardState)
    {
        case CardState::checking:
            t = "Checking for updates" + ellipsis;
            m = "Asking the " + c.config.maker + " update server for the latest version.";
            second = "Cancel";
            break;
        case CardState::upToDate:
            t = "You're up to date (" + o + ")";
            m = "There is no newer version of " + n + ".";
            main = "OK";
            break;
        case CardState::available:
            t = "Version " + v + " is available";
            m = "You have " + o + ".";
            showNotes = true;
            main = "Download and install";
            second = "Later";
            break;
        case CardState::downloading:
            t = "Downloading " + n + " " + v + ellipsis;
            m = "You can keep working while it downloads.";
            showBar = true;
            second = "Cancel";
            break;
        case CardState::verifying:
            t = "Checking the download" + ellipsis;
            m = "Making sure it is exactly the signed release.";
            showBar = true;
            break;
        case CardState::readyToInstall:
            t = "Close your DAW to finish";
            m = "The installer opens next. Save your session and quit your DAW (and any other app using " + n
                + ") before you click Install -- a plug-in that is in use cannot be replaced.";
            main = "Open the installer";
            second = "Later";
            break;
        case CardState::installerOpened:
            t = "The installer is open";
            m = "Save your work, close your DAW, then follow the installer's steps. " + n + " " + v
                + " is ready the next time you open your DAW.";
            main = "OK";
            break;
        case CardState::failed:
            t = c.failTitle;
            m = c.failMessage;
            second = "Close";
            if (c.hasDownloadPage()) // no button that cannot work
                main = "Open download page";
            break;
        case CardState::none: break;
    }

    title.setText (t, juce::dontSendNotification);
    // The notes' heading ends the message; `resized` leaves it out with the notes.
    messageText = m;
    message.setText (showNotes ? m + notesHeading : m, juce::dontSendNotification);
    notes.setText (c.release.notes.isNotEmpty() ? c.release.notes : juce::String ("(No release notes.)"), false);
    notes.moveCaretToTop (false); // setText leaves the caret at the end
    // A button that appears, moves to another state or takes another text waits
    // before it takes a click.
    for (auto [b, text] : { std::pair<Button*, juce::String> { &primary, main }, { &secondary, second } })
    {
        if (text.isNotEmpty() && (c.cardState != configuredState || ! b->isVisible() || b->getButtonText() != text))
            b->appeared();

        b->setButtonText (text);
    }

    configuredState = c.cardState;

    title.setVisible (t.isNotEmpty());
    message.setVisible (m.isNotEmpty());
    notesWanted = showNotes;
    notes.setVisible (showNotes);
    bar.setVisible (showBar);
    progressLine.setVisible (showBar);
    primary.setVisible (main.isNotEmpty());
    secondary.setVisible (second.isNotEmpty());

    refreshProgress();
    resized();
    repaint();

    if (isShowing())
        takeFocus();
}

void UpdateChecker::Overlay::takeFocus()
{
    if (primary.isVisible())
        primary.grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

void UpdateChecker::Overlay::refreshProgress()
{
    const auto& c = checker;

    if (c.cardState == CardState::verifying)
    {
        bar.setValue (-1.0);
        progressLine.setText ("Checking size and checksum" + ellipsis, juce::dontSendNotification);
    }
    else
    {
        bar.setValue (c.progress);
        progressLine.setText (juce::String ((double) c.receivedBytes / 1000000.0, 1) + " of "
                                  + juce::String ((double) c.installer.size / 1000000.0, 1) + " MB",
                              juce::dontSendNotification);
    }
}

void UpdateChecker::Overlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (layout::dimAlpha));

    const auto background = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    const auto card = cardBounds.toFloat();
    g.setColour (background);
    g.fillRoundedRectangle (card, layout::corner);
    g.setColour (background.contrasting (layout::outlineContrast));
    g.drawRoundedRectangle (card.getX() + 0.5f, card.getY() + 0.5f, juce::jmax (0.0f, card.getWidth() - 1.0f),
                            juce::jmax (0.0f, card.getHeight() - 1.0f), layout::corner, 1.0f);
}

bool UpdateChecker::Overlay::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
        checker.escapePressed();
    else if (key.getKeyCode() == juce::KeyPress::tabKey)
        moveFocus (! key.getModifiers().isShiftDown());

    return true;
}

void UpdateChecker::Overlay::visibilityChanged()
{
    if (! isVisible())
        configuredState.reset();
}

void UpdateChecker::Overlay::moveFocus (bool forwards)
{
    // Tab would otherwise be swallowed with every other key, and the second
    // button could never be reached from the keyboard; focus stays on the card.
    juce::Array<juce::Component*> order;
    for (auto* b : { &secondary, &primary }) // left to right
        if (b->isVisible())
            order.add (b);

    if (order.isEmpty())
        return;

    const int at = order.indexOf (getCurrentlyFocusedComponent());
    const int n = order.size();
    const int next = at < 0 ? (forwards ? 0 : n - 1) : (at + (forwards ? 1 : n - 1)) % n;
    order[next]->grabKeyboardFocus();
}

void UpdateChecker::Overlay::resized()
{
    const int w = getWidth(), h = getHeight();
    const int cw = juce::jmin (w, layout::maxCardWidth) - layout::hostMargin;
    const int tw = cw - 2 * layout::padding;
    const int th = wrappedHeight (title, title.getText(), tw);
    const int mh = wrappedHeight (message, notesWanted ? messageText + notesHeading : messageText, tw);
    const bool anyButton = primary.isVisible() || secondary.isVisible();

    const int b = th + (mh > 0 ? mh + layout::messageGap : 0) + (anyButton ? layout::buttonRowSpace : 0)
                  + (bar.isVisible() ? layout::barSpace : 0) + 2 * layout::padding;
    int nh = 0;

    if (notesWanted)
    {
        const int r = (h - layout::hostMargin) - b;
        nh = r >= layout::notesLowHeight + layout::gap ? juce::jmin (r, layout::notesMaxRoom) - layout::gap
                                                       : layout::notesLowHeight;
    }

    const int ch = juce::jmin (b + (nh > 0 ? nh + layout::gap : 0), h - layout::hostMargin);
    cardBounds = { w / 2 - cw / 2, h / 2 - ch / 2, cw, ch };

    juce::Rectangle<int> inner (cardBounds.getX() + layout::padding, cardBounds.getY() + layout::padding,
                                juce::jmax (tw, 0), juce::jmax (ch - 2 * layout::padding, 0));

    // The button row is the bottom of the inner area, and the texts stack down from its
    // top. Where the title, message or bar would run into the row (a low host), they
    // stand above it with a gap of 10 instead and are cut short.
    juce::Rectangle<int> row, texts = inner;
    if (anyButton)
    {
        row = inner.withTop (inner.getBottom() - juce::jmin (layout::buttonHeight, inner.getHeight()));
        const int stack = th + (mh > 0 ? layout::messageGap + mh : 0) + (bar.isVisible() ? layout::barSpace : 0);

        if (stack > inner.getHeight() - row.getHeight())
            texts.setBottom (juce::jmax (texts.getY(), row.getY() - layout::gap));
    }

    const auto take = [&texts] (int height) { return texts.removeFromTop (juce::jmin (height, texts.getHeight())); };

    title.setBounds (take (th));

    if (mh > 0)
    {
        take (layout::messageGap);
        message.setBounds (take (mh));
    }

    if (bar.isVisible())
    {
        take (layout::barGap);
        bar.setBounds (take (layout::barHeight));
        take (layout::progressLineGap);
        progressLine.setBounds (take (layout::progressLineHeight));
    }

    auto buttons = row;

    if (primary.isVisible())
        primary.setBounds (buttons.removeFromRight (buttonWidth (primary, buttons.getWidth())));

    if (secondary.isVisible())
    {
        buttons.removeFromRight (juce::jmin (layout::gap, buttons.getWidth()));
        secondary.setBounds (buttons.removeFromRight (buttonWidth (secondary, buttons.getWidth())));
    }

    // The notes keep their height and stand 10 below the message. Where they would run
    // into the buttons, they give way only there: beside the buttons, narrowed to end 10
    // left of them, or, where that leaves too narrow a box, above the row, cut short.
    // Where neither holds one line, or the message that ends with their heading is cut
    // short, they are left out, and so is their heading.
    juce::Rectangle<int> box;

    if (nh > 0 && message.getHeight() >= mh)
    {
        const int top = texts.getY() + layout::gap;
        box = juce::Rectangle<int>::leftTopRightBottom (inner.getX(), top, inner.getRight(), juce::jmin (top + nh, inner.getBottom()));

        if (anyButton && box.getBottom() > row.getY() - layout::gap)
        {
            const int buttonsLeft = secondary.isVisible() ? secondary.getX() : primary.getX();
            const auto beside = box.withRight (juce::jmax (box.getX(), buttonsLeft - layout::gap));
            const auto above = box.withBottom (juce::jmax (box.getY(), row.getY() - layout::gap));

            if (beside.getWidth() >= minNotesWidth && beside.getHeight() >= minNotesHeight)
                box = beside;
            else
                box = above;
        }

        if (box.getHeight() < minNotesHeight)
            box = {};

        // Whole lines only (one at least, as minNotesHeight holds one): a line cut at
        // the box's foot reads as a fault.
        const int fixed = notes.getBorder().getTopAndBottom() + notes.getTopIndent();
        const int line = juce::jmax (1, (int) std::ceil (notes.getFont().getHeight() * notes.getLineSpacing()));
        if (! box.isEmpty())
            box.setHeight (fixed + juce::jmax (line, box.getHeight() - fixed) / line * line);
    }

    notes.setVisible (! box.isEmpty());
    notes.setBounds (box);
    showFromTheTop (notes);
    message.setText (notes.isVisible() ? messageText + notesHeading : messageText, juce::dontSendNotification);
}

} // namespace quarnel::update
