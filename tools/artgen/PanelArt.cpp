/*
 * Paints the still background of the front panel, with nothing on it that moves or lights. The
 * brushed finish is written straight into the pixels; edges, slots, logo plate, grooves, bezels,
 * recesses and lettering are then layered over it through one Graphics. Lamps and switches come
 * before knobs because they fill a list of obstacles, which knobScale consults before it prints
 * each figure. A figure that would collide is dropped and reported, while its tick stays. Random
 * textures use fixed seeds, so the same layout gives the same texture on each run.
 */
#include "tools/artgen/PanelArt.h"

#include "tools/artgen/ArtFonts.h"
#include "tools/artgen/ArtPaint.h"

#include <cmath>
#include <vector>

namespace quarnel::artgen
{
namespace
{
constexpr juce::int64 kBrushSeed = 0x51523338;
constexpr juce::int64 kPlateSeed = 0x0b1a7e01;

// Physical panel: a 1U rack front, 482.6 x 44.45 mm, its ear slots on the
// standard 465.1 mm by 31.75 mm hole pattern.
constexpr float kPanelMm = 482.6f;
// Half of what the hole pattern leaves over: 8.75 mm in from each side here, and 6.35 mm from the
// top and bottom below.
constexpr float kSlotInsetMm = (482.6f - 465.1f) * 0.5f;
constexpr float kSlotRowMm = (44.45f - 31.75f) * 0.5f;
constexpr float kSlotWidthMm = 9.6f, kSlotHeightMm = 5.8f;

const juce::Colour kInk { 0xff1d1e21 };

// Engraved grooves between the sections of the front: drive, bass, mid-high
// process, top-end EQ, stereo width, and the switches.
constexpr float kDividers[] = { 512.0f, 1050.0f, 1563.0f, 2097.0f, 2546.0f };
// In panel pixels, like the divider positions; these do not scale with the layout's size.
constexpr float kDividerTop = 44.0f, kDividerBottom = 262.0f;

// Something scale figures keep clear of: a round bezel or a caption's box.
struct Obstacle
{
    // The circle counts only while `box` is empty; collides() tests a non-empty box alone.
    juce::Point<float> centre;
    float radius = 0.0f;
    juce::Rectangle<float> box;
};

// Brushed aluminium: fine horizontal streaks, a little row-to-row variation
// and grain, lit slightly from above. Kept within a few levels of the base so
// the finish reads as one colour wherever it is sampled.
void brushedFinish (juce::Image& image)
{
    const int w = image.getWidth(), h = image.getHeight();
    // One generator feeds row levels, streaks and grain in turn, so adding, removing or reordering
    // a draw changes the whole texture after it.
    juce::Random rng (kBrushSeed);

    std::vector<float> rows ((size_t) h);
    for (auto& r : rows)
        r = rng.nextFloat() * 2.0f - 1.0f;

    constexpr int streakLength = 72;
    std::vector<float> noise ((size_t) (w + streakLength));
    // Pixels are written in place through this view, which is released on return, before render
    // opens a Graphics on the same image.
    juce::Image::BitmapData bd (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < h; ++y)
    {
        // Blends each row with its neighbours, weighted 1:2:1, so that rows don't change too
        // abruptly; the indices are clamped at the top and bottom edge.
        const float row = 0.25f * rows[(size_t) juce::jmax (0, y - 1)] + 0.5f * rows[(size_t) y]
                          + 0.25f * rows[(size_t) juce::jmin (h - 1, y + 1)];
        for (auto& n : noise)
            n = rng.nextFloat() * 2.0f - 1.0f;

        // The sum of the first 72 values. The loop below slides this window along the row, adding
        // one value and dropping one, so the cost per pixel does not depend on the streak length.
        float sum = 0.0f;
        for (int k = 0; k < streakLength; ++k)
            sum += noise[(size_t) k];

        // Falls from +3.6 levels at the top row through 0 at mid-height to nearly -3.6 at the
        // bottom.
        const float light = 3.6f * (1.0f - 2.0f * (float) y / (float) h);
        for (int x = 0; x < w; ++x)
        {
            // Dividing by the square root keeps the strength steady if the streak length changes.
            // A sum of 72 values between -1 and 1 spreads by about 4.9, which over 8.49 and times
            // 2.1 is roughly 1.2 levels.
            const float streak = sum / std::sqrt ((float) streakLength) * 2.1f;
            // At the last x this reads index w + 71, the final element, which is why the noise row
            // is streakLength longer than the image.
            sum += noise[(size_t) (x + streakLength)] - noise[(size_t) x];
            // A broad highlight, strongest at 0.38 of the width with +2 levels and about -1.8 at
            // the right edge.
            const float sheen = 2.0f * std::cos (((float) x / (float) w - 0.38f) * 4.4f);
            const float grain = (rng.nextFloat() * 2.0f - 1.0f) * 0.9f;
            const float d = light + sheen + row * 1.7f + streak + grain;

            // The cast needs an image in ARGB format. PixelARGB holds premultiplied colour, and at
            // alpha 255 that equals the plain colour, so no conversion is needed.
            auto* p = reinterpret_cast<juce::PixelARGB*> (bd.getPixelPointer (x, y));
            p->setARGB (255, (juce::uint8) juce::jlimit (0, 255, (int) std::lround (199.0f + d)),
                        (juce::uint8) juce::jlimit (0, 255, (int) std::lround (202.0f + d)),
                        (juce::uint8) juce::jlimit (0, 255, (int) std::lround (205.5f + d * 1.03f)));
        }
    }
}

// The rolled edges of the plate: light along the top, shade along the bottom.
void panelEdges (juce::Graphics& g, float w, float h)
{
    // Opacity of one-pixel lines counted from the edge inwards. They are translucent, so the
    // brushing shows through.
    const float top[] = { 0.42f, 0.22f, 0.10f, 0.04f };
    for (int i = 0; i < 4; ++i)
    {
        g.setColour (juce::Colours::white.withAlpha (top[i]));
        g.fillRect (0.0f, (float) i, w, 1.0f);
    }
    const float bottom[] = { 0.55f, 0.30f, 0.14f, 0.06f };
    for (int i = 0; i < 4; ++i)
    {
        g.setColour (juce::Colours::black.withAlpha (bottom[i]));
        g.fillRect (0.0f, h - 1.0f - (float) i, w, 1.0f);
    }
    const float side[] = { 0.30f, 0.14f, 0.05f };
    for (int i = 0; i < 3; ++i)
    {
        g.setColour (juce::Colours::white.withAlpha (side[i] * 0.8f));
        g.fillRect ((float) i, 0.0f, 1.0f, h);
        g.setColour (juce::Colours::black.withAlpha (side[i]));
        g.fillRect (w - 1.0f - (float) i, 0.0f, 1.0f, h);
    }
}

void divider (juce::Graphics& g, float x)
{
    // Transparent at both ends and at full strength between 12% and 88% of the length, so over
    // these 218 pixels each end fades across about 26.
    juce::ColourGradient dark (juce::Colours::black.withAlpha (0.0f), x, kDividerTop,
                               juce::Colours::black.withAlpha (0.0f), x, kDividerBottom, false);
    dark.addColour (0.12, juce::Colours::black.withAlpha (0.30f));
    dark.addColour (0.88, juce::Colours::black.withAlpha (0.30f));
    g.setGradientFill (dark);
    g.fillRect (x - 0.6f, kDividerTop, 1.3f, kDividerBottom - kDividerTop);

    juce::ColourGradient light (juce::Colours::white.withAlpha (0.0f), x, kDividerTop,
                                juce::Colours::white.withAlpha (0.0f), x, kDividerBottom, false);
    light.addColour (0.12, juce::Colours::white.withAlpha (0.55f));
    light.addColour (0.88, juce::Colours::white.withAlpha (0.55f));
    g.setGradientFill (light);
    // Starts at x + 0.7, exactly where the dark line ends, so the pair reads as one groove with a
    // lit right edge.
    g.fillRect (x + 0.7f, kDividerTop, 1.0f, kDividerBottom - kDividerTop);
}

// A rack-ear slot cut through the plate: dark behind, the cut edge catching
// light at the bottom and in shade at the top.
void rackSlot (juce::Graphics& g, juce::Rectangle<float> r)
{
    // Half the height as corner radius gives the slot fully round ends.
    const float radius = r.getHeight() * 0.5f;
    juce::Path hole;
    hole.addRoundedRectangle (r, radius);

    g.setColour (juce::Colours::white.withAlpha (0.35f));
    // Drawn before the hole is filled: the fill hides the upper part, and only the light along the
    // lower edge remains.
    g.strokePath (hole, juce::PathStrokeType (1.2f), juce::AffineTransform::translation (0.0f, 1.2f));

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff060607), r.getX(), r.getY(),
                                             juce::Colour (0xff222326), r.getX(), r.getBottom(), false));
    g.fillPath (hole);

    g.saveState();
    g.reduceClipRegion (hole);
    juce::Path shade;
    // Even-odd filling of these two outlines leaves what lies outside a copy of the slot moved
    // down 3.5 pixels. Clipped to the hole, that is a shaded crescent under its top edge.
    shade.addRoundedRectangle (r.expanded (6.0f), radius + 6.0f);
    shade.addRoundedRectangle (r.translated (0.0f, 3.5f), radius);
    shade.setUsingNonZeroWinding (false);
    paint::softShadow (g, shade, juce::Colours::black.withAlpha (0.85f), 3.0f, {});
    g.restoreState();

    // The cut edge of the 3 mm plate, visible along the lower inside of the slot.
    g.saveState();
    g.reduceClipRegion (hole);
    g.setColour (juce::Colour (0xff8d9094).withAlpha (0.55f));
    juce::Path lip;
    // Moved up so that its lower edge runs 3 pixels above the slot's bottom; its top falls outside
    // the hole and is clipped away.
    lip.addRoundedRectangle (r.reduced (0.5f).translated (0.0f, -2.5f), radius);
    g.strokePath (lip, juce::PathStrokeType (1.6f));
    g.restoreState();

    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.strokePath (hole, juce::PathStrokeType (1.0f));
}

