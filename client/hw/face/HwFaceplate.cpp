#include "client/hw/face/HwFaceplate.h"

#include "client/hw/face/HwBrandImages.h"
#include "client/hw/face/HwFaceplateArt.h"
#include "client/hw/face/HwTheme.h"
#include "client/hw/HwProcessor.h"

#include <algorithm>
#include <cmath>

namespace quarnel::hw
{
namespace
{
    float luma (juce::Colour c)
    {
        return 0.2126f * c.getFloatRed() + 0.7152f * c.getFloatGreen() + 0.0722f * c.getFloatBlue();
    }

    /** Ink of a badge that asks for it: the median luma of a 4-pixel ring around the
    middle 40 % of the badge decides between dark and light. */
    juce::Colour automaticInk (const juce::Image& art, juce::Rectangle<float> rect)
    {
        const juce::Colour dark (0xff1e1e20), light (0xffededea);

        if (! art.isValid())
            return dark;

        const juce::Rectangle<int> inner (juce::roundToInt (rect.getX() + 0.3f * rect.getWidth()),
                                          juce::roundToInt (rect.getY() + 0.3f * rect.getHeight()),
                                          juce::roundToInt (0.4f * rect.getWidth()),
                                          juce::roundToInt (0.4f * rect.getHeight()));
        const auto ring = inner.expanded (4);
        std::vector<float> samples;

        for (int y = ring.getY(); y < ring.getBottom(); ++y)
            for (int x = ring.getX(); x < ring.getRight(); ++x)
                if (! inner.contains (x, y) && art.getBounds().contains (x, y))
                    samples.push_back (luma (art.getPixelAt (x, y)));

        if (samples.empty())
            return dark;

        const auto middle = samples.begin() + (std::ptrdiff_t) (samples.size() / 2);
        std::nth_element (samples.begin(), middle, samples.end());
        return *middle > 0.5f ? dark : light;
    }

