#include "client/hw/face/HwFace.h"

#include "client/hw/HwIds.h"

#include <algorithm>

namespace quarnel::hw
{
namespace
{
    const juce::String currentFormat { "qn.hw.controls/1" };

    bool has (const juce::var& object, const juce::Identifier& key)
    {
        const auto* o = object.getDynamicObject();
        return o != nullptr && o->hasProperty (key);
    }

    // The property as text, or `fallback` when the object does not have it.
    juce::String textAt (const juce::var& object, const juce::Identifier& key, const juce::String& fallback = {})
    {
        return has (object, key) ? object[key].toString() : fallback;
    }

    // An array element read as a number: numbers as they are, booleans 1 or 0,
    // text by its leading number.
    float element (const juce::var& v)
    {
        return (float) (double) v;
    }

    std::vector<float> numbersOf (const juce::var& array)
    {
        std::vector<float> out;
        if (const auto* a = array.getArray())
            for (const auto& v : *a)
                out.push_back (element (v));
        return out;
    }

    juce::StringArray textsOf (const juce::var& array)
    {
        juce::StringArray out;
        if (const auto* a = array.getArray())
            for (const auto& v : *a)
                out.add (v.toString());
        return out;
    }

    // A badge's or lamp's ink: the leading "#"s dropped, read as "ff" + the digits.
    juce::Colour inkOf (const juce::String& ink)
    {
        return juce::Colour ((juce::uint32) ("ff" + ink.trimCharactersAtStart ("#")).getHexValue32());
    }

    void sortPairs (std::vector<std::pair<float, float>>& pairs)
    {
        std::sort (pairs.begin(), pairs.end());
    }

    juce::String quoted (const juce::String& s)
    {
        return "\"" + s + "\"";
    }

    juce::String controlProblem (const juce::String& id, const juce::String& ending)
    {
        return "control " + quoted (id) + ending;
    }

    FaceLayout::Badge readBadge (const juce::var& b)
    {
        FaceLayout::Badge badge;
        badge.id = textAt (b, "id");
        badge.kind = textAt (b, "kind");
        badge.align = textAt (b, "align", "left");
        badge.valign = textAt (b, "valign");
        badge.text = textAt (b, "text");
        badge.font = textAt (b, "font");
        badge.taglineText = textAt (b, "tagline_text");
        badge.direction = textAt (b, "direction", "down");
        badge.textValue = textAt (b, "text_value");
        const auto& tagline = b["tagline"];
        badge.tagline = tagline.isString() ? tagline.toString() : juce::String ((bool) tagline ? "true" : "false");
        badge.wordmarkFrac = num (b, "wordmark_frac", -1.0f);
        badge.nameFrac = num (b, "name_frac", -1.0f);
        badge.textFrac = num (b, "text_frac", -1.0f);
        badge.descFrac = num (b, "desc_frac", -1.0f);
        badge.spacing = num (b, "spacing", -1.0f);
        badge.opacity = num (b, "opacity", -1.0f);
        const auto ink = textAt (b, "ink", "#E6E7E8");
        badge.inkAuto = ink == "auto";
        badge.ink = inkOf (ink);
        badge.rect = rectOf (b, "rect");
        return badge;
    }

    // The legend of a knob's "scale": its first and last labels, and the (value,
    // angle) pairs sorted ascending; fewer than two pairs give no legend.
    void readScale (ControlSpec& c, const juce::var& scale)
    {
        const auto* a = scale.getArray();
        if (a == nullptr || a->size() < 2)
            return;
        c.labels = { a->getFirst()["label"].toString(), a->getLast()["label"].toString() };
        std::vector<std::pair<float, float>> pairs;
        for (const auto& m : *a)
            if (has (m, "value") && has (m, "angle"))
                pairs.emplace_back (element (m["value"]), element (m["angle"]));
        sortPairs (pairs);
        if (pairs.size() >= 2)
            c.legend = std::move (pairs);
    }

    void readMarks (ControlSpec& c, const juce::var& marks)
    {
        if (const auto* a = marks.getArray())
            for (const auto& m : *a)
            {
                const auto label = m["label"].toString();
                if (label.contains ("%") || label.trim().isEmpty())
                    continue;
                c.marks.emplace_back (label.getFloatValue(), num (m, "angle", 0.0f));
            }
        sortPairs (c.marks);
    }

