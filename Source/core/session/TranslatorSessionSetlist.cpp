// The setlist: songs played one after another, each switched to from memory,
// with the notes of the song before kept whole.

#include "session/TranslatorSession.h"

#include "persistence/PresetFile.h"

#include <algorithm>

namespace velmarr
{

void TranslatorSession::setlistChanged()
{
    listeners.call ([] (Listener& l) { l.setlistChanged(); });
    settingsWriter->changed();
}

void TranslatorSession::setSetlistFiles (const std::vector<juce::File>& files)
{
    setlist.setFiles (files);
    setlist.setCurrent (setlist.find (juce::File (document.getPath())));
    setlistChanged();
}

void TranslatorSession::addToSetlist (const std::vector<juce::File>& files, std::optional<int> position)
{
    setlist.add (files, position);

    // The preset open now becomes the current song when it joins the list.
    if (! setlist.getCurrent().has_value() && document.getPath().isNotEmpty())
        setlist.setCurrent (setlist.find (juce::File (document.getPath())));

    setlistChanged();
}

void TranslatorSession::removeFromSetlist (const std::vector<int>& indices)
{
    // Unsaved changes of a song that leaves the list are not lost with it.
    for (const auto index : indices)
        if (index >= 0 && index < setlist.size() && setlist[index].hasKeptEdits())
            editsOutsideSetlist.emplace_back (setlist[index].file, *setlist[index].keptEdits);

    setlist.remove (indices);
    setlistChanged();
}

bool TranslatorSession::moveInSetlist (int from, int to)
{
    if (! setlist.move (from, to))
        return false;

    setlistChanged();
    return true;
}

void TranslatorSession::keepEditsOfCurrentPreset()
{
    if (! isModified() || document.getPath().isEmpty())
        return;

    const juce::File file (document.getPath());

    if (const auto index = setlist.find (file))
    {
        setlist.keepEdits (*index, capturePresetState());
        return;
    }

    for (auto& kept : editsOutsideSetlist)
    {
        if (kept.first == file)
        {
            kept.second = capturePresetState();
            return;
        }
    }

    editsOutsideSetlist.emplace_back (file, capturePresetState());
}

bool TranslatorSession::switchToSong (int index)
{
    if (index < 0 || index >= setlist.size() || setlist[index].playable() == nullptr)
        return false;

    // The song playing already goes on as it is: its latched notes stay.
    if (setlist.getCurrent() == index && setlist[index].file.getFullPathName() == document.getPath())
        return true;

    keepEditsOfCurrentPreset();

    const auto& entry = setlist[index];
    const auto hasEdits = entry.hasKeptEdits();

    engine.endGesture();
    feedback.forgetLeds();   // the controllers get the new song's states
    engine.carryNotesOver(); // latched notes end; held ones wait for their release
    document.setPath (entry.file.getFullPathName());
    applyPresetState (*entry.playable());

    // A song's edits come back with it, marked as unsaved; its steps do not (see the manual).
    setlist.keepEdits (index, std::nullopt);
    history.clear();
    editsOutsideSetlist.erase (std::remove_if (editsOutsideSetlist.begin(), editsOutsideSetlist.end(),
                                               [&entry] (const auto& kept) { return kept.first == entry.file; }),
                               editsOutsideSetlist.end());

    if (! hasEdits)
        history.markSaved (document.getPath());

    setlist.setCurrent (index);
    stateChanged();
    listeners.call ([] (Listener& l) { l.setlistChanged(); });

    // Files changed meanwhile are read once this switch is over, never during one.
    deferredRefresh.triggerAsyncUpdate();
    return true;
}

bool TranslatorSession::nextSong()
{
    const auto next = setlist.findStep (1);
    return next.has_value() && switchToSong (*next);
}

bool TranslatorSession::previousSong()
{
    const auto previous = setlist.findStep (-1);
    return previous.has_value() && switchToSong (*previous);
}

bool TranslatorSession::performSetlistAction (const SetlistAction& action)
{
    switch (action.step)
    {
        case SetlistStep::next: return nextSong();
        case SetlistStep::previous: return previousSong();
        case SetlistStep::entry: return switchToSong (action.entry - 1);
    }

    return false;
}

void TranslatorSession::refreshSetlistFiles()
{
    if (setlist.refreshChangedFiles())
        listeners.call ([] (Listener& l) { l.setlistChanged(); });
}

juce::Result TranslatorSession::saveKeptEdits()
{
    auto result = juce::Result::ok();

    for (int i = 0; i < setlist.size(); ++i)
    {
        if (! setlist[i].hasKeptEdits())
            continue;

        const auto state = *setlist[i].keptEdits;

        if (writePresetFile (state, setlist[i].file))
            setlist.noteSaved (i, state);
        else
            result = juce::Result::fail (PresetDocument::saveFailedMessage + "\n" + setlist[i].file.getFullPathName());
    }

    for (auto it = editsOutsideSetlist.begin(); it != editsOutsideSetlist.end();)
    {
        if (writePresetFile (it->second, it->first))
        {
            it = editsOutsideSetlist.erase (it);
        }
        else
        {
            result = juce::Result::fail (PresetDocument::saveFailedMessage + "\n" + it->first.getFullPathName());
            ++it;
        }
    }

    setlistChanged();
    return result;
}

void TranslatorSession::discardKeptEdits()
{
    for (int i = 0; i < setlist.size(); ++i)
        setlist.keepEdits (i, std::nullopt);

    editsOutsideSetlist.clear();
    setlistChanged();
}

bool TranslatorSession::isSetlistSwitch (const MidiMessageEvent& event) const noexcept
{
    const auto tag = setlistSwitchTag.load (std::memory_order_acquire);
    return tag != 0 && event.type == MidiMessageType::PC && event.inputTag == tag
           && event.channel == setlistSwitchChannel.load (std::memory_order_acquire);
}

void TranslatorSession::applySetlistSwitchPreference()
{
    setlistSwitchChannel.store (preferences.setlistSwitchChannel, std::memory_order_release);
    setlistSwitchTag.store (passthroughInputTag (preferences.setlistSwitchInput), std::memory_order_release);
}

} // namespace velmarr
