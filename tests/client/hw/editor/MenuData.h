#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quarnel::hw::test
{

/** A popup menu as lines of text, one per item, submenus indented by two spaces:
    "id text" with " [x]" when ticked and " (off)" when disabled; "---" for a
    separator, "# text" for a section header, "> text" for a submenu and
    "* text" for an item with an action instead of an id. */
inline juce::StringArray describeMenu (const juce::PopupMenu& menu, const juce::String& indent = {})
{
    juce::StringArray lines;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
        {
            lines.add (indent + "---");
            continue;
        }

        if (item.isSectionHeader)
        {
            lines.add (indent + "# " + item.text);
            continue;
        }

        if (item.subMenu != nullptr)
        {
            lines.add (indent + "> " + item.text);
            lines.addArray (describeMenu (*item.subMenu, indent + "  "));
            continue;
        }

        auto line = indent + (item.action != nullptr ? juce::String ("*") : juce::String (item.itemID))
                    + " " + item.text;

        if (item.isTicked)
            line << " [x]";

        if (! item.isEnabled)
            line << " (off)";

        lines.add (line);
    }

    return lines;
}

} // namespace quarnel::hw::test
