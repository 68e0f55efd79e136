#include "persistence/SafeFileWriter.h"

#include "persistence/XmlFileHelpers.h"

namespace velmarr
{

bool writeFileSafely (const juce::File& target,
                      const std::function<bool (juce::OutputStream&)>& writeContent)
{
    if (target.getFullPathName().isEmpty() || target.isDirectory()
        || ! target.getParentDirectory().isDirectory())
        return false;

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
            return false;

        if (! writeContent (out))
            return false;

        out.flush(); // on POSIX this also syncs the data to disk

        if (out.getStatus().failed())
            return false;
    }

    // The temporary file's destructor removes it whenever it was not moved.
    return temporary.overwriteTargetFileWithTemporary();
}

bool writeXmlFileSafely (const juce::XmlElement& element, const juce::File& target)
{
    return writeFileSafely (target, [&element] (juce::OutputStream& out)
    {
        element.writeTo (out, velmarrXmlTextFormat());
        return true;
    });
}

} // namespace velmarr
