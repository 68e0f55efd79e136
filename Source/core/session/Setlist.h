#pragma once

#include "midi/MidiMapping.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace velmarr
{

/** One song of a setlist: its preset file, read ahead so that switching to it
    reads nothing, and edits made to it that are not saved yet.
*/
struct SetlistEntry
{
    juce::File file;

    /** The preset as its file held it when last read; nothing while the file
        is missing or unreadable (see problem).
    */
    std::optional<PresetState> preset;

    /** Why the entry is missing, as the user reads it; empty when it is not. */
    juce::String problem;

    /** Changes made while the song was played and not saved yet: kept in memory
        while another song plays, until saved or discarded at quit.
    */
    std::optional<PresetState> keptEdits;

    /** What the file looked like when it was read, to notice that it changed. */
    juce::Time readModificationTime;
    juce::int64 readSize = -1;

    bool isMissing() const noexcept { return ! preset.has_value(); }
    bool hasKeptEdits() const noexcept { return keptEdits.has_value(); }

    /** What a switch to the song puts in place: the kept edits, or the file's rows. */
    const PresetState* playable() const noexcept
    {
        return keptEdits.has_value() ? &*keptEdits : (preset.has_value() ? &*preset : nullptr);
    }

    /** The file name without the preset extension: the song's name. */
    juce::String getName() const;
};

/** An ordered list of preset files played one after another, and which one
    plays now. Every preset is read when it joins the list and read again when
    its file changed (refreshChangedFiles), so that a switch on stage reads no
    file. A missing or unreadable file stays in the list, marked, and Next and
    Previous step over it.
*/
class Setlist final
{
public:
    static const juce::String fileNotFoundProblem;
    static const juce::String unreadableProblem;

    int size() const noexcept { return (int) entries.size(); }
    bool isEmpty() const noexcept { return entries.empty(); }
    const SetlistEntry& operator[] (int index) const { return entries[(size_t) index]; }
    const std::vector<SetlistEntry>& getEntries() const noexcept { return entries; }
    std::vector<juce::File> getFiles() const;

    /** The entry playing now, or nothing (no song of the list is open). */
    std::optional<int> getCurrent() const noexcept { return current; }
    void setCurrent (std::optional<int> index);

    /** The first entry whose file is this one, or nothing. */
    std::optional<int> find (const juce::File&) const;

    /** Replaces the whole list, reading every file; the current entry is kept when in range. */
    void setFiles (const std::vector<juce::File>&, std::optional<int> currentIndex = std::nullopt);

    /** Adds files at the position (or at the end), reading each; returns where the first went. */
    int add (const std::vector<juce::File>&, std::optional<int> position = std::nullopt);

    /** Removes the entries at these positions; the current entry follows its song, or is gone with it. */
    void remove (std::vector<int> indices);

    /** Moves the entry at from to position to (both in range); the current entry follows its song. */
    bool move (int from, int to);

    /** The entry a Next (step 1) or Previous (step -1) from the current one
        plays: the nearest that is not missing, without going round the end.
        With no current entry, Next plays the first playable one and Previous the last.
    */
    std::optional<int> findStep (int step) const;

    /** The entry that Next would play, for the readout of the coming song. */
    std::optional<int> findNext() const { return findStep (1); }

    /** Remembers unsaved changes of the entry (nothing: they were saved or discarded). */
    void keepEdits (int index, std::optional<PresetState> edits);

    /** The file of the entry was written with this state: it is what plays from now on. */
    void noteSaved (int index, const PresetState& state);

    /** Reads again every file that changed (or appeared, or went) since it
        was read; returns whether any entry changed. Cheap when nothing did:
        one look at each file's size and date.
    */
    bool refreshChangedFiles();

    /** Whether any entry holds unsaved changes. */
    bool hasKeptEdits() const;

private:
    static void read (SetlistEntry&);
    static bool hasChanged (const SetlistEntry&);

    std::vector<SetlistEntry> entries;
    std::optional<int> current;
};

} // namespace velmarr
