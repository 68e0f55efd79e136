/*
 * Checks that pass-through tracking sends each note release and sustain release to the channels
 * its press went to, and that releasing everything ends every held key and pedal exactly once. The
 * table test runs each case's steps in order against one SoundingNotes, so the state carried from
 * step to step is what each case exercises. play turns a step into either
 * forwardToPassthroughChannels or releaseAll and collects the bytes sent. The session tests drive
 * a SessionFixture through output changes, Master Keyboard changes, stopping, panic and preset
 * changes, then compare the bytes it sent.
 */
#include "SessionTestSupport.h"
#include "ShapingTestSupport.h"
#include "translation/NotePassthrough.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velmarr;
using namespace velmarr::testing;
using ::testing::ElementsAre;

namespace
{
using Channels = std::array<bool, 16>;

/** One step of a tracking case: the Master Keyboard channels, then a message in
    (or, with no bytes, everything sounding released), and the copies out.
*/
struct Step
{
    // Index 0 is MIDI channel 1: with only index 2 set, a status of 0x90 comes out as 0x92.
    Channels channels;
    Bytes in;
    // Expected copies in send order; empty when the step must produce nothing.
    std::vector<Bytes> out;
};

std::vector<Bytes> play (const Step& step, SoundingNotes& notes)
{
    // Flags are rebuilt on every step, so a case changes the Master Keyboard just by giving the
    // next step another array, while notes keeps what earlier steps pressed.
    PassthroughChannelFlags flags (step.channels);
    std::vector<Bytes> sent;
    const auto record = [&sent] (const juce::MidiMessage& m) { sent.push_back (bytesOf (m)); };

    // An empty message stands for release all, so a step never forwards a zero-length MIDI
    // message.
    if (step.in.empty())
        notes.releaseAll (record);
    else
        forwardToPassthroughChannels (juce::MidiMessage (step.in.data(), (int) step.in.size(), 0.0), flags, notes, record);

    return sent;
}
} // namespace

TEST (SoundingNotes, ReleasesGoWhereTheirPressWentAndReleaseAllLeavesNothing)
{
    // ch12 sets indexes 0 and 1, giving channels 1 and 2; the unset entries of each array are
    // false.
    const Channels ch1 { true }, ch12 { true, true }, ch3 { false, false, true };

    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    };

    // The incoming channel is ignored, so 0x95 is copied like 0x90. A tracked release, including a
    // Note On with velocity 0, which keeps its form, goes where its press went even after the
    // channels change. An untracked release and pitch bend go to the chosen channels, and
    // controller 7 is expected to give no copy. Release all sends velocity-0 Note Offs in press
    // order before the pedals. After it, each ended key or pedal swallows exactly one later
    // release, and a fresh press clears that mark.
    const Case cases[] = {
        { "two channels",
          { { ch12, { 0x90, 60, 100 }, { { 0x90, 60, 100 }, { 0x91, 60, 100 } } },
            { ch12, { 0x80, 60, 64 }, { { 0x80, 60, 64 }, { 0x81, 60, 64 } } } } },
        { "Master Keyboard changed while the key is down",
          { { ch1, { 0x90, 60, 100 }, { { 0x90, 60, 100 } } },
            { ch3, { 0x90, 62, 100 }, { { 0x92, 62, 100 } } },
            { ch3, { 0x80, 60, 0 }, { { 0x80, 60, 0 } } },
            { ch3, { 0x90, 62, 0 }, { { 0x92, 62, 0 } } } } },
        { "a release of a key pressed before is sent to the chosen channels",
          { { ch3, { 0x80, 61, 0 }, { { 0x82, 61, 0 } } } } },
        { "sustain held across a change",
          { { ch12, { 0xB0, 64, 127 }, { { 0xB0, 64, 127 }, { 0xB1, 64, 127 } } },
            { ch3, { 0xB0, 64, 0 }, { { 0xB0, 64, 0 }, { 0xB1, 64, 0 } } } } },
        { "release all: every held key, then the pedals",
          { { ch12, { 0x95, 36, 90 }, { { 0x90, 36, 90 }, { 0x91, 36, 90 } } },
            { ch3, { 0x95, 100, 90 }, { { 0x92, 100, 90 } } },
            { ch3, { 0xB5, 64, 100 }, { { 0xB2, 64, 100 } } },
            { ch3, {}, { { 0x80, 36, 0 }, { 0x81, 36, 0 }, { 0x82, 100, 0 }, { 0xB2, 64, 0 } } },
            { ch3, {}, {} } } },
        { "a key and the pedal released all at once owe no second release",
          { { ch1, { 0x90, 60, 100 }, { { 0x90, 60, 100 } } },
            { ch1, { 0xB0, 64, 127 }, { { 0xB0, 64, 127 } } },
            { ch1, {}, { { 0x80, 60, 0 }, { 0xB0, 64, 0 } } },
            { ch1, { 0x80, 60, 0 }, {} },
            { ch1, { 0xB0, 64, 0 }, {} },
            { ch1, { 0x80, 60, 0 }, { { 0x80, 60, 0 } } } } },
        { "a key pressed again after release all is released again",
          { { ch1, { 0x90, 60, 100 }, { { 0x90, 60, 100 } } },
            { ch1, {}, { { 0x80, 60, 0 } } },
            { ch1, { 0x90, 60, 90 }, { { 0x90, 60, 90 } } },
            { ch1, { 0x90, 60, 0 }, { { 0x90, 60, 0 } } } } },
        { "release all spares the keys it did not end",
          { { ch1, { 0x90, 60, 100 }, { { 0x90, 60, 100 } } },
            { ch1, { 0x80, 60, 0 }, { { 0x80, 60, 0 } } },
            { ch1, {}, {} },
            { ch1, { 0x80, 60, 0 }, { { 0x80, 60, 0 } } } } },
        { "other messages follow the chosen channels only",
          { { ch1, { 0x90, 60, 100 }, { { 0x90, 60, 100 } } },
            { ch3, { 0xE0, 0, 64 }, { { 0xE2, 0, 64 } } },
            { ch3, { 0xB0, 7, 100 }, {} } } },
    };

    // Each case starts from a fresh SoundingNotes, so no press leaks between cases; within a case
    // the steps share it and must run in order.
    for (const auto& c : cases)
    {
        SoundingNotes notes;

        // Step numbers in failure messages count from 1.
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ (play (c.steps[i], notes), c.steps[i].out) << c.what << ", step " << i + 1;

        // Whatever a case leaves held, one release all must leave nothing sounding; its output is
        // discarded because the steps have already checked it.
        notes.releaseAll ([] (const juce::MidiMessage&) {});
        EXPECT_TRUE (notes.isSilent()) << c.what;
    }
}

