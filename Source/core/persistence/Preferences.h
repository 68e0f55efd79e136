#pragma once

#include "midi/MidiMapping.h"

#include <juce_core/juce_core.h>

#include <pugixml.hpp>

#include <memory>

namespace velmarr
{

/** How Velmarr treats the rows it learns. The defaults are the plain learning
    flow: a learned row keeps its response and note length, and waits for the
    user to pick its input among the stroke's messages.
*/
struct Preferences
{
    /** The response a row gets when it is learned. After the stroke (the
        default) leaves the row's own response as it was.
    */
    ResponseMode learnedRowResponse = ResponseMode::afterStroke;

    /** The note length a row gets when it is learned. Automatic (the default)
        leaves the row's own note length as it was.
    */
    NoteLength learnedRowNoteLength = NoteLength::automatic;

    /** A learned stroke whose messages all belong to one control gets that
        control as its input at once.
    */
    bool learnPicksClearInput = false;

    /** Quitting and Panic switch every feedback LED off; without it, quitting
        leaves the LEDs as they are and Panic changes only those whose rows it ends.
    */
    bool resetFeedback = true;

    /** A learned row gets pickup: an absolute controller row then waits for its
        control to reach the value its output last had.
    */
    bool learnedRowPickup = false;

    /** The input (its identifier) whose Program Changes switch the setlist:
        Program Change N selects song N + 1, and is neither translated nor
        passed through. Empty: Program Changes do not switch songs.
    */
    juce::String setlistSwitchInput;

    /** The channel, 1..16, of those Program Changes. */
    int setlistSwitchChannel = 1;

    bool isDefault() const noexcept { return *this == Preferences {}; }

    bool operator== (const Preferences& other) const noexcept
    {
        return learnedRowResponse == other.learnedRowResponse && learnedRowNoteLength == other.learnedRowNoteLength
               && learnPicksClearInput == other.learnPicksClearInput && resetFeedback == other.resetFeedback
               && learnedRowPickup == other.learnedRowPickup
               && setlistSwitchInput == other.setlistSwitchInput && setlistSwitchChannel == other.setlistSwitchChannel;
    }

    bool operator!= (const Preferences& other) const noexcept { return ! operator== (other); }
};

/** The "Preferences" element, with only the attributes that differ from the
    default; nothing when every preference is the default.
*/
std::unique_ptr<juce::XmlElement> createPreferencesXml (const Preferences&);

/** Reads a "Preferences" element leniently: what is missing or unknown keeps its default. */
Preferences readPreferencesXml (const pugi::xml_node&);

} // namespace velmarr
