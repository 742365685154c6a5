#include "client/hw/face/HwMenuBar.h"

#include <cmath>
#include <iterator>

namespace quarnel::hw
{
namespace
{
    const juce::Colour presetFace { 0xff0a0b0d };
    const juce::Colour unlitLamp { 0xff3a3e44 };

    struct KeyText
    {
        MenuKey id;
        const char* name;
        const char* tooltip;
    };

    constexpr KeyText keyTable[] = {
        { MenuKey::menu, "MENU", "Menu: reset, preset files, MIDI learn, updates, manual" },
        { MenuKey::save, "SAVE", "Save preset" },
        { MenuKey::preset, "PRESET", "Presets" },
        { MenuKey::prev, "PREV", "Previous preset" },
        { MenuKey::next, "NEXT", "Next preset" },
        { MenuKey::a, "A", "Edit setting A" },
        { MenuKey::b, "B", "Edit setting B" },
        { MenuKey::copy, "COPY", "A>B: copy setting A over setting B" },
        { MenuKey::undo, "UNDO", "Undo (Ctrl+Z)" },
        { MenuKey::redo, "REDO", "Redo (Ctrl+Shift+Z)" },
        { MenuKey::view, "VIEW", "Show / hide the display and advanced controls" },
        { MenuKey::midi, "MIDI", "MIDI: learn, clear all (or right-click any control)" },
        { MenuKey::settings, "SETTINGS", "Settings: window size, MIDI, notices, about" },
        { MenuKey::help, "HELP", "Manual" },
    };

    // One entry per key, in the keys' order: keys[i] is the key whose MenuKey is i.
    static_assert (std::size (keyTable) == (size_t) MenuBar::numKeys);

    constexpr bool tableInKeyOrder()
    {
        for (size_t i = 0; i < std::size (keyTable); ++i)
            if ((size_t) keyTable[i].id != i)
                return false;
        return true;
    }
    static_assert (tableInKeyOrder());