// The black anodised plate under the logo zone, fixed by two small screws.
void logoPlate (juce::Graphics& g, juce::Rectangle<float> zone)
{
    const auto r = zone.expanded (2.0f);
    juce::Path plate;
    plate.addRoundedRectangle (r, 5.0f);

    paint::softShadow (g, plate, juce::Colours::black.withAlpha (0.45f), 3.5f, { 0.0f, 2.0f });

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff25272a), r.getX(), r.getY(),
                                             juce::Colour (0xff0d0e0f), r.getX(), r.getBottom(), false));
    g.fillPath (plate);

    // Fine horizontal brushing under the anodising.
    g.saveState();
    // The rows are plain rectangles, so this clip is what keeps them out of the plate's rounded
    // corners.
    g.reduceClipRegion (plate);
    juce::Random rng (kPlateSeed);
    for (float y = r.getY(); y < r.getBottom(); y += 1.0f)
    {
        g.setColour ((rng.nextBool() ? juce::Colours::white : juce::Colours::black).withAlpha (0.035f));
        g.fillRect (r.getX(), y, r.getWidth(), 1.0f);
    }
    g.restoreState();

    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.drawHorizontalLine ((int) std::floor (r.getY() + 1.0f), r.getX() + 4.0f, r.getRight() - 4.0f);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.strokePath (plate, juce::PathStrokeType (1.0f));

    const float screwR = 4.2f;
    for (const float x : { r.getX() + 12.5f, r.getRight() - 12.5f })
    {
        const juce::Point<float> c (x, r.getCentreY());
        juce::Path head;
        head.addEllipse (c.x - screwR, c.y - screwR, 2.0f * screwR, 2.0f * screwR);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5b5e63), c.x - screwR, c.y - screwR,
                                                 juce::Colour (0xff1a1b1d), c.x + screwR, c.y + screwR, false));
        g.fillPath (head);
        g.setColour (juce::Colours::black.withAlpha (0.8f));
        g.strokePath (head, juce::PathStrokeType (0.8f));
        g.setColour (juce::Colour (0xff0a0a0b));
        // The two bars cross at the screw's centre; each reaches 0.62 of the radius either way, so
        // the slot ends inside the head.
        g.fillRect (c.x - 0.6f, c.y - screwR * 0.62f, 1.2f, screwR * 1.24f);
        g.fillRect (c.x - screwR * 0.62f, c.y - 0.6f, screwR * 1.24f, 1.2f);
    }
}

