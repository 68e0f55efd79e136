#pragma once

#include <juce_core/juce_core.h>

namespace velmarr
{

/** The version this build of Velmarr reports, e.g. "1.1.0". */
juce::String getRunningVersion();

/** Splits a dotted version ("1.2.0", " 1 . 10 ", "1..2") into its numbers.
    Empty parts are skipped; false if nothing is left or a part holds anything
    other than the digits 0 to 9 ("v1.2", "1.2.0-beta", "1.x").
*/
bool parseVersion (const juce::String& text, juce::Array<int>& numbers);

/** True only if both versions parse and `candidate` is higher than `current`,
    comparing number by number with missing positions counting as 0
    ("1.1" equals "1.1.0.0"; "1.10" is higher than "1.1.0").
*/
bool isNewerVersion (const juce::String& current, const juce::String& candidate);

/** The first line of `text` that is not empty after trimming, trimmed; empty if none. */
juce::String firstNonEmptyLine (const juce::String& text);

} // namespace velmarr
