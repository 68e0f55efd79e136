#include "persistence/SafeFileWriter.h"

#include "persistence/XmlFileHelpers.h"

namespace velmarr
{

namespace
{
    bool isLowerHexDigit (juce::juce_wchar c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

    /** True for the names juce::TemporaryFile (target, useHiddenFile) gives:
        "." + the target's name without extension + "_temp" + the random int in
        1 to 8 lower-case hex digits + the target's extension, where the random
        part may be followed by the number File::getNonexistentChildFile adds
        when the name is taken (digits, or "_" and digits after a digit).
    */
    bool isTemporaryFileName (const juce::String& name, const juce::File& target)
    {
        const auto prefix = "." + target.getFileNameWithoutExtension() + "_temp";
        const auto extension = target.getFileExtension();

        if (name.length() <= prefix.length() + extension.length()
            || ! name.startsWith (prefix) || ! name.endsWith (extension))
            return false;

        const auto middle = name.substring (prefix.length(), name.length() - extension.length());
        int hexDigits = 0;

        while (hexDigits < middle.length() && hexDigits < 8 && isLowerHexDigit (middle[hexDigits]))
            ++hexDigits;

        if (hexDigits == 0)
            return false;

        auto rest = middle.substring (hexDigits);

        if (rest.startsWithChar ('_') && juce::CharacterFunctions::isDigit (middle[hexDigits - 1]))
            rest = rest.substring (1);
        else if (rest.startsWithChar ('_'))
            return false;

        return rest.isEmpty() || rest.containsOnly ("0123456789");
    }

    /** Removes what an earlier save of the same target left behind when it was
        killed between creating its temporary file and moving it into place.
    */
    void removeLeftoverTemporaryFiles (const juce::File& target)
    {
        // Every file is looked at: a wildcard built from the name would break on
        // the ';' that separates JUCE's wildcard patterns.
        for (const auto& entry : juce::RangedDirectoryIterator (target.getParentDirectory(), false, "*",
                                                                juce::File::findFiles))
            if (isTemporaryFileName (entry.getFile().getFileName(), target))
                entry.getFile().deleteFile();
    }
}

bool writeFileSafely (const juce::File& target,
                      const std::function<bool (juce::OutputStream&)>& writeContent)
{
    if (target.getFullPathName().isEmpty() || target.isDirectory()
        || ! target.getParentDirectory().isDirectory())
        return false;

    removeLeftoverTemporaryFiles (target);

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
    return writeFileSafely (target, [&element] (juce::OutputStream& out) {
        element.writeTo (out, velmarrXmlTextFormat());
        return true;
    });
}

} // namespace velmarr