// A polished ring around a lamp lens, pressed into the panel.
void ringBezel (juce::Graphics& g, juce::Point<float> c, float inner, float outer)
{
    // Filled as a whole disc; the hole painted over it later leaves the ring. This needs `inner`
    // to be smaller than `outer`.
    juce::Path ring;
    ring.addEllipse (c.x - outer, c.y - outer, 2.0f * outer, 2.0f * outer);
    paint::softShadow (g, ring, juce::Colours::black.withAlpha (0.5f), outer * 0.12f + 1.0f, { 0.0f, outer * 0.06f + 0.6f });

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff4f5f6), c.x - outer * 0.7f, c.y - outer * 0.8f,
                                             juce::Colour (0xff55585d), c.x + outer * 0.6f, c.y + outer * 0.9f, false));
    g.fillPath (ring);

    // A turned groove halfway across the ring.
    const float mid = (inner + outer) * 0.5f;
    g.setColour (juce::Colours::black.withAlpha (0.18f));
    g.drawEllipse (c.x - mid, c.y - mid, 2.0f * mid, 2.0f * mid, 0.8f);

    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawEllipse (c.x - outer, c.y - outer, 2.0f * outer, 2.0f * outer, 0.9f);

    // The hole the lens sits in.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff050505), c.x, c.y - inner,
                                             juce::Colour (0xff2a2b2e), c.x, c.y + inner, false));
    g.fillEllipse (c.x - inner, c.y - inner, 2.0f * inner, 2.0f * inner);
    g.setColour (juce::Colours::white.withAlpha (0.3f));
    // Shifted down 0.6 so the light gathers on the lower edge of the hole, as with the rack slots.
    g.drawEllipse (c.x - inner, c.y - inner + 0.6f, 2.0f * inner, 2.0f * inner, 0.7f);
}

