#include "client/hw/displays/HwReadoutRow.h"

namespace quarnel::hw
{

void paintReadoutRow (juce::Graphics& g, const Theme& theme, juce::Rectangle<float> row, const juce::String& label,
                      const juce::String& value, const juce::String& unit, bool large)
{
    const float labelH = juce::jmin (row.getHeight(), 12.0f);
    g.setColour (theme.displayInk);
    g.setFont (theme.font (7.6f, true).withExtraKerningFactor (0.2f));
    g.drawText (label, juce::Rectangle<float> (row.getX(), row.getY(), row.getWidth(), labelH), juce::Justification::centredLeft, true);

    const auto valueFont = theme.font (large ? 30.0f : 15.0f, true);
    const float textW = valueFont.getStringWidthFloat (value);
    const float valueTop = row.getY() + labelH;
    const float valueH = row.getHeight() - labelH;
    const juce::Rectangle<float> box (row.getX(), valueTop, juce::jmax (0.0f, textW + 2.0f), valueH);
    g.setFont (valueFont);

    if (large)
    {
        g.setColour (theme.traceA.withAlpha (0.18f));

        for (const auto& d : { juce::Point<float> (-1.0f, 0.0f), { 1.0f, 0.0f }, { 0.0f, -1.0f }, { 0.0f, 1.0f } })
            g.drawText (value, box.translated (d.x, d.y), juce::Justification::centredLeft, true);

        g.setColour (theme.traceA);
    }
    else
    {
        g.setColour (theme.displayValue);
    }

    g.drawText (value, box, juce::Justification::centredLeft, true);

    if (unit.isEmpty())
        return;

    const float left = row.getX() + textW + 5.0f;
    const float top = valueTop + 0.3f * valueH;
    g.setColour (theme.displayInk);
    g.setFont (theme.font (8.5f, false));
    g.drawText (unit, juce::Rectangle<float> (left, top, juce::jmax (0.0f, row.getRight() - left), juce::jmax (0.0f, valueTop + valueH - top)),
                juce::Justification::centredLeft, true);
}

} // namespace quarnel::hw
