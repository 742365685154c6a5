#pragma once

#include "client/hw/HwUnitSpec.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <map>
#include <utility>
#include <vector>

namespace quarnel::hw
{

/** An image strip of equal frames (a filmstrip) described in the controls file. */
struct StripSpec
{
    juce::String image;           // path inside the unit's images
    int count = 0;                // number of frames
    juce::Point<float> frameSize; // one frame, in the image's pixels
    float drawWidth = 0.0f;       // drawn size of a frame, art pixels
    float drawHeight = 0.0f;
    juce::Point<float> position;      // top-left of the drawn frame, art pixels
    juce::Point<float> centreInFrame; // rotation centre inside a frame, frame pixels
    float angleFirst = 0.0f;          // pointer angle of the first frame, degrees
    float angleLast = 0.0f;           // and of the last
    bool horizontal = false;          // frames side by side; false: stacked top to bottom

    /** An unusable strip counts as no strip at all. */
    bool usable() const noexcept { return image.isNotEmpty() && count > 0 && frameSize.x > 0.0f && frameSize.y > 0.0f; }
};

/** One faceplate control as the controls description places and binds it.
    Geometry in art pixels; angles in degrees clockwise from 12 o'clock. */
struct ControlSpec
{
    enum Kind : int
    {
        knob = 0,
        selector = 1,
        lever = 2,
        toggle = 3,
        vu = 4,
        lamp = 5,
        display = 6
    };

    bool is (Kind k) const noexcept { return type == k; }

    juce::String id;    // unique in the layout; the key of its binding
    juce::String param; // parameter id, "view:" + property, or empty
    juce::String label; // caption
    int type = knob;
    float cx = 0.0f, cy = 0.0f;                   // centre
    float r = 0.0f;                               // radius
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f; // rectangle of a VU meter or display
    float minAngle = -135.0f, maxAngle = 135.0f;
    std::vector<std::pair<float, float>> legend; // (plain value, angle), ascending by value
    juce::String filmstrip;                      // older dialect: knob filmstrip image
    juce::String cap;                            // older dialect: knob cap image
    int frames = 0;                              // older dialect: frames of `filmstrip` (0: from the image)
    int positions = 2;                           // positions of a selector or lever
    std::vector<float> angles;                   // pointer angle of each position
    juce::StringArray labels;                    // state names; a knob's first and last scale labels
    bool invert = false;                         // shows and writes 1 - normalised value
    int defaultIndex = 0;                        // position used while a view property is unset
    float onValue = -1.0f;                       // >= 0: a two-state button on at this normalised value
    juce::String altParam;                       // with onValue: the parameter a Shift-click switches on
    int bitMask = 0;                             // > 0: a two-state button over these bits of a stepped index
    float pivotX = 0.0f, pivotY = 0.0f;          // VU needle pivot
    float needle = 0.0f;                         // VU needle length
    juce::String source;                         // lamp source or VU mode
    juce::StringArray modes;                     // VU modes chosen by a view property
    float refDbfs = -18.0f;                      // level that reads 0 VU
    juce::Colour colour;                         // lamp glow (transparent when not given)
    StripSpec strip;
    std::vector<std::pair<float, float>> marks; // VU scale (dB, angle), ascending by dB
    bool hasAngleDefault = false;
    float angleDefault = 0.0f;     // rest angle of an unbound knob or a gain-reduction VU
    juce::Rectangle<float> bounds; // art rectangle of a switch or lamp, when given
    bool unbound = false;          // no parameter by its description: drawn at rest

    /** Where the control lies on the art: its strip's frame, else `bounds`, else
        the rectangle of a VU meter or display, else the square around the centre. */
    juce::Rectangle<float> artArea() const noexcept;
};

/** A unit's controls description, read once when the editor is built. Reading
    never fails: every problem becomes one line in `problems`, and whatever could
    be read stays in the layout. */
struct FaceLayout
{
    struct Zone
    {
        juce::String id;
        juce::String was; // what the art showed there
        juce::Rectangle<float> rect;
    };

    struct Badge
    {
        juce::String id, kind;
        juce::String align { "left" };
        juce::String valign, text, taglineText;
        juce::String tagline { "false" };
        juce::String font;
        juce::String direction { "down" };
        juce::String textValue;
        bool inkAuto = false;
        float wordmarkFrac = -1.0f, nameFrac = -1.0f, textFrac = -1.0f, descFrac = -1.0f;
        float spacing = -1.0f, opacity = -1.0f; // -1: not given
        juce::Colour ink { 0xffe6e7e8 };
        juce::Rectangle<float> rect;
    };

    int version = 0;
    juce::String format;
    std::vector<Zone> zones;
    std::vector<Badge> badges;
    juce::Point<float> panelMm; // physical panel size in millimetres
    juce::String artFile;
    float artWidth = 0.0f, artHeight = 0.0f; // art pixels; every coordinate is in art pixels
    float artScale = 2.0f;                   // art pixels per logical pixel
    std::vector<ControlSpec> controls;       // in file order
    juce::StringArray problems;

    /** Reads a controls description. `paramIds` are the processor's parameter ids
        (validation only); `bindings` the unit's FaceSpec bindings. */
    static FaceLayout parse (const juce::String& text, const juce::StringArray& paramIds,
                             const std::map<juce::String, FaceSpec::Binding>& bindings);

    /** The layout of a unit as its editor reads it: its description and bindings,
        checked against every ParamSpec id and the bypass id. */
    static FaceLayout forUnit (const UnitSpec& spec);

    /** Appends the problems of the current content to `problems`. */
    void validate (const juce::StringArray& paramIds);

    /** The first control with exactly this id, or null. */
    const ControlSpec* find (const juce::String& id) const;
};

/** Reads a root object of the current dialect (art, zones, badges, controls) into `layout`. */
void readArtPass (FaceLayout& layout, const juce::var& root, const std::map<juce::String, FaceSpec::Binding>& bindings);

/** A property that is a JSON number (integer or real), else `fallback`. */
float num (const juce::var& object, const juce::Identifier& key, float fallback);

/** The first two elements of an array property as numbers; (0, 0) unless it has two. */
juce::Point<float> pointOf (const juce::var& object, const juce::Identifier& key);

/** Elements 0 to 3 of an array property as x, y, w, h; empty unless it has four. */
juce::Rectangle<float> rectOf (const juce::var& object, const juce::Identifier& key);

/** A strip object; all zero (not usable) when the value is not an object. */
StripSpec stripOf (const juce::var& value);

} // namespace quarnel::hw
