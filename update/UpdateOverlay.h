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

        double value = 0.0;

    private:
        double innerValue = 0.0;
        juce::ProgressBar inner { innerValue };
    };

    UpdateChecker& checker;
    juce::Label title, message, progressLine;
    juce::TextEditor notes;
    Bar bar;
    juce::TextButton primary, secondary;
    juce::Rectangle<int> cardBounds;

    /** Whether the state shows the release notes; on a host too low for even one
        line of them (minNotesHeight) above the buttons or a box of minNotesWidth
        beside them, `resized` leaves them out, with the heading that names them. */
    bool notesWanted = false;
    static constexpr int minNotesHeight = 24, minNotesWidth = 96;
    /** The message without the notes' heading. */
    juce::String messageText;

private:
    void moveFocus (bool forwards);
};

} // namespace quarnel::update
