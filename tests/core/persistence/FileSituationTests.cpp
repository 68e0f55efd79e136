/*
 * Exercises the persistence code against paths that are not plain files, using POSIX calls and
 * skipping on Windows. The first test builds one situation per table row and hands the temporary
 * tree to an unprivileged user. A child process then opens and saves a preset there, and the
 * parent inspects the path with lstat, stat and the preset reader. The second test places named
 * pipes where each reader looks and expects defaults from every reader. The third watches the
 * temporary file writeFileSafely creates, which must be mode 600 while written, then checks that
 * the target keeps its earlier mode.
 */
#include "ChildProcessSupport.h"
#include "PersistenceTestSupport.h"
#include "devices/virtual/TimedMidiText.h"
#include "persistence/AppSettings.h"
#include "persistence/PresetFile.h"
#include "persistence/SafeFileWriter.h"
#include "persistence/WindowPlacement.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace velmarr
{
namespace
{
    using testing::ChildProcess;

#if ! JUCE_WINDOWS
    /** The permission bits of the file a path leads to, in octal, or "none". */
    juce::String modeOf (const juce::File& file)
    {
        struct stat info;
        // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file-type bits, so a 0640 file prints as "640". stat follows links, so a link reports
        // its target's mode and a dangling link gives "none".
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? juce::String::formatted ("%o", (unsigned) (info.st_mode & 07777))
                                                                       : juce::String ("none");
    }

    /** What the path itself is, not following a symbolic link. */
    juce::String kindOf (const juce::File& file)
    {
        struct stat info;

        // lstat, unlike stat, describes a symbolic link itself, so a link reports as "link to"
        // plus its stored target text, e.g. "link to /dev/zero", whether or not that target
        // exists.
        if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return "nothing";

        if (S_ISLNK (info.st_mode))
            return "link to " + file.getNativeLinkedTarget();

        // A device or a socket reports "other".
        return S_ISREG (info.st_mode) ? "file" : S_ISDIR (info.st_mode) ? "folder"
                                             : S_ISFIFO (info.st_mode)  ? "pipe"
                                                                        : "other";
    }

    // Differs from a default PresetState only in channel index 15 being off, so presetIn can tell
    // the preset a situation wrote from the rich one the child saves.
    PresetState oldState()
    {
        PresetState state;
        state.listeningChannels[15] = false;
        return state;
    }

    /** Which preset the path holds now: "new", "old" or "none" (unreadable). */
    juce::String presetIn (const juce::File& file)
    {
        PresetState state;

        if (! readPresetFile (file, state))
            return "none";

        // Only the listening channels are compared. A readable preset matching neither state gives
        // "other", which no situation expects.
        return state.listeningChannels == testing::makeRichState().listeningChannels ? "new"
               : state.listeningChannels == oldState().listeningChannels             ? "old"
                                                                                     : "other";
    }

#endif

    /** Each situation a user can leave at a preset's path, opened and then saved
        over by an ordinary user in a folder of their own (as "nobody" when the
        tests run as root, since root ignores permissions).
    */
    TEST (FileSituations, PresetPathsAsAnOrdinaryUserOpensAndSaves)
    {
#if JUCE_WINDOWS
        GTEST_SKIP() << "POSIX permissions, links and named pipes, and a child process as another user";
#else
        // An empty reason means a child can be run as an unprivileged user; any other text becomes
        // the skip message.
        if (const auto why = ChildProcess::whyNoUnprivilegedUser(); why.isNotEmpty())
            GTEST_SKIP() << "cannot run as an unprivileged user: " << why;

        // One table row: make builds the path's situation as the test's own user, and the After
        // fields are what the parent finds once the child has opened and saved.
        struct Situation
        {
            const char* name;
            std::function<void (const juce::File& preset, const juce::File& elsewhere)> make;
            const char* outcome;     // what opening and then saving gave
            const char* pathIsAfter; // the preset's path itself
            const char* presetAfter; // read through the path: new, old, none
            const char* modeAfter;   // of the file the path leads to; null: not checked
        };

        // chmod after writing sets the exact bits regardless of the process umask, so 0444 and
        // 0640 are exactly what the later checks compare against.
        const auto writeOld = [] (const juce::File& file, int mode) {
            ASSERT_TRUE (writePresetFile (oldState(), file));
            ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), (mode_t) mode), 0);
        };

        // symlink stores the target text as given. Relative targets resolve from the preset
        // folder, so "../elsewhere/..." reaches the sibling folder.
        const auto link = [] (const juce::File& preset, const juce::String& target) {
            ASSERT_EQ (::symlink (target.toRawUTF8(), preset.getFullPathName().toRawUTF8()), 0);
        };

        // Traced outcomes: the 0444 file opens, but the save is refused and the old preset stays.
        // The 0600 file is replaced and keeps 600. A link stays a link while its target gets the
        // new preset with its 0640 mode. A dangling link does not open, yet saving through it
        // creates Gone.velmarr.xml. A folder, a pipe and a link to /dev/zero neither open nor get
        // replaced.
        const Situation situations[] = {
            { "write-protected (0444)", [&] (auto preset, auto) { writeOld (preset, 0444); }, "opens, refused", "file", "old", "444" },
            { "private (0600)", [&] (auto preset, auto) { writeOld (preset, 0600); }, "opens, saved", "file", "new", "600" },
            { "link into another folder",
              [&] (auto preset, auto elsewhere) {
                  // The target's 0640 differs from a private 0600, so finding "640" afterwards
                  // shows the save kept the target's own mode.
                  writeOld (elsewhere.getChildFile ("Real.velmarr.xml"), 0640);
                  link (preset, "../elsewhere/Real.velmarr.xml");
              },
              "opens, saved", "link to ../elsewhere/Real.velmarr.xml", "new", "640" },
            { "dangling link", [&] (auto preset, auto) { link (preset, "../elsewhere/Gone.velmarr.xml"); },
              "does not open, saved", "link to ../elsewhere/Gone.velmarr.xml", "new", nullptr },
            { "folder", [] (auto preset, auto) { ASSERT_TRUE (preset.createDirectory()); }, "does not open, refused", "folder", "none", nullptr },
            { "named pipe", [] (auto preset, auto) { ASSERT_EQ (::mkfifo (preset.getFullPathName().toRawUTF8(), 0644), 0); },
              "does not open, refused", "pipe", "none", nullptr },
            { "link to /dev/zero", [&] (auto preset, auto) { link (preset, "/dev/zero"); }, "does not open, refused",
              "link to /dev/zero", "none", nullptr },
        };

        for (const auto& situation : situations)
        {
            SCOPED_TRACE (situation.name);
            testing::TemporaryFolder temp;
            // Both folders sit side by side under one root, so the relative "../elsewhere" link
            // targets resolve.
            const auto folder = temp.file ("presets"), elsewhere = temp.file ("elsewhere");
            ASSERT_TRUE (folder.createDirectory());
            ASSERT_TRUE (elsewhere.createDirectory());
            const auto preset = folder.getChildFile ("Live.velmarr.xml");

            // make runs before the handover, so whatever it creates lies inside temp.folder when
            // giveToUnprivilegedUser is called on it.
            situation.make (preset, elsewhere);
            ChildProcess::giveToUnprivilegedUser (temp.folder);

            // The child tries to read, then saves the rich state whatever the read gave, and
            // reports both in one string; for the folder situation that is "does not open,
            // refused".
            const auto outcome = ChildProcess::run ([&] {
                PresetState opened;
                const auto opens = readPresetFile (preset, opened);
                const auto saved = writePresetFile (testing::makeRichState(), preset);
                return juce::String (opens ? "opens" : "does not open") + (saved ? ", saved" : ", refused");
            },
                                                    true);

            EXPECT_EQ (outcome, juce::String (situation.outcome));
            EXPECT_EQ (kindOf (preset), juce::String (situation.pathIsAfter));
            EXPECT_EQ (presetIn (preset), juce::String (situation.presetAfter));

            // A null modeAfter skips this check. modeOf follows a link, so for the link situation
            // "640" is the mode of Real.velmarr.xml.
            if (situation.modeAfter != nullptr)
            {
                EXPECT_EQ (modeOf (preset), juce::String (situation.modeAfter));
            }

            // Nothing but what the situation put there.
            EXPECT_TRUE (testing::otherFilesIn (folder, { "Live.velmarr.xml" }).isEmpty())
                << testing::otherFilesIn (folder, { "Live.velmarr.xml" }).joinIntoString (", ");
            // Gone.velmarr.xml is allowed because saving through the dangling link creates it in
            // this folder.
            EXPECT_TRUE (testing::otherFilesIn (elsewhere, { "Real.velmarr.xml", "Gone.velmarr.xml" }).isEmpty());
        }
