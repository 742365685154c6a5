#include "client/hw/face/HwLearnMarks.h"

#include "client/hw/face/HwFaceControl.h"
#include "client/hw/face/HwTheme.h"

#include <cmath>

namespace quarnel::hw
{

void paintLearnMarks (juce::Graphics& g, const std::vector<FaceControl*>& controls,
                      const FaceHost& host, const Theme& theme, double nowMs)
{
    const auto armed = host.armedParam();
    const bool learnMode = host.isLearnMode();

    if (armed.isEmpty() && ! learnMode)
        return;

    const float pulse = (float) std::sin (nowMs * 0.006) * 0.25f + 0.75f;

    for (auto* control : controls)
    {
        if (control == nullptr || control->getParameter() == nullptr)
            continue;

        const auto b = control->getBounds().toFloat().expanded (5.0f);
        const juce::Rectangle<float> mark (b.getX(), b.getY(), juce::jmax (0.0f, b.getWidth()), juce::jmax (0.0f, b.getHeight()));

        if (armed.isNotEmpty() && control->getParameter()->getParameterID() == armed)
        {
            g.setColour (theme.learn.withAlpha (0.25f * pulse));
            g.drawEllipse (mark, 7.0f);
            g.setColour (theme.learn.withAlpha (0.95f * pulse));
            g.drawEllipse (mark, 2.0f);
        }
        else if (learnMode)
        {
            juce::Path ring, dashed;
            ring.addEllipse (mark);
            const float dashes[] = { 5.0f, 4.0f };
            juce::PathStrokeType (1.5f).createDashedStroke (dashed, ring, dashes, 2);
            g.setColour (theme.learn.withAlpha (0.7f));
            g.fillPath (dashed);
        }
    }
}

void paintLearnMarks (juce::Graphics& g, const std::vector<FaceControl*>& controls, const FaceHost& host, const Theme& theme)
{
    paintLearnMarks (g, controls, host, theme, juce::Time::getMillisecondCounterHiRes());
}

void paintLearnMarks (juce::Graphics& g, const std::vector<std::unique_ptr<FaceControl>>& controls,
                      const FaceHost& host, const Theme& theme)
{
    std::vector<FaceControl*> list;
    list.reserve (controls.size());

    for (const auto& c : controls)
        list.push_back (c.get());

    paintLearnMarks (g, list, host, theme);
}

} // namespace quarnel::hw
