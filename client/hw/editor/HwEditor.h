#pragma once

#include "client/hw/displays/HwDisplayUnit.h"
#include "client/hw/editor/HwEditorDrain.h"
#include "client/hw/editor/HwEditorLayout.h"
#include "client/hw/editor/HwEditorLearn.h"
#include "client/hw/editor/HwEditorParts.h"
#include "client/hw/editor/HwEditorPresets.h"
#include "client/hw/face/HwFace.h"
#include "client/hw/face/HwFaceHost.h"
#include "client/hw/face/HwFaceplate.h"
#include "client/hw/face/HwMenuBar.h"
#include "client/hw/editor/HwNoticesOverlay.h"
#include "client/hw/HwProcessor.h"
#include "client/hw/face/HwTheme.h"
#include "update/UpdateChecker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace quarnel::hw
{

/** The plug-in's editor window: the menu bar, the faceplate, the display pane and
    the help line, laid out for the panel's shape and scaled with the window; the
    30 Hz feed of lamps and displays; keys, menus and shortcuts; user preset files;
    MIDI learn from the faceplate and the tooltips. Message thread only. */
class Editor : public juce::AudioProcessorEditor,
               public FaceHost,
               public juce::Timer
{
public:
    using ChooserRequest = EditorPresets::ChooserRequest;

    using Content = EditorContent;
    using InfoBar = EditorInfoBar;
    using Tray = EditorTray;

    explicit Editor (Processor& processor);
    ~Editor() override;

    // Component
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    // FaceHost
    void showLearnMenu (const ControlSpec& control) override;
    bool isLearnMode() const override;
    void learnClicked (const ControlSpec& control) override;
    juce::String armedParam() const override;
    juce::String tooltipFor (const ControlSpec& control) const override;

    // Timer: the 30 Hz tick while the editor is on the screen
    void timerCallback() override;

private:
    friend struct EditorTestAccess; // the tests' hook into the parts below

    // The tick
    void updateTimer();
    juce::String barSignature() const;
    juce::String learnBanner() const;

    // Layout and scaling
    bool isDisplayOpen() const;
    bool isPaneEmpty() const;
    void setDisplayOpen (bool open);
    void applyDisplayState();
    void layoutContent();

    /** The window width for the scale the host state keeps (a size the user chose), or
        for the largest menu size below it that fits the area when it does not fit; the
        current width when the state keeps none. */
    int restoredWidth (int currentWidth, juce::Rectangle<int> area) const;

    /** Keeps a window scale the user chose in the host state. */
    void keepScale (double scale);

    /** The user area of the display the editor is on (the main display while it is
        on none); empty when no display is known. */
    juce::Rectangle<int> screenArea() const;

    /** Resize limits and aspect ratio for the base size at the current width, cut to
        the screen. A panel wider than the screen holds comes down to the largest window
        size of the menu the screen holds; a window only taller than the panel (a host
        that keeps a taller window) is left as it is. */
    void fitToScreen();

    /** Whether the panel at the current width is wider than the screen holds. */
    bool widerThanTheScreen() const;

    /** What closing the window does for the user, for an editor that stops showing
        and lives on (hosts close a plug-in window by hiding it): an armed or
        listening learn is cancelled, open gestures end, menus, dialogs, alerts, the
        tooltip and the cards close. Everything else stays as it is. */
    void stoppedShowing();

    /** Ends every gesture of the faceplate and the advanced strip: drags and runs of
        wheel turns. */
    void endGestures();

    // Keys and menus
    void keyClicked (MenuKey key);
    void showMenuAt (juce::PopupMenu menu, juce::Rectangle<float> anchorInBar, std::function<void (int)> result);
    juce::PopupMenu buildMainMenu (bool withActions);
    juce::PopupMenu buildMidiMenu();
    juce::PopupMenu buildSettingsMenu();
    void chooseMainItem (int id);
    void chooseSettingsItem (int id);
    void showAbout();
    void showMessage (const juce::String& title, const juce::String& message);
    void askReplace (const juce::File& existing, std::function<void (bool)> answer);

    // Preset files
    ChooserRequest saveRequest();
    ChooserRequest loadRequest();
    void launchSaveChooser();
    void launchLoadChooser();
    void launchChooser (const ChooserRequest& request, std::function<void (const juce::File&)> chosen);
    bool savePresetFile (const juce::File& file);
    bool loadPresetFile (const juce::File& file);

    // MIDI learn and tooltips
    juce::String labelFor (const ControlSpec& control) const;
    juce::PopupMenu learnMenuFor (const ControlSpec& control) const;
    void chooseLearnItem (const ControlSpec& control, int id);
    void learnStateChanged();

    /** Ends every open wheel gesture of the faceplate and the advanced strip, before
        an editor action writes parameters in gestures of its own. */
    void endWheelGestures();

    /** The millisecond clock of the tick and the banner; tests replace it. */
    std::function<double()> clock;

    /** Whether file dialogs are the platform's own; tests show JUCE's instead. */
    bool nativeChooser = true;

    Processor& processor;
    Theme theme;
    LookAndFeel lookAndFeel;
    FaceLayout faceLayout;
    EditorLayout layout;
    int baseWidth = 0, baseHeight = 0;
    Content content;
    EditorBackdrop backdrop { theme, content };
    MenuBar menuBar;
    InfoBar infoBar;
    Tray tray;
    juce::Component earHolder;
    std::unique_ptr<Faceplate> faceplate;
    std::unique_ptr<DisplayUnit> displayUnit;
    bool displayShown = true;
    juce::TooltipWindow tooltipWindow;
    quarnnotices::Overlay notices;
    quarnel::update::UpdateChecker updateChecker;
    EditorDrain drain;
    double lastTickMs = 0.0;
    juce::String lastBarSignature;
    double learnedAtMs = 0.0;
    MidiLearn::State learnStateSeen = MidiLearn::idle; // at the last learn notification
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::Array<juce::File> userPresetFiles;
    juce::Array<juce::Component::SafePointer<juce::AlertWindow>> alerts;
    int openMenus = 0;          // popup menus shown and not yet completed
    int keyFocusTicks = 0;      // ticks left in which the keyboard focus is brought back after a menu
    bool shownOnScreen = false; // shown since the editor last stopped showing
    int ticksToViewCheck = 0;   // ticks until the window system is asked again
    bool scaleToRestore = true; // a restored state's window scale not yet applied
    bool fitDue = false;        // a host made the window wider than the screen holds

    /** Tells when the mouse is released over the corner resizer. */
    struct CornerRelease : juce::MouseListener
    {
        void mouseUp (const juce::MouseEvent&) override
        {
            if (released)
                released();
        }

        std::function<void()> released;
    } cornerRelease;

    static EditorLearn::Control controlOf (const ControlSpec& spec);
    EditorPresets::Ui presetUi();
    void repaintLearnParts();
    void openOrTell (const juce::String& target, const juce::String& title, const juce::String& message);
    void showAlert (std::unique_ptr<juce::AlertWindow> window, std::function<void (int)> result);
    void closeAlerts();
    void applyResizeLimits (const EditorLayout::WindowSize& size);
    void closeOpenWindows();
    void menuClosed();
    void focusWhereKeysWork();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};

/** Makes Processor::createEditor build this editor: the plug-in's entry calls it
    before its first processor, so the framework needs no link to the editor. */
void installEditor() noexcept;

} // namespace quarnel::hw