TEST (SoundingNotes, TheReleaseOfAKeyReleaseAllEndedCountsAsHandled)
{
    // Handled on the MIDI thread, so that the message thread does not copy it either.
    SoundingNotes notes;
    // Only channel 1 is chosen, so each message gives one copy.
    PassthroughChannelFlags flags (Channels { true });
    int copies = 0;
    const auto count = [&copies] (const juce::MidiMessage&) { ++copies; };

    forwardToPassthroughChannels (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), flags, notes, count);
    notes.releaseAll (count);
    // The swallowed release still returns true; copies stays at 2, one from the Note On and one
    // from release all.
    EXPECT_TRUE (forwardToPassthroughChannels (juce::MidiMessage::noteOff (1, 60), flags, notes, count));
    EXPECT_EQ (copies, 2);
}

//==============================================================================
TEST (SessionStuckNotes, ChangingTheOutputReleasesHeldNotesOnTheOldDevice)
{
    SessionFixture f;
    f.startWithOutput();
    // Channels 1 and 2 are chosen, so each press and pedal is copied twice.
    f.session->setPassthroughChannels ({ true, true });

    f.receive ({ 0x90, 60, 100 }); // passed through on the message thread, as no hook did
    f.receive ({ 0xB0, 64, 127 });
    // Choosing no device releases what the old one holds: the Note Offs on both channels first,
    // then the sustain pedal on both, each with value 0.
    f.session->chooseOutputDevice ({});

    EXPECT_THAT (f.sent(), ElementsAre ((Bytes { 0x90, 60, 100 }), (Bytes { 0x91, 60, 100 }),
                                        (Bytes { 0xB0, 64, 127 }), (Bytes { 0xB1, 64, 127 }),
                                        (Bytes { 0x80, 60, 0 }), (Bytes { 0x81, 60, 0 }),
                                        (Bytes { 0xB0, 64, 0 }), (Bytes { 0xB1, 64, 0 })));
}

TEST (SessionStuckNotes, MasterKeyboardChangeWhileHeldAndQuittingReleaseEverything)
{
    SessionFixture f;
    f.startWithOutput();

    // Both keys are expected to sound on channel 1 before the change, as the release of 60 after
    // it shows.
    f.receive ({ 0x90, 60, 100 });
    f.receive ({ 0x90, 64, 100 });
    f.session->setPassthroughChannels ({ false, false, true });
    f.receive ({ 0x80, 60, 0 }); // to channel 1, where it sounds
    EXPECT_EQ (f.sent().back(), (Bytes { 0x80, 60, 0 }));

    // Stopping releases key 64, which is still down on channel 1; that release is the last message
    // sent.
    f.stop();
    EXPECT_EQ (f.sent().back(), (Bytes { 0x80, 64, 0 }));
}

