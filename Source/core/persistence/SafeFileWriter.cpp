#include "persistence/SafeFileWriter.h"

#include "persistence/XmlFileHelpers.h"

#include <optional>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #define VELMARR_POSIX_FILES 1
 #include <cerrno>
 #include <cstring>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#else
 #define VELMARR_POSIX_FILES 0
#endif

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

    /** The file a path leads to through symbolic links, also when the last
        link leads nowhere yet; nothing for a loop or an absurdly long chain.
    */
    std::optional<juce::File> followLinks (juce::File file)
    {
        constexpr int maximumLinks = 40;

        for (int links = 0; links <= maximumLinks; ++links)
        {
            if (! file.isSymbolicLink())
                return file;

            file = file.getLinkedTarget();
        }

        return std::nullopt;
    }

#if VELMARR_POSIX_FILES
    /** Creates the empty temporary file. One that is to replace a file is
        readable by its owner only, so that while it is written no one can read
        more than they could read of the old file.
    */
    juce::Result createTemporary (const juce::File& file, bool replacing)
    {
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                replacing ? 0600 : 0644);

        if (fd < 0)
            return juce::Result::fail (std::strerror (errno));

        ::close (fd);
        return juce::Result::ok();
    }

    /** Gives the written file the owner and group (where allowed) and the
        permission bits of the file it replaces. Without that group, the group's
        bits are dropped, so that no one else can read it.
    */
    juce::Result takeOverPermissions (const juce::File& file, const struct stat& existing)
    {
        const auto* path = file.getFullPathName().toRawUTF8();
        auto mode = existing.st_mode & (mode_t) 0777;

        if (::chown (path, existing.st_uid, existing.st_gid) != 0 && ::chown (path, (uid_t) -1, existing.st_gid) != 0)
            mode &= ~(mode_t) S_IRWXG;

        if (::chmod (path, mode) != 0)
            return juce::Result::fail (std::strerror (errno));

        return juce::Result::ok();
    }
#endif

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

juce::Result writeFileSafely (const juce::File& target,
                              const std::function<bool (juce::OutputStream&)>& writeContent)
{
    if (target.getFullPathName().isEmpty())
        return juce::Result::fail ("No file name");

    const auto resolved = followLinks (target);

    if (! resolved.has_value())
        return juce::Result::fail ("Too many levels of symbolic links");

    const auto& file = *resolved;

    if (file.isDirectory())
        return juce::Result::fail ("A folder has that name");

    if (! file.getParentDirectory().isDirectory())
        return juce::Result::fail ("The folder does not exist");

#if VELMARR_POSIX_FILES
    struct stat existing;
    const auto exists = ::stat (file.getFullPathName().toRawUTF8(), &existing) == 0;

    if (exists && ! S_ISREG (existing.st_mode))
        return juce::Result::fail ("Not a regular file");

    if (exists && ::faccessat (AT_FDCWD, file.getFullPathName().toRawUTF8(), W_OK, AT_EACCESS) != 0)
        return juce::Result::fail (errno == EACCES || errno == EPERM ? juce::String ("The file is write-protected")
                                                                     : juce::String (std::strerror (errno)));
#else
    // The read-only attribute: ReplaceFile, which overwriteTargetFileWithTemporary
    // uses, refuses to replace such a file, and would say less about why.
    if (file.existsAsFile() && ! file.hasWriteAccess())
        return juce::Result::fail ("The file is write-protected");
#endif

    removeLeftoverTemporaryFiles (file);

    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

#if VELMARR_POSIX_FILES
    if (const auto created = createTemporary (temporary.getFile(), exists); created.failed())
        return created;
#endif

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
            return out.getStatus();

        if (! writeContent (out))
            return juce::Result::fail ("The content could not be written");

        out.flush(); // on POSIX this also syncs the data to disk

        if (out.getStatus().failed())
            return out.getStatus();
    }

    // The temporary file's destructor removes it whenever it was not moved.
#if VELMARR_POSIX_FILES
    if (exists)
        if (const auto permissions = takeOverPermissions (temporary.getFile(), existing); permissions.failed())
            return permissions;

    if (::rename (temporary.getFile().getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
        return juce::Result::fail (std::strerror (errno));

    return juce::Result::ok();
#else
    return temporary.overwriteTargetFileWithTemporary() ? juce::Result::ok()
                                                        : juce::Result::fail ("The file could not be replaced");
#endif
}

juce::Result writeXmlFileSafely (const juce::XmlElement& element, const juce::File& target)
{
    return writeFileSafely (target, [&element] (juce::OutputStream& out) {
        element.writeTo (out, velmarrXmlTextFormat());
        return true;
    });
}

} // namespace velmarr
