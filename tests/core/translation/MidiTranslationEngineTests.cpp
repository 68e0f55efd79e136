/*
 * Exercises the translation core in layers: buildOutputs turning one classified event into output
 * bytes for each type and value mode, findBestMatch choosing a row from a batch of events, and
 * makeSelectToSendEvent, then MidiTranslationEngine driven through a fixture whose clock and
 * ManualBatchTimer move together. Incoming bytes go through classified, which parses them with
 * classifyMidiMessage; outputs come back through onOutputMessage as int vectors, so expected sends
 * can be written as brace lists. The engine tests cover batching after a 20 ms quiet interval, the
 * batch cap, listening channels, pass-through offers, row selection, learn gestures with their 350
 * ms window, and Select to Send. The last test uses the engine's default timer on the real message
 * loop.
 */
#include "ManualBatchTimer.h"

#include <gtest/gtest.h>

using velmarr::Mapping;
using velmarr::MidiMessageEvent;
using velmarr::MidiMessageKey;
using velmarr::MidiMessageType;
using velmarr::MidiTranslationEngine;
using velmarr::OutputValueMode;

namespace
{
using Bytes = std::vector<int>;

// Builds a MidiMessage with timestamp 0 from the listed bytes, narrowing each int to a uint8 first
// because the constructor reads raw bytes.
juce::MidiMessage raw (const Bytes& bytes)
{
    std::vector<juce::uint8> data (bytes.begin(), bytes.end());
    return juce::MidiMessage (data.data(), (int) data.size(), 0.0);
}

// Fails the current test without stopping it when the bytes cannot be classified, then returns a
// default event so the remaining checks of the case still run.
MidiMessageEvent classified (const Bytes& bytes)
{
    auto event = velmarr::classifyMidiMessage (raw (bytes));
    EXPECT_TRUE (event.has_value());
    return event.value_or (MidiMessageEvent {});
}

// Copies the raw bytes into ints so a send can be compared with a brace list of expected bytes.
Bytes bytesOf (const juce::MidiMessage& m)
{
    return Bytes (m.getRawData(), m.getRawData() + m.getRawDataSize());
}

std::vector<Bytes> bytesOf (const std::vector<juce::MidiMessage>& messages)
{
    std::vector<Bytes> result;

    for (const auto& m : messages)
        result.push_back (bytesOf (m));

    return result;
}

// A row with only input, output and value mode set, Fixed by default, so a controller output sends
// its key's own value, as in "cc to cc, fixed" where cc (20) sends 20.
Mapping row (MidiMessageKey input, MidiMessageKey output, OutputValueMode mode = OutputValueMode::Fixed)
{
    Mapping m;
    m.input = input;
    m.output = output;
    m.valueMode = mode;
    return m;
}

// Channels count from 1; the last key field stays empty for these types, and only the SysEx key in
// the matching test fills it.
MidiMessageKey note (int n, int channel = 1) { return { MidiMessageType::Note, n, channel, {} }; }
MidiMessageKey cc (int n, int channel = 1) { return { MidiMessageType::CC, n, channel, {} }; }
// Program keys count from 1: pc (3) matches the data byte 2, and pc (5, 2) sends 0xC1 4.
MidiMessageKey pc (int n, int channel = 1) { return { MidiMessageType::PC, n, channel, {} }; }
}

