#include "client/hw/face/HwMenuBar.h"

#include <cmath>

namespace quarnel::hw
{
namespace
{
const juce::Colour presetFace { 0xff0a0b0d };
const juce::Colour unlitLamp { 0xff3a3e44 };

struct KeyText
{
    const char* name;
    const char* tooltip;
};

const KeyText keyTable[] = {
    { "MENU", "Menu: reset, preset files, MIDI learn, updates, manual" },
    { "SAVE", "Save preset" },
    { "PRESET", "Presets" },
    { "PREV", "Previous preset" },
    { "NEXT", "Next preset" },
    { "A", "Edit setting A" },
    { "B", "Edit setting B" },
    { "COPY", "A>B: copy setting A over setting B" },
    { "UNDO", "Undo (Ctrl+Z)" },
    { "REDO", "Redo (Ctrl+Shift+Z)" },
    { "VIEW", "Show / hide the display and advanced controls" },
    { "MIDI", "MIDI: learn, clear all (or right-click any control)" },
    { "SETTINGS", "Settings: window size, MIDI, notices, about" },
    { "HELP", "Manual" },
};

juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}
} // namespace

MenuBar::MenuBar (const LookAndFeel& lf, juce::Image image, juce::String name)
    : lookAndFeel (lf), wordmark (std::move (image)), productName (std::move (name))
{
    for (const auto& k : keyTable)
        keys.push_back ({ k.name, k.tooltip, {} });
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

MenuBar::~MenuBar() = default;

juce::StringArray MenuBar::keyNames()
{
    juce::StringArray names;
    for (const auto& k : keyTable)
        names.add (k.name);
    return names;
}

MenuBar::Key* MenuBar::find (const juce::String& name)
{
    for (auto& k : keys)
        if (k.name == name)
            return &k;
    return nullptr;
}

juce::Rectangle<float> MenuBar::keyArea (const juce::String& name) const
{
    for (const auto& k : keys)
        if (k.name == name)
            return k.area;
    return {};
}

juce::String MenuBar::keyAt (juce::Point<float> point) const
{
    for (const auto& k : keys)
        if (! k.area.isEmpty() && k.area.contains (point))
            return k.name;
    return {};
}

juce::String MenuBar::getTooltip()
{
    for (const auto& k : keys)
        if (k.name == hovered)
            return k.tooltip;
    return {};
}

void MenuBar::mouseMove (const juce::MouseEvent& e)
{
    const auto name = keyAt (e.position);
    if (name == hovered)
        return;
    hovered = name;
    setMouseCursor (name.isEmpty() ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
    repaint();
}

void MenuBar::mouseExit (const juce::MouseEvent&)
{
    hovered.clear();
    repaint();
}

void MenuBar::mouseDown (const juce::MouseEvent& e)
{
    const auto name = keyAt (e.position);
    if (name.isNotEmpty() && onKey)
        onKey (name);
}

juce::Font MenuBar::nameFont() const
{
    return theme().font (18.5f, true).withExtraKerningFactor (0.075f);
}

juce::Font MenuBar::taglineFont() const
{
    return theme().font (7.4f, false).withExtraKerningFactor (0.3f);
}

void MenuBar::resized()
{
    const auto& t = theme();
    const auto barHeight = (float) getHeight();
    const auto kh = juce::jmin (barHeight - 10.0f, t.keyHeight);
    const auto ky = (barHeight - kh) * 0.5f;

    const auto markWidth = wordmark.isValid() && wordmark.getHeight() > 0
                               ? (float) wordmark.getWidth() * 10.5f / (float) wordmark.getHeight()
                               : 0.0f;
    wordmarkArea = { t.sideMargin, (barHeight - 10.5f) * 0.5f, markWidth, 10.5f };

    const auto nameWidth = nameFont().getStringWidthFloat (productName.toUpperCase());
    const auto taglineWidth = tagline.isEmpty() ? 0.0f : taglineFont().getStringWidthFloat (tagline.toUpperCase());
    titleArea = { wordmarkArea.getRight() + 26.0f, ky - 3.0f, juce::jmax (nameWidth, taglineWidth) + 4.0f, kh + 6.0f };

    struct Slot
    {
        const char* name;
        float width, gap;
    };
    const Slot right[] = { { "HELP", 30, 4 }, { "SETTINGS", 30, 20 }, { "MIDI", 64, 10 }, { "VIEW", 36, 20 },
                           { "REDO", 34, 4 }, { "UNDO", 34, 20 },    { "COPY", 46, 4 },  { "B", 34, 4 },
                           { "A", 34, 0 } };
    auto x = (float) getWidth() - t.sideMargin;
    for (const auto& slot : right)
    {
        auto* key = find (slot.name);
        if (juce::String (slot.name) == "VIEW" && ! showView)
        {
            key->area = {};
            continue;
        }
        x -= slot.width;
        key->area = { x, ky, slot.width, kh };
        x -= slot.gap;
    }

    const auto aLeft = keyArea ("A").getX();
    const auto titleRight = titleArea.getRight();
    const auto pw = juce::jmin (236.0f, juce::jmax (150.0f, aLeft - titleRight - 206.0f));
    const auto x0 = juce::jmax (titleRight + 24.0f, titleRight + (aLeft - titleRight - (pw + 156.0f)) * 0.5f);
    find ("MENU")->area = { x0, ky, 34.0f, kh };
    find ("SAVE")->area = { x0 + 38.0f, ky, 34.0f, kh };
    find ("PRESET")->area = { x0 + 82.0f, ky, pw, kh };
    const auto prev = x0 + 82.0f + pw + 10.0f;
    find ("PREV")->area = { prev, ky, 30.0f, kh };
    find ("NEXT")->area = { prev + 34.0f, ky, 30.0f, kh };
}

void MenuBar::paint (juce::Graphics& g)
{
    const auto& t = theme();
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setGradientFill (juce::ColourGradient::vertical (t.menuBar, 0.0f, t.menuBar.darker (0.45f), h));
    g.fillAll();
    g.setColour (t.menuBarEdge);
    g.fillRect (0.0f, h - 1.0f, w, 1.0f);

    if (wordmark.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (wordmark, wordmarkArea, juce::RectanglePlacement::centred);
    }
    g.setColour (juce::Colours::white.withAlpha (0.14f));
    g.fillRect (wordmarkArea.getRight() + 12.5f, (h - 26.0f) * 0.5f, 1.0f, 26.0f);

    paintTitle (g);

    for (const auto& k : keys)
        if (! k.area.isEmpty())
        {
            if (k.name == "PRESET")
                paintPresetKey (g, k);
            else
                paintKey (g, k);
        }
}

void MenuBar::paintTitle (juce::Graphics& g)
{
    const auto& t = theme();
    const auto name = productName.toUpperCase();
    g.setColour (t.ink);
    g.setFont (nameFont());
    if (tagline.isEmpty())
    {
        g.drawText (name, titleArea, juce::Justification::centredLeft, true);
        return;
    }
    const auto th = titleArea.getHeight();
    g.drawText (name, titleArea.withHeight (th * 0.62f), juce::Justification::bottomLeft, true);
    g.setColour (t.inkDim);
    g.setFont (taglineFont());
    g.drawText (tagline.toUpperCase(), titleArea.withTrimmedTop (th * 0.66f), juce::Justification::topLeft, true);
}

void MenuBar::paintPresetKey (juce::Graphics& g, const Key& key)
{
    const auto& t = theme();
    const auto area = key.area;
    const auto banner = learnBanner ? learnBanner() : juce::String();

    g.setColour (presetFace);
    g.fillRoundedRectangle (area, t.corner);
    g.setColour (banner.isNotEmpty() ? t.learn : (hovered == key.name ? juce::Colours::white.withAlpha (0.18f) : juce::Colours::black));
    g.drawRoundedRectangle (area.reduced (0.5f), t.corner, 1.0f);

    const auto box = area.reduced (12.0f, 0.0f);
    if (banner.isNotEmpty())
    {
        g.setColour (t.learn);
        g.setFont (t.font (9.5f, true).withExtraKerningFactor (0.06f));
        g.drawFittedText (banner, box.toNearestInt(), juce::Justification::centred, 1, 0.7f);
        return;
    }

    const auto c = juce::jmin (box.getWidth(), 10.0f);
    const juce::Point<float> centre (box.getRight() - c * 0.5f, box.getCentreY());
    juce::Path chevron;
    chevron.startNewSubPath (centre.translated (-3.5f, -1.5f));
    chevron.lineTo (centre.translated (0.0f, 2.0f));
    chevron.lineTo (centre.translated (3.5f, -1.5f));
    g.setColour (t.keyInk.withAlpha (0.7f));
    g.strokePath (chevron, juce::PathStrokeType (1.3f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // The name keeps clear of the chevron's column.
    const auto textBox = box.withTrimmedRight (c);
    const auto name = (presetName ? presetName() : juce::String()).toUpperCase();
    const auto font = t.font (10.0f, true).withExtraKerningFactor (0.08f);
    const juce::String separator (" / ");
    if (name.contains (separator))
    {
        juce::AttributedString line;
        line.setJustification (juce::Justification::centredLeft);
        line.setWordWrap (juce::AttributedString::none);
        line.append (name.upToFirstOccurrenceOf (separator, false, false), font, t.ink);
        line.append (separator, font, t.inkDim);
        line.append (name.fromFirstOccurrenceOf (separator, false, false), font, t.ink);
        g.saveState();
        g.reduceClipRegion (textBox.getSmallestIntegerContainer());
        line.draw (g, textBox);
        g.restoreState();
        return;
    }
    g.setColour (t.ink);
    g.setFont (font);
    g.drawFittedText (name, textBox.toNearestInt(), juce::Justification::centredLeft, 1, 0.8f);
}

void MenuBar::paintKey (juce::Graphics& g, const Key& key)
{
    const auto& t = theme();
    const auto& name = key.name;
    const auto area = key.area;
    const auto slot = activeSlot ? activeSlot() : 0;

    bool enabled = true;
    if (name == "UNDO")
        enabled = canUndo ? canUndo() : true;
    else if (name == "REDO")
        enabled = canRedo ? canRedo() : true;
    const bool lit = (name == "A" && slot == 0) || (name == "B" && slot == 1)
                     || (name == "VIEW" && displayOpen && displayOpen());
    const bool hot = hovered == name && enabled;

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRoundedRectangle (area.translated (0.0f, 2.0f), t.corner);

    const auto base = hot ? t.keyHover : t.key;
    g.setGradientFill (juce::ColourGradient::vertical (base, area.getY(), base.darker (0.3f), area.getBottom()));
    g.fillRoundedRectangle (area, t.corner);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (area.reduced (0.5f), t.corner, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.fillRect (area.getX() + 4.0f, area.getY() + 1.0f, juce::jmax (0.0f, area.getWidth() - 8.0f), 1.0f);

    auto colour = enabled ? t.keyInk : t.keyInk.withAlpha (0.3f);
    auto iconArea = area;
    if (name == "A" || name == "B" || name == "VIEW")
    {
        g.setColour (lit ? t.accent : unlitLamp);
        g.fillRoundedRectangle (juce::Rectangle<float> (12.0f, 2.5f).withCentre ({ area.getCentreX(), 0.0f })
                                    .withY (area.getY() + 3.75f),
                                1.2f);
        if (lit)
            colour = t.ink;
        iconArea = area.withTrimmedTop (3.0f);
    }

    paintIcon (g, name, iconArea, area, colour);

    if (name == "MIDI")
    {
        const bool learning = learnMode && learnMode();
        const auto pulse = std::sin ((double) juce::Time::getMillisecondCounter() * 0.008) * 0.35 + 0.65;
        g.setColour (learning ? t.accent.withAlpha ((float) pulse) : unlitLamp);
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre ({ area.getX() + 13.0f, area.getCentreY() }));
    }
}

void MenuBar::paintIcon (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> area,
                         juce::Rectangle<float> key, juce::Colour colour)
{
    const auto cx = area.getCentreX(), cy = area.getCentreY();
    g.setColour (colour);

    if (name == "SAVE")
    {
        juce::Path p;
        p.startNewSubPath (cx, cy - 6.9f);
        p.lineTo (cx, cy + 2.3f);
        p.startNewSubPath (cx - 4.14f, cy - 1.84f);
        p.lineTo (cx, cy + 2.3f);
        p.lineTo (cx + 4.14f, cy - 1.84f);
        p.startNewSubPath (cx - 6.9f, cy + 3.22f);
        p.lineTo (cx - 6.9f, cy + 6.44f);
        p.lineTo (cx + 6.9f, cy + 6.44f);
        p.lineTo (cx + 6.9f, cy + 3.22f);
        g.strokePath (p, roundStroke (1.5f));
    }
    else if (name == "MENU")
    {
        for (const auto dy : { -5.06f, 0.0f, 5.06f })
            g.fillRoundedRectangle (cx - 6.9f, cy + dy - 0.8f, 13.8f, 1.6f, 0.8f);
    }
    else if (name == "PREV" || name == "NEXT")
    {
        const auto d = name == "PREV" ? 2.53f : -2.53f;
        juce::Path p;
        p.startNewSubPath (cx + d, cy - 5.06f);
        p.lineTo (cx - d, cy);
        p.lineTo (cx + d, cy + 5.06f);
        g.strokePath (p, roundStroke (1.7f));
    }
    else if (name == "UNDO" || name == "REDO")
    {
        const bool undo = name == "UNDO";
        const auto deg = juce::MathConstants<float>::pi / 180.0f;
        juce::Path arc;
        arc.addCentredArc (cx, cy + 1.38f, 5.98f, 5.06f, 0.0f, (undo ? -90.0f : 90.0f) * deg,
                           (undo ? 135.0f : -135.0f) * deg, true);
        g.strokePath (arc, roundStroke (1.5f));
        const auto ax = undo ? cx - 5.98f : cx + 5.98f;
        juce::Path head;
        head.addTriangle (ax - 3.22f, cy - 0.46f, ax + 3.22f, cy - 0.46f, ax, cy + 4.14f);
        g.fillPath (head);
    }
    else if (name == "VIEW")
    {
        const juce::Rectangle<float> screen (cx - 8.28f, cy - 6.52f, 16.56f, 11.04f);
        g.drawRoundedRectangle (screen, 1.5f, 1.3f);
        const auto left = screen.getX(), mid = screen.getCentreY();
        juce::Path trace;
        trace.startNewSubPath (left + 2.5f, mid + 1.5f);
        trace.lineTo (left + 6.624f, mid - 1.5f);
        trace.lineTo (left + 9.936f, mid + 0.5f);
        trace.lineTo (left + 14.06f, mid - 2.0f);
        g.strokePath (trace, juce::PathStrokeType (1.1f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        g.fillRect (cx - 3.22f, screen.getY() + 12.64f, 6.44f, 1.2f);
    }
    else if (name == "SETTINGS")
    {
        juce::Path gear;
        bool first = true;
        const auto deg = juce::MathConstants<float>::pi / 180.0f;
        for (int j = 0; j < 16; ++j)
        {
            const auto a = (float) j * 22.5f * deg;
            const auto r = j % 2 == 0 ? 7.13f : 5.29f;
            for (const auto theta : { a - 0.18f, a + 0.18f })
            {
                const juce::Point<float> p (cx + r * std::sin (theta), cy - r * std::cos (theta));
                if (first)
                    gear.startNewSubPath (p);
                else
                    gear.lineTo (p);
                first = false;
            }
        }
        gear.closeSubPath();
        gear.addEllipse (juce::Rectangle<float> (5.06f, 5.06f).withCentre ({ cx, cy }));
        gear.setUsingNonZeroWinding (false);
        g.fillPath (gear);
    }
    else
    {
        const bool help = name == "HELP";
        const auto text = name == "COPY" ? juce::String (juce::CharPointer_UTF8 ("A\xe2\x80\xba" "B"))
                                         : (help ? juce::String ("?") : name);
        g.setFont (theme().font (help ? 12.0f : 9.5f, true).withExtraKerningFactor (0.1f));
        const auto box = name == "MIDI" ? area.withLeft (key.getX() + 14.0f) : area;
        g.drawText (text, box, juce::Justification::centred, true);
    }
}

} // namespace quarnel::hw
