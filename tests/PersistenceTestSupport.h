#pragma once

#include "persistence/AppDataFolder.h"

#include <juce_core/juce_core.h>

namespace velmarr::testing
{

/** A fresh temporary folder, deleted with everything in it afterwards. */
struct TemporaryFolder
{
    TemporaryFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("velmarr-test", {}, false))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

    juce::File folder;
};

/** Points the application-data folder at a temporary folder for one test. */
struct TemporaryAppDataFolder
{
    juce::File file (const juce::String& name) const { return temporary.file (name); }

    TemporaryFolder temporary;
    ScopedAppDataFolderOverride appData { temporary.folder };
};

inline juce::String readText (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes.toString();
}

/** Names of everything in a folder other than the given file names, e.g. left-over temporary files. */
inline juce::StringArray otherFilesIn (const juce::File& folder, const juce::StringArray& expected)
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        if (! expected.contains (entry.getFile().getFileName()))
            names.add (entry.getFile().getFileName());

    return names;
}

} // namespace velmarr::testing