    bool overlaps (juce::Rectangle<float> a, juce::Rectangle<float> b)
    {
        return ! a.isEmpty() && ! b.isEmpty() && a.getX() < b.getRight() && b.getX() < a.getRight()
               && a.getY() < b.getBottom() && b.getY() < a.getBottom();
    }
} // namespace

Faceplate::Faceplate (Processor& processorToUse, FaceHost& hostToUse, const LookAndFeel& lookAndFeelToUse,
                      const FaceSpec& faceSpec, const FaceLayout& layoutToUse)
    : lookAndFeel (lookAndFeelToUse), processor (processorToUse), host (hostToUse), layout (layoutToUse)
{
    if (faceSpec.imageLoader && layout.artFile.isNotEmpty())
        art = faceSpec.imageLoader (layout.artFile);

    for (auto& badge : layout.badges)
        if (badge.inkAuto)
            badge.ink = automaticInk (art, badge.rect);

    for (const auto& spec : layout.controls)
    {
        if (spec.type == ControlSpec::display)
            continue;

        auto control = std::make_unique<FaceControl> (processor, host, lookAndFeel, spec, art.isValid(), faceSpec.imageLoader);

        if (spec.type == ControlSpec::vu)
        {
            const auto area = spec.artArea();

            for (const auto& zone : layout.zones)
            {
                const bool hasBadge = std::any_of (layout.badges.begin(), layout.badges.end(),
                                                   [&] (const FaceLayout::Badge& b) { return b.id == zone.id; });

                if (zone.id == "meter_face" && hasBadge && overlaps (zone.rect, area))
                {
                    control->setFace (brandWordmarkInk(), zone.rect);
                    break;
                }
            }
        }

        addAndMakeVisible (*control);
        faceControls.push_back (std::move (control));
    }
}

Faceplate::~Faceplate()
{
    faceControls.clear();
}

float Faceplate::scale() const
{
    return layout.artWidth > 0.0f ? (float) getWidth() / layout.artWidth : 1.0f;
}

juce::Rectangle<float> Faceplate::areaOf (const ControlSpec& spec) const
{
    const float k = scale();
    const auto area = spec.artArea();
    return { area.getX() * k, area.getY() * k, area.getWidth() * k, area.getHeight() * k };
}

void Faceplate::resized()
{
    const float k = scale();
    plate = {}; // rebuilt at the next paint, for the new size

    for (auto& control : faceControls)
    {
        control->setPixelScale (k);
        control->setBounds (areaOf (control->getSpec()).getSmallestIntegerContainer());
    }
}

FaceControl* Faceplate::control (const juce::String& name) const
{
    for (const auto& c : faceControls)
        if (c->getSpec().id == name)
            return c.get();

    return nullptr;
}

void Faceplate::feed (const UiFeed& f)
{
    for (auto& c : faceControls)
        c->feed (f);
}

void Faceplate::endWheelGestures()
{
    quarnel::hw::endWheelGestures (faceControls);
}

juce::Colour Faceplate::finish() const
{
    const auto panel = lookAndFeel.theme.panel;

    if (! art.isValid())
        return panel;

    const int w = art.getWidth(), h = art.getHeight();
    const int rowStep = juce::jmax (1, (h / 8 - h / 10) / 6);
    const int columnStep = juce::jmax (1, w / 64);
    std::vector<juce::Colour> samples;

    for (int y = h / 10; y < h / 8; y += rowStep)
        for (int x = w / 8; x < 7 * w / 8; x += columnStep)
        {
            const auto c = art.getPixelAt (x, y);

            if (c.getAlpha() >= 201)
                samples.push_back (c.withAlpha ((juce::uint8) 255));
        }

    if (samples.empty())
        return panel;

    std::stable_sort (samples.begin(), samples.end(), [] (juce::Colour a, juce::Colour b) { return a.getPerceivedBrightness() < b.getPerceivedBrightness(); });
    return samples[samples.size() / 2];
}

//==============================================================================
void Faceplate::paint (juce::Graphics& g)
{
    if (! art.isValid())
    {
        paintPlaceholder (g);
        return;
    }

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (! (scale > 0.0f) || getWidth() <= 0 || getHeight() <= 0)
        return;

    // The plate covers the device pixels the faceplate touches, on their grid, so it
    // is copied pixel for pixel rather than resampled by a fraction of a pixel.
    const auto phase = devicePhaseOf (*this, scale);
    const juce::Point<int> device ((int) std::ceil (phase.x + (float) getWidth() * scale - 0.001f),
                                   (int) std::ceil (phase.y + (float) getHeight() * scale - 0.001f));

    if (plate.getWidth() != device.x || plate.getHeight() != device.y || plateScale != scale || platePhase != phase)
        buildPlate (scale, phase, device);

    // On the grid, a copy to the nearest pixel: a place a rounding error off whole pixels
    // would have the renderer resample the whole plate.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (plate, juce::AffineTransform::translation (-phase.x, -phase.y).scaled (1.0f / scale));
}

void Faceplate::buildPlate (float scale, juce::Point<float> phase, juce::Point<int> device)
{
    plateScale = scale;
    platePhase = phase;
    const juce::Point<float> size ((float) getWidth() * scale, (float) getHeight() * scale);

    if (size.x <= (float) art.getWidth() && size.y <= (float) art.getHeight())
    {
        plate = areaAveraged (art, art.getBounds(), size, phase, device.x, device.y);
    }
    else
    {
        // Larger than the art itself: nothing to average, resampled once.
        plate = juce::Image (juce::Image::ARGB, device.x, device.y, true, juce::SoftwareImageType());
        juce::Graphics g (plate);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (art, { phase.x, phase.y, size.x, size.y }, juce::RectanglePlacement::stretchToFit);
    }

    juce::Graphics g (plate);
    g.addTransform (juce::AffineTransform::scale (scale).translated (phase));
    paintBrand (g);
}

void Faceplate::paintOverChildren (juce::Graphics& g)
{
    paintLearnMarks (g, faceControls, host, lookAndFeel.theme);
}

void Faceplate::paintPlaceholder (juce::Graphics& g)
{
    const auto& theme = lookAndFeel.theme;
    const float k = scale();
    const float w = (float) getWidth(), h = (float) getHeight();

    g.setGradientFill (juce::ColourGradient (theme.panel.brighter (0.12f), 0.0f, 0.0f, theme.panel.darker (0.12f), 0.0f, h, false));
    g.fillAll();

    // Brushed texture, the same on every paint.
    juce::Random random (47);

    for (int y = 0; y < getHeight(); y += 2)
    {
        g.setColour ((random.nextBool() ? juce::Colours::white : juce::Colours::black).withAlpha (0.025f));
        g.fillRect (0, y, getWidth(), 1);
    }

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.drawRect (getLocalBounds(), 1);

    const float screw = 18.0f * k;

    for (const auto& at : { juce::Point<float> (0.025f * w, 0.08f * h), juce::Point<float> (0.975f * w, 0.08f * h),
                            juce::Point<float> (0.025f * w, 0.92f * h), juce::Point<float> (0.975f * w, 0.92f * h) })
    {
        g.setColour (theme.panel.darker (0.35f));
        g.fillEllipse (at.x - screw, at.y - screw, 2.0f * screw, 2.0f * screw);
        g.setColour (theme.panel.brighter (0.3f));
        g.drawLine (at.x - 0.7f * screw, at.y, at.x + 0.7f * screw, at.y, 1.5f);
    }

    if (! layout.zones.empty())
    {
        paintBrand (g);
    }
    else
    {
        if (const auto mark = brandWordmarkInk(); mark.isValid())
            g.drawImage (mark, { 170.0f * k, 70.0f * k, 600.0f * k, 30.0f * k },
                         juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid);

        g.setColour (theme.panelInk);
        g.setFont (theme.font (juce::jmax (58.0f * k, 10.0f), true).withExtraKerningFactor (0.04f));
        g.drawText (processor.getSpec().info.shortName.toUpperCase(), juce::Rectangle<float> (170.0f * k, 106.0f * k, 600.0f * k, 64.0f * k),
                    juce::Justification::centredLeft, false);
    }

    g.setColour (theme.panelInk);

    for (const auto& spec : layout.controls)
    {
        const auto area = areaOf (spec);
        const float wd = area.getWidth();
        const auto centre = area.getCentre();

        if (spec.label.isNotEmpty() && spec.type != ControlSpec::vu && spec.type != ControlSpec::display)
        {
            g.setFont (theme.font (juce::jmax (26.0f * k, 8.0f), true));
            const float boxH = 34.0f * k;
            const auto box = spec.type == ControlSpec::lamp
                                 ? juce::Rectangle<float> (centre.x - 2.0f * wd, area.getBottom() + 6.8f * k, 4.0f * wd, boxH)
                                 : juce::Rectangle<float> (centre.x - 1.1f * wd, area.getY() - 8.5f * k - boxH, 2.2f * wd, boxH);
            g.drawText (spec.label, box, juce::Justification::centred, true);
        }

        const int n = spec.labels.size();
        const bool switchKind = spec.type == ControlSpec::selector || spec.type == ControlSpec::lever
                                || spec.type == ControlSpec::toggle;

        if (switchKind && n > 0)
        {
            g.setFont (theme.font (juce::jmax (19.0f * k, 7.0f), true));

            for (int i = 0; i < n; ++i)
            {
                float deg = 0.0f;

                if ((int) spec.angles.size() == n)
                    deg = spec.angles[(size_t) i];
                else if (spec.type == ControlSpec::toggle)
                    deg = i == 1 ? 0.0f : 180.0f;
                else
                    deg = -35.0f + 70.0f * (float) i / (float) juce::jmax (n - 1, 1);

                const float d = wd / 2.0f + 34.0f * k;
                const float a = juce::degreesToRadians (deg);
                const juce::Point<float> at (centre.x + d * std::sin (a), centre.y - d * std::cos (a));
                g.drawText (spec.labels[i], juce::Rectangle<float> (170.0f * k, 30.0f * k).withCentre (at), juce::Justification::centred, false);
            }
        }
        else if (spec.type == ControlSpec::knob && n == 2)
        {
            g.setFont (theme.font (juce::jmax (18.0f * k, 7.0f), false));

            for (int i = 0; i < 2; ++i)
            {
                const float deg = i == 0 ? spec.minAngle - 12.0f : spec.maxAngle + 12.0f;
                const float d = wd / 2.0f + 18.0f * k;
                const float a = juce::degreesToRadians (deg);
                const juce::Point<float> at (centre.x + d * std::sin (a), centre.y - d * std::cos (a));
                g.drawText (spec.labels[i], juce::Rectangle<float> (120.0f * k, 26.0f * k).withCentre (at), juce::Justification::centred, false);
            }
        }
    }

    g.setColour (theme.panelInk.withAlpha (0.45f));
    g.setFont (theme.font (juce::jmax (18.0f * k, 8.0f), false));
    g.drawText ("placeholder panel", getLocalBounds().toFloat().reduced (40.0f * k, 14.0f * k), juce::Justification::bottomRight, false);
}

//==============================================================================
} // namespace quarnel::hw
