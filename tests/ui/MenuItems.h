#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <ostream>
#include <vector>

namespace velmarr::test
{

/** What a test checks of one pop-up menu item: a separator reads as id 0, no text, enabled. */
struct MenuItemInfo
{
    int id;
    juce::String text;
    bool enabled, ticked, separator;

    bool operator== (const MenuItemInfo& other) const
    {
        return id == other.id && text == other.text && enabled == other.enabled && ticked == other.ticked
               && separator == other.separator;
    }
};

inline std::ostream& operator<< (std::ostream& os, const MenuItemInfo& item)
{
    if (item.separator)
        return os << "(separator)";

    return os << "(" << item.id << " \"" << item.text << "\"" << (item.enabled ? "" : " disabled")
              << (item.ticked ? " ticked" : "") << ")";
}

/** The items of a menu built by the code under test, without showing it. */
inline std::vector<MenuItemInfo> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItemInfo> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
            items.push_back ({ 0, {}, true, false, true });
        else
            items.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, false });
    }

    return items;
}

/** The ids of a menu's ticked items, in menu order. */
inline std::vector<int> tickedIds (const juce::PopupMenu& menu)
{
    std::vector<int> ids;

    for (const auto& item : itemsOf (menu))
        if (item.ticked)
            ids.push_back (item.id);

    return ids;
}

} // namespace velmarr::test
