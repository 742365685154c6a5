#include "client/hw/face/HwTheme.h"

#include "client/hw/HwResources.h"

#include <cmath>
#include <iterator>

namespace quarnel::hw
{
namespace
{
    struct ColourKey
    {
        const char* key;
        juce::Colour Theme::*member;
    };

    struct SizeKey
    {
        const char* key;
        float Theme::*member;
    };

    // clang-format off
const ColourKey colourKeys[] = {
    { "window", &Theme::window },           { "menuBar", &Theme::menuBar },
    { "menuBarEdge", &Theme::menuBarEdge }, { "ink", &Theme::ink },
    { "inkDim", &Theme::inkDim },           { "keyInk", &Theme::keyInk },
    { "key", &Theme::key },                 { "keyHover", &Theme::keyHover },
    { "accent", &Theme::accent },           { "onAccent", &Theme::onAccent },
    { "card", &Theme::card },               { "cardEdge", &Theme::cardEdge },
    { "cardInk", &Theme::cardInk },         { "cardInkDim", &Theme::cardInkDim },
    { "rule", &Theme::rule },               { "displayBezel", &Theme::displayBezel },
    { "displayGlass", &Theme::displayGlass }, { "displayGrid", &Theme::displayGrid },
    { "displayInk", &Theme::displayInk },   { "displayValue", &Theme::displayValue },
    { "traceA", &Theme::traceA },           { "traceB", &Theme::traceB },
    { "traceC", &Theme::traceC },           { "overRed", &Theme::overRed },
    { "learn", &Theme::learn },             { "panel", &Theme::panel },
    { "panelInk", &Theme::panelInk },       { "knobCap", &Theme::knobCap },
    { "knobPointer", &Theme::knobPointer },
};

const SizeKey sizeKeys[] = {
    { "windowWidth", &Theme::windowWidth },     { "sideMargin", &Theme::sideMargin },
    { "menuBarHeight", &Theme::menuBarHeight }, { "gapBarUnit", &Theme::gapBarUnit },
    { "gapUnitDisplay", &Theme::gapUnitDisplay }, { "displayHeight", &Theme::displayHeight },
    { "advancedHeight", &Theme::advancedHeight }, { "unitHeader", &Theme::unitHeader },
    { "earWidth", &Theme::earWidth },           { "infoBarHeight", &Theme::infoBarHeight },
    { "infoBarGap", &Theme::infoBarGap },       { "gutter", &Theme::gutter },
    { "corner", &Theme::corner },               { "keyHeight", &Theme::keyHeight },
    { "fontSize", &Theme::fontSize },           { "smallFontSize", &Theme::smallFontSize },
};
    // clang-format on

    // A key for every token: the tables hold as many entries as the token structs hold
    // members, which are all colours or all sizes (29 and 16 for the themes here).
    static_assert (std::size (colourKeys) * sizeof (juce::Colour) == sizeof (ThemeColours));
    static_assert (std::size (sizeKeys) * sizeof (float) == sizeof (ThemeSizes));

    // "#RRGGBB" is opaque, eight digits carry their alpha first; any other text is
    // read as it stands (non-hex characters skipped, the last eight digits count).
    juce::Colour colourFromText (const juce::String& text)
    {
        auto digits = text.trimCharactersAtStart ("#");
        if (digits.length() == 6)
            digits = "ff" + digits;
        return juce::Colour ((juce::uint32) digits.getHexValue32());
    }

    juce::Typeface::Ptr brandFace (const char* file)
    {
        int size = 0;
        const auto* data = findResource (brandPack(), file, size);
        return data != nullptr ? juce::Typeface::createSystemTypefaceFor (data, (size_t) size) : nullptr;
    }

    /** The brand pack's four typefaces, made on first use and shared by every theme
    until JUCE shuts down. Each typeface made from the pack is a new one, and the
    glyph cache keeps glyphs per typeface, so faces made per editor would grow the
    heap with every editor opened. */
    class BrandTypefaces : public juce::DeletedAtShutdown
    {
    public:
        BrandTypefaces()
            : regular (brandFace ("DMSans-Regular.ttf")),
              bold (brandFace ("DMSans-Bold.ttf")),
              condensedRegular (brandFace ("RobotoCondensed-Regular.ttf")),
              condensedBold (brandFace ("RobotoCondensed-Bold.ttf"))
        {
        }

        ~BrandTypefaces() override { clearSingletonInstance(); }

