#include "client/hw/editor/HwEditorParts.h"

#include "client/hw/editor/HwEditorLayout.h"

#include <algorithm>

namespace quarnel::hw
{

namespace
{
    // The help line's layout, in pixels at scale 1.
    constexpr float infoBarCorner = 6.0f;
    constexpr float infoBarPad = 14.0f;        // left and right of its text
    constexpr float infoBarLabelWidth = 44.0f; // at most, for "HELP"
    constexpr float infoBarNameSlack = 4.0f;   // added to the unit name's measured width
    constexpr float infoBarNameClear = 12.0f;  // the help text stops this far from the name

    // The desk case behind a square unit: a rail across its top and its bottom.
    constexpr float caseCorner = 8.0f;
    constexpr float caseRailInset = 8.0f; // from the case's edges
    constexpr float caseRailHeight = 26.0f;
    constexpr float caseRailCorner = 4.0f;
    constexpr float caseScrewSize = 10.0f; // a screw in the middle of each rail
    constexpr float caseScrewTop = 8.0f;   // below the rail's top

    // The rack shelf behind a rack strip: two slots in each ear.
    constexpr float shelfCorner = 3.0f;
    constexpr float shelfSlotTop = 12.0f;        // the upper slot below the shelf's top
    constexpr float shelfSlotFromBottom = 22.0f; // the lower slot's top above its bottom
    constexpr float shelfSlotWidth = 20.0f, shelfSlotHeight = 10.0f;
} // namespace

EditorContent::EditorContent (const Theme& t) : theme (t)
{
    setOpaque (true); // its gradient fills it whole
}

const juce::String EditorInfoBar::defaultText {
    "Point at any control to see what it does. Drag a knob up or down, Shift for fine, "
    "double-click to reset. Right-click any control to MIDI learn."
};

void EditorContent::paint (juce::Graphics& g)
{
    g.setGradientFill (backdrop (theme, 0.0f, (float) getHeight()));
    g.fillRect (getLocalBounds());
}

juce::ColourGradient EditorContent::backdrop (const Theme& theme, float top, float bottom)
{
    const auto window = theme.window;
    return juce::ColourGradient::vertical (window, top, window.darker (0.5f), bottom);
}

EditorBackdrop::EditorBackdrop (const Theme& t, const juce::Component& p) : theme (t), panel (p)
{
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

EditorBackdrop::~EditorBackdrop()
{
    cancelPendingUpdate();
    follow (nullptr);
}

void EditorBackdrop::follow (juce::Component* newParent)
{
    if (newParent == parent.getComponent())
        return;

    if (parent != nullptr)
    {
        parent->removeComponentListener (this);
        parent->removeChildComponent (this);
    }

    parent = newParent;

    if (newParent != nullptr)
    {
        newParent->addAndMakeVisible (*this, 0); // behind everything of the parent's
        newParent->addComponentListener (this);
        setBounds (newParent->getLocalBounds());
    }
}

void EditorBackdrop::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    // Followed once the parent's change is over: a plug-in wrapper takes a change of
    // its children's bounds, while it is being resized, for a size the editor asks for.
    if (wasResized && &c == parent.getComponent())
        triggerAsyncUpdate();
}

void EditorBackdrop::handleAsyncUpdate()
{
    if (parent != nullptr)
        setBounds (parent->getLocalBounds());
}

void EditorBackdrop::paint (juce::Graphics& g)
{
    const auto area = getLocalArea (&panel, panel.getLocalBounds().toFloat());
    g.setGradientFill (EditorContent::backdrop (theme, area.getY(), std::max (area.getY() + 1.0f, area.getBottom())));
    g.fillAll();
}

EditorInfoBar::EditorInfoBar (const Theme& t, const juce::String& name) : theme (t), shortName (name)
{
    setInterceptsMouseClicks (false, false);
}

void EditorInfoBar::setText (const juce::String& help)
{
    if (help == text)
        return;

    text = help;
    repaint();
}

void EditorInfoBar::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();

    g.setColour (juce::Colour (0xff0d0e10));
    g.fillRoundedRectangle (b, infoBarCorner);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.drawRoundedRectangle (b.getX() + 0.5f, b.getY() + 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), infoBarCorner, 1.0f);

    const float room = std::max (0.0f, w - 2.0f * infoBarPad);
    auto labelFont = theme.font (8.5f, true).withExtraKerningFactor (0.2f);
    const float labelWidth = std::min (room, infoBarLabelWidth);
    g.setFont (labelFont);
    g.setColour (theme.keyInk);
    g.drawText ("HELP", juce::Rectangle<float> (x + infoBarPad, y, labelWidth, h), juce::Justification::centredLeft, true);

    const auto name = shortName.toUpperCase();
    const float nameWidth = std::min ((float) labelFont.getStringWidthFloat (name) + infoBarNameSlack, room - labelWidth);
    g.setColour (theme.inkDim);
    g.drawText (name, juce::Rectangle<float> (x + infoBarPad + room - nameWidth, y, nameWidth, h),
                juce::Justification::centredRight, true);

    const auto shown = text.isNotEmpty() ? text : defaultText;
    g.setColour (theme.keyInk.withAlpha (0.85f));
    g.setFont (theme.font (10.0f, false));
    // Between the label and the name, clear of the name.
    const auto box = juce::Rectangle<float> (x + infoBarPad + labelWidth, y, std::max (room - labelWidth - nameWidth - infoBarNameClear, 0.0f), h);
    g.drawFittedText (shown, EditorLayout::roundEven (box), juce::Justification::centredLeft, 1, 0.8f);
}

