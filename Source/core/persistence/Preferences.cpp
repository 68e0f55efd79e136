/*
 * Turns Preferences into a "Preferences" XML element and back. createPreferencesXml writes only
 * the attributes that differ from a default-constructed Preferences, and gives null when nothing
 * differs, so callers must handle a missing element. readPreferencesXml starts from the defaults
 * and fills each field from its attribute, using the same keyword texts for the response as the
 * writer.
 */
#include "persistence/Preferences.h"

#include "persistence/XmlFileHelpers.h"

namespace velmarr
{

namespace
{
    // Gives the attribute text for a response. Since afterStroke is the default,
    // createPreferencesXml never actually writes the "afterStroke" text.
    const char* responseText (ResponseMode mode) noexcept
    {
        switch (mode)
        {
            case ResponseMode::atOnce: return "immediate";
            case ResponseMode::follow: return "follow";
            case ResponseMode::afterStroke: break;
        }

        return "afterStroke";
    }

    // Case-insensitive inverse of responseText. Any other text, including an absent attribute,
    // reads as afterStroke.
    ResponseMode responseFromText (const juce::String& text) noexcept
    {
        if (text.equalsIgnoreCase ("immediate"))
            return ResponseMode::atOnce;

        if (text.equalsIgnoreCase ("follow"))
            return ResponseMode::follow;

        return ResponseMode::afterStroke;
    }
}

std::unique_ptr<juce::XmlElement> createPreferencesXml (const Preferences& preferences)
{
    if (preferences.isDefault())
        return nullptr;

    // Each field is compared with a fresh default, so which attributes get written follows
    // whatever the member defaults are.
    const Preferences defaults;
    auto element = std::make_unique<juce::XmlElement> ("Preferences");

    if (preferences.learnedRowResponse != defaults.learnedRowResponse)
        element->setAttribute ("learnedRowResponse", responseText (preferences.learnedRowResponse));

    if (preferences.learnedRowNoteLength != defaults.learnedRowNoteLength)
        element->setAttribute ("learnedRowNoteLength",
                               preferences.learnedRowNoteLength == NoteLength::held ? "held" : "automatic");

    if (preferences.learnPicksClearInput != defaults.learnPicksClearInput)
        element->setAttribute ("learnPicksClearInput", preferences.learnPicksClearInput ? "1" : "0");

    if (preferences.resetFeedback != defaults.resetFeedback)
        element->setAttribute ("resetFeedback", preferences.resetFeedback ? "1" : "0");

    if (preferences.learnedRowPickup != defaults.learnedRowPickup)
        element->setAttribute ("learnedRowPickup", preferences.learnedRowPickup ? "1" : "0");

    // The default input is empty, so a non-empty input is exactly one that differs from it.
    if (preferences.setlistSwitchInput.isNotEmpty())
        element->setAttribute ("setlistSwitchInput", preferences.setlistSwitchInput);

    if (preferences.setlistSwitchChannel != defaults.setlistSwitchChannel)
        element->setAttribute ("setlistSwitchChannel", preferences.setlistSwitchChannel);

    return element;
}

Preferences readPreferencesXml (const pugi::xml_node& element)
{
    Preferences preferences;
    preferences.learnedRowResponse = responseFromText (readKeywordAttribute (element, "learnedRowResponse"));
    preferences.learnedRowNoteLength = hasKeywordAttribute (element, "learnedRowNoteLength", "held") ? NoteLength::held
                                                                                                     : NoteLength::automatic;
    preferences.learnPicksClearInput = readBoolAttribute (element, "learnPicksClearInput", false);
    // Defaults to true like the member, so a missing attribute keeps feedback resetting on; the
    // writer writes "0" only when it is off.
    preferences.resetFeedback = readBoolAttribute (element, "resetFeedback", true);
    preferences.learnedRowPickup = readBoolAttribute (element, "learnedRowPickup", false);
    preferences.setlistSwitchInput = readStringAttributeUpTo (element, "setlistSwitchInput", maximumOutputNameLength);
    // Out-of-range channels are limited, not refused: 0 reads as 1, 20 as 16, and an absent
    // attribute as 1.
    preferences.setlistSwitchChannel = juce::jlimit (1, 16, readIntegerAttribute (element, "setlistSwitchChannel", 1));
    return preferences;
}

} // namespace velmarr