        const juce::Typeface::Ptr regular, bold, condensedRegular, condensedBold;

        JUCE_DECLARE_SINGLETON (BrandTypefaces, false)
        JUCE_DECLARE_NON_COPYABLE (BrandTypefaces)
    };
} // namespace

JUCE_IMPLEMENT_SINGLETON (BrandTypefaces)

juce::Colour* Theme::colour (const juce::String& name)
{
    for (const auto& k : colourKeys)
        if (name == k.key)
            return &(this->*k.member);
    return nullptr;
}

float* Theme::size (const juce::String& name)
{
    for (const auto& k : sizeKeys)
        if (name == k.key)
            return &(this->*k.member);
    return nullptr;
}

Theme Theme::fromJson (const juce::String& text)
{
    Theme theme;
    if (text.trim().isEmpty())
        return theme;

    const auto root = juce::JSON::parse (text);
    if (root.getDynamicObject() == nullptr)
        return theme;

    if (auto* colours = root["colours"].getDynamicObject())
        for (const auto& p : colours->getProperties())
        {
            if (auto* c = theme.colour (p.name.toString()))
                *c = colourFromText (p.value.toString());
            else
                theme.unknownKeys.add ("colours." + p.name.toString());
        }

    if (auto* sizes = root["sizes"].getDynamicObject())
        for (const auto& p : sizes->getProperties())
        {
            if (auto* s = theme.size (p.name.toString()))
                *s = (float) (double) p.value;
            else
                theme.unknownKeys.add ("sizes." + p.name.toString());
        }

    if (const auto* font = root["font"].getDynamicObject())
    {
        theme.family = font->getProperty ("family").toString();
        if (font->hasProperty ("bold"))
            theme.bold = (bool) font->getProperty ("bold");
    }
    return theme;
}

juce::Font Theme::font (float height, bool boldFont) const
{
    const auto style = boldFont ? juce::Font::bold : juce::Font::plain;
    if (family.isNotEmpty())
        return juce::Font (family, height, style);
    if (regularFace != nullptr && boldFace != nullptr)
        return juce::Font (boldFont ? boldFace : regularFace).withHeight (height);
    return juce::Font (height, style);
}

void loadBrandTypefaces (Theme& theme)
{
    const auto& faces = *BrandTypefaces::getInstance();
    theme.regularFace = faces.regular;
    theme.boldFace = faces.bold;
    theme.condensedRegularFace = faces.condensedRegular;
    theme.condensedBoldFace = faces.condensedBold;
    theme.condensedFamily = "Roboto Condensed";
}

//==============================================================================
LookAndFeel::LookAndFeel (const Theme& t) : theme (t)
{
    setColour (juce::PopupMenu::backgroundColourId, theme.card);
    setColour (juce::PopupMenu::textColourId, theme.cardInk);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, theme.accent);
    setColour (juce::PopupMenu::highlightedTextColourId, theme.onAccent);
    setColour (juce::AlertWindow::backgroundColourId, theme.card);
    setColour (juce::AlertWindow::textColourId, theme.cardInk);
    setColour (juce::AlertWindow::outlineColourId, theme.cardEdge);
    setColour (juce::TooltipWindow::backgroundColourId, theme.card);
    setColour (juce::TooltipWindow::textColourId, theme.cardInk);
    setColour (juce::TooltipWindow::outlineColourId, theme.cardEdge);
    setColour (juce::TextButton::buttonColourId, theme.key);
    setColour (juce::TextButton::textColourOffId, theme.cardInk);
    setColour (juce::ResizableWindow::backgroundColourId, theme.window);
}

LookAndFeel::~LookAndFeel() = default;

bool LookAndFeel::isPrimary (const juce::Button& button)
{
    const auto text = button.getButtonText();
    return button.getComponentID() == "primary" || text == "OK" || text == "Save";
}

