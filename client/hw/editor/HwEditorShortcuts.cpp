#include "client/hw/editor/HwEditorShortcuts.h"

namespace quarnel::hw
{

EditorShortcuts::Action EditorShortcuts::actionFor (const juce::KeyPress& key, bool learning)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
        return learning ? Action::endLearn : Action::none;

    const auto mods = key.getModifiers();

    if (! mods.isCommandDown() || mods.isAltDown())
        return Action::none;

    // With the command key held the text character may be a control code; the key
    // code still names the letter.
    auto c = juce::CharacterFunctions::toLowerCase (key.getTextCharacter());

    if (c != 'z' && c != 'y')
        c = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());

    if (c == 'z')
        return mods.isShiftDown() ? Action::redo : Action::undo;

    if (c == 'y' && ! mods.isShiftDown())
        return Action::redo;

    return Action::none;
}

} // namespace quarnel::hw
