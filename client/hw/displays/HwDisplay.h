#pragma once

#include "client/hw/face/HwTheme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace quarnel::hw
{

struct UiFeed;
struct DisplaySetup;
struct DisplayNeeds;

/** One analysis display of the display pane: an optional title row with a caption on its
    right, then the concrete display's content in the glass below. What lies behind a
    display (bezel, glass gradient, dividers) is the pane's. Message thread only. */
class Display : public juce::Component
{
public:
    using TraceKeys = std::vector<std::pair<juce::String, juce::String>>; // (chip label, view key)

    Display (const LookAndFeel& lookAndFeel, const juce::String& title, bool titled);
    ~Display() override = default;

    /** The readers the pane installs before configure: the view properties (get, set)
        and the unit's parameters by id. */
    std::function<juce::var (const juce::String& key, const juce::var& fallback)> viewGet;
    std::function<void (const juce::String& key, const juce::var& value)> viewSet;
    std::function<juce::RangedAudioParameter*(const juce::String& id)> paramLookup;
    const LookAndFeel& lookAndFeel;

    const juce::String& getTitle() const noexcept { return title; }
    /** Whether the display has its title row. */
    bool isTitled() const noexcept { return titled; }
    /** The feeds that changed what the display shows, so far. */
    int feedCount() const noexcept { return feeds; }

    /** Takes what the display shows of the unit from the pane's setup and tells the pane
        what it needs (HwDisplaySetup.h): the pane calls it once, when it takes the display,
        after installing the readers above. The default takes and asks nothing. */
    virtual void configure (const DisplaySetup& setup, DisplayNeeds& needs);
    virtual void feed (const UiFeed& feed) = 0;
    virtual bool wantsSamples() const { return false; }
    /** A fixed width, or 0 for a share of the pane's remaining width. */
    virtual float preferredWidth() const { return 0.0f; }
    virtual TraceKeys traceKeys() const { return {}; }
    virtual void paintGlass (juce::Graphics& g, juce::Rectangle<float> glassArea) = 0;
    virtual juce::String caption() const { return {}; }
    virtual void paintTitleRow (juce::Graphics& g, juce::Rectangle<float> row);

    void paint (juce::Graphics& g) override;

    /** The content rectangle that paint hands to paintGlass. */
    juce::Rectangle<float> glass() const;
    /** A scale label: displayInk at alpha 0.8, font 8 regular. */
    void drawGridLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                        juce::Justification justification) const;
    /** Whether the trace of a view key is shown; on when no reader is installed or the key
        was never written. */
    bool traceOn (const juce::String& key) const;

    /** Forgets what the display keeps of what its parent paints behind it: for a parent
        whose painting changed (a new finish, size or place). */
    void backgroundChanged();
    void moved() override;
    void parentHierarchyChanged() override;

protected:
    const Theme& theme() const noexcept { return lookAndFeel.theme; }
    /** Counts a feed that changed what the display shows (feedCount). */
    void countFeed() noexcept { ++feeds; }
    /** A live spectrum line over a plot: the area under it filled with a traceB gradient
        fading downwards, the line stroked thin in a light traceB (the caller clips both to
        the plot on whole pixels).

        `under` draws, in the display's coordinates, what the display itself paints in the
        plot before the fill (its grid), and `underKey` changes whenever that drawing does.
        With an opaque parent, what lies under the fill does not change between such
        changes: the parent's paint, that drawing and the gradient over both are kept as
        one opaque image at device pixels and copied through the fill's outline, which
        costs much less than blending the gradient anew. Without one (a display painted on
        its own), or without `under`, the gradient is blended straight onto the context. */
    void paintSpectrumFill (juce::Graphics& g, const juce::Path& line, juce::Rectangle<float> plot,
                            const std::function<void (juce::Graphics&)>& under = {}, float underKey = 0.0f);
    /** The theme font of a height and weight, with extra kerning. */
    juce::Font font (float height, bool bold, float kerning = 0.0f) const;

private:
    bool titled;
    juce::String title;
    int feeds = 0;

    /** The spectrum's gradient fill blended over what lies under it, in the plot. */
    struct KeptFill
    {
        juce::Image image; // opaque, device pixels; (0, 0) lies `shift` left of and above the area's corner
        juce::Rectangle<int> area;
        juce::Rectangle<float> plot;
        float pixelScale = 0.0f, key = 0.0f;
        juce::Point<float> phase, shift;
        juce::Point<int> position;
        const juce::Component* parent = nullptr;
    };

    void paintGradient (juce::Graphics& g, juce::Rectangle<float> plot) const;
    bool keepFill (juce::Rectangle<float> plot, float pixelScale, const std::function<void (juce::Graphics&)>& under, float underKey);

    KeptFill keptFill;

public:
    /** The kept fill image (invalid when none is kept), for tests. */
    const juce::Image& keptFillImage() const noexcept { return keptFill.image; }
};

