/*
 * Checks that each note row 0 starts on key 60 from key 36 gets exactly one ending, across both
 * response modes and both note lengths, and through Panic, an output change and a reopened preset.
 * NoteRowFixture opens the preset, and play then runs a script of Steps against the session. It
 * moves the engine clock and the output clock forward together one millisecond at a time and
 * flushes due output. What went out for key 60 comes back as "on"/"off". Further tests cover
 * Panic's count, note length changes with undo, and toggle rows.
 */
#include "SessionTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velmarr;
using namespace velmarr::testing;
using ::testing::ElementsAre;

namespace
{
/** One thing the performer (or the user) does. */
struct Step
{
    // Chooses the branch play takes; only message uses bytes and only wait uses ms.
    enum Kind
    {
        message, // the bytes arrive
        wait,    // milliseconds pass, on the engine's and the output's clocks
        // Calls the session's panic.
        panic,
        outputChange, // the output is chosen again: its device is replaced
        reopen        // the same preset is opened again
    };

    Kind kind;
    Bytes bytes {};
    // Run by play as that many one-millisecond ticks, each flushing due output, so wait (40) is 40
    // flushes.
    int ms = 0;
};

// Brace initialisation leaves the fields a step does not use at their defaults.
Step in (Bytes b) { return { Step::message, std::move (b) }; }
Step wait (int ms) { return { Step::wait, {}, ms }; }
const Step panicStep { Step::panic };
const Step outputChange { Step::outputChange };
const Step reopen { Step::reopen };

// Key 36 is the row's input; releaseAsNoteOn checks that a Note On of velocity 0 ends the note
// like a Note Off.
const Bytes press { 0x90, 36, 100 }, release { 0x80, 36, 0 }, releaseAsNoteOn { 0x90, 36, 0 };

/** A session whose row 0 plays Note 60 from Note 36, with the given response and note length. */
struct NoteRowFixture : SessionFixture
{
    NoteRowFixture (ResponseMode response, NoteLength length)
    {
        startWithOutput();
        auto state = twoRowPreset();
        state.rows[0].response = response;
        state.rows[0].noteLength = length;
        preset = writePreset (state, "row.velmarr.xml");
        EXPECT_TRUE (session->openPreset (preset));
        // Set after the preset opens, so every play starts from the same output clock; wait steps
        // move it forward in step with advance.
        outputNow = 1000.0;
    }

    juce::File preset;

    /** Plays the steps; returns what went out for key 60 ("on", "off") and the index of each. */
    std::vector<std::string> play (const std::vector<Step>& steps)
    {
        // Only messages sent after this index are reported, so several play calls on one fixture
        // each see just their own output.
        const auto start = sent().size();

        for (const auto& step : steps)
        {
            switch (step.kind)
            {
                case Step::message: receive (step.bytes); break;
                case Step::panic: session->panic(); break;
                case Step::outputChange: session->chooseOutputDevice (virtualOutput); break;
                case Step::reopen: EXPECT_TRUE (session->openPreset (preset)); break;
                // Ticking by single milliseconds and flushing after each tick makes a scheduled
                // Note Off show up in the exact tick it falls due. Example: an automatic note
                // pressed at tick 0 shows its "off" on tick 100, never later.
                case Step::wait:
                    for (int i = 0; i < step.ms; ++i)
                    {
                        outputNow = outputNow + 1.0;
                        advance (1);
                        session->getOutputConnection().sendDueMessages();
                    }
                    break;
            }
        }

        std::vector<std::string> notes;
        const auto all = sent();

        for (auto i = start; i < all.size(); ++i)
        {
            const auto& m = all[i];

            // Any channel counts. A Note On with velocity above 0 is "on"; a Note Off or a
            // velocity-0 Note On is "off", so { 0x90, 60, 0 } reads "off". A Note On on key 36
            // means the input leaked through and fails the test.
            if (m.size() == 3 && m[1] == 60 && (m[0] & 0xF0) == 0x90 && m[2] != 0)
                notes.push_back ("on");
            else if (m.size() == 3 && m[1] == 60 && ((m[0] & 0xF0) == 0x80 || (m[0] & 0xF0) == 0x90))
                notes.push_back ("off");
            else if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[1] == 36)
                ADD_FAILURE() << "the row's input reached the output";
        }

        return notes;
    }
};
} // namespace

