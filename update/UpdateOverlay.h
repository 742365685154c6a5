#pragma once

#include "update/UpdateChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quarnel::update
{

/** The update card: dims the whole host and shows, on a rounded card in its
    middle, what the checker's state says, with up to two buttons. Takes any
    look-and-feel. */
class UpdateChecker::Overlay : public juce::Component
{
public:
    explicit Overlay (UpdateChecker& owner);
    ~Overlay() override;

    /** Texts, visibility and focus for the checker's current state. */
    void configure();

    /** The keyboard focus to the main button when it shows, else to the card. */
    void takeFocus();

    /** The bar and the progress line from the checker's progress fields. */
    void refreshProgress();

    void paint (juce::Graphics&) override;
    /** Swallows every key while the card has focus: Escape acts by state, and Tab
        and Shift+Tab move the focus between the card's buttons. */
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    /** The progress bar, drawn by the look-and-feel; a value below 0 runs without
        a known end and is redrawn at 30 Hz while showing. */
    class Bar : public juce::Component, public juce::Timer
    {
    public:
        Bar();
        void paint (juce::Graphics&) override;
        void resized() override;
        void timerCallback() override;

        /** The share done, 0 to 1, or below 0 without a known end; repaints. */
        void setValue (double v);
        double getValue() const noexcept { return value; }

    private:
        double value = 0.0;
        double innerValue = 0.0;
        juce::ProgressBar inner { innerValue };
    };

    /** A card button that takes no press for settleMs after it appeared or took a
        new text: a click or key meant for the button that stood there or had the
        focus before (Cancel, where "Open the installer" appears and takes the focus
        when the download ends) is not taken as this one's. The mouse must go down
        on it after that, and a key come after that. */
    class Button : public juce::TextButton
    {
    public:
        static constexpr juce::uint32 settleMs = 500;

        /** From now the button waits settleMs before it takes a press. */
        void appeared() { appearedAt = juce::Time::getMillisecondCounter(); }

        /** Whether a press that begins now is this button's: settleMs have passed
            since it appeared. */
        bool settled() const { return juce::Time::getMillisecondCounter() - appearedAt >= settleMs; }

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        /** Before it has settled, every key goes on to the card, as if the button
            had no focus: Return presses nothing, Escape and Tab act as the card's. */
        bool keyPressed (const juce::KeyPress&) override;

    private:
        juce::uint32 appearedAt = 0;
        bool ignoring = false; // this press came too early
    };

    static constexpr int minNotesHeight = 24, minNotesWidth = 96;

    struct TestAccess; // the tests' hook (tests/update/CheckerTestAccess.h)
    friend struct TestAccess;

private:
    UpdateChecker& checker;
    juce::Label title, message, progressLine;
    juce::TextEditor notes;
    Bar bar;
    Button primary, secondary;
    juce::Rectangle<int> cardBounds;

    /** Whether the state shows the release notes; on a host too low for even one
        line of them (minNotesHeight) above the buttons or a box of minNotesWidth
        beside them, `resized` leaves them out, with the heading that names them. */
    bool notesWanted = false;
    /** The message without the notes' heading. */
    juce::String messageText;

    void moveFocus (bool forwards);
    void visibilityChanged() override;

    std::optional<CardState> configuredState; // the state last shown; nothing after the card was hidden
};

} // namespace quarnel::update