TEST (SessionStuckNotes, AfterPanicTheReleaseOfAnEndedKeyIsNotPassedThroughAgain)
{
    SessionFixture f;
    f.startWithOutput();

    f.receive ({ 0x90, 60, 100 }); // passed through on the message thread
    f.session->panic();
    // Output up to and including the panic is cut off below, leaving only what the following
    // receives produce.
    const auto before = f.sent().size();

    // Copied by the message thread, as no hook did: once.
    f.receive ({ 0x80, 60, 0 });
    // A fresh key after the panic is tracked normally, so both its press and its release pass
    // through.
    f.receive ({ 0x90, 62, 100 });
    f.receive ({ 0x80, 62, 0 });

    auto sent = f.sent();
    sent.erase (sent.begin(), sent.begin() + (std::ptrdiff_t) before);
    EXPECT_THAT (sent, ElementsAre ((Bytes { 0x90, 62, 100 }), (Bytes { 0x80, 62, 0 })));
}

TEST (SessionStuckNotes, PanicReleasesTrackedAndPendingNotesThenEveryChannel)
{
    SessionFixture f;
    f.startWithOutput();
    ASSERT_TRUE (f.session->openPreset (f.writePreset (twoRowPreset(), "two.velmarr.xml")));

    f.receive ({ 0x90, 36, 100 }); // a row's Note On, with its automatic Note Off pending
    f.advance (20);
    f.receive ({ 0x90, 50, 90 }); // held through pass-through
    const auto before = f.sent().size();

    f.session->panic();

    auto sent = f.sent();
    sent.erase (sent.begin(), sent.begin() + (std::ptrdiff_t) before);
    // One Note Off for the held pass-through key, one for the row's pending automatic Note Off,
    // then two controllers for each of the 16 channels: 2 + 32.
    ASSERT_EQ (sent.size(), 2u + 32u);
    // The tracked key is released before the pending one.
    EXPECT_EQ (sent[0], (Bytes { 0x80, 50, 0 }));
    EXPECT_EQ (sent[1], (Bytes { 0x80, 60, 0 }));

    for (int channel = 0; channel < 16; ++channel)
    {
        // For channel index 3 the pair sits at 8 and 9 with status 0xB3: controller 123, then the
        // sustain pedal 64, both with value 0.
        EXPECT_EQ (sent[2 + 2 * (size_t) channel], (Bytes { (juce::uint8) (0xB0 + channel), 123, 0 }));
        EXPECT_EQ (sent[3 + 2 * (size_t) channel], (Bytes { (juce::uint8) (0xB0 + channel), 64, 0 }));
    }

    // The pending Note Off went out with the panic, so nothing is left to send later.
    EXPECT_TRUE (f.session->getOutputConnection().getPendingNoteOffs().empty());
}

TEST (StuckNotes, NewAndOpenEndEveryLatchedNote)
{
    struct Case
    {
        const char* what;
        // Each case makes one preset change; same holds the toggle rows, other a different preset.
        std::function<void (SessionFixture&, const juce::File& same, const juce::File& other)> change;
    };

    const Case cases[] = {
        { "Open of a preset with the same toggle rows", [] (auto& f, auto& same, auto&) { ASSERT_TRUE (f.session->openPreset (same)); } },
        { "Open of another preset", [] (auto& f, auto&, auto& other) { ASSERT_TRUE (f.session->openPreset (other)); } },
        { "New", [] (auto& f, auto&, auto&) { f.session->newPreset(); } },
    };

    for (const auto& c : cases)
    {
        SessionFixture f;
        f.startWithOutput();

        PresetState toggles;
        // Row 0 maps key 36 to note 60 and row 1 maps key 38 to 62, both with a fixed value.
        toggles.rows[0] = shapedRow (noteKey (36), noteKey (60), OutputValueMode::Fixed, {});
        toggles.rows[1] = shapedRow (noteKey (38), noteKey (62), OutputValueMode::Fixed, {});
        toggles.rows[0].shaping.toggle = toggles.rows[1].shaping.toggle = true;
        const auto same = f.writePreset (toggles, "toggles.velmarr.xml");
        const auto other = f.writePreset (twoRowPreset(), "other.velmarr.xml");
        ASSERT_TRUE (f.session->openPreset (same));

        f.receive ({ 0x90, 36, 100 }); // two strokes: each its own batch
        f.advance (20);
        f.receive ({ 0x90, 38, 100 });
        f.advance (20);
        // Both rows must be latched before the change, or the later checks would pass with nothing
        // to end.
        ASSERT_TRUE (f.session->getEngine().isToggledOn (0) && f.session->getEngine().isToggledOn (1)) << c.what;

        // Even reopening the same preset must end the latched notes, with Note Offs for 60 and 62
        // and no row left toggled on.
        c.change (f, same, other);
        const auto sent = f.sent();
        EXPECT_TRUE (contains (sent, { 0x80, 60, 0 }) && contains (sent, { 0x80, 62, 0 })) << c.what;
        EXPECT_FALSE (f.session->getEngine().isToggledOn (0) || f.session->getEngine().isToggledOn (1)) << c.what;
    }
}