//==============================================================================
TEST (TranslationOutputs, EveryOutputTypeAndValueMode)
{
    // Shorthand for cases that send the input's value instead of the row's.
    const auto input = OutputValueMode::InputValue;

    struct Case
    {
        const char* what;
        Mapping mapping;
        Bytes incoming;
        std::vector<Bytes> expected;
    };

    // A program output counts from 1, so "note number to program" sends note 36 as program byte
    // 35, and "note 0 to program" holds at 0. A release sent to a controller or program output
    // sends nothing. Without numberFromRow, "cc to cc, input value" keeps the input's controller
    // number 7. Pitch bend carries no data value, so cc (30) falls back to its own 30.
    const Case cases[] = {
        { "note to note, press", row (note (36), note (60)), { 0x90, 36, 100 }, { { 0x90, 60, 100 } } },
        { "note to note, release", row (note (36), note (60)), { 0x80, 36, 64 }, { { 0x80, 60, 0 } } },
        { "note on velocity 0 releases", row (note (36), note (60), input), { 0x90, 36, 0 }, { { 0x80, 60, 0 } } },
        { "note output on channel 16", row (note (36), note (60, 16)), { 0x90, 36, 5 }, { { 0x9F, 60, 5 } } },
        { "cc drives note velocity", row (cc (7), note (50)), { 0xB0, 7, 33 }, { { 0x90, 50, 33 } } },
        { "note to fixed cc", row (note (36), cc (20)), { 0x90, 36, 100 }, { { 0xB0, 20, 20 } } },
        { "note release to cc", row (note (36), cc (20)), { 0x80, 36, 0 }, {} },
        { "note to cc, input value", row (note (36), cc (20), input), { 0x90, 36, 100 }, { { 0xB0, 20, 100 } } },
        { "cc to cc, input value", row (cc (7), cc (20), input), { 0xB0, 7, 90 }, { { 0xB0, 7, 90 } } },
        { "cc to cc, fixed", row (cc (7), cc (20)), { 0xB0, 7, 90 }, { { 0xB0, 20, 20 } } },
        { "program to fixed program", row (pc (3), pc (5, 2)), { 0xC0, 2 }, { { 0xC1, 4 } } },
        { "program passes through", row (pc (10), pc (5), input), { 0xC0, 9 }, { { 0xC0, 9 } } },
        { "program 128", row (pc (128), pc (1), input), { 0xC0, 127 }, { { 0xC0, 127 } } },
        { "note number to program", row (note (36), pc (5), input), { 0x90, 36, 1 }, { { 0xC0, 35 } } },
        { "note 0 to program", row (note (0), pc (5), input), { 0x90, 0, 1 }, { { 0xC0, 0 } } },
        { "note release to program", row (note (36), pc (5)), { 0x80, 36, 0 }, {} },
        { "pitch bend to cc, no data", row ({ MidiMessageType::PitchBend, 0, 1, {} }, cc (30), input), { 0xE0, 0, 64 }, { { 0xB0, 30, 30 } } },
        { "input does not match", row (note (36), note (60)), { 0x90, 37, 100 }, {} },
        { "other channel does not match", row (note (36), note (60)), { 0x91, 36, 100 }, {} },
        { "unsupported output type", row (note (36), { MidiMessageType::SysEx, 0, 1, {} }), { 0x90, 36, 100 }, {} },
    };

    for (const auto& c : cases)
    {
        const auto messages = velmarr::buildOutputs (c.mapping, classified (c.incoming));
        EXPECT_EQ (bytesOf (messages), c.expected) << c.what;

        // Every built message must have timestamp 0.
        for (const auto& m : messages)
            EXPECT_EQ (m.getTimeStamp(), 0.0) << c.what;
    }

    // A default Mapping has no input, so nothing is built, even for a plain note on.
    Mapping withoutInput;
    EXPECT_TRUE (velmarr::buildOutputs (withoutInput, classified ({ 0x90, 60, 100 })).empty());
}

TEST (TranslationOutputs, OutOfRangeOutputValuesAreLimited)
{
    // Each part is limited to its range: channel 40 becomes 16 (status 0xBF), and both controller
    // 200 and fixed value 200 become 127.
    auto mapping = row (note (36), cc (200, 40));
    EXPECT_EQ (bytesOf (velmarr::buildOutputs (mapping, classified ({ 0x90, 36, 100 }))), (std::vector<Bytes> { { 0xBF, 127, 127 } }));

    // Channel 0 becomes 1, and program 0 stays at data byte 0.
    mapping.output = pc (0, 0);
    EXPECT_EQ (bytesOf (velmarr::buildOutputs (mapping, classified ({ 0x90, 36, 100 }))), (std::vector<Bytes> { { 0xC0, 0 } }));

    auto event = classified ({ 0x90, 36, 100 });
    // An event value of 400 is limited to velocity 127, and note -3 is limited to note 0.
    event.dataValue = 400;
    mapping.output = note (-3);
    EXPECT_EQ (bytesOf (velmarr::buildOutputs (mapping, event)), (std::vector<Bytes> { { 0x90, 0, 127 } }));
}

