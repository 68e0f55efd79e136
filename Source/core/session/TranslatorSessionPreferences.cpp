// The session's preferences, and what they do to a row as it is learned.

#include "session/TranslatorSession.h"

namespace velmarr
{

void TranslatorSession::setPreferences (const Preferences& newPreferences)
{
    if (newPreferences == preferences)
        return;

    preferences = newPreferences;
    applySetlistSwitchPreference();
    settingsWriter->changed();
    listeners.call ([] (Listener& l) { l.sessionStateChanged(); });
}

void TranslatorSession::applyPreferencesToLearnedRow (int row, bool startsGesture)
{
    auto& model = engine.getModel();

    if (! model.isValidRow (row))
        return;

    auto& mapping = model.rows[(size_t) row];
    bool changed = startsGesture && applyLearnedRowPreferences (mapping, preferences);

    // A stroke that turns out to hold several controls gives back the input
    // picked while it looked clear: the user picks among its messages.
    if (preferences.learnPicksClearInput)
    {
        if (const auto input = clearStrokeInput (mapping.stroke))
        {
            if (! mapping.input.has_value())
                changed = model.assignInputFromMessage ({ row }, *input) > 0 || changed;
        }
        else if (mapping.input.has_value())
        {
            mapping.input.reset();
            changed = true;
        }
    }

    if (changed)
        rowsChanged();
}

} // namespace velmarr
