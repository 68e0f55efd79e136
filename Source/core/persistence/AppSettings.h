#pragma once

#include "midi/MidiMapping.h"
#include "persistence/Preferences.h"
#include "translation/NotePassthrough.h"
#include "translation/TempoToCcSettings.h"

#include <juce_core/juce_core.h>

#include <pugixml.hpp>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmarr
{

/** Everything Velmarr remembers between runs, as held in "app-settings.xml".
    Every member but presetFile may be absent, meaning the file did not say.
*/
struct AppSettings
{
    juce::File presetFile;
    std::optional<PresetState> currentState;
    std::optional<std::vector<juce::String>> midiInputIdentifiers;
    std::optional<juce::String> midiOutputIdentifier; // the first chosen output

    /** The outputs chosen after the first, in order; written only when there are any. */
    std::vector<juce::String> moreMidiOutputIdentifiers;

    std::optional<int> passthroughChannel; // only read, from the older single-channel form
    std::optional<std::array<bool, 16>> passthroughChannels;
    PassthroughSources passthroughSources; // every input, rows do not take their notes
    std::optional<TempoToCcSettings> tempoToCc;

    /** The name of the one output the tempo controller goes to; empty: every chosen output. */
    juce::String tempoOutputDevice;
    std::optional<bool> selectToSend;

    /** Whether the user was told, on closing the window the first time, that
        Velmarr keeps running in the tray. Written only once it is true.
    */
    std::optional<bool> toldAboutTray;

    /** Written only when some preference differs from the default. */
    Preferences preferences;

    /** The setlist's preset files, in order; written only when there are any. */
    std::vector<juce::File> setlist;

    /** The position (from 0) of the setlist's song that plays; nothing when none does. */
    std::optional<int> setlistCurrent;

    /** Changes to presets other than the one open, not saved to their files yet
        (a song switched away from); written only when there are any.
    */
    std::vector<std::pair<juce::File, PresetState>> keptEdits;
};

/** The most entries a setlist keeps when the settings are read; further ones are left out. */
inline constexpr size_t maximumSetlistEntries = 1024;

/** The longest device identifier the settings keep. No driver names a device
    with more; a longer one is left out when the settings are read.
*/
inline constexpr int maximumDeviceIdentifierLength = 1024;

/** The most identifiers each list of inputs keeps (the chosen MIDI inputs, the
    inputs the Master Keyboard copies from); further ones, and repeated ones,
    are left out when the settings are read. The Master Keyboard tells at most
    PassthroughSourceFilter::maximumSources of them apart anyway.
*/
inline constexpr size_t maximumListedInputs = 256;

/** The "VelmarrSettings" element for a record. */
std::unique_ptr<juce::XmlElement> createAppSettingsXml (const AppSettings&);

/** Reads a "VelmarrSettings" element leniently; an element of another name
    gives the defaults.
*/
AppSettings readAppSettingsXml (const pugi::xml_node&);

/** Reads "app-settings.xml" from the application-data folder; never fails:
    whatever is missing or unreadable keeps its default. Never changes the file.
*/
AppSettings loadAppSettings();

/** The same, from the given file. */
AppSettings loadAppSettings (const juce::File&);

/** Writes the whole record to "app-settings.xml" through a temporary file
    (see writeFileSafely); the result says whether, or why not, the write
    succeeded. A failed write leaves the previous file as it was.
*/
juce::Result saveAppSettings (const AppSettings&);

/** The same, to the given file; safe on any thread, since it does not look up
    the application-data folder.
*/
juce::Result saveAppSettings (const AppSettings&, const juce::File&);

/** "app-settings.xml" in the application-data folder. */
juce::File getAppSettingsFile();

} // namespace velmarr
