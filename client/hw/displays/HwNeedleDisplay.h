#pragma once

#include "client/hw/displays/HwDisplay.h"
#include "client/hw/face/HwVuNeedle.h"

namespace quarnel::hw
{

/** An analogue VU meter on the display glass, driven by the input level, the gain
    reduction or the output level; the view property "paneMeter" holds the choice. */
class NeedleDisplay : public Display
{
public:
    NeedleDisplay (const LookAndFeel& lookAndFeel, const juce::String& meterSource);

    /** The source: 0 input, 1 gain reduction, 2 output. */
    int mode() const;
    juce::Rectangle<float> chipArea (int index) const;
    /** The deflection the needle is pulled towards for a tick in a mode. */
    static float targetFor (const UiFeed& feed, int mode) noexcept;

    void feed (const UiFeed& feed) override;
    float preferredWidth() const override { return 220.0f; }
    void paintGlass (juce::Graphics& g, juce::Rectangle<float> glassArea) override;
    void mouseDown (const juce::MouseEvent& e) override;

    float position() const noexcept { return needle.deflection; }

    struct TestAccess; // the tests' hook (tests/client/hw/displays/DisplayTestAccess.h)
    friend struct TestAccess;

private:
    int defaultMode;
    VuNeedle needle;
};

} // namespace quarnel::hw
