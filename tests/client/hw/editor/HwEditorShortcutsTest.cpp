#include "client/hw/editor/HwEditorShortcuts.h"

#include <gtest/gtest.h>

using namespace quarnel::hw;
using Action = EditorShortcuts::Action;

TEST (EditorShortcuts, OnlyTheKeysThatActAreUsed)
{
    const auto cmd = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    const auto alt = juce::ModifierKeys::altModifier;

    struct Case
    {
        const char* name;
        juce::KeyPress key;
        bool learning;
        Action expected;
    };

    const Case cases[] = {
        { "Ctrl+Z", juce::KeyPress ('z', cmd, 'z'), false, Action::undo },
        { "Ctrl+Z, upper-case key code", juce::KeyPress ('Z', cmd, 0), false, Action::undo },
        { "Ctrl+Z, control character", juce::KeyPress ('Z', cmd, 26), false, Action::undo },
        { "Ctrl+Shift+Z", juce::KeyPress ('z', cmd | shift, 'Z'), false, Action::redo },
        { "Ctrl+Y", juce::KeyPress ('y', cmd, 'y'), false, Action::redo },
        { "Ctrl+Shift+Y", juce::KeyPress ('y', cmd | shift, 'Y'), false, Action::none },
        { "Ctrl+Alt+Z", juce::KeyPress ('z', cmd | alt, 'z'), false, Action::none },
        { "Ctrl+X", juce::KeyPress ('x', cmd, 'x'), false, Action::none },
        { "Ctrl+S", juce::KeyPress ('s', cmd, 's'), false, Action::none },
        { "plain Z", juce::KeyPress ('z', 0, 'z'), false, Action::none },
        { "Shift+Z", juce::KeyPress ('z', shift, 'Z'), false, Action::none },
        { "Space", juce::KeyPress (juce::KeyPress::spaceKey), false, Action::none },
        { "Escape while learning", juce::KeyPress (juce::KeyPress::escapeKey), true, Action::endLearn },
        { "Escape otherwise", juce::KeyPress (juce::KeyPress::escapeKey), false, Action::none },
        { "Ctrl+Z while learning", juce::KeyPress ('z', cmd, 'z'), true, Action::undo },
    };

    for (const auto& c : cases)
        EXPECT_EQ (EditorShortcuts::actionFor (c.key, c.learning), c.expected) << c.name;
}
