/*
 * Converts AppSettings to and from the "VelmarrSettings" XML, and loads or saves it in the
 * application-data folder. Writing builds a juce::XmlElement; reading walks a pugixml tree,
 * matches tag names ignoring case and takes the first element of each name for single values.
 * Reading is lenient: any piece that is missing, malformed or out of range is skipped and leaves
 * its member at the default. Identifier lists are capped and deduplicated, and the setlist and
 * kept edits are capped. Several elements are written only when they hold something, so a file
 * that is read and written back keeps its shape.
 */
#include "persistence/AppSettings.h"

#include "persistence/AppDataFolder.h"
#include "persistence/PresetFile.h"
#include "persistence/SafeFileWriter.h"
#include "persistence/XmlFileHelpers.h"

#include <cstring>
#include <unordered_set>

namespace velmarr
{

namespace
{
    const juce::String settingsFileName { "app-settings.xml" };

    // Booleans are written as "1" or "0".
    const char* flagText (bool on) noexcept { return on ? "1" : "0"; }

    void readCurrentState (const pugi::xml_node& element, AppSettings& settings)
    {
        const auto preset = findFirstChildIgnoringCase (element, "VelmarrPreset");

        if (! preset)
            return;

        // The state starts with every listening channel on and no rows before readPresetXml fills
        // it; currentState is set only when that call returns true, so a failed read leaves it
        // absent.
        PresetState state;
        state.listeningChannels.fill (true);
        state.rows.clear();

        if (readPresetXml (preset, state))
            settings.currentState = std::move (state);
    }

    /** A device identifier as the settings keep it: nothing when it is empty or
        longer than any device's.
    */
    std::optional<juce::String> readIdentifier (const pugi::xml_node& element)
    {
        // std::strlen counts bytes while the limit counts characters; a UTF-8 character takes at
        // most 4 bytes, so any identifier of up to 1024 characters, which is at most 4096 bytes,
        // passes this first test.
        const auto attribute = element.attribute ("identifier");

        // Measured before the text is made: a hostile file may hold megabytes here.
        if (std::strlen (attribute.value()) > (size_t) maximumDeviceIdentifierLength * 4)
            return std::nullopt;

        auto identifier = readStringAttribute (element, "identifier");

        // An empty identifier and one longer than 1024 characters are both dropped.
        if (identifier.isEmpty() || identifier.length() > maximumDeviceIdentifierLength)
            return std::nullopt;

        return identifier;
    }

    struct StringHash
    {
        size_t operator() (const juce::String& text) const noexcept { return (size_t) text.hashCode64(); }
    };

    /** The identifiers of the children with this tag name, each once, in order,
        at most maximumListedInputs of them. One pass, each identifier looked up
        in a hash set.
    */
    std::vector<juce::String> readIdentifierList (const pugi::xml_node& element, const char* tagName)
    {
        std::vector<juce::String> identifiers;
        std::unordered_set<juce::String, StringHash> seen;

        // Only kept identifiers count toward the cap of 256, so skipped children and repeats do
        // not use it up. seen.insert(...).second is false for a repeat, which keeps the first
        // occurrence in its original position.
        for (auto child = element.first_child(); child && identifiers.size() < maximumListedInputs;
             child = child.next_sibling())
        {
            if (! hasTagNameIgnoringCase (child, tagName))
                continue;

            if (auto identifier = readIdentifier (child); identifier.has_value() && seen.insert (*identifier).second)
                identifiers.push_back (std::move (*identifier));
        }

        return identifiers;
    }