TEST (TranslationMatching, MostSignificantTypeThenLatestThenLowestRow)
{
    // rows[2] and rows[9] both take cc 16, so a controller event must resolve to rows[2], the
    // lower one; rows[50] takes the SysEx message F0 01 F7.
    std::vector<Mapping> rows (127);
    rows[4] = row (note (36), note (60));
    rows[9] = row (cc (16), cc (20), OutputValueMode::InputValue);
    rows[2] = row (cc (16), note (61));
    rows[50] = row ({ MidiMessageType::SysEx, velmarr::sysExValue ("01"), 1, "01" }, note (62));
    rows[5] = row (note (38), note (63));

    const auto noteOn = classified ({ 0x90, 36, 100 });
    const auto ccFirst = classified ({ 0xB0, 16, 10 });
    const auto ccLater = classified ({ 0xB0, 16, 99 });
    const auto sysEx = classified ({ 0xF0, 0x01, 0xF7 });
    const auto stranger = classified ({ 0xB0, 17, 1 });
    const auto noteOff = classified ({ 0x80, 36, 0 });
    const auto noteOnZero = classified ({ 0x90, 36, 0 });
    const auto otherNoteOff = classified ({ 0x80, 38, 0 });

    struct Case
    {
        const char* what;
        std::vector<MidiMessageEvent> events;
        std::optional<int> row;
        int data;
    };
    // The ranking is SysEx, then controller, then note. Within a type the latest event wins, so {
    // ccFirst, ccLater } gives data 99. A press outranks its own release, but the release of
    // another key (38) comes later and selects rows[5] with data 0.
    const Case cases[] = {
        { "cc outranks an earlier note", { noteOn, ccFirst }, 2, 10 },
        { "cc outranks a later note", { ccFirst, noteOn }, 2, 10 },
        { "later of two equal types wins", { ccFirst, ccLater, noteOn }, 2, 99 },
        { "sysex outranks everything", { ccLater, sysEx, noteOn }, 50, 0 },
        { "unmatched events are ignored", { stranger, noteOn }, 4, 100 },
        { "nothing matches", { stranger }, std::nullopt, 0 },
        { "no events", {}, std::nullopt, 0 },
        { "a tap translates its press", { noteOn, noteOff }, 4, 100 },
        { "also when released by velocity 0", { noteOn, noteOnZero }, 4, 100 },
        { "a release alone is translated", { noteOff }, 4, 0 },
        { "a press after a release wins anyway", { noteOff, noteOn }, 4, 100 },
        { "another key's release stays latest", { noteOn, otherNoteOff }, 5, 0 },
    };

    for (const auto& c : cases)
    {
        // findBestMatch returns the winning row and event; nullopt covers both an empty batch and
        // a batch in which nothing matches.
        const auto match = velmarr::findBestMatch (rows, c.events);
        ASSERT_EQ (match.has_value(), c.row.has_value()) << c.what;

        if (match.has_value())
        {
            EXPECT_EQ (match->row, *c.row) << c.what;
            EXPECT_EQ (match->event.dataValue, c.data) << c.what;
        }
    }
}

TEST (TranslationSelectToSendEvent, UsesTheInputAndTheOutputValue)
{
    // The event is built from the row's input key at full velocity (0x92 is channel 3), with the
    // output's value 60 as its data, so buildOutputs sends 60 as the velocity.
    auto mapping = row (note (36, 3), note (60));
    auto event = velmarr::makeSelectToSendEvent (mapping);
    EXPECT_TRUE (velmarr::sameKey (event, note (36, 3)));
    EXPECT_EQ (event.dataValue, 60);
    EXPECT_TRUE (event.hasDataValue);
    EXPECT_EQ (bytesOf (event.message), (Bytes { 0x92, 36, 127 }));
    EXPECT_EQ (bytesOf (velmarr::buildOutputs (mapping, event)), (std::vector<Bytes> { { 0x90, 60, 60 } }));

    // pc (200) gives a data value of 128, the largest program number.
    mapping = row (cc (7), pc (200));
    event = velmarr::makeSelectToSendEvent (mapping);
    EXPECT_EQ (event.dataValue, 128);
    EXPECT_EQ (bytesOf (event.message), (Bytes { 0xF0, 0xF7 }));

    // With no input, the event falls back to note 60 on channel 1, and buildOutputs still sends
    // nothing for the row.
    Mapping withoutInput;
    event = velmarr::makeSelectToSendEvent (withoutInput);
    EXPECT_TRUE (velmarr::sameKey (event, note (60)));
    EXPECT_TRUE (velmarr::buildOutputs (withoutInput, event).empty());
}

