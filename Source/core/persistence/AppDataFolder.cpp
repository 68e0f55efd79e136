/*
 * Picks the application-data folder in a fixed order: a folder set through
 * ScopedAppDataFolderOverride, then an absolute path in VELMARR_APP_DATA_DIR, then Orvane/Velmarr
 * under the user's application-data folder.
 */
#include "persistence/AppDataFolder.h"

namespace velmarr
{

namespace
{
    juce::File& folderOverride()
    {
        static juce::File folder;
        return folder;
    }

    juce::File locateAppDataFolder()
    {
        // A default-constructed juce::File stands for no override, so the override wins whenever
        // one is set.
        if (folderOverride() != juce::File())
            return folderOverride();

        const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("VELMARR_APP_DATA_DIR", {});

        // A relative value is ignored and falls through to the default location.
        if (fromEnvironment.isNotEmpty() && juce::File::isAbsolutePath (fromEnvironment))
            return juce::File (fromEnvironment);

        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("Orvane")
            .getChildFile ("Velmarr");
    }
} // namespace

juce::File getAppDataFolder()
{
    auto folder = locateAppDataFolder();
    folder.createDirectory();
    return folder;
}

juce::File getAppDataFile (const juce::String& name)
{
    return getAppDataFolder().getChildFile (name);
}

ScopedAppDataFolderOverride::ScopedAppDataFolderOverride (const juce::File& folder)
    : previous (folderOverride())
{
    folderOverride() = folder;
}

ScopedAppDataFolderOverride::~ScopedAppDataFolderOverride()
{
    // Restoring the value saved at construction unwinds nested overrides in reverse order.
    folderOverride() = previous;
}

} // namespace velmarr