//==============================================================================
TEST (NoteEnding, EveryNoteOnIsAnsweredByExactlyOneNoteOff)
{
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> automatic; // what the default note length sends
        std::vector<std::string> held;      // what "While held" sends
    };

    // twice means two notes, each ended once.
    const std::vector<std::string> onOff { "on", "off" }, twice { "on", "off", "on", "off" };

    // Every script ends with wait (200), so any scheduled ending has time to go out before the
    // result is read.
    const Case cases[] = {
        { "tap", { in (press), wait (40), in (release), wait (200) }, onOff, onOff },
        { "tap released by a Note On of velocity 0", { in (press), wait (40), in (releaseAsNoteOn), wait (200) }, onOff, onOff },
        { "hold past 100 ms", { in (press), wait (1000), in (release), wait (200) }, onOff, onOff },
        { "retrigger while sounding", { in (press), wait (40), in (press), wait (40), in (release), wait (200) }, twice, twice },
        { "a tap, then a press 30 ms later held",
          { in (press), wait (5), in (release), wait (25), in (press), wait (570), in (release), wait (200) },
          twice,
          twice },
        { "release after an output change", { in (press), wait (40), outputChange, wait (5), in (release), wait (200) }, onOff, onOff },
        { "Panic while pending", { in (press), wait (40), panicStep, wait (5), in (release), wait (200) }, onOff, onOff },
        { "the same preset opened while sounding", { in (press), wait (40), reopen, wait (5), in (release), wait (200) }, onOff, onOff },
    };

    // Each case runs under all four combinations of response and length, which makes 32 fresh
    // fixtures.
    for (const auto response : { ResponseMode::atOnce, ResponseMode::afterStroke })
    {
        for (const auto length : { NoteLength::automatic, NoteLength::held })
        {
            for (const auto& c : cases)
            {
                SCOPED_TRACE (std::string (c.what) + (response == ResponseMode::atOnce ? ", At once" : ", After the stroke")
                              + (length == NoteLength::held ? ", While held" : ", Automatic"));
                NoteRowFixture f (response, length);
                EXPECT_EQ (f.play (c.steps), length == NoteLength::held ? c.held : c.automatic);
                // Once the script has run, nothing is left waiting to end the note later.
                EXPECT_TRUE (f.session->getOutputConnection().getPendingNoteOffs().empty());
            }
        }
    }
}

TEST (NoteEnding, AHeldNoteLastsUntilTheReleaseAndAnAutomaticOneEndsAfter100ms)
{
    for (const auto response : { ResponseMode::atOnce, ResponseMode::afterStroke })
    {
        SCOPED_TRACE (response == ResponseMode::atOnce ? "At once" : "After the stroke");
        // An After the stroke row sends its note one batch interval after the press, so the
        // timings below are counted from when the note actually goes out.
        const auto settle = response == ResponseMode::atOnce ? 0 : MidiTranslationEngine::batchIntervalMilliseconds;

        NoteRowFixture automatic (response, NoteLength::automatic);
        // Ticks up to settle + 99 show only the start, and the next tick ends it, so the automatic
        // length is 100 ms.
        EXPECT_EQ (automatic.play ({ in (press), wait (settle + 99) }), (std::vector<std::string> { "on" }));
        EXPECT_EQ (automatic.play ({ wait (1) }), (std::vector<std::string> { "off" }));
        // The note has already ended, so a late release sends nothing more.
        EXPECT_TRUE (automatic.play ({ wait (900), in (release) }).empty());

        NoteRowFixture held (response, NoteLength::held);
        // A held note stays on long past 100 ms.
        EXPECT_EQ (held.play ({ in (press), wait (settle + 1000) }), (std::vector<std::string> { "on" }));

        // The release ends it as it arrives, even on an After the stroke row.
        EXPECT_EQ (held.play ({ in (release) }), (std::vector<std::string> { "off" }));
        EXPECT_TRUE (held.play ({ wait (200) }).empty());
    }
}