//==============================================================================
class TranslationEngine : public ::testing::Test
{
protected:
    // The engine gets only a ManualBatchTimer and a clock that reads now. Every callback is
    // recorded, so tests can count refreshes and saves and keep sends apart from pass-through
    // offers.
    TranslationEngine()
    {
        auto manual = std::make_unique<velmarr::ManualBatchTimer>();
        timer = manual.get();
        engine = std::make_unique<MidiTranslationEngine> (std::move (manual), [this] { return now; });

        engine->onOutputMessage = [this] (const juce::MidiMessage& m) { output.push_back (bytesOf (m)); };
        engine->onPassThrough = [this] (const MidiMessageEvent& e) { passedThrough.push_back (bytesOf (e.message)); };
        engine->onRefresh = [this] { ++refreshes; };
        engine->onSave = [this] { ++saves; };
    }

    // alreadyPassedThrough marks a message the MIDI thread has already forwarded; the engine does
    // not offer such a message again.
    void receive (const Bytes& bytes, bool alreadyPassedThrough = false)
    {
        engine->handleIncomingEvent (classified (bytes), alreadyPassedThrough);
    }

    // Time passes for the clock and the batch timer alike.
    void advance (int milliseconds)
    {
        // The addition is unsigned 32-bit, so now may wrap past zero, which the clock-wrap test
        // relies on.
        now += (juce::uint32) milliseconds;
        timer->elapse (milliseconds);
    }

    std::vector<Bytes> takeOutput()
    {
        // A moved-from vector is valid but unspecified, so output is cleared explicitly before the
        // next sends.
        auto taken = std::move (output);
        output.clear();
        return taken;
    }

    // The messages learned into a row, read straight from the model.
    const std::vector<MidiMessageEvent>& stroke (int row) const { return engine->getModel().rows[(size_t) row].stroke; }

    juce::uint32 now = 5000;
    velmarr::ManualBatchTimer* timer = nullptr;
    std::unique_ptr<MidiTranslationEngine> engine;
    std::vector<Bytes> output, passedThrough;
    int refreshes = 0, saves = 0;
};

TEST_F (TranslationEngine, PadSendingNoteAndControllerTranslatesThroughTheControllerRow)
{
    engine->getModel().rows[0] = row (note (36), note (60));
    engine->getModel().rows[1] = row (cc (16), cc (20), OutputValueMode::InputValue);

    // A note, then a controller 3 ms later: the controller restarts the 20 ms timer, so 19 ms
    // after it nothing has gone out. At 20 ms the batch goes through rows[1], because a controller
    // outranks a note. The output keeps input number 16 since the row lacks numberFromRow.
    receive ({ 0x90, 36, 100 });
    advance (3);
    receive ({ 0xB0, 16, 127 });
    EXPECT_TRUE (timer->isRunning());
    EXPECT_EQ (timer->getInterval(), 20);

    advance (19);
    EXPECT_TRUE (output.empty());
    advance (1);
    EXPECT_EQ (takeOutput(), (std::vector<Bytes> { { 0xB0, 16, 127 } }));
    EXPECT_TRUE (engine->getPendingEvents().empty());

    advance (100);
    // The release forms a batch of its own and reaches rows[0] as note off 60.
    receive ({ 0x80, 36, 0 });
    advance (20);
    EXPECT_EQ (takeOutput(), (std::vector<Bytes> { { 0x80, 60, 0 } }));
    EXPECT_TRUE (passedThrough.empty()); // matched messages are never passed through here
}