juce::MouseCursor LookAndFeel::getMouseCursorFor (juce::Component& component)
{
    if (dynamic_cast<juce::Button*> (&component) != nullptr)
        return juce::MouseCursor::PointingHandCursor;
    return juce::LookAndFeel_V4::getMouseCursorFor (component);
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool highlighted, bool down)
{
    const auto area = juce::Rectangle<float> (1.0f, 1.0f, (float) juce::jmax (0, button.getWidth() - 2),
                                              (float) juce::jmax (0, button.getHeight() - 2));
    const bool primary = isPrimary (button);
    const auto base = primary ? theme.accent : theme.key;
    auto fill = base;
    if (down)
        fill = base.darker (0.15f);
    else if (highlighted)
        fill = primary ? theme.accent.brighter (0.1f) : theme.keyHover;

    g.setColour (fill);
    g.fillRoundedRectangle (area, theme.corner);
    g.setColour (primary ? theme.accent.darker (0.25f) : theme.cardEdge);
    g.drawRoundedRectangle (area, theme.corner, 1.0f);
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return theme.font (juce::jmin (0.55f * (float) buttonHeight, s (15.0f)), true);
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (isPrimary (button) ? theme.onAccent : theme.cardInk);
    g.setFont (getTextButtonFont (button, button.getHeight()));
    const auto box = button.getLocalBounds().reduced (6, 2);
    g.drawFittedText (button.getButtonText(), box, juce::Justification::centred, 1);
}

void LookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                juce::TextLayout& layout)
{
    const auto w = (float) alert.getWidth(), h = (float) alert.getHeight();
    g.setColour (theme.card);
    g.fillRoundedRectangle (0.0f, 0.0f, w - 1.0f, h - 1.0f, 8.0f);
    g.setColour (theme.cardEdge);
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 8.0f, 1.0f);
    g.setColour (theme.accent);
    g.fillRect (20.0f, (float) textArea.getY() - 6.0f, 28.0f, 2.0f);
    g.setColour (theme.cardInk);
    layout.draw (g, textArea.toFloat());
}

int LookAndFeel::getAlertBoxWindowFlags()
{
    return juce::ComponentPeer::windowAppearsOnTaskbar;
}

juce::Font LookAndFeel::getAlertWindowTitleFont() { return theme.font (s (17.0f), true); }
juce::Font LookAndFeel::getAlertWindowMessageFont() { return theme.font (s (15.0f), false); }
juce::Font LookAndFeel::getAlertWindowFont() { return theme.font (s (14.0f), false); }

void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (theme.card);
    g.setColour (theme.cardEdge);
    g.drawRect (0, 0, width, height, 1);
}

void LookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                     bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                     const juce::String& text, const juce::String& shortcutKeyText,
                                     const juce::Drawable*, const juce::Colour*)
{
    const auto a = area.toFloat();
    if (isSeparator)
    {
        g.setColour (theme.rule);
        g.fillRect (a.getX() + s (10.0f), a.getY() + (a.getHeight() - 1.0f) * 0.5f,
                    juce::jmax (0.0f, a.getWidth() - s (20.0f)), 1.0f);
        return;
    }

    auto r = juce::Rectangle<float> (a.getX() + s (3.0f), a.getY() + 1.0f, juce::jmax (0.0f, a.getWidth() - s (6.0f)),
                                     juce::jmax (0.0f, a.getHeight() - 2.0f));
    if (isActive && isHighlighted)
    {
        g.setColour (theme.accent);
        g.fillRoundedRectangle (r, s (4.0f));
    }

    const auto c = ! isActive ? theme.cardInkDim : (isHighlighted ? theme.onAccent : theme.cardInk);

    auto content = r;
    const auto tick = content.removeFromLeft (juce::jmin (r.getWidth(), s (22.0f)));
    if (isTicked)
    {
        g.setColour (isHighlighted ? theme.onAccent : theme.accent);
        g.fillEllipse (juce::Rectangle<float> (s (7.0f), s (7.0f)).withCentre (tick.getCentre()));
    }

    if (hasSubMenu)
    {
        const auto column = content.removeFromRight (juce::jmin (content.getWidth(), s (24.0f)));
        const auto x = column.getX() + juce::jmax (0.0f, column.getWidth() - s (6.0f)) * 0.5f;
        const auto y = r.getCentreY();
        juce::Path chevron;
        chevron.startNewSubPath (x - s (2.5f), y - s (4.5f));
        chevron.lineTo (x + s (2.5f), y);
        chevron.lineTo (x - s (2.5f), y + s (4.5f));
        g.setColour (c);
        g.strokePath (chevron, juce::PathStrokeType (s (1.6f), juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const auto label = juce::Rectangle<float> (content.getX() + s (2.0f), content.getY(),
                                               juce::jmax (0.0f, content.getWidth() - s (4.0f)), content.getHeight());
    g.setColour (c);
    g.setFont (theme.font (s (15.0f), isTicked));
    g.drawFittedText (text, label.toNearestInt(), juce::Justification::centredLeft, 1, 0.9f);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setColour (c.withMultipliedAlpha (0.7f));
        g.setFont (theme.font (s (13.0f), false));
        g.drawText (shortcutKeyText, content.reduced (s (6.0f), 0.0f), juce::Justification::centredRight, true);
    }
}

juce::Font LookAndFeel::sectionHeaderFont() const
{
    return theme.font (s (11.5f), true).withExtraKerningFactor (0.12f);
}

void LookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                              const juce::String& sectionName)
{
    const auto a = area.toFloat();
    const auto box = juce::Rectangle<float> (a.getX() + s (21.0f), a.getY() + s (6.0f),
                                             juce::jmax (0.0f, a.getWidth() - s (24.0f)),
                                             juce::jmax (0.0f, a.getHeight() - s (8.0f)));
    g.setColour (theme.cardInkDim);
    g.setFont (sectionHeaderFont());
    g.drawFittedText (sectionName.toUpperCase(), box.toNearestInt(), juce::Justification::centredLeft, 1);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return theme.font (s (15.0f), false);
}

void LookAndFeel::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    g.fillAll (theme.card);
    const auto cx = (float) width * 0.5f, cy = (float) height * 0.5f;
    juce::Path triangle;
    if (isScrollUpArrow)
        triangle.addTriangle (cx - 5.0f, cy + 2.5f, cx + 5.0f, cy + 2.5f, cx, cy - 2.5f);
    else
        triangle.addTriangle (cx - 5.0f, cy - 2.5f, cx + 5.0f, cy - 2.5f, cx, cy + 2.5f);
    g.setColour (theme.cardInkDim);
    g.fillPath (triangle);
}

void LookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                             int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = juce::roundToInt (s (9.0f));
    }
    else if (standardMenuItemHeight < 0) // a section header; the menu enlarges it by 1/2 and 1/4
    {
        idealHeight = juce::roundToInt (s (16.0f));
        idealWidth = juce::roundToInt (0.8f * (sectionHeaderFont().getStringWidthFloat (text.toUpperCase()) + s (30.0f)));
    }
    else
    {
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : juce::roundToInt (s (28.0f));
        idealWidth = juce::roundToInt (theme.font (s (15.0f), true).getStringWidthFloat (text) + s (71.0f));
    }
}

int LookAndFeel::getPopupMenuBorderSize()
{
    return juce::roundToInt (s (6.0f));
}

// Menus go without the native drop shadow, as alert boxes do; their own outline in
// cardEdge sets them off the editor. On Windows that shadow is four more windows,
// semi-transparent ones, that JUCE lays around the menu's window and restacks behind
// it as it opens: under Wine the menu's window then now and again comes up mapped
// but never painted, showing what was under it, until a second click closes it.
int LookAndFeel::getMenuWindowFlags()
{
    return 0;
}

juce::TextLayout LookAndFeel::tooltipLayout (const juce::String& text) const
{
    const auto title = text.upToFirstOccurrenceOf ("\n", false, false).trimCharactersAtEnd ("\r");
    const auto rest = text.fromFirstOccurrenceOf ("\n", false, false);

    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::left);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.append (title, theme.font (s (13.0f), true), theme.cardInk);
    if (rest.isNotEmpty())
        attributed.append ("\n" + rest, theme.font (s (12.5f), false), theme.cardInkDim);

    juce::TextLayout layout;
    layout.createLayout (attributed, s (300.0f));
    return layout;
}

juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> pos,
                                                    juce::Rectangle<int> parent)
{
    const auto layout = tooltipLayout (tipText);
    const auto w = (int) std::ceil (layout.getWidth() + 20.0f);
    const auto h = (int) std::ceil (layout.getHeight() + 14.0f);
    const auto x = pos.x > parent.getX() + parent.getWidth() / 2 ? pos.x - 12 - w : pos.x + 12;
    const auto y = pos.y > parent.getY() + parent.getHeight() / 2 ? pos.y - 6 - h : pos.y + 18;
    return juce::Rectangle<int> (x, y, juce::jmin (w, parent.getWidth()), juce::jmin (h, parent.getHeight()))
        .constrainedWithin (parent);
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto w = (float) width, h = (float) height;
    g.setColour (theme.card);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.setColour (theme.cardEdge);
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 4.0f, 1.0f);
    tooltipLayout (text).draw (g, juce::Rectangle<float> (10.0f, 7.0f, juce::jmax (0.0f, w - 20.0f), juce::jmax (0.0f, h - 14.0f)));
}

} // namespace quarnel::hw