// The square opening of the Active push-button: a black recess with a bright
// chamfer around it.
void switchRecess (juce::Graphics& g, juce::Rectangle<float> bounds)
{
    // For a switch 100 pixels wide the rim is 92 and the hole, 4.5 less on each side, is 83.
    // ControlArt::pushButton sizes its cap at 0.72 of the same width, so both change together.
    const auto outer = bounds.withSizeKeepingCentre (bounds.getWidth() * 0.92f, bounds.getHeight() * 0.92f);
    juce::Path rim;
    rim.addRoundedRectangle (outer, 6.0f);
    paint::softShadow (g, rim, juce::Colours::black.withAlpha (0.45f), 3.0f, { 0.0f, 1.5f });
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffeeeff1), outer.getX(), outer.getY(),
                                             juce::Colour (0xff5d6065), outer.getRight(), outer.getBottom(), false));
    g.fillPath (rim);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.strokePath (rim, juce::PathStrokeType (0.9f));

    const auto inner = outer.reduced (4.5f);
    juce::Path hole;
    hole.addRoundedRectangle (inner, 3.5f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff040404), inner.getX(), inner.getY(),
                                             juce::Colour (0xff1c1d1f), inner.getX(), inner.getBottom(), false));
    g.fillPath (hole);
}