TEST_F (TranslationEngine, QuickTapWithinOneBatchTranslatesItsPress)
{
    struct Case
    {
        const char* what;
        MidiMessageKey output;
        Bytes release;
        Bytes expected;
    };
    const Case cases[] = {
        { "note output", note (60), { 0x80, 36, 0 }, { 0x90, 60, 100 } },
        { "controller output", cc (20), { 0x80, 36, 0 }, { 0xB0, 20, 20 } },
        { "program output", pc (5), { 0x80, 36, 0 }, { 0xC0, 4 } },
        { "released by velocity 0", cc (20), { 0x90, 36, 0 }, { 0xB0, 20, 20 } },
    };

    for (const auto& c : cases)
    {
        engine->getModel().rows[0] = row (note (36), c.output);

        // Press and release land 4 ms apart in one batch. The press wins, so even outputs that
        // send nothing on a release send exactly once.
        receive ({ 0x90, 36, 100 });
        advance (4);
        receive (c.release);
        advance (20);
        EXPECT_EQ (takeOutput(), (std::vector<Bytes> { c.expected })) << c.what;
    }
}

TEST_F (TranslationEngine, BurstFiresOnce20MsAfterItsLastMessage)
{
    engine->getModel().rows[3] = row (cc (7), cc (7), OutputValueMode::InputValue);

    // Five values 15 ms apart: each one restarts the timer before it can fire. Nothing goes out
    // until 15 + 5 = 20 ms after the last value, and then only the latest value, 50.
    for (int value = 10; value <= 50; value += 10)
    {
        receive ({ 0xB0, 7, value });
        advance (15);
        EXPECT_TRUE (output.empty());
    }

    advance (5);
    EXPECT_EQ (takeOutput(), (std::vector<Bytes> { { 0xB0, 7, 50 } }));
    EXPECT_EQ (timer->getStartCount(), 5);
    EXPECT_FALSE (timer->isRunning());

    advance (100);
    EXPECT_TRUE (output.empty());
}

TEST_F (TranslationEngine, AStreamThatNeverPausesClosesItsBatchWhenFull)
{
    // A flood of a mapped controller, every message within the batch interval
    // of the one before: the batch closes when full instead of growing.
    engine->getModel().rows[3] = row (cc (7), cc (7), OutputValueMode::InputValue);
    // Whenever the pending batch reaches this size it runs at once. After 2 * full + 10 messages,
    // two batches have gone out, each sending its last value, and 10 messages wait for the timer.
    const auto full = (int) MidiTranslationEngine::maximumBatchEvents;

    for (int i = 0; i < 2 * full + 10; ++i)
    {
        receive ({ 0xB0, 7, i % 128 });
        ASSERT_LT (engine->getPendingEvents().size(), MidiTranslationEngine::maximumBatchEvents);
    }

    EXPECT_EQ (takeOutput(), (std::vector<Bytes> { { 0xB0, 7, (full - 1) % 128 }, { 0xB0, 7, (2 * full - 1) % 128 } }));
    EXPECT_EQ (engine->getPendingEvents().size(), 10u);

    advance (20);
    EXPECT_EQ (takeOutput(), (std::vector<Bytes> { { 0xB0, 7, (2 * full + 9) % 128 } }));
}

TEST_F (TranslationEngine, BatchWithoutAnOutputSenderIsDiscarded)
{
    engine->getModel().rows[0] = row (note (36), note (60));

    // With no output sender, the batch still runs and is emptied when the timer fires; it sends
    // nothing and offers nothing for pass-through.
    engine->onOutputMessage = nullptr;
    receive ({ 0x90, 36, 90 });
    EXPECT_NO_THROW (advance (20));
    EXPECT_TRUE (engine->getPendingEvents().empty());
    EXPECT_TRUE (passedThrough.empty()); // a row's output is never a pass-through

    // An empty batch does nothing.
    engine->runBatch();
    // Checks that the explicit runBatch on an empty batch sent nothing.
    EXPECT_TRUE (output.empty());
}