    bool readCurrentControl (ControlSpec& c, const juce::var& e, const juce::var& root,
                             const std::map<juce::String, FaceSpec::Binding>& bindings, FaceLayout& layout)
    {
        c.id = textAt (e, "id");
        c.label = textAt (e, "label");
        const auto paramText = textAt (e, "param");
        const auto typeText = textAt (e, "type");
        const auto centre = pointOf (e, "centre");
        c.cx = centre.x;
        c.cy = centre.y;
        c.bounds = rectOf (e, "bounds");
        c.r = num (e, "radius", 0.5f * std::max (c.bounds.getWidth(), c.bounds.getHeight()));

        FaceSpec::Binding binding;
        binding.target = paramText;
        if (auto it = bindings.find (c.id); it != bindings.end())
            binding = it->second;
        else if (auto byParam = bindings.find (paramText); byParam != bindings.end())
            binding = byParam->second;

        c.param = binding.target;
        c.invert = binding.invert;
        c.modes = binding.modes;
        c.onValue = binding.value;
        c.altParam = binding.overrideParam;
        c.bitMask = binding.bitMask;

        if (typeText == "knob")
        {
            c.type = ControlSpec::knob;
            c.minAngle = num (e, "angle_min", -135.0f);
            c.maxAngle = num (e, "angle_max", 135.0f);
            c.hasAngleDefault = has (e, "angle_default");
            c.angleDefault = num (e, "angle_default", 0.0f);
            const auto stripName = textAt (e, "strip_kind", textAt (e, "strip"));
            if (stripName.isNotEmpty())
                c.strip = stripOf (root["strips"][juce::Identifier (stripName)]);
            readScale (c, e["scale"]);
            c.bounds = {};
        }
        else if (typeText == "switch")
        {
            c.type = textAt (e, "mech", "lever") == "rotate" ? ControlSpec::selector : ControlSpec::lever;
            c.labels = textsOf (e["states"]);
            c.positions = c.labels.size() >= 3 ? c.labels.size() : 2;
            c.defaultIndex = binding.value >= 0.0f ? binding.defaultIndex
                                                   : (int) num (e, "default", (float) binding.defaultIndex);
            c.angles = numbersOf (e["angles"]);
            if (c.angles.empty() && c.type == ControlSpec::lever && c.positions == 2)
                c.angles = { 0.0f, 180.0f };
            c.strip = stripOf (e["frames"]);
        }
        else if (typeText == "lamp")
        {
            c.type = ControlSpec::lamp;
            c.source = binding.target == bypassId || paramText == "power" ? juce::String ("power") : binding.target;
            if (has (e, "colour"))
                c.colour = inkOf (e["colour"].toString());
            if (! binding.keepParam)
                c.param.clear();
            c.strip = stripOf (e["frames"]);
            if (c.r <= 0.0f)
                c.r = 0.5f * std::max (c.bounds.getWidth(), c.bounds.getHeight());
        }
        else if (typeText == "meter")
        {
            c.type = ControlSpec::vu;
            c.x = c.bounds.getX();
            c.y = c.bounds.getY();
            c.w = c.bounds.getWidth();
            c.h = c.bounds.getHeight();
            const auto pivot = pointOf (e, "pivot");
            c.pivotX = pivot.x;
            c.pivotY = pivot.y;
            c.needle = (c.pivotY - c.bounds.getY()) * 0.97f;
            c.minAngle = num (e, "angle_lo", -42.0f);
            c.maxAngle = num (e, "angle_hi", 42.0f);
            c.hasAngleDefault = has (e, "angle_default");
            c.angleDefault = num (e, "angle_default", 0.0f);
            readMarks (c, e["marks"]);
            c.strip = stripOf (e["frames"]);
            c.source = binding.target;
            c.param.clear();
            c.defaultIndex = binding.defaultIndex;
            c.bounds = {};
        }
        else
        {
            layout.problems.add (controlProblem (c.id, ": unknown type " + quoted (typeText)));
            return false;
        }

        if (c.type != ControlSpec::vu && binding.defaultIndex != 0 && ! has (e, "default"))
            c.defaultIndex = binding.defaultIndex;
        c.unbound = c.param.isEmpty() && c.type != ControlSpec::vu && c.type != ControlSpec::lamp;
        return true;
    }

    int olderKind (const juce::String& type)
    {
        static const char* const names[] = { "knob", "selector", "lever", "toggle", "vu", "lamp", "display" };
        for (int i = 0; i < 7; ++i)
            if (type == names[i])
                return i;
        return -1;
    }

