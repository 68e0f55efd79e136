#pragma once

#include "midi/MidiMapping.h"
#include "persistence/AppDataFolder.h"

#include <juce_core/juce_core.h>

namespace velmarr::testing
{

/** A fresh temporary folder, deleted with everything in it afterwards. */
struct TemporaryFolder
{
    TemporaryFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("velmarr-test", {}, false))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

    juce::File folder;
};

/** Points the application-data folder at a temporary folder for one test. */
struct TemporaryAppDataFolder
{
    juce::File file (const juce::String& name) const { return temporary.file (name); }

    TemporaryFolder temporary;
    ScopedAppDataFolderOverride appData { temporary.folder };
};

inline juce::String readText (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes.toString();
}

/** Names of everything in a folder other than the given file names, e.g. left-over temporary files. */
inline juce::StringArray otherFilesIn (const juce::File& folder, const juce::StringArray& expected)
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        if (! expected.contains (entry.getFile().getFileName()))
            names.add (entry.getFile().getFileName());

    return names;
}

inline MidiMessageEvent makeEvent (MidiMessageType type, int value, int channel, std::optional<int> data = {},
                                   juce::String signature = {})
{
    MidiMessageEvent event;
    event.type = type;
    event.value = value;
    event.channel = channel;
    event.signature = signature;
    event.dataValue = data.value_or (0);
    event.hasDataValue = data.has_value();
    event.message = juce::MidiMessage::controllerEvent (channel, 1, 2); // raw bytes are not stored
    return event;
}

/** A normalised state that uses every field the file stores. */
inline PresetState makeRichState()
{
    PresetState state;
    state.listeningChannels = { true, false, true, true, false, true, true, true,
                                true, true, true, true, true, true, true, false };

    auto& fader = state.rows[0];
    fader.input = MidiMessageKey { MidiMessageType::CC, 7, 2, {} };
    fader.stroke = { makeEvent (MidiMessageType::CC, 7, 2, 0), makeEvent (MidiMessageType::CC, 7, 2, 127),
                     makeEvent (MidiMessageType::CC, 7, 2, 0) }; // a duplicate stays
    fader.output = { MidiMessageType::CC, 10, 3, {} };
    fader.valueMode = OutputValueMode::InputValue;
    fader.learning = true; // derived, not stored

    auto& sysex = state.rows[5];
    const juce::String signature ("F0 7E 7F 06 01 F7");
    sysex.input = MidiMessageKey { MidiMessageType::SysEx, 123456789, 1, signature };
    sysex.stroke = { makeEvent (MidiMessageType::SysEx, 123456789, 1, {}, signature),
                     makeEvent (MidiMessageType::SysEx, 0, 1) }; // an empty signature is not written
    sysex.output = { MidiMessageType::PC, 128, 16, {} };

    auto& mixed = state.rows[126];
    mixed.input = MidiMessageKey { MidiMessageType::PitchBend, 16383, 16, {} };
    mixed.stroke = { makeEvent (MidiMessageType::PitchBend, 16383, 16), makeEvent (MidiMessageType::Aftertouch, 0, 9, 55),
                     makeEvent (MidiMessageType::PolyAftertouch, 64, 4, 1), makeEvent (MidiMessageType::Note, 0, 1, 0),
                     makeEvent (MidiMessageType::ClockStart, 0, 1), makeEvent (MidiMessageType::ClockStop, 0, 1),
                     makeEvent (MidiMessageType::PC, 128, 5) };
    mixed.output = { MidiMessageType::Note, 0, 1, {} };

    state.rows[60].stroke = { makeEvent (MidiMessageType::Note, 36, 10, 100) }; // a stroke without an input
    return state;
}

} // namespace velmarr::testing