TEST_F (TranslationEngine, ListeningChannelsFilterOnlyUnmatchedMessages)
{
    // Only channel 1 (index 0) is listened to; 0x94 below is channel 5, where rows[7] takes note
    // 40.
    std::array<bool, 16> channels {};
    channels[0] = true;
    engine->setListeningChannels (channels);
    engine->getModel().rows[7] = row (note (40, 5), note (41));
    // Learning on row 20 shows which messages get learned; refreshes are reset after the click's
    // own refresh.
    engine->learnClicked (20);
    refreshes = 0;

    // Unmatched on an unlistened channel: only offered for pass-through.
    receive ({ 0x94, 50, 100 });
    EXPECT_EQ (passedThrough, (std::vector<Bytes> { { 0x94, 50, 100 } }));
    EXPECT_TRUE (stroke (20).empty());
    EXPECT_EQ (engine->getModel().learningRow, std::optional<int> (20));
    // An unlistened, unmatched message is not learned and causes no refresh, yet learning stays on
    // row 20.
    EXPECT_EQ (refreshes, 0);

    // Matched on an unlistened channel: translated (and learned, since a row is learning).
    passedThrough.clear();
    receive ({ 0x94, 40, 100 });
    advance (20);
    EXPECT_EQ (takeOutput(), (std::vector<Bytes> { { 0x90, 41, 100 } }));
    EXPECT_EQ (stroke (20).size(), 1u);
    EXPECT_TRUE (passedThrough.empty());

    // Channel-less messages are always listened to.
    engine->learnClicked (30);
    receive ({ 0xFA });
    EXPECT_EQ (stroke (30).size(), 1u);
}

TEST_F (TranslationEngine, OnlyUnmatchedMessagesNotPassedThroughAreOffered)
{
    engine->getModel().rows[0] = row (note (36), note (60));

    receive ({ 0x95, 37, 100 });       // unmatched note
    receive ({ 0x95, 38, 100 }, true); // already forwarded on the MIDI thread
    receive ({ 0xC5, 3 });             // the owner decides what is eligible
    receive ({ 0x90, 36, 100 });       // matched: translated, not offered

    EXPECT_EQ (passedThrough, (std::vector<Bytes> { { 0x95, 37, 100 }, { 0xC5, 3 } }));
}

TEST_F (TranslationEngine, MatchedMessageSelectsItsRowWhenNotLearning)
{
    // rows[12] and rows[40] both take cc 5. The lower row is selected, and each listened message
    // costs one refresh and no save.
    engine->getModel().rows[12] = row (cc (5), cc (5));
    engine->getModel().rows[40] = row (cc (5), cc (6));

    receive ({ 0xB0, 5, 1 });
    EXPECT_EQ (engine->getModel().selectedRow, 12);
    EXPECT_EQ (refreshes, 1);

    receive ({ 0xB0, 9, 1 }); // listened but unmatched: refresh, selection unchanged
    EXPECT_EQ (engine->getModel().selectedRow, 12);
    EXPECT_EQ (refreshes, 2);
    EXPECT_EQ (saves, 0);
}

