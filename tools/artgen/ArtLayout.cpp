/*
 * Turns the JSON controls description into an ArtLayout of plain numbers, names and geometry. The
 * small readers at the top never fail: a missing or malformed value becomes a zero, an empty
 * string or an empty rectangle. Parsing then judges the gathered values and records what is
 * unusable as text in problems, so a caller must look there before drawing. Only a root that is no
 * object or a missing controls array ends the parse early.
 */
#include "tools/artgen/ArtLayout.h"

namespace quarnel::artgen
{
namespace
{
// Takes real JSON numbers only; a number written as a string, such as "12", gives the fallback.
float number (const juce::var& object, const char* key, float fallback = 0.0f)
{
    const auto& v = object[key];
    return v.isInt() || v.isInt64() || v.isDouble() ? (float) (double) v : fallback;
}

juce::Point<float> pointOf (const juce::var& object, const char* key)
{
    const auto* a = object[key].getArray();
    // Extra elements are ignored. A missing point and a point at the origin look the same to the
    // caller.
    if (a == nullptr || a->size() < 2)
        return {};
    return { (float) (double) (*a)[0], (float) (double) (*a)[1] };
}

// Elements are x, y, width and height. Fewer than four give an empty rectangle, which the frame
// check in parse reports for lamps and switches.
juce::Rectangle<float> rectOf (const juce::var& object, const char* key)
{
    const auto* a = object[key].getArray();
    if (a == nullptr || a->size() < 4)
        return {};
    return { (float) (double) (*a)[0], (float) (double) (*a)[1], (float) (double) (*a)[2], (float) (double) (*a)[3] };
}

juce::String lastComponent (const juce::String& path)
{
    // "images/knob.png" becomes "knob.png"; a name without a slash comes back whole.
    return path.fromLastOccurrenceOf ("/", false, false);
}

juce::Colour colourOf (const juce::String& text)
{
    // The prefixed "ff" is the alpha byte, so "#fe6f55" is read as fffe6f55, a fully opaque
    // colour.
    return juce::Colour ((juce::uint32) ("ff" + text.trimCharactersAtStart ("#")).getHexValue32());
}

ArtLayout::Frames framesOf (const juce::var& v)
{
    ArtLayout::Frames f;
    f.file = lastComponent (v["image"].toString());
    f.count = (int) number (v, "count");
    const auto size = pointOf (v, "frame_size");
    f.frameSize = { (int) size.x, (int) size.y };
    f.drawn = rectOf (v, "rect");
    return f;
}
} // namespace

ArtLayout ArtLayout::parse (const juce::String& json)
{
    ArtLayout layout;
    juce::var root;
    const auto parsed = juce::JSON::parse (json, root);
    // Valid JSON that holds an array or a bare value also stops here, with no parser message after
    // the colon.
    if (parsed.failed() || ! root.isObject())
    {
        layout.problems.add ("the controls description is not a JSON object: " + parsed.getErrorMessage());
        return layout;
    }
    // A different format is noted but parsing goes on, so one run can report further problems too.
    if (root["format"].toString() != "qn.hw.controls/1")
        layout.problems.add ("the controls description is not in the format qn.hw.controls/1");

    const auto& image = root["image"];
    layout.width = (int) number (image, "width");
    layout.height = (int) number (image, "height");
    // Unlike the strip names, this one keeps any folder part. Indexing through a missing object
    // yields an empty value, so the chain needs no checks.
    layout.backgroundFile = image["files"]["background"].toString();
    if (layout.width <= 0 || layout.height <= 0 || layout.backgroundFile.isEmpty())
        layout.problems.add ("the description gives no art size or background file");

    // Zones are optional: without them the list stays empty and no problem is recorded.
    if (const auto* zones = root["brand_zones"].getArray())
        for (const auto& z : *zones)
            layout.zones.push_back ({ z["id"].toString(), rectOf (z, "rect") });

    const auto& strip = root["strips"]["knob"];
    layout.knobStrip.file = lastComponent (strip["image"].toString());
    layout.knobStrip.count = (int) number (strip, "count");
    const auto frame = pointOf (strip, "frame_size");
    layout.knobStrip.frameSize = { (int) frame.x, (int) frame.y };
    // Only the width is kept; dividing it by the frame's pixel width gives the drawing scale.
    layout.knobStrip.drawWidth = rectOf (strip, "rect").getWidth();
    layout.knobStrip.centreInFrame = pointOf (strip, "centre_in_frame");
    layout.knobStrip.angleFirst = number (strip, "angle_first");
    layout.knobStrip.angleLast = number (strip, "angle_last");

    const auto* controls = root["controls"].getArray();
    if (controls == nullptr)
    {
        layout.problems.add ("the description has no controls array");
        return layout;
    }

    for (const auto& c : *controls)
    {
        const auto type = c["type"].toString();
        const auto id = c["id"].toString();
        const auto label = c["label"].toString();
        const auto centre = pointOf (c, "centre");

        if (type == "knob")
        {
            // The last braces leave the scale empty; a knob without a scale array is accepted.
            Knob k { id, label, centre, number (c, "radius"), {} };
            if (const auto* scale = c["scale"].getArray())
                for (const auto& m : *scale)
                    k.scale.push_back ({ m["label"].toString(), number (m, "value"), number (m, "angle") });
            layout.knobs.push_back (std::move (k));
        }
        else if (type == "lamp")
        {
            layout.lamps.push_back ({ id, label, centre, number (c, "radius"), colourOf (c["colour"].toString()),
                                      framesOf (c["frames"]) });
        }
        else if (type == "switch")
        {
            layout.switches.push_back ({ id, label, centre, rectOf (c, "bounds"), framesOf (c["frames"]) });
        }
        else
        {
            layout.problems.add ("control \"" + id + "\": the art generator draws no \"" + type + "\"");
        }
    }

    // Runs after all controls are read. A rect of three numbers was read as empty, so it is caught
    // here as an empty drawn area.
    const auto checkFrames = [&layout] (const juce::String& id, const Frames& f) {
        if (f.file.isEmpty() || f.count < 1 || f.frameSize.x < 1 || f.frameSize.y < 1 || f.drawn.isEmpty())
            layout.problems.add ("control \"" + id + "\": its frames are incomplete");
    };
    for (const auto& l : layout.lamps)
        checkFrames (l.id, l.frames);
    for (const auto& s : layout.switches)
        checkFrames (s.id, s.frames);
    const auto& ks = layout.knobStrip;
    // The strip matters only when there are knobs to draw from it, and it needs at least two
    // frames.
    if (! layout.knobs.empty()
        && (ks.file.isEmpty() || ks.count < 2 || ks.frameSize.x < 1 || ks.frameSize.y < 1 || ks.drawWidth <= 0.0f))
        layout.problems.add ("the knob strip is incomplete");

    return layout;
}

const ArtLayout::Zone* ArtLayout::zone (const juce::String& id) const
{
    // The first zone with the id wins. The pointer refers into zones, so it is valid only while
    // the layout lives and that vector is unchanged.
    for (const auto& z : zones)
        if (z.id == id)
            return &z;
    return nullptr;
}

} // namespace quarnel::artgen
