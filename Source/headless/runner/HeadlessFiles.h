#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace velmarr
{

/** Why the settings file cannot be run with, or nothing. One that is not
    there is fine where mayBeMissing (the application's own file, which a first
    start does not have yet, or one that is to be written); one that is there
    must read as Velmarr's settings.
*/
std::optional<juce::String> checkSettingsFile (const juce::File&, bool mayBeMissing);

/** Why the preset cannot be opened, or nothing. */
std::optional<juce::String> checkPresetFile (const juce::File&);

} // namespace velmarr
