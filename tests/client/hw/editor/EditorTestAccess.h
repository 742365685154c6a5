#pragma once

#include "client/hw/editor/HwEditor.h"

#include <gtest/gtest.h>

namespace quarnel::hw
{

/** The tests' way into an editor's parts: the clock they replace, the children
    they click and render, the layout and feed state they check. The editor keeps
    these private; nothing outside the tests reaches them. */
struct EditorTestAccess
{
    static std::function<double()>& clock (Editor& e) noexcept { return e.clock; }
    static bool& nativeChooser (Editor& e) noexcept { return e.nativeChooser; }
    static Processor& processor (Editor& e) noexcept { return e.processor; }
    static Theme& theme (Editor& e) noexcept { return e.theme; }
    static LookAndFeel& lookAndFeel (Editor& e) noexcept { return e.lookAndFeel; }
    static FaceLayout& faceLayout (Editor& e) noexcept { return e.faceLayout; }
    static EditorLayout& layout (Editor& e) noexcept { return e.layout; }
    static int& baseWidth (Editor& e) noexcept { return e.baseWidth; }
    static int& baseHeight (Editor& e) noexcept { return e.baseHeight; }
    static Editor::Content& content (Editor& e) noexcept { return e.content; }
    static MenuBar& menuBar (Editor& e) noexcept { return e.menuBar; }
    static Editor::InfoBar& infoBar (Editor& e) noexcept { return e.infoBar; }
    static Editor::Tray& tray (Editor& e) noexcept { return e.tray; }
    static juce::Component& earHolder (Editor& e) noexcept { return e.earHolder; }
    static std::unique_ptr<Faceplate>& faceplate (Editor& e) noexcept { return e.faceplate; }
    static std::unique_ptr<DisplayUnit>& displayUnit (Editor& e) noexcept { return e.displayUnit; }
    static bool& displayShown (Editor& e) noexcept { return e.displayShown; }
    static juce::TooltipWindow& tooltipWindow (Editor& e) noexcept { return e.tooltipWindow; }
    static quarnnotices::Overlay& notices (Editor& e) noexcept { return e.notices; }
    static update::UpdateChecker& updateChecker (Editor& e) noexcept { return e.updateChecker; }
    static EditorDrain& drain (Editor& e) noexcept { return e.drain; }
    static double& lastTickMs (Editor& e) noexcept { return e.lastTickMs; }
    static double& learnedAtMs (Editor& e) noexcept { return e.learnedAtMs; }
    static juce::Array<juce::File>& userPresetFiles (Editor& e) noexcept { return e.userPresetFiles; }

    // The editor's own operations, for the tests that call them directly
    static juce::String barSignature (const Editor& e) { return e.barSignature(); }
    static juce::String learnBanner (const Editor& e) { return e.learnBanner(); }
    static bool isDisplayOpen (const Editor& e) { return e.isDisplayOpen(); }

    // What the editor's layout gives at its base width
    static int shape (const Editor& e) noexcept { return e.layout.shape(); }
    static float earCrop (const Editor& e) noexcept { return e.layout.earCrop(); }
    static int baseHeightFor (const Editor& e, bool open) noexcept { return e.layout.baseHeightFor (e.baseWidth, open); }

    /** Alert windows of this editor that are still open. */
    static int openAlertCount (const Editor& e)
    {
        int n = 0;

        for (const auto& a : e.alerts)
            n += a != nullptr ? 1 : 0;

        return n;
    }

    /** A key's action as the bar hands it over, also for a key the bar does not show
        (clickKey clicks a shown one). */
    static void keyClicked (Editor& e, MenuKey key) { e.keyClicked (key); }
    static juce::PopupMenu buildMainMenu (Editor& e, bool withActions) { return e.buildMainMenu (withActions); }
    static juce::PopupMenu buildSettingsMenu (Editor& e) { return e.buildSettingsMenu(); }
    static juce::PopupMenu learnMenuFor (const Editor& e, const ControlSpec& control) { return e.learnMenuFor (control); }
    static void chooseMainItem (Editor& e, int id) { e.chooseMainItem (id); }
    static void chooseSettingsItem (Editor& e, int id) { e.chooseSettingsItem (id); }
    static void chooseLearnItem (Editor& e, const ControlSpec& control, int id) { e.chooseLearnItem (control, id); }
    static void showMenuAt (Editor& e, juce::PopupMenu menu, juce::Rectangle<float> anchorInBar, std::function<void (int)> result)
    {
        e.showMenuAt (std::move (menu), anchorInBar, std::move (result));
    }

    static void showAbout (Editor& e) { e.showAbout(); }
    static void showMessage (Editor& e, const juce::String& title, const juce::String& message) { e.showMessage (title, message); }
    static void askReplace (Editor& e, const juce::File& existing, std::function<void (bool)> answer)
    {
        e.askReplace (existing, std::move (answer));
    }

    static Editor::ChooserRequest saveRequest (Editor& e) { return e.saveRequest(); }
    static Editor::ChooserRequest loadRequest (Editor& e) { return e.loadRequest(); }
    static void launchLoadChooser (Editor& e) { e.launchLoadChooser(); }
    static void launchChooser (Editor& e, const Editor::ChooserRequest& request, std::function<void (const juce::File&)> chosen)
    {
        e.launchChooser (request, std::move (chosen));
    }
    static bool savePresetFile (Editor& e, const juce::File& file) { return e.savePresetFile (file); }
    static bool loadPresetFile (Editor& e, const juce::File& file) { return e.loadPresetFile (file); }
};

/** Clicks a key of the editor's menu bar with the mouse, as the user does. */
inline void clickKey (Editor& e, MenuKey key)
{
    auto& bar = EditorTestAccess::menuBar (e);
    const auto centre = bar.keyArea (key).getCentre();

    if (bar.keyAt (centre) != key)
    {
        ADD_FAILURE() << "menu key " << (int) key << " is not on the bar";
        return;
    }

    const auto now = juce::Time::getCurrentTime();
    bar.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                     &bar, &bar, now, centre, now, 1, false));
}

} // namespace quarnel::hw
