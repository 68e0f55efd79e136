/*
 * Keeps an ordered list of preset entries, each read when it is added and again when its file's
 * size or date no longer matches the last read. current indexes entries, so add, remove and move
 * shift it to follow its song and clear it when that entry goes. findStep walks from current in
 * one direction and skips entries without a preset. An entry's kept edits sit beside its file's
 * preset, and reading the file again leaves them alone.
 */
#include "session/Setlist.h"

#include "persistence/PresetFile.h"

#include <algorithm>

namespace velmarr
{

const juce::String Setlist::fileNotFoundProblem { "There is no file at this place (moved, renamed or on a drive that is not connected)." };
const juce::String Setlist::unreadableProblem { "The file cannot be read as a Velmarr preset." };

juce::String SetlistEntry::getName() const
{
    auto name = file.getFileName();

    for (const juce::String extension : { presetFileExtension, ".xml" })
        if (name.endsWithIgnoreCase (extension) && name.length() > extension.length())
            return name.dropLastCharacters (extension.length());

    return name;
}

std::vector<juce::File> Setlist::getFiles() const
{
    std::vector<juce::File> files;
    files.reserve (entries.size());

    for (const auto& entry : entries)
        files.push_back (entry.file);

    return files;
}

void Setlist::setCurrent (std::optional<int> index)
{
    // An index outside the list leaves no current entry.
    current = index.has_value() && *index >= 0 && *index < size() ? index : std::nullopt;
}

std::optional<int> Setlist::find (const juce::File& file) const
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].file == file)
            return (int) i;

    return std::nullopt;
}

void Setlist::setFiles (const std::vector<juce::File>& files, std::optional<int> currentIndex)
{
    entries.clear();
    // Cleared first so that add does not shift it; setCurrent then checks the index against the
    // new list.
    current.reset();
    add (files);
    setCurrent (currentIndex);
}

int Setlist::add (const std::vector<juce::File>& files, std::optional<int> position)
{
    // The position is clamped: with 4 entries, position 9 adds at the end (4) and position -2 adds
    // at the start.
    const auto at = juce::jlimit (0, size(), position.value_or (size()));
    std::vector<SetlistEntry> added;
    added.reserve (files.size());

    for (const auto& file : files)
    {
        SetlistEntry entry;
        entry.file = file;
        read (entry);
        added.push_back (std::move (entry));
    }

    entries.insert (entries.begin() + at, std::make_move_iterator (added.begin()), std::make_move_iterator (added.end()));

    // With current at 2 and three files added at 1, the song moves to 5.
    if (current.has_value() && *current >= at)
        *current += (int) files.size();

    return at;
}

void Setlist::remove (std::vector<int> indices)
{
    // Sorted and without duplicates, so no position is removed twice.
    std::sort (indices.begin(), indices.end());
    indices.erase (std::unique (indices.begin(), indices.end()), indices.end());

    // From the end, so that the positions still to remove stay where they were.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it)
    {
        const auto index = *it;

        if (index < 0 || index >= size())
            continue;

        entries.erase (entries.begin() + index);

        if (current == index)
            current.reset();
        else if (current.has_value() && *current > index)
            --*current;
    }
}

bool Setlist::move (int from, int to)
{
    if (from < 0 || from >= size() || to < 0 || to >= size() || from == to)
        return false;

    auto entry = std::move (entries[(size_t) from]);
    entries.erase (entries.begin() + from);
    entries.insert (entries.begin() + to, std::move (entry));

    // With entries A B C D E and current 2 (C), moving 0 to 3 gives B C D A E and current 1, and
    // moving 4 to 1 gives A E B C D and current 3.
    if (current == from)
        current = to;
    else if (current.has_value() && from < *current && to >= *current)
        --*current;
    else if (current.has_value() && from > *current && to <= *current)
        ++*current;

    return true;
}

std::optional<int> Setlist::findStep (int step) const
{
    if (step == 0 || entries.empty())
        return std::nullopt;

    // With no current entry, Next starts at 0 and Previous at the last entry. There is no wrap:
    // from 3 of 5 with entry 4 missing, Next finds nothing.
    auto index = current.has_value() ? *current + step : (step > 0 ? 0 : size() - 1);

    for (; index >= 0 && index < size(); index += step)
        if (! entries[(size_t) index].isMissing())
            return index;

    return std::nullopt;
}

void Setlist::keepEdits (int index, std::optional<PresetState> edits)
{
    if (index >= 0 && index < size())
        entries[(size_t) index].keptEdits = std::move (edits);
}

void Setlist::noteSaved (int index, const PresetState& state)
{
    if (index < 0 || index >= size())
        return;

    auto& entry = entries[(size_t) index];
    entry.preset = state;
    entry.problem.clear();
    entry.keptEdits.reset();
    // Taking the size and date after the write keeps refreshChangedFiles from reading the
    // just-saved file again.
    entry.readModificationTime = entry.file.getLastModificationTime();
    entry.readSize = entry.file.getSize();
}

bool Setlist::refreshChangedFiles()
{
    bool any = false;

    for (auto& entry : entries)
    {
        if (hasChanged (entry))
        {
            read (entry);
            any = true;
        }
    }

    return any;
}

bool Setlist::hasKeptEdits() const
{
    return std::any_of (entries.begin(), entries.end(), [] (const SetlistEntry& e) { return e.hasKeptEdits(); });
}

bool Setlist::hasChanged (const SetlistEntry& entry)
{
    // A missing file counts as changed only until its entry records it as missing, so a file that
    // stays away is not read on every refresh.
    if (! entry.file.existsAsFile())
        return entry.readSize >= 0 || entry.problem != fileNotFoundProblem;

    return entry.file.getSize() != entry.readSize || entry.file.getLastModificationTime() != entry.readModificationTime;
}

void Setlist::read (SetlistEntry& entry)
{
    entry.preset.reset();
    entry.readSize = -1;
    entry.readModificationTime = {};

    if (! entry.file.existsAsFile())
    {
        entry.problem = fileNotFoundProblem;
        return;
    }

    // The size and date are kept even when parsing fails, so an unreadable file is not read again
    // until it changes.
    entry.readSize = entry.file.getSize();
    entry.readModificationTime = entry.file.getLastModificationTime();

    PresetState state;

    if (! readPresetFile (entry.file, state))
    {
        entry.problem = unreadableProblem;
        return;
    }

    entry.problem.clear();
    entry.preset = std::move (state);
}

} // namespace velmarr
