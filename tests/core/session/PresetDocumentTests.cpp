/*
 * Tests that PresetDocument takes its name from its path, and that save appends the preset
 * extension and takes the written path only when it succeeds. A failed save keeps the earlier path
 * and returns saveFailedMessage, and a failed read returns openFailedMessage. holds compares a
 * state with the last one saved, or with a default PresetState once the path is cleared.
 */
#include "PersistenceTestSupport.h"
#include "session/PresetDocument.h"

#include <gtest/gtest.h>

using namespace velmarr;
using namespace velmarr::testing;

TEST (PresetDocument, NameIsTheFileNameWithoutThePresetExtension)
{
    struct Case
    {
        const char* path;
        const char* name;
    };

    // Both ".velmarr.xml" and ".xml" come off, in any letter case. "/p/.xml" keeps ".xml" because
    // nothing precedes it, a path without an extension keeps its whole last part, and an empty
    // path gives an empty name.
    for (const auto c : { Case { "", "" }, Case { "/p/Pads.velmarr.xml", "Pads" }, Case { "/p/Pads.xml", "Pads" },
                          Case { "/p/Pads.VELMARR.XML", "Pads" }, Case { "/p/.xml", ".xml" }, Case { "/p/Set 2", "Set 2" } })
    {
        PresetDocument document;
        document.setPath (c.path);
        EXPECT_EQ (document.getName(), c.name) << c.path;
    }
}

TEST (PresetDocument, SaveAddsTheExtensionAndBecomesCurrentOrFailsAndKeepsThePath)
{
    TemporaryFolder folder;
    PresetDocument document;
    PresetState state;
    state.rows[3].input = MidiMessageKey { MidiMessageType::Note, 40, 2, {} };

    // Saving to "live" writes "live.velmarr.xml", and the document's path becomes that full name,
    // not the one passed.
    ASSERT_TRUE (document.save (state, folder.file ("live")));
    EXPECT_EQ (document.getPath(), folder.file ("live.velmarr.xml").getFullPathName());

    PresetState read;
    ASSERT_TRUE (PresetDocument::read (folder.file ("live.velmarr.xml"), read));
    ASSERT_TRUE (read.rows[3].input.has_value());
    EXPECT_EQ (read.rows[3].input->value, 40);
    EXPECT_TRUE (document.holds (state));
    EXPECT_FALSE (document.holds (PresetState {}));

    // With the extension added, "blocked" lands on this directory, so saving there fails; so does
    // saving to an empty File. Both leave the path at "live".
    folder.file ("blocked.velmarr.xml").createDirectory();

    for (const auto& target : { folder.file ("blocked"), juce::File() })
    {
        EXPECT_EQ (document.save (state, target).getErrorMessage(), PresetDocument::saveFailedMessage);
        EXPECT_EQ (document.getPath(), folder.file ("live.velmarr.xml").getFullPathName());
    }

    for (const auto& missing : { folder.file ("none.velmarr.xml"), juce::File() })
        EXPECT_EQ (PresetDocument::read (missing, read).getErrorMessage(), PresetDocument::openFailedMessage);

    // Without a file, the document holds what New leaves.
    document.setPath ({});
    EXPECT_TRUE (document.holds (PresetState {}));
    EXPECT_FALSE (document.holds (state));
}