TEST (NoteEnding, AHeldAfterTheStrokeTapWithinItsBatchPlaysForTheAutomaticLengthAndAPressAfterItIsHeld)
{
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> untilJustBeforeTheEnd;
        std::vector<Step> end;
    };

    // In the first case the "off" comes 125 ms after the press (5 + 119 + 1). In the second, a
    // press after the tap within the same batch keeps the note held until that press is released.
    const Case cases[] = {
        { "tap", { in (press), wait (5), in (release), wait (119) }, { "on" }, { wait (1) } },
        { "tap, then a press within the same batch",
          { in (press), wait (5), in (release), wait (5), in (press), wait (1000) },
          { "on" },
          { in (release) } },
    };

    for (const auto& c : cases)
    {
        // Each case gets a new fixture, so earlier play calls cannot affect the next case.
        NoteRowFixture f (ResponseMode::afterStroke, NoteLength::held);
        EXPECT_EQ (f.play (c.steps), c.untilJustBeforeTheEnd) << c.what;
        EXPECT_EQ (f.play (c.end), (std::vector<std::string> { "off" })) << c.what;
        EXPECT_TRUE (f.play ({ wait (200) }).empty()) << c.what;
    }
}

TEST (NoteEnding, PanicCountsTheNotesItEnded)
{
    NoteRowFixture f (ResponseMode::atOnce, NoteLength::held);
    f.receive (press);            // held by the row
    f.receive ({ 0x90, 50, 90 }); // through pass-through
    // One note is held by the row and one went through pass-through, which makes 2. A second Panic
    // finds nothing left to end.
    EXPECT_EQ (f.session->panic(), 2);
    EXPECT_EQ (f.session->panic(), 0);

    // The wording switches between singular and plural with the count.
    EXPECT_EQ (TranslatorSession::describePanic (3), "Panic: 3 notes released, all channels reset");
    EXPECT_EQ (TranslatorSession::describePanic (1), "Panic: 1 note released, all channels reset");
}

TEST (NoteEnding, ChangingARowsNoteLengthEndsItsHeldNoteAndIsOneUndoStep)
{
    NoteRowFixture f (ResponseMode::atOnce, NoteLength::held);
    EXPECT_EQ (f.play ({ in (press) }), (std::vector<std::string> { "on" }));

    const auto before = f.sent().size();
    // The row indices are chosen as a selection; row 0 holds a sounding note.
    f.session->setNoteLength ({ 0, 1 }, NoteLength::automatic);
    EXPECT_EQ (f.rows()[0].noteLength, NoteLength::automatic);
    // Exactly one message goes out, a Note Off for key 60 on channel 1.
    ASSERT_EQ (f.sent().size(), before + 1); // not left hanging
    EXPECT_EQ (f.sent().back(), (Bytes { 0x80, 60, 0 }));
    // The note has already ended, so the release has nothing left to answer.
    EXPECT_TRUE (f.play ({ in (release), wait (200) }).empty());

    // A single undo brings back the held length.
    ASSERT_TRUE (f.session->undo());
    EXPECT_EQ (f.rows()[0].noteLength, NoteLength::held);

    // Setting what is already there is no step.
    NoteRowFixture g (ResponseMode::atOnce, NoteLength::held);
    g.session->setNoteLength ({ 0 }, NoteLength::held);
    // The undo history still shows opening the preset as its last step, so no step was recorded.
    EXPECT_EQ (g.session->getUndoManager().getUndoDescription(), "Open");
    EXPECT_FALSE (g.session->isModified());
}

TEST (NoteEnding, QuickTapsOnAToggleRowStillAlternate)
{
    // A tap within one batch plays for the automatic length only on a held row;
    // a toggle row's taps go on switching it over.
    SessionFixture f;
    f.startWithOutput();
    auto state = twoRowPreset();
    state.rows[0].output = ccKey (21);
    // Row 0 sends CC 21 and is set to toggle.
    state.rows[0].shaping.toggle = true;
    ASSERT_TRUE (f.session->openPreset (f.writePreset (state, "toggle.velmarr.xml")));
    const auto before = f.sent().size();

    // Two taps, each pressed for 5 ms with 30 ms between them.
    for (int tap = 0; tap < 2; ++tap)
    {
        f.receive (press);
        f.advance (5);
        f.receive (release);
        f.advance (30);
    }

    auto sent = f.sent();
    // Drops what opening the preset sent, leaving only the taps' output.
    sent.erase (sent.begin(), sent.begin() + (std::ptrdiff_t) before);
    // The first tap switches on (127) and the second switches off (0), with nothing extra from an
    // automatic length.
    EXPECT_EQ (sent, (std::vector<Bytes> { { 0xB0, 21, 127 }, { 0xB0, 21, 0 } }));
}
