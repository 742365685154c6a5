#pragma once

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace quarnel::hw
{

/** The theme's colours (32-bit ARGB), named like their keys in the theme text. Colours
    and nothing else: the theme reader's key table is checked against its size. */
struct ThemeColours
{
    juce::Colour window { 0xff16181b };      // editor window background
    juce::Colour menuBar { 0xff191b1f };     // top of the menu bar's gradient
    juce::Colour menuBarEdge { 0xff0b0c0e }; // the menu bar's bottom line
    juce::Colour ink { 0xfff4f6f8 };         // main text on dark ground
    juce::Colour inkDim { 0xff8a929c };      // secondary text on dark ground
    juce::Colour keyInk { 0xffcdd3d9 };      // menu-bar key icons and labels
    juce::Colour key { 0xff26292e };         // key faces, ordinary dialog buttons
    juce::Colour keyHover { 0xff30343a };    // key or button under the mouse
    juce::Colour accent { 0xffe9b44c };      // primary buttons, menu highlight, lit key bars
    juce::Colour onAccent { 0xff15171a };    // text on accent
    juce::Colour card { 0xff1d1f23 };        // menus, alerts, tooltips
    juce::Colour cardEdge { 0xff3a3d44 };    // their outline
    juce::Colour cardInk { 0xffeceae4 };     // text on card
    juce::Colour cardInkDim { 0xff8f8c85 };  // secondary and disabled text on card
    juce::Colour rule { 0xff34363c };        // menu separators
    juce::Colour displayBezel { 0xff050607 };
    juce::Colour displayGlass { 0xff0d1013 };
    juce::Colour displayGrid { 0x21ffffff };
    juce::Colour displayInk { 0xff7d8690 }; // display captions and scales
    juce::Colour displayValue { 0xffe8ecef };
    juce::Colour traceA { 0xffe9b44c };
    juce::Colour traceB { 0xff7e93a8 };
    juce::Colour traceC { 0xffe8ecef };
    juce::Colour overRed { 0xffff5a4f };  // red zone of the needle meter
    juce::Colour learn { 0xffffa726 };    // MIDI-learn marks, banner and outline
    juce::Colour panel { 0xffb9bcbf };    // faceplate finish; substitute panel
    juce::Colour panelInk { 0xff1d1e20 }; // ink on the substitute panel
    juce::Colour knobCap { 0xff1b1b1c };
    juce::Colour knobPointer { 0xfff2f0ea };
};

/** The theme's sizes in logical pixels at the editor's scale 1, named like their keys
    in the theme text. Sizes and nothing else, as the colours. */
struct ThemeSizes
{
    float windowWidth = 1200.0f;
    float sideMargin = 24.0f;
    float menuBarHeight = 52.0f;
    float gapBarUnit = 18.0f;
    float gapUnitDisplay = 14.0f;
    float displayHeight = 212.0f;
    float advancedHeight = 64.0f;
    float unitHeader = 30.0f;
    float earWidth = 40.0f;
    float infoBarHeight = 26.0f;
    float infoBarGap = 14.0f;
    float gutter = 10.0f;
    float corner = 6.0f;
    float keyHeight = 28.0f;
    float fontSize = 13.0f;
    float smallFontSize = 9.5f;
};

/** The design tokens of the whole user interface: colours, sizes and fonts.
    A unit's theme text overrides only the tokens it names; every other token
    keeps its default (ThemeColours, ThemeSizes). A plain value: copies share the
    typefaces. */
struct Theme : ThemeColours, ThemeSizes
{
    /** The display pane's geometry in logical pixels, beside the sizes above that it
        shares with the editor's layout (ThemeSizes). The theme text does not name these. */
    struct PaneSizes
    {
        float screenInset = 14.0f;       // the screen recess inside a rack ear
        float stackedInset = 30.0f;      // stacked pane: the screen's sides and bottom, the chips' right end
        float stackedHeader = 40.0f;     // stacked pane: the header above the screen
        float stackedTitleLeft = 32.0f;  // stacked pane: where the title starts
        float stackedChipTop = 16.0f;    // stacked pane: top of the title and the chips
        float displayInsetX = 14.0f;     // the displays inside the screen recess, left and right
        float displayInsetY = 8.0f;      // and top and bottom
        float displayGap = 22.0f;        // between two displays; the divider in its middle
        float chipHeight = 18.0f;        // a trace chip, and the stacked pane's title
        float chipPadding = 22.0f;       // a chip's width beyond its label
        float chipGap = 10.0f;           // between two chips
        float chipInset = 18.0f;         // the chips' right end and the title's start inside a rack ear
        float stripKnobRadius = 15.0f;   // a knob of the advanced strip
        float stripLeverRadius = 12.0f;  // a switch or choice of the strip
        float stripSlot = 112.0f;        // the widest slot of a strip control
        float stripLabelWidth = 120.0f;  // kept at the strip's right end for its "ADVANCED" label
        float stripPadding = 8.0f;       // before the first slot; a key's margin in its slot
        float stripRoleGap = 18.0f;      // between controls of different roles
        float stripKnobCentre = 30.0f;   // a knob's centre below the strip's top
        float stripSwitchWidth = 52.0f;  // an on/off key
        float stripSegmentWidth = 24.0f; // one choice of a segmented key
        float stripKeyTop = 27.0f;       // a key's top below the strip's top
        float stripKeyBottom = 45.0f;    // and its bottom
    };

    PaneSizes pane;

    juce::String family; // a family named by the theme text; overrides the typefaces
    bool bold = true;    // the theme text's "bold" choice; the font rule does not read it

    juce::Typeface::Ptr regularFace, boldFace, condensedRegularFace, condensedBoldFace;
    juce::String condensedFamily; // the family under which badges ask for the condensed face

    juce::StringArray unknownKeys; // "colours.X" / "sizes.X" keys that named no token

    Theme() = default;

    /** The defaults overridden by a theme text. Never fails: text that is not a
        JSON object gives the defaults. */
    static Theme fromJson (const juce::String& text);

    /** The colour or size member whose key equals `name` exactly, or null. */
    juce::Colour* colour (const juce::String& name);
    float* size (const juce::String& name);

    /** The user interface font: the theme's family when named, else the loaded
        regular and bold faces, else the platform's sans-serif. */
    juce::Font font (float height, bool boldFont) const;
};

/** Fills the theme's four typefaces from the brand pack's TrueType files and
    sets `condensedFamily` to the condensed face's family name. A file the pack
    lacks leaves its face empty. The faces are made once per process (until JUCE
    shuts down) and shared: every call hands out the same four. */
void loadBrandTypefaces (Theme& theme);

/** The one look-and-feel of the user interface: the theme's tokens and fonts,
    and JUCE's text buttons, alert boxes, popup menus and tooltips drawn in the
    product's look. The scale (setScale: the editor's content scale, clamped by
    the editor to 0.5..3) sizes menus, alert and button fonts and tooltip text; tooltip
    placement, margins and corners, the alert box's geometry and the menu
    scroll arrows stay unscaled. */
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit LookAndFeel (const Theme& theme);
    ~LookAndFeel() override;

    const Theme theme; // a copy: later changes to the editor's theme do not reach it

    void setScale (float s) noexcept { scale = s; }
    float getScale() const noexcept { return scale; }

    /** Whether a button is drawn as the primary one: id "primary", or the text "OK" or "Save". */
    static bool isPrimary (const juce::Button& button);

    juce::MouseCursor getMouseCursorFor (juce::Component&) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    int getAlertBoxWindowFlags() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;
    int getMenuWindowFlags() override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** A tooltip's text: the first line as a bold title, the rest dimmer below it. */
    juce::TextLayout tooltipLayout (const juce::String& text) const;

private:
    float scale = 1.0f;
    float s (float size) const noexcept { return size * scale; }
    juce::Font sectionHeaderFont() const;
};

} // namespace quarnel::hw
