#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>

namespace velmarr
{

/** Where and why saving Velmarr's own files fails. */
struct SettingsWriteProblem
{
    juce::File folder;
    juce::String reason;
};

/** Which of Velmarr's own files (the settings, the window placement) failed
    their latest write, and why.
*/
class SettingsWriteProblems final
{
public:
    /** Takes note of how a write went; true when writing began or stopped
        failing as a whole (a file failing again, or another file failing too,
        changes nothing that the user is told).
    */
    bool note (const juce::File&, const juce::Result&);

    /** The folder and reason of a file whose latest write failed (the first
        by path); nothing while every write works.
    */
    std::optional<SettingsWriteProblem> get() const;

private:
    std::map<juce::String, juce::String> failedWrites; // by path, with the reason
};

} // namespace velmarr