EditorTray::EditorTray()
{
    setInterceptsMouseClicks (false, false);
}

void EditorTray::setStyle (float earWidthToUse, bool squareCase)
{
    earWidth = earWidthToUse;
    square = squareCase;
    repaint();
}

void EditorTray::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    if (square)
        paintDeskCase (g, w, h);
    else
        paintRackShelf (g, w, h);
}

void EditorTray::paintDeskCase (juce::Graphics& g, float w, float h)
{
    const auto bounds = juce::Rectangle<float> (0.0f, 0.0f, w, h);
    const auto inset = bounds.reduced (0.5f);
    {
        juce::ColourGradient body (juce::Colour (0xff141518), 0.0f, 0.0f, juce::Colour (0xff141518), w, 0.0f, false);
        body.addColour (0.12, juce::Colour (0xff1d1f23));
        body.addColour (0.88, juce::Colour (0xff1d1f23));
        g.setGradientFill (body);
        g.fillRoundedRectangle (bounds, caseCorner);

        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.drawLine (8.0f, 1.0f, w - 8.0f, 1.0f, 1.0f);
        g.setColour (juce::Colour (0xff050506));
        g.drawRoundedRectangle (inset, caseCorner, 1.0f);

        for (const float railTop : { caseRailInset, h - (caseRailInset + caseRailHeight) })
        {
            const juce::Rectangle<float> rail (caseRailInset, railTop, w - 2.0f * caseRailInset, caseRailHeight);
            g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff2a2c30), rail.getY(),
                                                               juce::Colour (0xff1a1b1e), rail.getBottom()));
            g.fillRoundedRectangle (rail, caseRailCorner);

            g.setColour (juce::Colours::white.withAlpha (0.03f));
            for (float sx = caseRailInset; sx < w - caseRailInset; sx += 3.0f)
                g.fillRect (sx, railTop, 1.0f, caseRailHeight);

            g.setColour (juce::Colours::white.withAlpha (0.1f));
            g.drawLine (10.0f, railTop, w - 10.0f, railTop, 1.0f);

            const juce::Rectangle<float> screw (w / 2.0f - caseScrewSize / 2.0f, railTop + caseScrewTop, caseScrewSize, caseScrewSize);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd9dde1), screw.getX() + 3.5f, screw.getY() + 3.0f,
                                                     juce::Colour (0xff3a3d42), screw.getX() + 10.0f, screw.getY() + 10.0f, true));
            g.fillEllipse (screw);

            juce::Path slot;
            slot.addRectangle (-3.5f, -0.6f, 7.0f, 1.2f);
            slot.applyTransform (juce::AffineTransform::rotation (-0.61f).translated (screw.getCentreX(), screw.getCentreY()));
            g.setColour (juce::Colour (0xff2a2c2f));
            g.fillPath (slot);
        }
    }
}

void EditorTray::paintRackShelf (juce::Graphics& g, float w, float h)
{
    const auto bounds = juce::Rectangle<float> (0.0f, 0.0f, w, h);
    const auto inset = bounds.reduced (0.5f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff26282c), 0.0f, juce::Colour (0xff121315), h));
    g.fillRoundedRectangle (bounds, shelfCorner);

    g.setColour (juce::Colours::white.withAlpha (0.018f));
    for (float lx = 0.0f; lx < w; lx += 4.0f)
        g.fillRect (lx, 0.0f, 1.0f, h);

    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.drawLine (2.0f, 1.0f, w - 2.0f, 1.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.85f));
    g.drawRoundedRectangle (inset, shelfCorner, 1.0f);

    const float leftEdge = (float) EditorLayout::roundEven (earWidth);
    const float rightEdge = (float) EditorLayout::roundEven (w - earWidth);
    g.setColour (juce::Colours::black.withAlpha (0.18f));
    g.drawLine (leftEdge, 1.0f, leftEdge, h - 1.0f, 1.0f);
    g.drawLine (rightEdge, 1.0f, rightEdge, h - 1.0f, 1.0f);

    for (const float earCentre : { earWidth / 2.0f, w - earWidth / 2.0f })
        for (const float sy : { shelfSlotTop, h - shelfSlotFromBottom })
        {
            const juce::Rectangle<float> slot (earCentre - shelfSlotWidth / 2.0f, sy, shelfSlotWidth, shelfSlotHeight);
            g.setColour (juce::Colour (0xff050506));
            g.fillRoundedRectangle (slot, shelfSlotHeight / 2.0f);
            g.setColour (juce::Colours::white.withAlpha (0.18f));
            g.drawLine (slot.getX() + 4.0f, slot.getBottom(), slot.getX() + 16.0f, slot.getBottom(), 1.0f);
        }
}

} // namespace quarnel::hw
