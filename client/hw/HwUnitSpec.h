#pragma once

#include "client/hw/HwPort.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace quarnel::hw
{

/** The identity of a modelled unit. */
struct ProductInfo
{
    juce::String codeName;         // root type of the host state and of user preset files
    juce::String shortName;        // model designation; names the user preset folder
    juce::String name;             // full product name
    juce::String registeredName;   // name the plug-in is registered under (set by its build); name when empty
    juce::String description;      // short description shown in the menu bar
    juce::String presetExtension;  // user preset file extension, dot included
    juce::StringArray formerNames; // short names the product was sold under before
    juce::String manualUrl;        // address of the user manual
    juce::String version;          // product version
    juce::String maker;            // the maker's name; names the user preset folder's parent, the update checker's
                                   // folder, thread and user agent, and the About box's line
};

/** One host parameter of a unit. */
struct ParamSpec
{
    enum Kind : int
    {
        continuous = 0,
        choice = 1,
        toggle = 2
    };

    /** Whether a kind read from a unit's table is one of the three above. */
    static constexpr bool knownKind (int k) noexcept { return k == continuous || k == choice || k == toggle; }

    juce::String id;
    juce::String name;
    int kind = continuous;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f; // plain value; a choice index; a toggle is on from 0.5
    juce::String unit;         // ":" joins without a space
    int decimals = 1;
    juce::StringArray choices;
    juce::String description;
    juce::String group;
    juce::String role;
    juce::String minLabel; // shown at or below minimum instead of the number
    juce::String onLabel;  // a toggle's button text in the advanced strip ("ON" when empty)
    float skew = 1.0f;
    float interval = 0.0f;
    std::vector<std::pair<float, float>> law; // (normalised position, plain value)
    juce::String mapUnit;
    std::vector<std::pair<double, double>> displayMap; // (plain value, shown value)
    bool mapLog = false;
    bool mapReplace = false;
};

/** A factory program: (parameter id, plain value) pairs; an empty list means all defaults. */
struct Preset
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> values;
};

/** The analysis display kinds of the display pane. */
enum class DisplayKind : int
{
    readouts = 0,
    grHistory = 1,
    transfer = 2,
    eqCurve = 3,
    envelope = 4,
    harmonics = 5,
    needle = 6,
    processCurve = 7,
    stereoScope = 8,
    paramReadouts = 9,
    waveform = 10,
    waveshaper = 11,
    harmonicBars = 12
};

/** How many display kinds there are: the kinds are 0 to displayKindCount - 1 (a kind
    added at the end of DisplayKind takes harmonicBars' place here). */
inline constexpr int displayKindCount = (int) DisplayKind::harmonicBars + 1;

/** The inputs of a unit's user interface. */
struct FaceSpec
{
    /** Binds one faceplate control to a parameter id, "bypass" or a lamp source. */
    struct Binding
    {
        juce::String target;
        bool invert = false;
        juce::StringArray modes;
        int defaultIndex = 0;
        float value = -1.0f;
        juce::String overrideParam;
        bool latching = false; // copied into the control's description; not read afterwards
        int bitMask = 0;
        bool keepParam = false;
    };

    /** A labelled frequency band of the process curve. */
    struct ResponseTag
    {
        juce::String label;
        float lowHz = 0.0f;
        float highHz = 0.0f;
        bool fromDifference = false;
    };

    /** One part of the process curve: its parameters are held at normalised 0. */
    struct ResponsePart
    {
        juce::String name;
        juce::StringArray paramIds;
        std::vector<ResponseTag> tags;
    };

    /** One band of the EQ curve display. */
    struct EqBand
    {
        juce::String name;
        juce::String mark;
        juce::Colour colour;
        juce::String freqParam;
        juce::String gainParam;
        juce::String qParam;
        juce::String shapeParam;
        juce::String enableParam;
        juce::String slopeParam; // not read by any display
        float fixedHz = 0.0f;
        std::vector<float> freqTable;
        bool dial = false;
    };

    std::map<juce::String, Binding> bindings;
    juce::String controlsJson;
    std::function<juce::Image (const juce::String&)> imageLoader;
    std::vector<DisplayKind> displays;
    juce::String meterSource { "gr" };
    float grRange = 0.0f;
    juce::String modeLine;
    std::vector<std::pair<juce::String, juce::String>> readoutLines;
    juce::String themeJson;
    std::vector<EqBand> eqBands;
    float curveRangeDb = 18.0f;
    std::vector<ResponsePart> responseParts;
    float settleSeconds = 0.0f;
    juce::StringArray readoutParams;
};

/** The whole description of one modelled unit. */
struct UnitSpec
{
    ProductInfo info;
    std::vector<ParamSpec> params;
    std::vector<Preset> presets;
    std::function<std::unique_ptr<Port>()> makePort;
    FaceSpec face;
    bool monoSilentRight = true;
    bool monoNullRight = false;
};

} // namespace quarnel::hw