// A light copy one pixel lower goes down first and the ink over it, which looks like lettering cut
// into the metal. The other order would lay the highlight over the ink.
void engraved (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Point<float> centre)
{
    g.setColour (juce::Colours::white.withAlpha (0.45f));
    paint::drawCentred (g, text, font, centre.translated (0.0f, 1.0f));
    g.setColour (kInk);
    paint::drawCentred (g, text, font, centre);
}

bool collides (juce::Rectangle<float> box, const std::vector<Obstacle>& obstacles)
{
    for (const auto& o : obstacles)
    {
        if (! o.box.isEmpty())
        {
            if (o.box.intersects (box))
                return true;
            continue;
        }
        // The point of the box nearest the circle's centre decides. With a centre at (100, 100), a
        // radius of 30 and a box starting at x = 120 on the same height, the distance is 20, so
        // they collide; a centre inside the box gives 0.
        const auto nearest = box.getConstrainedPoint (o.centre);
        if (nearest.getDistanceFrom (o.centre) < o.radius)
            return true;
    }
    return false;
}

// Ticks at every scale angle outside the cap; figures at the printed ones
// (all of them on short scales, every other one on long scales, always both
// ends).
void knobScale (juce::Graphics& g, const ArtLayout::Knob& knob, const std::vector<Obstacle>& obstacles,
                juce::StringArray* leftOut)
{
    const auto& fonts = ArtFonts::get();
    const auto figures = fonts.condensed (21.0f, false);
    const float ch = paint::capHeight (figures);
    // Ticks start 6.5 pixels outside the cap, so the drawn knob does not cover them.
    const float r0 = knob.radius + 6.5f;
    const int n = (int) knob.scale.size();
    const bool sparse = n > 11;

    for (int i = 0; i < n; ++i)
    {
        const auto& m = knob.scale[(size_t) i];
        // With 21 marks the even indices give 11 figures. With an even count such as 12, the last
        // mark is printed as well as the one next to it, to keep both ends labelled.
        const bool printed = ! sparse || i % 2 == 0 || i == n - 1;
        const float r1 = r0 + (printed ? 9.5f : 6.0f);

        juce::Path tick;
        tick.startNewSubPath (paint::polar (knob.centre, r0, m.angle));
        tick.lineTo (paint::polar (knob.centre, r1, m.angle));
        g.setColour (juce::Colours::white.withAlpha (0.35f));
        g.strokePath (tick, juce::PathStrokeType (printed ? 2.4f : 1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                      juce::AffineTransform::translation (0.0f, 0.9f));
        g.setColour (kInk);
        g.strokePath (tick, juce::PathStrokeType (printed ? 2.4f : 1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        if (! printed)
            continue;

        const float a = juce::degreesToRadians (m.angle);
        const float w = paint::textPath (m.label, figures).getBounds().getWidth();
        // Half the label's extent along the line from the knob's centre, so that the gap to the
        // tick looks even all round. A label 20 wide and 15 high needs 7.5 at the top, 10 at the
        // side and about 12.4 at 45 degrees.
        const float half = 0.5f * (std::abs (std::sin (a)) * w + std::abs (std::cos (a)) * ch);
        const auto centre = paint::polar (knob.centre, r1 + 5.0f + half, m.angle);
        if (collides (paint::centredBox (m.label, figures, centre).expanded (1.0f), obstacles))
        {
            // Only the figure is dropped, as its tick is drawn already; the message is for the
            // person running the tool.
            if (leftOut != nullptr)
                leftOut->add ("scale figure \"" + m.label + "\" of \"" + knob.id + "\" left out: it would touch a lamp or caption");
            continue;
        }
        engraved (g, m.label, figures, centre);
    }
}
} // namespace

// Gives other drawing code the colour that the panel's lettering and ticks are printed in.
juce::Colour PanelArt::ink()
{
    return kInk;
}

juce::Image PanelArt::render (const ArtLayout& layout, juce::StringArray* leftOut)
{
    const int w = layout.width, h = layout.height;
    auto image = paint::blankImage (w, h);
    // Has to be the first step, because it overwrites every pixel with an opaque colour.
    brushedFinish (image);

    juce::Graphics g (image);
    const float fw = (float) w, fh = (float) h;
    panelEdges (g, fw, fh);

    // The width alone sets the scale. At 2413 pixels it is 5 per mm, so a slot is 48 by 29 pixels,
    // centred 43.75 from the side and 31.75 from the top or bottom.
    const float pxPerMm = fw / kPanelMm;
    const float slotW = kSlotWidthMm * pxPerMm, slotH = kSlotHeightMm * pxPerMm;
    for (const float x : { kSlotInsetMm * pxPerMm, fw - kSlotInsetMm * pxPerMm })
        for (const float y : { kSlotRowMm * pxPerMm, fh - kSlotRowMm * pxPerMm })
            rackSlot (g, juce::Rectangle<float> (slotW, slotH).withCentre ({ x, y }));

    if (const auto* logo = layout.zone ("logo"))
        logoPlate (g, logo->rect);

    // Positions are fixed pixels, so grooves beyond a narrower panel are skipped: at a width of
    // 2000 the first three are drawn.
    for (const float x : kDividers)
        if (x < fw)
            divider (g, x);

    const auto& fonts = ArtFonts::get();
    // Filled by the lamp and switch loops and read by the knob loop; a knob scale drawn earlier
    // would miss whatever was added after it.
    std::vector<Obstacle> obstacles;

    for (const auto& lamp : layout.lamps)
    {
        // The radius alone decides whether a lamp gets the large button style. A lamp of radius 10
        // has a hole of 10.8 and a ring of 16.2, while a button of radius 40 has 40.8 and 50.4.
        const bool button = lamp.radius > 20.0f;
        const float inner = lamp.radius * (button ? 1.02f : 1.08f);
        const float outer = lamp.radius * (button ? 1.26f : 1.62f);
        ringBezel (g, lamp.centre, inner, outer);
        obstacles.push_back ({ lamp.centre, outer + 1.0f, {} });

        const auto font = fonts.condensed (button ? 23.0f : 16.5f, true).withExtraKerningFactor (button ? 0.08f : 0.05f);
        auto lines = juce::StringArray::fromTokens (lamp.label, " ", "");
        // A label stays on one line if it is a single word or narrower than two ring diameters;
        // otherwise each word gets its own line.
        if (lines.size() < 2 || paint::textPath (lamp.label, font).getBounds().getWidth() < 4.0f * outer)
            lines = juce::StringArray (lamp.label);
        const float lineStep = paint::capHeight (font) * 1.6f;
        // Raised by one step for each extra line, so the last line keeps the same distance from
        // the ring however many there are.
        float y = lamp.centre.y - outer - (button ? 17.0f : 12.0f) - lineStep * (float) (lines.size() - 1);
        for (const auto& line : lines)
        {
            const juce::Point<float> at (lamp.centre.x, y);
            engraved (g, line, font, at);
            const auto box = paint::centredBox (line, font, at);
            // The empty circle marks this as a box obstacle, with one pixel of clearance round the
            // text.
            obstacles.push_back ({ {}, 0.0f, box.expanded (1.0f) });
            y += lineStep;
        }
    }

    for (const auto& sw : layout.switches)
    {
        switchRecess (g, sw.bounds);
        // The circle's radius of 0.6 of the width reaches past the sides of the recess, which lie
        // 0.46 of the width from its centre.
        obstacles.push_back ({ sw.centre, sw.bounds.getWidth() * 0.6f, {} });
        const auto font = fonts.condensed (23.0f, true).withExtraKerningFactor (0.08f);
        engraved (g, sw.label, font, { sw.centre.x, sw.bounds.getY() - 17.0f });
    }

    const auto captionFont = fonts.condensed (25.0f, true).withExtraKerningFactor (0.07f);
    for (const auto& knob : layout.knobs)
    {
        knobScale (g, knob, obstacles, leftOut);
        // Captions share one fixed height whatever the knob's size or position, so they line up
        // across the panel.
        engraved (g, knob.label, captionFont, { knob.centre.x, 50.0f });
    }

    return image;
}

} // namespace quarnel::artgen