    // Reads a description without a format tag; false when it has no controls array.
    bool readOlderDialect (FaceLayout& layout, const juce::var& root)
    {
        layout.version = has (root, "version") ? (int) root["version"] : 0;
        if (layout.version != 1)
            layout.problems.add ("version is " + juce::String (layout.version) + "; this layer reads version 1");

        const auto& art = root["art"];
        layout.artFile = textAt (art, "file", "art.png");
        layout.artWidth = num (art, "width", 0.0f);
        layout.artHeight = num (art, "height", 0.0f);
        layout.artScale = num (art, "scale", 2.0f);

        const auto* controls = root["controls"].getArray();
        if (controls == nullptr)
        {
            layout.problems.add ("no controls array");
            return false;
        }

        for (const auto& e : *controls)
        {
            ControlSpec c;
            c.id = textAt (e, "id");
            c.param = textAt (e, "param");
            c.label = textAt (e, "label");
            const auto typeText = textAt (e, "type");
            const auto kind = olderKind (typeText);
            if (kind < 0)
            {
                layout.problems.add (controlProblem (c.id, ": unknown type " + quoted (typeText)));
                continue;
            }
            c.type = kind;
            c.cx = num (e, "cx", 0.0f);
            c.cy = num (e, "cy", 0.0f);
            c.r = num (e, "r", 0.0f);
            c.x = num (e, "x", 0.0f);
            c.y = num (e, "y", 0.0f);
            c.w = num (e, "w", 0.0f);
            c.h = num (e, "h", 0.0f);
            const auto reach = kind == ControlSpec::vu ? 48.0f : 135.0f;
            c.minAngle = num (e, "minAngle", -reach);
            c.maxAngle = num (e, "maxAngle", reach);
            c.filmstrip = textAt (e, "filmstrip");
            c.cap = textAt (e, "cap");
            c.source = textAt (e, "source");
            c.frames = (int) num (e, "frames", 0.0f);
            c.positions = (int) num (e, "positions", 2.0f);
            c.defaultIndex = (int) num (e, "default", 0.0f);
            c.invert = (bool) e["invert"];
            c.pivotX = num (e, "pivotX", c.x + 0.5f * c.w);
            c.pivotY = num (e, "pivotY", c.y + 0.95f * c.h);
            c.needle = num (e, "needle", 0.85f * c.h);
            c.refDbfs = num (e, "refDbfs", -18.0f);
            c.angles = numbersOf (e["angles"]);
            c.labels = textsOf (e["labels"]);
            c.modes = textsOf (e["modes"]);
            if (c.angles.size() >= 2)
                c.positions = (int) c.angles.size();
            layout.controls.push_back (std::move (c));
        }
        return true;
    }
} // namespace

juce::Rectangle<float> ControlSpec::artArea() const noexcept
{
    if (strip.usable())
    {
        if (type == knob)
        {
            const auto k = strip.drawWidth / strip.frameSize.x;
            return { cx - strip.centreInFrame.x * k, cy - strip.centreInFrame.y * k, strip.drawWidth, strip.drawHeight };
        }
        return { strip.position.x, strip.position.y, strip.drawWidth, strip.drawHeight };
    }
    if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
        return bounds;
    if (type == vu || type == display)
        return { x, y, w, h };
    return { cx - r, cy - r, 2.0f * r, 2.0f * r };
}

float num (const juce::var& object, const juce::Identifier& key, float fallback)
{
    const auto& v = object[key];
    return v.isInt() || v.isInt64() || v.isDouble() ? (float) (double) v : fallback;
}

juce::Point<float> pointOf (const juce::var& object, const juce::Identifier& key)
{
    const auto* a = object[key].getArray();
    if (a == nullptr || a->size() < 2)
        return {};
    return { element ((*a)[0]), element ((*a)[1]) };
}

juce::Rectangle<float> rectOf (const juce::var& object, const juce::Identifier& key)
{
    const auto* a = object[key].getArray();
    if (a == nullptr || a->size() < 4)
        return {};
    return { element ((*a)[0]), element ((*a)[1]), element ((*a)[2]), element ((*a)[3]) };
}

StripSpec stripOf (const juce::var& value)
{
    StripSpec s;
    if (value.getDynamicObject() == nullptr)
        return s;
    s.image = textAt (value, "image");
    s.count = (int) num (value, "count", 0.0f);
    s.frameSize = pointOf (value, "frame_size");
    const auto rect = rectOf (value, "rect");
    s.position = has (value, "position") ? pointOf (value, "position") : rect.getPosition();
    s.drawWidth = rect.getWidth() > 0.0f ? rect.getWidth() : s.frameSize.x;
    s.drawHeight = rect.getHeight() > 0.0f ? rect.getHeight() : s.frameSize.y;
    s.centreInFrame = pointOf (value, "centre_in_frame");
    s.angleFirst = num (value, "angle_first", 0.0f);
    s.angleLast = num (value, "angle_last", 0.0f);
    s.horizontal = textAt (value, "layout", "vertical") != "vertical";
    return s;
}

void readArtPass (FaceLayout& layout, const juce::var& root, const std::map<juce::String, FaceSpec::Binding>& bindings)
{
    const auto& image = root["image"];
    layout.artWidth = num (image, "width", 0.0f);
    layout.artHeight = num (image, "height", 0.0f);
    layout.artScale = std::max (1.0f, textAt (image, "scale", "2x").getFloatValue());
    const auto& files = image["files"];
    layout.artFile = has (files, "background") ? files["background"].toString() : textAt (root, "art", "art.png");
    layout.panelMm = pointOf (root, "panel_mm");

    if (const auto* zones = root["brand_zones"].getArray())
        for (const auto& z : *zones)
            layout.zones.push_back ({ textAt (z, "id"), textAt (z, "was"), rectOf (z, "rect") });

    if (const auto* badges = root["badges"].getArray())
        for (const auto& b : *badges)
            if (has (b, "rect"))
                layout.badges.push_back (readBadge (b));

    const auto* controls = root["controls"].getArray();
    if (controls == nullptr)
    {
        layout.problems.add ("no controls array");
        return;
    }
    for (const auto& e : *controls)
    {
        ControlSpec c;
        if (readCurrentControl (c, e, root, bindings, layout))
            layout.controls.push_back (std::move (c));
    }
}

FaceLayout FaceLayout::parse (const juce::String& text, const juce::StringArray& paramIds,
                              const std::map<juce::String, FaceSpec::Binding>& bindings)
{
    FaceLayout layout;
    juce::var root;
    const auto parsed = juce::JSON::parse (text, root);
    if (parsed.failed() || root.getDynamicObject() == nullptr)
    {
        layout.problems.add ("controls.json is not a JSON object: " + parsed.getErrorMessage());
        return layout;
    }

    layout.format = quarnel::hw::textAt (root, "format");
    if (layout.format.isNotEmpty() && layout.format != currentFormat)
    {
        layout.problems.add ("format is " + layout.format + "; this layer reads " + currentFormat);
        return layout;
    }

    if (layout.format == currentFormat)
    {
        layout.version = 1;
        readArtPass (layout, root, bindings);
        layout.validate (paramIds);
        return layout;
    }

    if (readOlderDialect (layout, root))
        layout.validate (paramIds);
    return layout;
}

FaceLayout FaceLayout::forUnit (const UnitSpec& spec)
{
    juce::StringArray ids;
    for (const auto& p : spec.params)
        ids.add (p.id);
    ids.add (bypassId);
    return parse (spec.face.controlsJson, ids, spec.face.bindings);
}

void FaceLayout::validate (const juce::StringArray& paramIds)
{
    if (artWidth <= 0.0f || artHeight <= 0.0f || artScale <= 0.0f)
        problems.add ("art needs a width, a height and a scale");

    for (size_t i = 0; i < controls.size(); ++i)
    {
        const auto& c = controls[i];
        if (c.id.isEmpty())
            problems.add ("a control has no id");
        if (std::any_of (controls.begin(), controls.begin() + (std::ptrdiff_t) i,
                         [&c] (const ControlSpec& earlier) { return earlier.id == c.id; }))
            problems.add (controlProblem (c.id, ": id used twice"));

        const bool sized = c.type == ControlSpec::vu || c.type == ControlSpec::display;
        if (! sized && c.r <= 0.0f && ! (c.bounds.getWidth() > 0.0f && c.bounds.getHeight() > 0.0f))
            problems.add (controlProblem (c.id, ": needs r > 0"));
        if (sized && (c.w <= 0.0f || c.h <= 0.0f) && ! c.strip.usable())
            problems.add (controlProblem (c.id, ": needs w and h > 0"));

        if (artWidth > 0.0f)
        {
            const auto a = c.artArea();
            if (a.getX() < -0.5f || a.getY() < -0.5f || a.getRight() > artWidth + 0.5f || a.getBottom() > artHeight + 0.5f)
                problems.add (controlProblem (c.id, ": lies outside the art"));
        }

        if (c.type <= ControlSpec::toggle && c.param.isEmpty() && ! c.unbound)
            problems.add (controlProblem (c.id, ": names no param"));
        if (c.param.isNotEmpty() && ! c.param.startsWith ("view:") && ! paramIds.contains (c.param))
            problems.add (controlProblem (c.id, ": param " + quoted (c.param)
                                                    + " is not a parameter of this unit (bind it in FaceSpec::bindings)"));
        if ((c.type == ControlSpec::selector || c.type == ControlSpec::lever) && c.positions <= 1)
            problems.add (controlProblem (c.id, ": a lever or selector needs two or more positions"));
        if (c.type == ControlSpec::vu && c.source.isEmpty())
            problems.add (controlProblem (c.id, ": a meter needs a source (bind it)"));
    }
}

const ControlSpec* FaceLayout::find (const juce::String& id) const
{
    for (const auto& c : controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

} // namespace quarnel::hw
