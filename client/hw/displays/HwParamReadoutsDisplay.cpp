#include "client/hw/displays/HwParamReadoutsDisplay.h"

#include "client/hw/displays/HwDisplaySetup.h"
#include "client/hw/HwFloatParameter.h"
#include "client/hw/displays/HwReadoutRow.h"
#include "client/hw/face/HwUiFeed.h"

namespace quarnel::hw
{

ParamReadoutsDisplay::ParamReadoutsDisplay (const LookAndFeel& lnf, const FaceSpec& faceToUse)
    : Display (lnf, "Readouts", false), face (faceToUse)
{
}

void ParamReadoutsDisplay::configure (const DisplaySetup& setup, DisplayNeeds& needs)
{
    needs.titleInHeader = false;
    modeText = setup.modeText;
}

void ParamReadoutsDisplay::feed (const UiFeed& feed)
{
    if (feed.count > 0)
        countFeed();

    // The values follow the parameters at the tick rate; a tick that changed none of the
    // texts leaves the readouts as they are drawn.
    auto texts = shownTexts();

    if (texts != lastTexts)
    {
        lastTexts = std::move (texts);
        repaint();
    }
}

juce::String ParamReadoutsDisplay::shownTexts() const
{
    juce::String texts;

    if (paramLookup)
        for (const auto& id : face.readoutParams)
            if (auto* p = paramLookup (id))
                texts << valueText (*p) << '\n';

    if (modeText)
        texts << modeText();

    return texts;
}

std::pair<juce::String, juce::String> ParamReadoutsDisplay::splitUnit (const juce::String& value, const juce::String& unit)
{
    if (unit.isNotEmpty() && value.endsWith (" " + unit))
        return { value.dropLastCharacters (unit.length() + 1), unit };

    return { value, {} };
}

void ParamReadoutsDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float>)
{
    const auto b = getLocalBounds().toFloat();
    const juce::Rectangle<float> A (b.getX() + 2.0f, b.getY() + 8.0f, juce::jmax (0.0f, b.getWidth() - 4.0f),
                                    juce::jmax (0.0f, b.getHeight() - 16.0f));
    float y = A.getY();
    float remaining = A.getHeight();

    if (paramLookup)
    {
        for (int j = 0; j < face.readoutParams.size(); ++j)
        {
            auto* p = paramLookup (face.readoutParams[j]);

            if (p == nullptr)
                continue;

            const float rowH = juce::jmin (remaining, j == 0 ? 54.0f : 36.0f);
            const auto [value, unit] = splitUnit (valueText (*p), unitOf (*p));
            paintReadoutRow (g, theme(), { A.getX(), y, A.getWidth(), rowH }, p->getName (32).toUpperCase(),
                             value, unit, j == 0);
            y += rowH;
            remaining -= rowH;
        }
    }

    if (modeText)
    {
        const float hh = juce::jmax (0.0f, b.getHeight() - 12.0f);
        const float fh = juce::jmin (hh, 12.0f);
        g.setColour (theme().displayInk.withMultipliedAlpha (0.8f));
        g.setFont (font (7.6f, true, 0.2f));
        g.drawText (modeText(), juce::Rectangle<float> (b.getX() + 2.0f, b.getY() + 6.0f + hh - fh, juce::jmax (0.0f, b.getWidth() - 4.0f), fh),
                    juce::Justification::centredLeft, true);
    }
}

} // namespace quarnel::hw
