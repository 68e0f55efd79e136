#pragma once

#include <juce_core/juce_core.h>

namespace velmarr
{

/** The longest device name a menu, button or table tag shows; a longer one
    ends in an ellipsis after this many characters, before any layout measures it.
*/
inline constexpr int maximumDisplayNameLength = 60;

/** The name as shown: measuring a text for a menu or a tag costs time and
    memory by its length, so a name of any length (from a hostile file) is cut
    to maximumDisplayNameLength characters first.
*/
inline juce::String shortenedForDisplay (const juce::String& name)
{
    if (name.length() <= maximumDisplayNameLength)
        return name;

    return name.substring (0, maximumDisplayNameLength - 1) + juce::String::charToString ((juce::juce_wchar) 0x2026);
}

} // namespace velmarr