TEST_F (TranslationEngine, LearnGestureStartsOnlyWithAPressAndFillsOneRowPerGesture)
{
    // The click refreshes once; learning then waits on row 5 for a press.
    engine->learnClicked (5);
    EXPECT_EQ (engine->getModel().learningRow, std::optional<int> (5));
    EXPECT_EQ (refreshes, 1);

    receive ({ 0x80, 36, 0 }); // a release cannot start a gesture
    receive ({ 0x90, 36, 0 }); // nor can a Note On with velocity 0
    EXPECT_TRUE (stroke (5).empty());
    EXPECT_FALSE (engine->getStrokeRow().has_value());
    EXPECT_EQ (saves, 0);

    // The first press starts the gesture on row 5, moves learning and selection on to row 6, and
    // saves once.
    receive ({ 0x90, 36, 100 });
    EXPECT_EQ (stroke (5).size(), 1u);
    EXPECT_EQ (engine->getModel().learningRow, std::optional<int> (6));
    EXPECT_EQ (engine->getModel().selectedRow, 6);
    EXPECT_EQ (engine->getStrokeRow(), std::optional<int> (5));
    EXPECT_EQ (saves, 1);

    // Each message within 350 ms of the one before extends the stroke, releases included.
    advance (300);
    receive ({ 0xB0, 16, 127 });
    advance (300);
    receive ({ 0x80, 36, 0 });
    // Exactly 350 ms still extends the stroke. The repeated controller is not added again and
    // causes no save, which leaves three messages and three saves.
    advance (350);
    receive ({ 0xB0, 16, 127 }); // same message again: kept once
    EXPECT_EQ (stroke (5).size(), 3u);
    EXPECT_TRUE (stroke (6).empty());
    EXPECT_EQ (saves, 3); // each message added to the stroke is kept

    // After a 351 ms pause the next message starts the next row's stroke.
    advance (351);
    // 351 ms is past the window, so this message fills row 6, and learning moves on to row 7.
    receive ({ 0xB0, 17, 5 });
    EXPECT_EQ (stroke (5).size(), 3u);
    ASSERT_EQ (stroke (6).size(), 1u);
    EXPECT_EQ (stroke (6)[0].value, 17);
    EXPECT_EQ (engine->getModel().learningRow, std::optional<int> (7));
    EXPECT_EQ (saves, 4);

    // The learned row has no input yet, so it translates nothing.
    advance (1000);
    // Clicking Learn on the row that is learning stops learning.
    engine->learnClicked (7);
    EXPECT_FALSE (engine->getModel().learningRow.has_value());
    receive ({ 0x90, 36, 100 });
    advance (20);
    EXPECT_TRUE (output.empty());

    // After row 5 takes cc 16 as its input, a controller value of 64 comes out as velocity 64 on
    // note 60.
    EXPECT_EQ (engine->getModel().assignInputFromMessage ({ 5 }, classified ({ 0xB0, 16, 1 })), 1);
    receive ({ 0xB0, 16, 64 });
    advance (20);
    EXPECT_EQ (takeOutput(), (std::vector<Bytes> { { 0x90, 60, 64 } }));
}

TEST_F (TranslationEngine, LearningEndsAfterTheLastRow)
{
    // 126 is the last of the 127 rows, so the first press learns into it and ends learning at
    // once, with no row left to move to.
    engine->learnClicked (126);
    receive ({ 0x90, 36, 100 });
    EXPECT_FALSE (engine->getModel().learningRow.has_value());
    EXPECT_EQ (stroke (126).size(), 1u);
    EXPECT_EQ (saves, 1);

    // The gesture still collects within its window; nothing after it is learned.
    advance (100);
    // 100 ms later is still inside the window, so row 126's gesture takes this message too. 400 ms
    // after that the gesture is over, and nothing more is learned.
    receive ({ 0x90, 38, 100 });
    EXPECT_EQ (stroke (126).size(), 2u);
    EXPECT_EQ (saves, 2);
    advance (400);
    receive ({ 0x90, 40, 100 });
    EXPECT_EQ (stroke (126).size(), 2u);
    EXPECT_EQ (saves, 2);
}

TEST_F (TranslationEngine, AStrokeEndsItsGestureWhenFull)
{
    // A device that never pauses, each message new: the stroke stops at the
    // cap, and what follows starts the next row's gesture as after a pause.
    const auto cap = (int) velmarr::maximumStrokeMessages;
    // Each SysEx message carries its index as two seven-bit bytes, so every message is new and
    // none is dropped as a repeat. At 1 ms apart, no pause ends the gesture.
    engine->learnClicked (3);

    for (int i = 0; i < cap + 10; ++i)
    {
        receive ({ 0xF0, 0x7D, (i >> 7) & 0x7F, i & 0x7F, 0xF7 });
        advance (1);
    }

    // Row 3 stops at the cap, and the following 10 messages go to row 4, which becomes the stroke
    // row while learning moves to row 5.
    ASSERT_EQ (stroke (3).size(), (size_t) cap);
    ASSERT_EQ (stroke (4).size(), 10u);
    EXPECT_EQ (stroke (4).front().signature, "7D 02 00"); // message number cap, the first left out of row 3
    EXPECT_EQ (engine->getStrokeRow(), std::optional<int> (4));
    EXPECT_EQ (engine->getModel().learningRow, std::optional<int> (5));

    // Learning stopped: a full stroke takes nothing more, and nothing follows it.
    engine->learnClicked (5);
    // Learning stops and restarts on row 126. The first press starts its gesture; the cap + 4
    // presses after it have distinct note and velocity, and once the stroke is full the gesture
    // ends with no row to move on to.
    engine->learnClicked (126);
    receive ({ 0x90, 1, 1 });

    for (int i = 1; i < cap + 5; ++i)
        receive ({ 0x90, i % 128, 1 + i / 128 });

    EXPECT_EQ (stroke (126).size(), (size_t) cap);
    EXPECT_FALSE (engine->getStrokeRow().has_value());
    EXPECT_FALSE (engine->getModel().learningRow.has_value());
}