#endif
    }

    /** A named pipe at the path of each of Velmarr's files: the readers give up
        at once, as for any unreadable file, instead of waiting for a writer.
    */
    TEST (FileSituations, ReadersNeverWaitForANamedPipe)
    {
#if JUCE_WINDOWS
        GTEST_SKIP() << "POSIX named pipes in a folder, and a child process to read them in";
#else
        // The settings and placement loaders take no path; the pipes are made inside this app data
        // folder, where the test expects those loaders to look.
        testing::TemporaryAppDataFolder appData;

        // A FIFO with no writer: opening it for reading blocks until a writer appears, which is
        // the wait the readers must not make.
        for (const auto* name : { "app-settings.xml", "window-placement.xml", "Live.velmarr.xml", "Keys.replay" })
            ASSERT_EQ (::mkfifo (appData.file (name).getFullPathName().toRawUTF8(), 0644), 0) << name;

        struct Reader
        {
            const char* name;
            std::function<juce::String()> read;
        };

        // Each reader reports only "read" or "defaults"; the preset and replay readers are given
        // the pipe's path directly.
        const Reader readers[] = {
            { "settings", [] { return loadAppSettings().currentState.has_value() ? "read" : "defaults"; } },
            { "window placement", [] { return loadWindowPlacement().has_value() ? "read" : "defaults"; } },
            { "preset", [&] {
                 PresetState state;
                 return readPresetFile (appData.file ("Live.velmarr.xml"), state) ? "read" : "defaults";
             } },
            { "replay", [&] {
                 const auto parsed = parseTimedMidiFile (appData.file ("Keys.replay"));
                 return parsed.unreadable ? "defaults" : "read";
             } },
        };

        // Each reader runs through ChildProcess::run rather than in the test process and must give
        // "defaults"; reader.name labels the one that did not.
        for (const auto& reader : readers)
            EXPECT_EQ (ChildProcess::run (reader.read, false, 5), "defaults") << reader.name;
#endif
    }

    // For each target mode, the writer callback looks at the other files in the folder while
    // writeFileSafely is still writing. The file it finds must be 600, and after the write the
    // target must hold the new text with its earlier mode back.
    TEST (FileSituations, ReplacingFileIsPrivateWhileWrittenThenHasTheTargetsPermissions)
    {
#if JUCE_WINDOWS
        GTEST_SKIP() << "POSIX permission bits";
#else
        testing::TemporaryFolder temp;
        const auto target = temp.file ("app-settings.xml");

        // 0640 and 0604 differ from 0600, so they show the target's mode is restored rather than
        // the temporary file's 600 being kept.
        for (const int mode : { 0600, 0640, 0604 })
        {
            ASSERT_TRUE (target.replaceWithText ("previous"));
            ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), (mode_t) mode), 0);

            const auto expected = juce::String::formatted ("%o", (unsigned) mode);
            juce::String modeWhileWriting;
            const auto result = writeFileSafely (target, [&] (juce::OutputStream& out) {
                // Any file besides the target is the one being written; if several were present,
                // the last one listed would set modeWhileWriting.
                for (const auto& name : testing::otherFilesIn (temp.folder, { "app-settings.xml" }))
                    modeWhileWriting = modeOf (temp.file (name));

                return out.writeText ("new", false, false, nullptr);
            });

            ASSERT_TRUE (result) << result.getErrorMessage();
            EXPECT_EQ (modeWhileWriting, "600");
            EXPECT_EQ (modeOf (target), expected);
            EXPECT_EQ (testing::readText (target), "new");
        }

        // The settings and the window placement go through the same writer.
        testing::TemporaryAppDataFolder appData;

        // Both files exist first with mode 600, so the saves below replace existing private files
        // and must keep them at 600.
        for (const auto* name : { "app-settings.xml", "window-placement.xml" })
        {
            ASSERT_TRUE (appData.file (name).replaceWithText ("<private/>"));
            ASSERT_EQ (::chmod (appData.file (name).getFullPathName().toRawUTF8(), 0600), 0);
        }

        ASSERT_TRUE (saveAppSettings (AppSettings {}));
        ASSERT_TRUE (saveWindowPlacement ({ 10, 20, 300, 200 }));
        EXPECT_EQ (modeOf (appData.file ("app-settings.xml")), "600");
        EXPECT_EQ (modeOf (appData.file ("window-placement.xml")), "600");
#endif
    }

} // namespace
} // namespace velmarr
