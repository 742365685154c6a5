#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace quarnel::artgen
{

// What the art generator needs of the controls description: where every
// control sits on the panel, its caption and scale, and the frame geometry of
// each image strip. Read with juce::JSON from the same file the faceplate reads,
// so the printed panel and the controls drawn over it always agree.
struct ArtLayout
{
    struct ScaleMark
    {
        juce::String label;
        float value = 0.0f, angle = 0.0f;
    };

    // One image strip: frames of frameSize pixels stacked top to bottom, drawn
    // at `drawn` (art pixels) for lamps and switches.
    struct Frames
    {
        juce::String file; // last path component, as the image provider is asked for it
        int count = 0;
        juce::Point<int> frameSize;
        juce::Rectangle<float> drawn;

        float frameScale() const { return drawn.getWidth() > 0.0f ? (float) frameSize.x / drawn.getWidth() : 1.0f; }
        juce::Point<float> toFrame (juce::Point<float> art) const { return (art - drawn.getPosition()) * frameScale(); }
    };

    struct Knob
    {
        juce::String id, label;
        juce::Point<float> centre;
        float radius = 0.0f;
        std::vector<ScaleMark> scale; // in file order
    };

    struct Lamp
    {
        juce::String id, label;
        juce::Point<float> centre;
        float radius = 0.0f;
        juce::Colour colour;
        Frames frames;
    };

    struct Switch
    {
        juce::String id, label;
        juce::Point<float> centre;
        juce::Rectangle<float> bounds;
        Frames frames;
    };

    struct Zone
    {
        juce::String id;
        juce::Rectangle<float> rect;
    };

    struct KnobStrip
    {
        juce::String file;
        int count = 0;
        juce::Point<int> frameSize;
        float drawWidth = 0.0f;
        juce::Point<float> centreInFrame;
        float angleFirst = 0.0f, angleLast = 0.0f;
    };

    int width = 0, height = 0;
    juce::String backgroundFile;
    std::vector<Knob> knobs;
    std::vector<Lamp> lamps;
    std::vector<Switch> switches;
    std::vector<Zone> zones;
    KnobStrip knobStrip;

    // Problems that keep the art from being drawn; empty when the description is usable.
    juce::StringArray problems;

    static ArtLayout parse (const juce::String& json);

    const Zone* zone (const juce::String& id) const;
};

} // namespace quarnel::artgen
