/*
 * Tests Setlist stepping, the reading and rereading of song files, and how the current song
 * follows edits to the list. Also tests the setlist part of the app settings XML and the setlist
 * action a preset row writes and reads. Each song is a preset file in a temporary folder whose
 * output note tells which file was read.
 */
#include "PersistenceTestSupport.h"
#include "persistence/AppSettings.h"
#include "persistence/PresetFile.h"
#include "session/Setlist.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velmarr;
using namespace velmarr::testing;

namespace
{
PresetState presetPlaying (int note)
{
    PresetState state;
    // Every song maps Note 36 on channel 1 to the given note, so a test can tell files apart by
    // the note read back.
    state.rows[0].input = MidiMessageKey { MidiMessageType::Note, 36, 1, {} };
    state.rows[0].output = MidiMessageKey { MidiMessageType::Note, note, 1, {} };
    return state;
}

/** Songs named by letters; a "-" in the pattern is a song whose file is missing. */
struct SetlistFixture
{
    explicit SetlistFixture (const std::string& pattern)
    {
        std::vector<juce::File> files;

        for (const auto c : pattern)
        {
            // A missing song is named from 'x' plus its position, so in "a--" the gaps become "y"
            // and "z" and no two entries share a file.
            const auto file = folder.file (juce::String::charToString ((juce::juce_wchar) (c == '-' ? 'x' + files.size() : c))
                                           + presetFileExtension);

            if (c != '-')
                EXPECT_TRUE (writePresetFile (presetPlaying (60 + (int) files.size()), file));

            files.push_back (file);
        }

        setlist.setFiles (files);
    }

    TemporaryFolder folder;
    Setlist setlist;
};
} // namespace

TEST (Setlist, NextAndPreviousSkipMissingSongsAndStopAtTheEnds)
{
    struct Case
    {
        const char* pattern;
        std::optional<int> current;
        int step;
        std::optional<int> expected;
    };

    // With nothing playing, Next finds the first playable song, so "-bc" gives 1, and Previous
    // finds the last. Missing songs are skipped, stepping past either end gives nullopt rather
    // than wrapping round, and an empty list gives nullopt.
    const Case cases[] = {
        { "abc", std::nullopt, 1, 0 },  // nothing playing: Next starts the set
        { "abc", std::nullopt, -1, 2 }, // and Previous its end
        { "abc", 0, 1, 1 },
        { "a-c", 0, 1, 2 },
        { "a--", 0, 1, std::nullopt }, // nothing playable after: Next stays
        { "a-c", 2, -1, 0 },
        { "abc", 2, 1, std::nullopt }, // no going round
        { "abc", 0, -1, std::nullopt },
        { "-bc", std::nullopt, 1, 1 },
        { "", std::nullopt, 1, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.pattern) + " from " + (c.current.has_value() ? std::to_string (*c.current) : "none"));
        SetlistFixture f (c.pattern);
        f.setlist.setCurrent (c.current);
        EXPECT_EQ (f.setlist.findStep (c.step), c.expected);
    }
}

TEST (Setlist, MissingAndUnreadableSongsSayWhyAndChangedFilesAreReadAgain)
{
    SetlistFixture f ("ab-");
    EXPECT_FALSE (f.setlist[0].isMissing());
    EXPECT_EQ (f.setlist[0].preset->rows[0].output.value, 60);
    // The third song was never written, so it is missing with fileNotFoundProblem.
    EXPECT_EQ (f.setlist[2].problem, Setlist::fileNotFoundProblem);

    // Nothing changed: nothing is read.
    EXPECT_FALSE (f.setlist.refreshChangedFiles());

    // b is rewritten with another note (and size), c appears, a turns into rubbish.
    auto b = presetPlaying (90);
    // The extra CC row changes b's size as well as its note.
    b.rows[1].input = MidiMessageKey { MidiMessageType::CC, 7, 1, {} };
    ASSERT_TRUE (writePresetFile (b, f.setlist[1].file));
    ASSERT_TRUE (writePresetFile (presetPlaying (70), f.setlist[2].file));
    ASSERT_TRUE (f.setlist[0].file.replaceWithText ("<NotAPreset/>"));

    // One refresh rereads every changed file. The invalid XML makes a missing with
    // unreadableProblem, and the newly written third file loads with an empty problem.
    EXPECT_TRUE (f.setlist.refreshChangedFiles());
    EXPECT_TRUE (f.setlist[0].isMissing());
    EXPECT_EQ (f.setlist[0].problem, Setlist::unreadableProblem);
    EXPECT_EQ (f.setlist[1].preset->rows[0].output.value, 90);
    EXPECT_EQ (f.setlist[2].preset->rows[0].output.value, 70);
    EXPECT_TRUE (f.setlist[2].problem.isEmpty());

    // A file that goes is missing again.
    ASSERT_TRUE (f.setlist[2].file.deleteFile());
    EXPECT_TRUE (f.setlist.refreshChangedFiles());
    EXPECT_EQ (f.setlist[2].problem, Setlist::fileNotFoundProblem);
}