    juce::PathStrokeType roundStroke (float width)
    {
        return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    }
} // namespace

MenuBar::MenuBar (const LookAndFeel& lf, juce::Image image, juce::String name)
    : lookAndFeel (lf), wordmark (std::move (image)), productName (std::move (name))
{
    for (const auto& k : keyTable)
        keys.push_back ({ k.id, k.name, k.tooltip, {} });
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

juce::String MenuBar::keyName (MenuKey key)
{
    return keyTable[(size_t) key].name;
}

MenuBar::Key& MenuBar::find (MenuKey key)
{
    return keys[(size_t) key];
}

juce::Rectangle<float> MenuBar::keyArea (MenuKey key) const
{
    return keys[(size_t) key].area;
}

std::optional<MenuKey> MenuBar::keyAt (juce::Point<float> point) const
{
    for (const auto& k : keys)
        if (! k.area.isEmpty() && k.area.contains (point))
            return k.id;
    return {};
}

juce::String MenuBar::getTooltip()
{
    return hovered ? keys[(size_t) *hovered].tooltip : juce::String();
}

void MenuBar::mouseMove (const juce::MouseEvent& e)
{
    const auto key = keyAt (e.position);
    if (key == hovered)
        return;
    hovered = key;
    setMouseCursor (key ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void MenuBar::mouseExit (const juce::MouseEvent&)
{
    hovered.reset();
    repaint();
}

void MenuBar::mouseDown (const juce::MouseEvent& e)
{
    const auto key = keyAt (e.position);
    if (key && onKey)
        onKey (*key);
}

juce::Font MenuBar::nameFont() const
{
    return theme().font (18.5f, true).withExtraKerningFactor (0.075f);
}

void MenuBar::setShowView (bool shown)
{
    showView = shown;
    resized();
    repaint();
}

void MenuBar::setTagline (const juce::String& text)
{
    tagline = text;
    resized();
    repaint();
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
        MenuKey key;
        float width, gap;
    };
    using K = MenuKey;
    const Slot right[] = { { K::help, 30, 4 }, { K::settings, 30, 20 }, { K::midi, 64, 10 }, { K::view, 36, 20 }, { K::redo, 34, 4 }, { K::undo, 34, 20 }, { K::copy, 46, 4 }, { K::b, 34, 4 }, { K::a, 34, 0 } };
    auto x = (float) getWidth() - t.sideMargin;
    for (const auto& slot : right)
    {
        auto& key = find (slot.key);
        if (slot.key == MenuKey::view && ! showView)
        {
            key.area = {};
            continue;
        }
        x -= slot.width;
        key.area = { x, ky, slot.width, kh };
        x -= slot.gap;
    }

    const auto aLeft = keyArea (MenuKey::a).getX();
    const auto titleRight = titleArea.getRight();
    const auto pw = juce::jmin (236.0f, juce::jmax (150.0f, aLeft - titleRight - 206.0f));
    const auto x0 = juce::jmax (titleRight + 24.0f, titleRight + (aLeft - titleRight - (pw + 156.0f)) * 0.5f);
    find (MenuKey::menu).area = { x0, ky, 34.0f, kh };
    find (MenuKey::save).area = { x0 + 38.0f, ky, 34.0f, kh };
    find (MenuKey::preset).area = { x0 + 82.0f, ky, pw, kh };
    const auto prev = x0 + 82.0f + pw + 10.0f;
    find (MenuKey::prev).area = { prev, ky, 30.0f, kh };
    find (MenuKey::next).area = { prev + 34.0f, ky, 30.0f, kh };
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
            if (k.id == MenuKey::preset)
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
    g.setColour (banner.isNotEmpty() ? t.learn : (hovered == key.id ? juce::Colours::white.withAlpha (0.18f) : juce::Colours::black));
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
    const auto id = key.id;
    const auto area = key.area;
    const auto slot = activeSlot ? activeSlot() : 0;

    bool enabled = true;
    if (id == MenuKey::undo)
        enabled = canUndo ? canUndo() : true;
    else if (id == MenuKey::redo)
        enabled = canRedo ? canRedo() : true;
    const bool lit = (id == MenuKey::a && slot == 0) || (id == MenuKey::b && slot == 1)
                     || (id == MenuKey::view && displayOpen && displayOpen());
    const bool hot = hovered == id && enabled;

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
    if (id == MenuKey::a || id == MenuKey::b || id == MenuKey::view)
    {
        g.setColour (lit ? t.accent : unlitLamp);
        g.fillRoundedRectangle (juce::Rectangle<float> (12.0f, 2.5f).withCentre ({ area.getCentreX(), 0.0f }).withY (area.getY() + 3.75f),
                                1.2f);
        if (lit)
            colour = t.ink;
        iconArea = area.withTrimmedTop (3.0f);
    }

    paintIcon (g, key, iconArea, colour);

    if (id == MenuKey::midi)
    {
        const bool learning = learnMode && learnMode();
        const auto pulse = std::sin ((double) juce::Time::getMillisecondCounter() * 0.008) * 0.35 + 0.65;
        g.setColour (learning ? t.accent.withAlpha ((float) pulse) : unlitLamp);
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre ({ area.getX() + 13.0f, area.getCentreY() }));
    }
}

void MenuBar::paintIcon (juce::Graphics& g, const Key& key, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto id = key.id;
    const auto cx = area.getCentreX(), cy = area.getCentreY();
    g.setColour (colour);

    if (id == MenuKey::save)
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
    else if (id == MenuKey::menu)
    {
        for (const auto dy : { -5.06f, 0.0f, 5.06f })
            g.fillRoundedRectangle (cx - 6.9f, cy + dy - 0.8f, 13.8f, 1.6f, 0.8f);
    }
    else if (id == MenuKey::prev || id == MenuKey::next)
    {
        const auto d = id == MenuKey::prev ? 2.53f : -2.53f;
        juce::Path p;
        p.startNewSubPath (cx + d, cy - 5.06f);
        p.lineTo (cx - d, cy);
        p.lineTo (cx + d, cy + 5.06f);
        g.strokePath (p, roundStroke (1.7f));
    }
    else if (id == MenuKey::undo || id == MenuKey::redo)
    {
        const bool undo = id == MenuKey::undo;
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
    else if (id == MenuKey::view)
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
    else if (id == MenuKey::settings)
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
        const bool help = id == MenuKey::help;
        const auto text = id == MenuKey::copy ? juce::String (juce::CharPointer_UTF8 ("A\xe2\x80\xba"
                                                                                      "B"))
                                              : (help ? juce::String ("?") : key.name);
        g.setFont (theme().font (help ? 12.0f : 9.5f, true).withExtraKerningFactor (0.1f));
        const auto box = id == MenuKey::midi ? area.withLeft (key.area.getX() + 14.0f) : area;
        g.drawText (text, box, juce::Justification::centred, true);
    }
}

} // namespace quarnel::hw