    void readNotePassthrough (const pugi::xml_node& element, AppSettings& settings)
    {
        // Channels start off, so a channel the file does not list stays off once any valid Channel
        // element is read.
        std::array<bool, 16> channels {};
        bool anyChannel = false;

        for (auto channel = element.first_child(); channel; channel = channel.next_sibling())
        {
            if (! hasTagNameIgnoringCase (channel, "Channel") || ! hasXmlAttribute (channel, "number"))
                continue;

            const auto number = readIntegerAttribute (channel, "number", 0);

            // A number outside 1 to 16 is skipped; if a number repeats, the later element wins.
            // For example, <Channel number="3"/> sets channels[2] to true because "enabled"
            // defaults to true.
            if (number < 1 || number > 16)
                continue;

            channels[(size_t) (number - 1)] = readBoolAttribute (channel, "enabled", true);
            anyChannel = true;
        }

        // With no valid Channel element, passthroughChannels stays absent, so the older "channel"
        // attribute or the default decides when the settings are written.
        if (anyChannel)
            settings.passthroughChannels = channels;

        // This is always assigned, so a file without Source elements leaves the list empty.
        settings.passthroughSources.identifiers = readIdentifierList (element, "Source");

        settings.passthroughSources.skipMapped = readBoolAttribute (element, "skipMapped", false);
        settings.passthroughSources.outputDevice = readStringAttributeUpTo (element, "device", maximumOutputNameLength);

        // This is the older single-channel form; an out-of-range value leaves passthroughChannel
        // absent.
        if (hasXmlAttribute (element, "channel"))
        {
            const auto number = readIntegerAttribute (element, "channel", 0);

            if (number >= 1 && number <= 16)
                settings.passthroughChannel = number;
        }
    }

    void readSetlist (const pugi::xml_node& element, AppSettings& settings)
    {
        // At most 1024 entries are kept; entries skipped for an empty or relative path do not
        // count toward that cap.
        for (auto entry = element.first_child(); entry && settings.setlist.size() < maximumSetlistEntries;
             entry = entry.next_sibling())
        {
            if (! hasTagNameIgnoringCase (entry, "Entry"))
                continue;

            const auto path = readStringAttribute (entry, "path");

            // A relative path cannot come from this program; juce::File would assert on it.
            if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
                settings.setlist.push_back (juce::File (path));
        }

        // The file counts from 1 and the record from 0, checked against the entries actually kept.
        // With two kept entries, current="3" leaves setlistCurrent absent, and a skipped entry
        // shifts the positions of those after it.
        const auto current = readIntegerAttribute (element, "current", 0);

        if (current >= 1 && current <= (int) settings.setlist.size())
            settings.setlistCurrent = current - 1;
    }