TEST (Setlist, TheCurrentSongFollowsMovesRemovalsAndInsertions)
{
    struct Case
    {
        const char* what;
        std::function<void (Setlist&)> edit;
        std::optional<int> current; // from song 1 (b) of "abcd"
    };

    // Traced from b at 1 in "abcd": moving b to 3 gives 3. Moving a from 0 to 2 shifts b up to 0,
    // and moving d to 0 pushes b to 2. Removing a gives 0, while removing {3, 1}, given out of
    // order, removes b itself and clears the current song. Inserting at 0 gives 2, and appending
    // leaves 1.
    const Case cases[] = {
        { "moved down", [] (Setlist& s) { s.move (1, 3); }, 3 },
        { "another moved from above to below it", [] (Setlist& s) { s.move (0, 2); }, 0 },
        { "another moved from below to above it", [] (Setlist& s) { s.move (3, 0); }, 2 },
        { "one above removed", [] (Setlist& s) { s.remove ({ 0 }); }, 0 },
        { "itself removed", [] (Setlist& s) { s.remove ({ 3, 1 }); }, std::nullopt },
        { "one inserted above", [] (Setlist& s) { s.add ({ juce::File ("/nowhere/x.velmarr.xml") }, 0); }, 2 },
        { "one added at the end", [] (Setlist& s) { s.add ({ juce::File ("/nowhere/x.velmarr.xml") }); }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SetlistFixture f ("abcd");
        f.setlist.setCurrent (1);
        c.edit (f.setlist);
        EXPECT_EQ (f.setlist.getCurrent(), c.current);

        // The name check shows the index still points at song b, not merely at some valid slot.
        if (c.current.has_value())
            EXPECT_EQ (f.setlist[*c.current].getName(), "b");
    }
}

TEST (SetlistSettings, SavedOnlyWhenNotEmptyWithTheCurrentSong)
{
    TemporaryFolder folder;
    const auto file = folder.file ("app-settings.xml");

    // Without a setlist the file is what it always was: written again, it is byte for byte the same.
    AppSettings plain;
    plain.presetFile = juce::File ("/home/user/Gig.velmarr.xml");
    plain.midiOutputIdentifier = "hw:2,0,0";
    ASSERT_TRUE (saveAppSettings (plain, file));
    const auto before = file.loadFileAsString();
    EXPECT_FALSE (before.contains ("Setlist"));
    // A load and save round trip without a setlist must reproduce the file exactly, so settings
    // files without a setlist keep their old form.
    ASSERT_TRUE (saveAppSettings (loadAppSettings (file), file));
    EXPECT_EQ (file.loadFileAsString(), before);

    AppSettings withSetlist = plain;
    // The ampersand and quotes check XML escaping, and the second path shows a plain ".xml" file
    // is kept.
    withSetlist.setlist = { juce::File ("/home/user/Songs/One & \"Two\".velmarr.xml"), juce::File ("/home/user/Songs/Three.xml") };
    withSetlist.setlistCurrent = 1;
    ASSERT_TRUE (saveAppSettings (withSetlist, file));
    // The current song is written counting from 1, so index 1 appears as current="2".
    EXPECT_TRUE (file.loadFileAsString().contains ("<Setlist current=\"2\">"));

    const auto read = loadAppSettings (file);
    EXPECT_EQ (read.setlist, withSetlist.setlist);
    EXPECT_EQ (read.setlistCurrent, std::optional<int> (1));
}

TEST (SetlistSettings, ReadsLeniently)
{
    struct Case
    {
        const char* setlistXml;
        size_t entries;
        std::optional<int> current;
    };

    // current="3" over two entries is out of range and gives nullopt. Lowercase names are read,
    // but current="0" gives nullopt. A relative path, an Entry without a path and other elements
    // are skipped, leaving only /b.xml, where current="1" becomes index 0. A non-numeric current
    // gives nullopt.
    const Case cases[] = {
        { R"(<Setlist current="3"><Entry path="/a.xml"/><Entry path="/b.xml"/></Setlist>)", 2, std::nullopt },
        { R"(<setlist current="0"><entry path="/a.xml"/></setlist>)", 1, std::nullopt },
        { R"(<Setlist current="1"><Entry path="relative.xml"/><Entry/><Other path="/x.xml"/><Entry path="/b.xml"/></Setlist>)", 1, 0 },
        { R"(<Setlist current="x"/>)", 0, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.setlistXml);
        pugi::xml_document document;
        // Each fragment is read inside a VelmarrSettings root, as in a whole settings file.
        ASSERT_TRUE (document.load_string ((std::string ("<VelmarrSettings version=\"2\">") + c.setlistXml + "</VelmarrSettings>").c_str()));
        const auto settings = readAppSettingsXml (document.document_element());
        EXPECT_EQ (settings.setlist.size(), c.entries);
        EXPECT_EQ (settings.setlistCurrent, c.current);
    }
}

TEST (SetlistPresetFile, ASongSwitchingRowIsWrittenAsItsOwnTypeAndReadBack)
{
    struct Case
    {
        SetlistAction action;
        const char* written;
    };

    // next and previous are written without a value even when their action carries one (1 and 7
    // here); only entry writes its song number.
    const Case cases[] = {
        { { SetlistStep::next, 1 }, R"(<Output type="Setlist" action="next"/>)" },
        { { SetlistStep::previous, 7 }, R"(<Output type="Setlist" action="previous"/>)" },
        { { SetlistStep::entry, 3 }, R"(<Output type="Setlist" action="entry" value="3"/>)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.written);
        auto state = presetPlaying (60);
        state.rows[1].input = MidiMessageKey { MidiMessageType::CC, 64, 1, {} };
        state.rows[1].setlistAction = c.action;

        const auto text = createPresetXml (state)->toString();
        EXPECT_TRUE (text.contains (c.written)) << text;

        // The other rows are written as they always were.
        auto plain = presetPlaying (60);
        plain.rows[1].input = state.rows[1].input;
        // Compares the text up to the first closing Mapping tag, with and without the action, to
        // show that writing an action leaves that earlier mapping text unchanged.
        EXPECT_EQ (text.fromFirstOccurrenceOf ("<Mapping", true, false).upToFirstOccurrenceOf ("</Mapping>", true, false),
                   createPresetXml (plain)->toString().fromFirstOccurrenceOf ("<Mapping", true, false).upToFirstOccurrenceOf ("</Mapping>", true, false));

        PresetState read;
        ASSERT_TRUE (readPresetXml (*createPresetXml (state), read));
        EXPECT_EQ (read.rows[1].setlistAction, std::optional<SetlistAction> (c.action));
        EXPECT_FALSE (read.rows[0].setlistAction.has_value());
    }

    // A song number out of range is brought into it.
    pugi::xml_document document;
    // A lowercase "setlist" type is accepted, and entry value 0 is raised to 1.
    ASSERT_TRUE (document.load_string (R"(<VelmarrPreset><Mappings><Mapping row="0"><Input type="CC" value="64" channel="1"/><Output type="setlist" action="entry" value="0"/></Mapping></Mappings></VelmarrPreset>)"));
    PresetState read;
    ASSERT_TRUE (readPresetXml (document.document_element(), read));
    EXPECT_EQ (read.rows[0].setlistAction, std::optional<SetlistAction> ({ SetlistStep::entry, 1 }));
}
