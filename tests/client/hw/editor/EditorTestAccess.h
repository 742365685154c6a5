#pragma once

#include "client/hw/editor/HwEditor.h"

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
};

} // namespace quarnel::hw