/** The tick's input and output mean squares weighted by each frame's sample count, over all
    frames (bypassed ones included), and the total sample count; a mean square that is not
    finite counts as silence. */
struct TickLevels
{
    double inSum = 0.0, outSum = 0.0, samples = 0.0;

    static TickLevels of (const UiFeed& feed) noexcept;
};

/** An open line built point by point: the first point starts it, every later one draws a
    segment to it. (JUCE's Path::isEmpty still says true after the first point alone, so it
    cannot tell whether a line was started: asked that way, every point starts a line of
    its own and nothing is drawn.) */
class TraceLine
{
public:
    void add (float x, float y)
    {
        if (started)
            path.lineTo (x, y);
        else
            path.startNewSubPath (x, y);

        started = true;
    }

    const juce::Path& getPath() const noexcept { return path; }

private:
    juce::Path path;
    bool started = false;
};

/** A measured trace as the displays draw it: a wide faint halo of its colour, then the line
    itself at full colour, both with curved joints and round ends. */
void strokeGlowingTrace (juce::Graphics& g, const juce::Path& trace, juce::Colour colour,
                         float haloWidth, float haloAlpha, float lineWidth);

/** The two stroke outlines of a glowing trace, kept so that a trace that has not changed is
    not stroked anew on every paint (stroking its curved joints is most of the cost). Filled
    at the pixel scale they were built for, they give exactly the pixels strokeGlowingTrace
    draws. */
struct GlowingTraceOutline
{
    void build (const juce::Path& trace, float haloWidth, float lineWidth, float pixelScale);
    void paint (juce::Graphics& g, juce::Colour colour, float haloAlpha) const;

    juce::Path halo, line;
};

/** Copies a kept image one pixel to one, never resampled: the image holds an area of a
    component drawn at a pixel scale, its pixel grid `shift` device pixels left of and
    above the area's top left corner (so that it meets the device's pixels, see
    devicePhase). Only the cells of the area that the context's clip reaches are copied,
    each row's neighbouring cells in one piece: one copy through a clip of many rectangles
    spends more on clipping the whole image than on copying its pixels. */
void copyKeptImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area, float pixelScale,
                    juce::Point<float> shift = {});
/** The same for only some parts of the image (in its pixels), each copied where the clip
    reaches it, for an image whose pixel grid lies `shift` device pixels left of and above
    the area's top left corner (so that it meets the device's pixels, see devicePhase). */
void copyKeptImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area, float pixelScale,
                    const juce::RectangleList<int>& parts, juce::Point<float> shift = {});

/** Static drawing of a display kept as an image at device pixels: drawn once for an area,
    a pixel scale and the component's phase between device pixels (so it meets the device's
    pixels), then copied one to one wherever a paint reaches a part of it that holds
    anything. Message thread only. */
struct KeptLayer
{
    /** Draws `paint` (in component coordinates) for the area; an empty area keeps nothing. */
    void draw (juce::Rectangle<int> area, float pixelScale, juce::Point<float> phase, const std::function<void (juce::Graphics&)>& paint);
    /** Copies what the layer holds where the context's clip reaches it. */
    void copy (juce::Graphics& g) const;

    juce::Image image;
    juce::Rectangle<int> area;
    float pixelScale = 1.0f;
    /** How far the image's pixel grid lies left of and above the area's corner, in pixels. */
    juce::Point<float> shift;
    /** The image's cells of 16 by 16 pixels that hold any pixel that is not transparent. */
    juce::RectangleList<int> drawn;
};

/** Where a component's origin falls between device pixels (0 to 1 on each axis) when its
    top-level component is painted at whole device pixels: from its place in that
    component, at the context's pixel scale. A kept image drawn with this phase lands on
    whole device pixels at any scale. */
juce::Point<float> devicePhase (const juce::Component& c, float pixelScale);

/** A sample or meter value as the displays take it into their running state: one that is
    not finite (an infinite or NaN sample reached the taps, or the meters measured one)
    counts as 0, silence, so it cannot stick in a held level or a smoothed value. */
inline float finiteOrSilent (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

/** 20·log10 of a linear value, floored at -120 dB; -120 for v <= 0. */
float displayLevelDb (double linear) noexcept;

/** The non-ASCII texts of the displays, built from UTF-8. */
namespace glyph
{
    juce::String middleDot(); // U+00B7
    juce::String plusMinus(); // U+00B1
    juce::String enDash();    // U+2013
    juce::String minus();     // U+2212
    juce::String infinity();  // U+221E
} // namespace glyph

} // namespace quarnel::hw
