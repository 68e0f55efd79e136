/*
 * Remembers, by full path, each settings file whose latest write failed and why. note reports when
 * the set of failures turns empty or stops being empty, and get gives the folder and reason of the
 * first entry in the map.
 */
#include "session/SettingsWriteProblems.h"

namespace velmarr
{

bool SettingsWriteProblems::note (const juce::File& file, const juce::Result& result)
{
    const auto wasFailing = ! failedWrites.empty();

    if (result.wasOk())
        failedWrites.erase (file.getFullPathName());
    else
        failedWrites[file.getFullPathName()] = result.getErrorMessage();

    return wasFailing != ! failedWrites.empty();
}

std::optional<SettingsWriteProblem> SettingsWriteProblems::get() const
{
    if (failedWrites.empty())
        return std::nullopt;

    const auto& [path, reason] = *failedWrites.begin();
    return SettingsWriteProblem { juce::File (path).getParentDirectory(), reason };
}

} // namespace velmarr