TEST_F (TranslationEngine, LearnButtonEndsTheGestureAndWindowSurvivesClockWrap)
{
    // This is 256 ms below the top of the 32-bit clock. After the 0x150 step the clock reads 0x50,
    // and the window must still measure 336 ms across the wrap.
    now = 0xFFFFFF00u;
    engine->learnClicked (0);
    receive ({ 0x90, 36, 100 });
    advance (0x150); // wraps past zero, 336 ms later
    receive ({ 0x90, 37, 100 });
    EXPECT_EQ (stroke (0).size(), 2u);

    // Clicking Learn drops the gesture: the next message starts a new one at once.
    engine->learnClicked (10);
    EXPECT_FALSE (engine->getStrokeRow().has_value());
    advance (10);
    receive ({ 0x90, 38, 100 });
    EXPECT_EQ (stroke (0).size(), 2u);
    EXPECT_EQ (stroke (10).size(), 1u);
    // Learning moves on from row 10 to row 11, not from the earlier row 0.
    EXPECT_EQ (engine->getModel().learningRow, std::optional<int> (11));
}

TEST_F (TranslationEngine, SelectToSendSendsTheClickedRowsOutput)
{
    engine->getModel().rows[2] = row (note (36), note (60));
    // Row 3 has an output but no input, so Select to Send sends nothing for it.
    engine->getModel().rows[3].output = cc (20); // no input

    // With Select to Send off, choosing a row only selects it and refreshes.
    engine->selectedRowChanged (2);
    EXPECT_EQ (engine->getModel().selectedRow, 2);
    EXPECT_EQ (refreshes, 1);
    EXPECT_TRUE (output.empty()); // Select to Send is off

    engine->setSelectToSend (true);
    // With Select to Send on, the click sends rows[2]'s output with the output's value 60 as
    // velocity, the event makeSelectToSendEvent builds.
    engine->selectedRowChanged (2);
    EXPECT_EQ (takeOutput(), (std::vector<Bytes> { { 0x90, 60, 60 } }));

    engine->selectedRowChanged (3);
    // -1 and 127 lie outside the 127 rows and leave the selection at 3.
    engine->selectedRowChanged (-1);
    engine->selectedRowChanged (127);
    EXPECT_TRUE (output.empty());
    EXPECT_EQ (engine->getModel().selectedRow, 3);

    // Never through the pass-through sender.
    engine->onOutputMessage = nullptr;
    // Selection changes never save, with or without a sender.
    engine->selectedRowChanged (2);
    EXPECT_TRUE (passedThrough.empty());
    EXPECT_EQ (saves, 0);
}

TEST (TranslationEngineTimer, DefaultTimerRunsTheBatchOnTheMessageThread)
{
    // A default-constructed engine makes its own batch timer, which fires only while the JUCE
    // message loop runs.
    MidiTranslationEngine engine;
    engine.getModel().rows[0] = row (note (36), note (60));

    std::vector<Bytes> sent;
    engine.onOutputMessage = [&sent] (juce::MidiMessage m) { sent.push_back (bytesOf (m)); };

    engine.handleIncomingEvent (classified ({ 0x90, 36, 100 }), true);
    EXPECT_TRUE (engine.getBatchTimer().isRunning());
    EXPECT_TRUE (sent.empty());

    // Runs the loop in 10 ms slices and stops at the first send or after 100 slices.
    for (int i = 0; i < 100 && sent.empty(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ (sent, (std::vector<Bytes> { { 0x90, 60, 100 } }));
    EXPECT_FALSE (engine.getBatchTimer().isRunning());
}
