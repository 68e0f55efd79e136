// A song switch keeps notes whole: every note that sounded before it ends
// exactly once, as the row that started it said, at the right time.

#include "SessionTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velmarr;
using namespace velmarr::testing;

namespace
{
/** Song A: key 36 plays Note 60 for the automatic length, key 38 holds Note 62
    on channel 2 while held, key 40 latches Note 64 on channel 3; key 48 is not
    mapped and passes through. Song B maps key 38 to a controller and key 36 to
    Note 72, so that its rows would end nothing of A's.
*/
PresetState songA (ResponseMode response)
{
    PresetState state;
    auto& automatic = state.rows[0];
    automatic.input = noteKey (36);
    automatic.output = noteKey (60);

    auto& held = state.rows[1];
    held.input = noteKey (38);
    held.output = noteKey (62, 2);
    held.noteLength = NoteLength::held;

    auto& latched = state.rows[2];
    latched.input = noteKey (40);
    latched.output = noteKey (64, 3);
    latched.shaping.toggle = true;

    for (auto* row : { &automatic, &held, &latched })
        row->response = response;

    return state;
}

PresetState songB()
{
    PresetState state;
    state.rows[0].input = noteKey (36);
    state.rows[0].output = noteKey (72);
    state.rows[1].input = noteKey (38);
    state.rows[1].output = ccKey (30);
    state.rows[1].response = ResponseMode::atOnce;
    return state;
}

/** A message sent, and when (milliseconds after the key was pressed). */
struct Sent
{
    Bytes bytes;
    int atMs;
};

struct SwitchFixture : SessionFixture
{
    /** Songs A and B, as adjust leaves them. */
    explicit SwitchFixture (ResponseMode response, const std::function<void (PresetState&, PresetState&)>& adjust = {})
    {
        startWithOutput();
        auto a = songA (response);
        auto b = songB();

        if (adjust != nullptr)
            adjust (a, b);

        session->setSetlistFiles ({ writePreset (a, "A.velmarr.xml"), writePreset (b, "B.velmarr.xml") });
        EXPECT_TRUE (session->switchToSong (0));
        outputNow = 1000.0;
    }

    /** As the input monitor delivers it: answered on the MIDI thread when an
        At once row takes it, then handed to the message thread.
    */
    void deliver (const Bytes& bytes)
    {
        const auto event = classified (bytes);
        const auto answer = session->getInputMonitor().answer (event);
        session->handleIncomingEvent (event, false, answer.kind == AtOnceAnswer::Kind::answered ? answer.row : -1);
        collect();
    }

    void wait (int ms)
    {
        for (int i = 0; i < ms; ++i)
        {
            ++elapsed;
            outputNow = outputNow + 1.0;
            advance (1);
            session->getOutputConnection().sendDueMessages();
            collect();
        }
    }

    void collect()
    {
        const auto all = sent();

        for (auto i = seen; i < all.size(); ++i)
            log.push_back ({ all[i], elapsed });

        seen = all.size();
    }

    /** The Note Offs (or Note Ons of velocity 0) of this note on this channel. */
    std::vector<int> noteOffTimes (int note, int channel) const
    {
        std::vector<int> times;

        for (const auto& s : log)
            if (s.bytes.size() == 3 && s.bytes[1] == note && (s.bytes[0] & 0x0F) == channel - 1
                && ((s.bytes[0] & 0xF0) == 0x80 || ((s.bytes[0] & 0xF0) == 0x90 && s.bytes[2] == 0)))
                times.push_back (s.atMs);

        return times;
    }

    int elapsed = 0;
    size_t seen = 0;
    std::vector<Sent> log;
};
} // namespace

