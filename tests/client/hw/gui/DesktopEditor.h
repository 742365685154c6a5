#pragma once

#include "tests/client/hw/editor/EditorTestSupport.h"
#include "../LookTestSupport.h"
#include "../TempHome.h"

#include "client/hw/editor/HwEditor.h"

namespace quarnel::hw::test
{
/** A framework processor's editor in a window of its own at the screen's top left,
    as a user's desktop shows it, with a home folder of its own for presets. The
    constructor waits until the window shows and the editor's tick runs, and a
    moment more; the editor's menus close and it goes before its processor. */
struct DesktopEditor
{
    DesktopEditor()
    {
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setTopLeftPosition (0, 0);
        editor->setVisible (true);
        showing = quarnel::test::runUntil ([this] { return editor->isShowing() && editor->isTimerRunning(); });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    }

    ~DesktopEditor()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        editor.reset();
        quarnel::test::runPosted();
    }

    DesktopEditor (const DesktopEditor&) = delete;
    DesktopEditor& operator= (const DesktopEditor&) = delete;

    TempHome home;
    std::unique_ptr<Processor> processor = makeStateProcessor (editorSpec());
    std::unique_ptr<Editor> editor = std::make_unique<Editor> (*processor);
    bool showing = false; // the window showed and the tick ran in time
};
} // namespace quarnel::hw::test