    // The channel array wins. Otherwise only the single channel, clamped to 1 to 16 and defaulting
    // to 1, is turned on. A passthroughChannel of 20 turns on channels[15].
    std::array<bool, 16> passthroughChannelsToWrite (const AppSettings& settings)
    {
        if (settings.passthroughChannels.has_value())
            return *settings.passthroughChannels;

        std::array<bool, 16> channels {};
        channels[(size_t) (juce::jlimit (1, 16, settings.passthroughChannel.value_or (1)) - 1)] = true;
        return channels;
    }
} // namespace

std::unique_ptr<juce::XmlElement> createAppSettingsXml (const AppSettings& settings)
{
    auto root = std::make_unique<juce::XmlElement> ("VelmarrSettings");
    // Only readers of other code could act on the version; readAppSettingsXml here never reads it.
    root->setAttribute ("version", "2");

    // CurrentPreset is always written; its path attribute is left out when presetFile is empty.
    auto* currentPreset = root->createNewChildElement ("CurrentPreset");
    const auto path = settings.presetFile.getFullPathName();

    if (path.isNotEmpty())
        currentPreset->setAttribute ("path", path);

    if (settings.currentState.has_value())
        root->createNewChildElement ("CurrentState")->addChildElement (createPresetXml (*settings.currentState).release());

    // An empty list is still written as an empty element, so reading it back gives a present,
    // empty list and not an absent one.
    if (settings.midiInputIdentifiers.has_value())
    {
        auto* inputs = root->createNewChildElement ("MidiInputDevices");

        for (const auto& identifier : *settings.midiInputIdentifiers)
            inputs->createNewChildElement ("Device")->setAttribute ("identifier", identifier);
    }

    if (settings.midiOutputIdentifier.has_value())
        root->createNewChildElement ("MidiOutputDevice")->setAttribute ("identifier", *settings.midiOutputIdentifier);

    // Only with more than one output, so that a file with one reads as it always did.
    if (! settings.moreMidiOutputIdentifiers.empty())
    {
        auto* outputs = root->createNewChildElement ("MidiOutputDevices");

        for (const auto& identifier : settings.moreMidiOutputIdentifiers)
            outputs->createNewChildElement ("Device")->setAttribute ("identifier", identifier);
    }

    // All 16 Channel elements are always written, so a rewritten file always uses the
    // channel-array form and never the older "channel" attribute.
    auto* passthrough = root->createNewChildElement ("NotePassthrough");
    const auto channels = passthroughChannelsToWrite (settings);

    for (int number = 1; number <= 16; ++number)
    {
        auto* channel = passthrough->createNewChildElement ("Channel");
        channel->setAttribute ("number", number);
        channel->setAttribute ("enabled", flagText (channels[(size_t) (number - 1)]));
    }

    // Written only when they differ from every input and rows not taking their
    // notes, so that a file without them is written as it was read.
    for (const auto& identifier : settings.passthroughSources.identifiers)
        passthrough->createNewChildElement ("Source")->setAttribute ("identifier", identifier);

    if (settings.passthroughSources.skipMapped)
        passthrough->setAttribute ("skipMapped", "1");

    if (settings.passthroughSources.outputDevice.isNotEmpty())
        passthrough->setAttribute ("device", settings.passthroughSources.outputDevice);

    // TempoToCc is always written, holding the defaults when the record has none.
    const auto tempo = settings.tempoToCc.value_or (TempoToCcSettings {});
    auto* tempoElement = root->createNewChildElement ("TempoToCc");
    tempoElement->setAttribute ("minimumTempo", tempo.minimumTempo);
    tempoElement->setAttribute ("maximumTempo", tempo.maximumTempo);

    if (settings.tempoOutputDevice.isNotEmpty())
        tempoElement->setAttribute ("device", settings.tempoOutputDevice);

    // SelectToSend is always written, as "0" when unset, while TrayNotice below appears only once
    // it is true.
    root->createNewChildElement ("SelectToSend")->setAttribute ("enabled", flagText (settings.selectToSend.value_or (false)));

    if (settings.toldAboutTray.value_or (false))
        root->createNewChildElement ("TrayNotice")->setAttribute ("shown", flagText (true));

    // createPreferencesXml may return nothing, and then no Preferences element is added.
    if (auto preferences = createPreferencesXml (settings.preferences))
        root->addChildElement (preferences.release());

    // Only with songs in it, so that a file without a setlist is written as it was read.
    if (! settings.setlist.empty())
    {
        auto* setlist = root->createNewChildElement ("Setlist");

        // The position is written counting from 1, and only when it names an entry that exists.
        if (settings.setlistCurrent.has_value() && *settings.setlistCurrent >= 0
            && *settings.setlistCurrent < (int) settings.setlist.size())
            setlist->setAttribute ("current", *settings.setlistCurrent + 1);

        for (const auto& file : settings.setlist)
            setlist->createNewChildElement ("Entry")->setAttribute ("path", file.getFullPathName());
    }

    // Each kept edit is its own top-level KeptEdits element with the preset nested inside;
    // readAppSettingsXml scans the root's children for them.
    for (const auto& [file, state] : settings.keptEdits)
    {
        auto* kept = root->createNewChildElement ("KeptEdits");
        kept->setAttribute ("path", file.getFullPathName());
        kept->addChildElement (createPresetXml (state).release());
    }

    return root;
}

AppSettings readAppSettingsXml (const pugi::xml_node& root)
{
    AppSettings settings;

    // A root of any other name yields a default-constructed record.
    if (! hasTagNameIgnoringCase (root, "VelmarrSettings"))
        return settings;

    if (const auto currentPreset = findFirstChildIgnoringCase (root, "CurrentPreset"))
    {
        const auto path = readStringAttribute (currentPreset, "path");

        // A relative path cannot come from this program; juce::File would assert on it.
        if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
            settings.presetFile = juce::File (path);
    }

    if (const auto currentState = findFirstChildIgnoringCase (root, "CurrentState"))
        readCurrentState (currentState, settings);

    if (const auto inputs = findFirstChildIgnoringCase (root, "MidiInputDevices"))
        settings.midiInputIdentifiers = readIdentifierList (inputs, "Device");

    if (const auto output = findFirstChildIgnoringCase (root, "MidiOutputDevice"))
    {
        // An identifier that readIdentifier rejects becomes an empty string, not an absent value,
        // so midiOutputIdentifier is present whenever the element is.
        settings.midiOutputIdentifier = readIdentifier (output).value_or (juce::String());

        // The further outputs count only after a first one.
        if (const auto more = findFirstChildIgnoringCase (root, "MidiOutputDevices"); more && settings.midiOutputIdentifier->isNotEmpty())
            for (auto& identifier : readIdentifierList (more, "Device"))
                if (identifier != *settings.midiOutputIdentifier)
                    settings.moreMidiOutputIdentifiers.push_back (std::move (identifier));
    }

    if (const auto passthrough = findFirstChildIgnoringCase (root, "NotePassthrough"))
        readNotePassthrough (passthrough, settings);

    if (const auto tempo = findFirstChildIgnoringCase (root, "TempoToCc"))
    {
        // Each missing tempo attribute falls back to its own default independently.
        const TempoToCcSettings defaults;
        settings.tempoToCc = TempoToCcSettings { readIntegerAttribute (tempo, "minimumTempo", defaults.minimumTempo),
                                                 readIntegerAttribute (tempo, "maximumTempo", defaults.maximumTempo) };
        settings.tempoOutputDevice = readStringAttributeUpTo (tempo, "device", maximumOutputNameLength);
    }

    if (const auto selectToSend = findFirstChildIgnoringCase (root, "SelectToSend"))
        settings.selectToSend = readBoolAttribute (selectToSend, "enabled", false);

    if (const auto trayNotice = findFirstChildIgnoringCase (root, "TrayNotice"))
        settings.toldAboutTray = readBoolAttribute (trayNotice, "shown", false);

    if (const auto preferences = findFirstChildIgnoringCase (root, "Preferences"))
        settings.preferences = readPreferencesXml (preferences);

    if (const auto setlist = findFirstChildIgnoringCase (root, "Setlist"))
        readSetlist (setlist, settings);

    // Kept edits share the setlist's cap of 1024. A pair is added only for an absolute path whose
    // nested preset readPresetXml accepts.
    for (auto kept = root.first_child(); kept && settings.keptEdits.size() < maximumSetlistEntries; kept = kept.next_sibling())
    {
        if (! hasTagNameIgnoringCase (kept, "KeptEdits"))
            continue;

        const auto path = readStringAttribute (kept, "path");
        // Unlike readCurrentState, this state is left default-constructed before it is read.
        PresetState state;

        if (path.isNotEmpty() && juce::File::isAbsolutePath (path)
            && readPresetXml (findFirstChildIgnoringCase (kept, "VelmarrPreset"), state))
            settings.keptEdits.emplace_back (juce::File (path), std::move (state));
    }

    return settings;
}

juce::File getAppSettingsFile()
{
    return getAppDataFile (settingsFileName);
}

AppSettings loadAppSettings()
{
    return loadAppSettings (getAppSettingsFile());
}

AppSettings loadAppSettings (const juce::File& file)
{
    // A file that is missing or fails to parse gives the default-constructed record.
    if (const auto document = parseXmlFile (file))
        return readAppSettingsXml (document->document_element());

    return {};
}

juce::Result saveAppSettings (const AppSettings& settings)
{
    return saveAppSettings (settings, getAppSettingsFile());
}

juce::Result saveAppSettings (const AppSettings& settings, const juce::File& file)
{
    // The temporary element from createAppSettingsXml lives until the write call returns.
    return writeXmlFileSafely (*createAppSettingsXml (settings), file);
}

} // namespace velmarr