TEST (SetlistSwitch, EachSoundingNoteEndsExactlyOnceAsItsOwnRowSaid)
{
    // Pressed at 0, the switch at 40, the key let go at 70: an automatic note
    // ends at 100 regardless, a held one at the release, a latched one at the
    // switch, a passed-through one at the release.
    constexpr int switchAt = 40, releaseAt = 70;

    struct Case
    {
        const char* kind;
        int key;
        int note, channel; // the note that sounds
        int endsAtMs;
        bool endsByLength; // so an After the stroke row's batch delays its end too
    };

    const Case cases[] = {
        { "automatic", 36, 60, 1, 100, true },
        { "while held", 38, 62, 2, releaseAt, false },
        { "latched", 40, 64, 3, switchAt, false },
        { "pass-through", 48, 48, 1, releaseAt, false },
    };

    for (const auto response : { ResponseMode::atOnce, ResponseMode::afterStroke })
    {
        for (const auto& c : cases)
        {
            const auto afterStroke = response == ResponseMode::afterStroke;
            SCOPED_TRACE (std::string (c.kind) + (afterStroke ? ", After the stroke" : ", At once"));
            SwitchFixture f (response);

            f.deliver ({ 0x90, (juce::uint8) c.key, 100 });
            f.wait (switchAt);
            ASSERT_TRUE (f.session->switchToSong (1));
            f.collect();
            f.wait (releaseAt - switchAt);
            f.deliver ({ 0x80, (juce::uint8) c.key, 0 });
            f.wait (300);

            const auto batchDelay = afterStroke && c.endsByLength ? MidiTranslationEngine::batchIntervalMilliseconds : 0;
            EXPECT_THAT (f.noteOffTimes (c.note, c.channel), ::testing::ElementsAre (c.endsAtMs + batchDelay));
            EXPECT_TRUE (f.session->getOutputConnection().getPendingNoteOffs().empty());
            EXPECT_FALSE (f.session->getEngine().hasCarriedNotes());
        }
    }
}

TEST (SetlistSwitch, AHeldNoteSurvivesSeveralSwitchesAndPanicEndsWhatIsCarried)
{
    SwitchFixture f (ResponseMode::atOnce);
    f.deliver ({ 0x90, 38, 100 });

    // Back and forth: the new song A's own row on key 38 did not start this note.
    ASSERT_TRUE (f.session->switchToSong (1));
    ASSERT_TRUE (f.session->switchToSong (0));
    EXPECT_TRUE (f.noteOffTimes (62, 2).empty());
    EXPECT_TRUE (f.session->getEngine().hasCarriedNotes());

    EXPECT_EQ (f.session->panic(), 1);
    f.collect();
    EXPECT_EQ (f.noteOffTimes (62, 2).size(), 1u);

    // The release that comes later has nothing left to end.
    f.deliver ({ 0x80, 38, 0 });
    EXPECT_EQ (f.noteOffTimes (62, 2).size(), 1u);
}

TEST (SetlistSwitch, TheNewSongTranslatesAtOnceAndTheOldOneIsKeptWithItsEdits)
{
    SwitchFixture f (ResponseMode::atOnce);

    // An edit to song A, then song B: no question, A keeps its edit in memory.
    f.session->setOutputType ({ 0 }, MidiMessageType::CC);
    ASSERT_TRUE (f.session->isModified());
    ASSERT_TRUE (f.session->switchToSong (1));
    EXPECT_FALSE (f.session->isModified());
    EXPECT_FALSE (f.session->canUndo()); // each song starts its undo history afresh
    EXPECT_TRUE (f.session->getSetlist()[0].hasKeptEdits());

    f.deliver ({ 0x90, 36, 100 });
    f.wait (MidiTranslationEngine::batchIntervalMilliseconds);
    ASSERT_FALSE (f.log.empty());
    EXPECT_EQ (f.log.back().bytes, (Bytes { 0x90, 72, 100 }));

    // Back to A: the edit is there, and A reads as modified.
    ASSERT_TRUE (f.session->switchToSong (0));
    EXPECT_EQ (f.rows()[0].output.type, MidiMessageType::CC);
    EXPECT_TRUE (f.session->isModified());
    EXPECT_FALSE (f.session->getSetlist()[0].hasKeptEdits()); // it is the working state again

    // Saving B's kept edits (none) and A's working state clears every mark.
    ASSERT_TRUE (f.session->switchToSong (1));
    ASSERT_TRUE (f.session->saveKeptEdits().wasOk());
    EXPECT_FALSE (f.session->hasKeptEdits());
    PresetState onDisk;
    ASSERT_TRUE (readPresetFile (f.session->getSetlist()[0].file, onDisk));
    EXPECT_EQ (onDisk.rows[0].output.type, MidiMessageType::CC);
}

