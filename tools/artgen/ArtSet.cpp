/*
 * Renders the whole set of art images from a parsed layout, encodes an image as PNG, and composes
 * a preview of the finished panel. The preview draws from the list that render returns, looking
 * images up by file name, so render has to run first with the same layout. It paints at full art
 * size on a copy of the background and shrinks the result at the end.
 */
#include "tools/artgen/ArtSet.h"

#include "tools/artgen/ArtFonts.h"
#include "tools/artgen/ArtPaint.h"
#include "tools/artgen/BrandArt.h"
#include "tools/artgen/ControlArt.h"
#include "tools/artgen/PanelArt.h"

namespace quarnel::artgen
{
namespace
{
// The Active switch's window is lit in the product's accent colour.
const juce::Colour kActiveLit { 0xfffe6f55 };

juce::Image frameOf (const juce::Image& strip, int frameHeight, int index)
{
    // Frames are stacked downwards, so index 2 of a strip with 100-pixel frames starts at y = 200.
    // The result refers to the strip's own pixels rather than copying them.
    return strip.getClippedImage ({ 0, index * frameHeight, strip.getWidth(), frameHeight });
}
} // namespace

std::vector<ArtFile> ArtSet::render (const ArtLayout& layout, juce::StringArray* notes)
{
    std::vector<ArtFile> files;
    // A layout with any recorded problem yields an empty list, so nothing is drawn from incomplete
    // geometry.
    if (! layout.problems.isEmpty())
        return files;

    files.push_back ({ "images", layout.backgroundFile, PanelArt::render (layout, notes) });
    // All knobs share a single strip, drawn for the radius of the first knob in the layout.
    if (! layout.knobs.empty())
        files.push_back ({ "images", layout.knobStrip.file, ControlArt::knobStrip (layout.knobStrip, layout.knobs.front().radius) });
    // Radius decides which drawing a lamp gets: above 20 it is a power button, while exactly 20 is
    // still a plain lamp.
    for (const auto& lamp : layout.lamps)
        files.push_back ({ "images", lamp.frames.file, lamp.radius > 20.0f ? ControlArt::powerButton (lamp) : ControlArt::lamp (lamp) });
    for (const auto& sw : layout.switches)
        files.push_back ({ "images", sw.frames.file, ControlArt::pushButton (sw, kActiveLit) });

    files.push_back ({ "brand", "quarnel-wordmark-white.png", BrandArt::wordmark (juce::Colours::white) });
    files.push_back ({ "brand", "quarnel-wordmark-black.png", BrandArt::wordmark (juce::Colours::black) });
    files.push_back ({ "brand", "quarnel-mark.png", BrandArt::mark() });
    return files;
}

juce::MemoryBlock ArtSet::png (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// Compares the name without the folder, and the first match wins. The pointer is good only until
// the vector changes or goes away.
const ArtFile* ArtSet::find (const std::vector<ArtFile>& files, const juce::String& name)
{
    for (const auto& f : files)
        if (f.name == name)
            return &f;
    return nullptr;
}

juce::Image ArtSet::preview (const ArtLayout& layout, const std::vector<ArtFile>& files, int width, bool lit)
{
    const auto* bg = find (files, layout.backgroundFile);
    // Without a background, as after a render that returned nothing, the preview is a null image.
    if (bg == nullptr)
        return {};

    // JUCE images share their pixels when copied, so without a real copy the controls would be
    // painted into the background file's own image.
    auto full = bg->image.createCopy();
    {
        juce::Graphics g (full);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

        if (const auto* knob = find (files, layout.knobStrip.file))
        {
            const auto& ks = layout.knobStrip;
            // A frame 240 pixels wide drawn 60 wide gives a scale of 0.25.
            const float scale = ks.drawWidth / (float) ks.frameSize.x;
            // Every knob is shown in the same position, the frame for angle 0.
            const auto frame = frameOf (knob->image, ks.frameSize.y, ControlArt::frameForAngle (ks, 0.0f));
            for (const auto& k : layout.knobs)
            {
                // Puts the frame's pivot on the knob's centre: with a centre of (300, 200), a
                // pivot of (120, 120) and a scale of 0.25, the frame starts at (270, 170). Scaling
                // has to come before the translation, or the origin would be scaled as well.
                const auto origin = k.centre - ks.centreInFrame * scale;
                g.drawImageTransformed (frame, juce::AffineTransform::scale (scale).translated (origin));
            }
        }

        // Frame 0 is the unlit state and frame 1 the lit one. A strip absent from the list is
        // skipped.
        const auto drawFrames = [&] (const ArtLayout::Frames& f, int index) {
            if (const auto* file = find (files, f.file))
                g.drawImage (frameOf (file->image, f.frameSize.y, index), f.drawn);
        };
        for (const auto& lamp : layout.lamps)
            drawFrames (lamp.frames, lit ? 1 : 0);
        for (const auto& sw : layout.switches)
            drawFrames (sw.frames, lit ? 1 : 0);

        // Stand-ins for the badges the faceplate prints over the zones.
        if (const auto* name = layout.zone ("nameblock"))
        {
            const auto& r = name->rect;
            // Sizes follow the zone's height. At 100 high, size is 30, tag 10.8 and gap 7.56, so
            // the two lines take 48.36 and start 24.18 above the middle.
            const float size = 0.3f * r.getHeight(), tag = 0.36f * size, gap = 0.7f * tag;
            float y = r.getCentreY() - 0.5f * (size + gap + tag);
            g.setColour (juce::Colour (0xff222326));
            const auto nameFont = ArtFonts::get().condensed (1.3f * size, true).withExtraKerningFactor (0.08f);
            g.setFont (nameFont);
            g.drawText ("QN-R38", juce::Rectangle<float> (r.getX(), y - 2.0f, r.getWidth(), size + 4.0f), juce::Justification::centredLeft);
            y += size + gap;
            g.setFont (ArtFonts::get().condensed (1.3f * tag, false).withExtraKerningFactor (0.32f));
            g.drawText ("STEREO ENHANCER", juce::Rectangle<float> (r.getX(), y - 2.0f, r.getWidth(), tag + 4.0f), juce::Justification::centredLeft);
        }
        if (const auto* logo = layout.zone ("logo"))
            if (const auto* mark = find (files, "quarnel-mark.png"))
            {
                // The shorter side sets the square, so the logo stays undistorted in an oblong
                // zone.
                const float side = juce::jmin (logo->rect.getWidth(), logo->rect.getHeight());
                const auto sq = juce::Rectangle<float> (side, side).withCentre (logo->rect.getCentre());
                g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1b1c1f), sq.getX(), sq.getY(),
                                                         juce::Colour (0xff0b0c0d), sq.getX(), sq.getBottom(), false));
                g.fillRoundedRectangle (sq, 4.0f);
                g.drawImage (mark->image, sq.withSizeKeepingCentre (side * 0.72f, side * 0.72f));
            }
    }

    // Worked out before the halving, which may drop an odd row or column and alter the
    // proportions. The width must be positive. For art of 2400 by 1000 and a width of 800, the
    // height is 333; one halving gives 1200, which is below 1600, so the loop stops.
    const int height = juce::roundToInt ((float) full.getHeight() * (float) width / (float) full.getWidth());
    // Halve repeatedly while far above the target so the last step resamples cleanly.
    while (full.getWidth() >= width * 2)
        full = paint::downsample (full, 2);
    auto out = paint::blankImage (width, height);
    juce::Graphics g (out);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Does the remaining resize, from 1200 to 800 in that case, or an enlargement when the art is
    // narrower than the requested width.
    g.drawImage (full, out.getBounds().toFloat());
    return out;
}

} // namespace quarnel::artgen
