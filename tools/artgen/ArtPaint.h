#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quarnel::artgen
{

// Drawing helpers shared by the panel, control and brand art. Everything here
// is deterministic: software images, fixed arithmetic, no system fonts.
namespace paint
{
// A cleared ARGB image backed by the software renderer.
juce::Image blankImage (int width, int height);

// An ARGB image `factor` times smaller, each pixel the mean of a factor x factor
// block (premultiplied, so edges stay clean).
juce::Image downsample (const juce::Image& source, int factor);

// Fills `path` shifted by `offset` in `colour`, blurred by about `blur` pixels
// (three box passes, close to a gaussian).
void softShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float blur,
                 juce::Point<float> offset);

// The outline of one line of text, its baseline at y = 0 starting at x = 0.
juce::Path textPath (const juce::String& text, const juce::Font& font);

// The height of the font's capitals and figures (the ink of "H").
float capHeight (const juce::Font& font);

// Draws one line of text whose ink is centred horizontally on `centre` and
// whose capitals are centred vertically on it.
void drawCentred (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Point<float> centre);

// The box the centred text's capitals occupy (for collision checks).
juce::Rectangle<float> centredBox (const juce::String& text, const juce::Font& font, juce::Point<float> centre);

// A point at `distance` from `centre` at `degrees` clockwise from 12 o'clock.
juce::Point<float> polar (juce::Point<float> centre, float distance, float degrees);
} // namespace paint

} // namespace quarnel::artgen