TEST (SetlistSwitch, ProgramChangeFromTheChosenInputAndChannelSwitchesAndIsNotTranslated)
{
    // Rows in both songs that would translate Program Change 1 if they got the chance.
    SwitchFixture f (ResponseMode::atOnce, [] (PresetState& a, PresetState& b) {
        for (auto* song : { &a, &b })
        {
            song->rows[5].input = classified ({ 0xC0, 1 }).key();
            song->rows[5].output = noteKey (90);
        }
    });
    const juce::String pads = "Pads";

    auto preferences = f.session->getPreferences();
    preferences.setlistSwitchInput = pads;
    preferences.setlistSwitchChannel = 1;
    f.session->setPreferences (preferences);

    struct Case
    {
        const char* what;
        Bytes bytes;
        juce::String input;
        int expectedSong;
    };

    const Case cases[] = {
        { "another channel is an ordinary message", { 0xC1, 1 }, pads, 0 },
        { "another input is an ordinary message", { 0xC0, 1 }, "Keys", 0 },
        { "Program Change 1 plays song 2", { 0xC0, 1 }, pads, 1 },
        { "a song that is not there changes nothing", { 0xC0, 9 }, pads, 1 },
        { "Program Change 0 plays song 1", { 0xC0, 0 }, pads, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto event = classified (c.bytes);
        event.inputTag = passthroughInputTag (c.input);
        const auto isSwitch = c.input == pads && c.bytes[0] == 0xC0;
        EXPECT_EQ (f.session->isSetlistSwitch (event), isSwitch);

        // Not answered on the MIDI thread either: the switch happens in order, on the message thread.
        if (isSwitch)
            EXPECT_EQ (f.session->getInputMonitor().answer (event).kind, AtOnceAnswer::Kind::keepOrder);

        const auto sentBefore = f.sent().size();
        f.session->handleIncomingEvent (event, false);
        f.advance (MidiTranslationEngine::batchIntervalMilliseconds);
        EXPECT_EQ (f.session->getSetlist().getCurrent(), std::optional<int> (c.expectedSong));

        if (isSwitch)
            EXPECT_EQ (f.sent().size(), sentBefore);
    }
}

TEST (SetlistSwitch, TheSetlistItsSongAndUnsavedEditsSurviveARestartAndAMissingSongIsNeverPlayed)
{
    SwitchFixture f (ResponseMode::atOnce);
    const auto missing = f.presets.file ("gone.velmarr.xml");
    f.session->addToSetlist ({ missing });
    f.session->setOutputType ({ 0 }, MidiMessageType::PC); // an edit of A, left unsaved
    ASSERT_TRUE (f.session->switchToSong (1));

    f.restart();
    EXPECT_TRUE (f.session->getSetlist()[0].hasKeptEdits());
    const auto& setlist = f.session->getSetlist();
    ASSERT_EQ (setlist.size(), 3);
    EXPECT_EQ (setlist.getCurrent(), std::optional<int> (1));
    EXPECT_EQ (f.session->getPresetName(), "B");
    EXPECT_TRUE (setlist[2].isMissing());

    // Next from the last playable song finds nothing; asking for the missing one changes nothing.
    EXPECT_FALSE (f.session->nextSong());
    EXPECT_FALSE (f.session->switchToSong (2));
    EXPECT_EQ (f.session->getPresetName(), "B");
    EXPECT_TRUE (f.session->previousSong());
    EXPECT_EQ (f.session->getPresetName(), "A");
    EXPECT_EQ (f.rows()[0].output.type, MidiMessageType::PC);
    EXPECT_TRUE (f.session->isModified());
}

TEST (SetlistSwitch, AFootswitchRowSwitchesSongsOnItsPressOnly)
{
    for (const auto response : { ResponseMode::atOnce, ResponseMode::afterStroke })
    {
        SCOPED_TRACE (response == ResponseMode::atOnce ? "At once" : "After the stroke");
        // The footswitch (controller 64) plays the next song in A, and song 1 in B.
        SwitchFixture f (response, [response] (PresetState& a, PresetState& b) {
            for (auto* song : { &a, &b })
            {
                song->rows[20].input = ccKey (64);
                song->rows[20].response = response;
            }

            a.rows[20].setlistAction = SetlistAction { SetlistStep::next };
            b.rows[20].setlistAction = SetlistAction { SetlistStep::entry, 1 };
        });

        const auto sentBefore = f.sent().size();
        const auto settle = response == ResponseMode::atOnce ? 0 : MidiTranslationEngine::batchIntervalMilliseconds;

        struct Step
        {
            Bytes bytes;
            const char* song;
        };

        for (const auto& step : { Step { { 0xB0, 64, 127 }, "B" }, Step { { 0xB0, 64, 0 }, "B" }, Step { { 0xB0, 64, 127 }, "A" } })
        {
            f.deliver (step.bytes);
            f.wait (settle);
            EXPECT_EQ (f.session->getPresetName(), step.song);
        }

        EXPECT_EQ (f.sent().size(), sentBefore); // nothing of the footswitch reaches the output
    }
}
