#pragma once

#include <juce_core/juce_core.h>

namespace velmarr
{

/** Velmarr's folder in the user's application-data folder:
    <application data>/Orvane/Velmarr. Each call creates it (with its parents)
    when it is missing; a failure to create it is not reported.

    The environment variable VELMARR_APP_DATA_DIR, when set to an absolute
    path, replaces the whole folder (useful for tests and for running a second
    copy with its own settings). A ScopedAppDataFolderOverride takes
    precedence over both.
*/
juce::File getAppDataFolder();

/** The file of that name in getAppDataFolder(). */
juce::File getAppDataFile (const juce::String& name);

/** Points getAppDataFolder() at another folder while it exists, so that tests
    never touch the user's real settings. Overrides nest; each restores the one
    before it. Use on the message thread only.
*/
class ScopedAppDataFolderOverride
{
public:
    explicit ScopedAppDataFolderOverride (const juce::File& folder);
    ~ScopedAppDataFolderOverride();

    ScopedAppDataFolderOverride (const ScopedAppDataFolderOverride&) = delete;
    ScopedAppDataFolderOverride& operator= (const ScopedAppDataFolderOverride&) = delete;

private:
    juce::File previous;
};

} // namespace velmarr
