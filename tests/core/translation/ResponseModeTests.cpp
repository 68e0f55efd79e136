/*
 * Tests the three response modes of MidiTranslationEngine rows. afterStroke rows wait in the batch
 * until the batch timer fires. atOnce rows send the moment a message arrives and keep it out of
 * the batch. follow rows send the first value at once, then at most one newest value per
 * followIntervalMilliseconds on a separate follow timer. The fixture owns the engine's clock and
 * both timers, so time moves only inside advance(). Further tests cover the real timer on the
 * message loop, the preset attribute and a session round trip through restart and save.
 */
#include "SessionTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velmarr;
using namespace velmarr::testing;
using ::testing::ElementsAre;

namespace
{
// Builds a row with everything else left at its default; valueMode defaults to Fixed.
Mapping mappingRow (MidiMessageKey input, MidiMessageKey output, ResponseMode response,
                    OutputValueMode valueMode = OutputValueMode::Fixed)
{
    Mapping m;
    m.input = input;
    m.output = output;
    m.valueMode = valueMode;
    m.response = response;
    return m;
}

/** An engine whose clock, batch timer and follow timer move only when the test says. */
class ResponseModes : public ::testing::Test
{
protected:
    // Both timers are manual. Their raw pointers are kept before the engine takes ownership. Both
    // clocks read the same now, so the millisecond counter and the double time agree.
    ResponseModes()
    {
        auto batch = std::make_unique<ManualBatchTimer>();
        auto follow = std::make_unique<ManualBatchTimer>();
        batchTimer = batch.get();
        followTimer = follow.get();
        engine = std::make_unique<MidiTranslationEngine> (
            std::move (batch), [this] { return now; }, std::move (follow), [this] { return (double) now; });
        engine->onOutputMessage = [this] (const juce::MidiMessage& m) { output.push_back (bytesOf (m)); };
    }

    void receive (const Bytes& bytes) { engine->handleIncomingEvent (classified (bytes), true); }

    /** One millisecond at a time, so that a timer restarted by its own callback counts on. */
    void advance (int milliseconds)
    {
        for (int i = 0; i < milliseconds; ++i)
        {
            // The clock moves before the timers fire, so their callbacks see the new time.
            ++now;
            batchTimer->elapse (1);
            followTimer->elapse (1);
        }
    }

    std::vector<Bytes> take()
    {
        // A moved-from vector is left in an unspecified state, so clear() makes it empty for the
        // next test step.
        auto taken = std::move (output);
        output.clear();
        return taken;
    }

    std::vector<Mapping>& rows() { return engine->getModel().rows; }

    juce::uint32 now = 100000;
    ManualBatchTimer* batchTimer = nullptr;
    ManualBatchTimer* followTimer = nullptr;
    std::unique_ptr<MidiTranslationEngine> engine;
    std::vector<Bytes> output;
};
} // namespace

//==============================================================================
TEST_F (ResponseModes, AtOncePadsSoundTheMomentTheyArriveAndNeverJoinTheBatch)
{
    // Pads on channel 10 (0x99). Row 2 sends with InputValue, so the input's controller number
    // goes out.
    rows()[0] = mappingRow (noteKey (36, 10), noteKey (60), ResponseMode::atOnce);
    rows()[1] = mappingRow (noteKey (38, 10), noteKey (62), ResponseMode::atOnce);
    rows()[2] = mappingRow (ccKey (16, 10), ccKey (20), ResponseMode::afterStroke, OutputValueMode::InputValue);

    // Two pads hit together both sound, each at once; the pad's controller still
    // waits for the stroke to end, alone in its batch.
    receive ({ 0x99, 36, 100 });
    // Sent inside receive itself, before any time passes.
    EXPECT_THAT (take(), ElementsAre ((Bytes { 0x90, 60, 100 })));
    receive ({ 0x99, 38, 90 });
    receive ({ 0xB9, 16, 127 });
    EXPECT_THAT (take(), ElementsAre ((Bytes { 0x90, 62, 90 })));
    // Only the controller waits. The selected row follows the row of the last message, here row 2.
    EXPECT_EQ (engine->getPendingEvents().size(), 1u);
    EXPECT_EQ (engine->getModel().selectedRow, 2);

    advance (20);
    // InputValue keeps the input's controller number, 16, not the row's 20, and sends on output
    // channel 1.
    EXPECT_THAT (take(), ElementsAre ((Bytes { 0xB0, 16, 127 })));

    // A roll: each release goes out at once, and no batch is started.
    receive ({ 0x89, 36, 0 });
    receive ({ 0x99, 36, 70 });
    // A Note On with velocity 0 counts as a release and goes out as a Note Off.
    receive ({ 0x99, 38, 0 });
    EXPECT_THAT (take(), ElementsAre ((Bytes { 0x80, 60, 0 }), (Bytes { 0x90, 60, 70 }), (Bytes { 0x80, 62, 0 })));
    EXPECT_FALSE (batchTimer->isRunning());
    EXPECT_EQ (engine->getModel().selectedRow, 1);
}

TEST_F (ResponseModes, AMessageAnAtOnceRowTakesIsNotCountedForAfterTheStrokeRows)
{
    // The lower After the stroke row would win the batch with its controller over
    // the note; the At once row takes the note, and the batch sees only the controller.
    rows()[0] = mappingRow (noteKey (36), ccKey (50), ResponseMode::afterStroke);
    rows()[1] = mappingRow (ccKey (16), ccKey (20), ResponseMode::afterStroke);
    // Row 5 takes note 36 at once, so row 0 never sees it in a batch.
    rows()[5] = mappingRow (noteKey (36), noteKey (60), ResponseMode::atOnce);

    receive ({ 0x90, 36, 100 });
    EXPECT_THAT (take(), ElementsAre ((Bytes { 0x90, 60, 100 })));
    EXPECT_TRUE (engine->getPendingEvents().empty());
    EXPECT_FALSE (batchTimer->isRunning());
    EXPECT_EQ (engine->getModel().selectedRow, 5);

    // Rows that change to At once while their messages wait are no longer in the batch.
    receive ({ 0xB0, 16, 3 });
    // The controller is already queued for row 1. Once the row switches to atOnce, the batch drops
    // it, and nothing goes out.
    rows()[1].response = ResponseMode::atOnce;
    advance (20);
    EXPECT_TRUE (take().empty());
}

TEST_F (ResponseModes, FollowSendsOneValueEveryIntervalTheNewestAndTheLastOfAMovement)
{
    rows()[4] = mappingRow (ccKey (7, 2), ccKey (30, 3), ResponseMode::follow, OutputValueMode::InputValue);
    const auto interval = MidiTranslationEngine::followIntervalMilliseconds;
    // The expected values below depend on a 5 ms interval.
    ASSERT_EQ (interval, 5);

    // A value every millisecond: the first goes out at once, then one every 5 ms,
    // always the newest.
    for (int value = 0; value < 12; ++value)
    {
        receive ({ 0xB1, 7, (juce::uint8) value });
        advance (1);
    }

    // Trace: value 0 leaves at once and starts the 5 ms timer. It fires 5 ms later with value 4
    // newest, then 5 ms after that with value 9.
    EXPECT_THAT (take(), ElementsAre ((Bytes { 0xB2, 7, 0 }), (Bytes { 0xB2, 7, 4 }), (Bytes { 0xB2, 7, 9 })));

    // The movement stops on 11: it goes out when the interval is over, and only once.
    advance (2);
    EXPECT_TRUE (output.empty());
    advance (1);
    EXPECT_THAT (take(), ElementsAre ((Bytes { 0xB2, 7, 11 })));
    advance (50);
    EXPECT_TRUE (output.empty());
    // Nothing is waiting, so the follow timer has stopped.
    EXPECT_FALSE (followTimer->isRunning());
    EXPECT_TRUE (engine->getPendingEvents().empty());

    // After a pause, the next value goes out at once.
    receive ({ 0xB1, 7, 40 });
    EXPECT_THAT (take(), ElementsAre ((Bytes { 0xB2, 7, 40 })));
}

TEST_F (ResponseModes, FollowSweepGivesManyValuesAndEndsOnTheLast)
{
    // A channel pressure input driving controller 1, and controller 11 driving itself.
    rows()[0] = mappingRow ({ MidiMessageType::Aftertouch, 0, 1, {} }, ccKey (1), ResponseMode::follow,
                            OutputValueMode::InputValue);
    rows()[1] = mappingRow (ccKey (11), ccKey (11), ResponseMode::follow, OutputValueMode::InputValue);

    // Two controls swept together over half a second, 128 values each (one every
    // 3.9 ms): each row keeps its own interval.
    for (int value = 0; value < 128; ++value)
    {
        receive ({ 0xD0, (juce::uint8) value });
        receive ({ 0xB0, 11, (juce::uint8) (127 - value) });
        // Steps of 4 ms, with every tenth step 3 ms: 3.9 ms on average.
        advance (value % 10 == 9 ? 3 : 4);
    }

    // Lets the last waiting values go out.
    advance (5);
    std::vector<Bytes> pressure, expression;

    // Split by output controller: number 1 comes from the pressure row, everything else from
    // expression.
    for (const auto& m : take())
        (m[0] == 0xB0 && m[1] == 1 ? pressure : expression).push_back (m);

    // Each row throttles on its own interval, so each sends at least 50 values and no more than it
    // received, ending on its final input.
    EXPECT_GE (pressure.size(), 50u);
    EXPECT_LE (pressure.size(), 128u);
    EXPECT_EQ (pressure.back(), (Bytes { 0xB0, 1, 127 }));
    EXPECT_GE (expression.size(), 50u);
    EXPECT_EQ (expression.back(), (Bytes { 0xB0, 11, 0 }));
}

TEST_F (ResponseModes, FollowOnANoteOrProgramInputRespondsAtOnce)
{
    rows()[0] = mappingRow (noteKey (36), noteKey (60), ResponseMode::follow);
    rows()[1] = mappingRow ({ MidiMessageType::PC, 3, 1, {} }, { MidiMessageType::PC, 9, 1, {} }, ResponseMode::follow);
    // effectiveResponse treats follow on a note or program change input as atOnce.
    EXPECT_EQ (effectiveResponse (rows()[0]), ResponseMode::atOnce);
    EXPECT_EQ (effectiveResponse (rows()[1]), ResponseMode::atOnce);

    receive ({ 0x90, 36, 100 });
    receive ({ 0x80, 36, 0 });
    receive ({ 0x90, 36, 90 });
    receive ({ 0xC0, 2 });
    receive ({ 0xC0, 2 });
    // Nothing is throttled, so both identical program changes go out. Program 3 in matches byte 2,
    // and program 9 out sends byte 8.
    EXPECT_THAT (take(), ElementsAre ((Bytes { 0x90, 60, 100 }), (Bytes { 0x80, 60, 0 }), (Bytes { 0x90, 60, 90 }),
                                      (Bytes { 0xC0, 8 }), (Bytes { 0xC0, 8 })));
    EXPECT_FALSE (followTimer->isRunning());
}

TEST_F (ResponseModes, AWaitingValueOfARowSwitchedBackToAfterTheStrokeIsDropped)
{
    rows()[0] = mappingRow (ccKey (7), ccKey (7), ResponseMode::follow, OutputValueMode::InputValue);

    receive ({ 0xB0, 7, 1 });
    receive ({ 0xB0, 7, 2 });
    // The second value waits for the follow interval.
    EXPECT_THAT (take(), ElementsAre ((Bytes { 0xB0, 7, 1 })));

    // Switching the row back drops the waiting value, so nothing goes out in the next 10 ms.
    engine->getModel().setResponseMode ({ 0 }, ResponseMode::afterStroke);
    advance (10);
    EXPECT_TRUE (output.empty());
}

TEST (ResponseModesWithTheRealTimer, TheLastValueOfAMovementGoesOutOnTheMessageLoop)
{
    // A default-constructed engine, with real timers.
    MidiTranslationEngine engine;
    engine.getModel().rows[0] = mappingRow (ccKey (7), ccKey (7), ResponseMode::follow, OutputValueMode::InputValue);

    std::vector<Bytes> sent;
    engine.onOutputMessage = [&sent] (const juce::MidiMessage& m) { sent.push_back (bytesOf (m)); };

    for (int value = 1; value <= 3; ++value)
        engine.handleIncomingEvent (classified ({ 0xB0, 7, (juce::uint8) value }), true);

    ASSERT_TRUE (engine.getFollowTimer().isRunning());

    // Pumps the message loop in 5 ms slices, up to 100 times, until the last value has gone out.
    for (int i = 0; i < 100 && sent.size() < 2; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    // Value 2 was overwritten by 3 before the interval ended, so only the first and the last
    // values are sent.
    EXPECT_EQ (sent, (std::vector<Bytes> { { 0xB0, 7, 1 }, { 0xB0, 7, 3 } }));
}

//==============================================================================
TEST (ResponseModeFiles, WrittenOnlyWhenNotTheDefaultAndReadLeniently)
{
    PresetState state;
    state.rows[0] = mappingRow (noteKey (36), noteKey (60), ResponseMode::atOnce);
    state.rows[1] = mappingRow (ccKey (7), ccKey (7), ResponseMode::follow);
    state.rows[2] = mappingRow (ccKey (8), ccKey (8), ResponseMode::afterStroke);

    const auto xml = createPresetXml (state);
    const auto* mappings = xml->getChildByName ("Mappings");
    ASSERT_NE (mappings, nullptr);
    // atOnce is stored as "immediate".
    EXPECT_EQ (mappings->getChildElement (0)->getStringAttribute ("response"), "immediate");
    EXPECT_EQ (mappings->getChildElement (1)->getStringAttribute ("response"), "follow");

    // Default rows write exactly what they wrote before: no attribute at all.
    const auto defaultText = createPresetXml (PresetState {})->toString();
    EXPECT_FALSE (defaultText.contains ("response"));
    EXPECT_FALSE (mappings->getChildElement (2)->hasAttribute ("response"));

    PresetState read;
    ASSERT_TRUE (readPresetXml (*xml, read));
    EXPECT_EQ (read.rows[0].response, ResponseMode::atOnce);
    EXPECT_EQ (read.rows[1].response, ResponseMode::follow);
    EXPECT_EQ (read.rows[2].response, ResponseMode::afterStroke);

    struct Case
    {
        const char* text;
        ResponseMode expected;
    };

    // Reading ignores case. Anything else, including "atonce", an empty value or a number, falls
    // back to afterStroke.
    for (const auto& c : { Case { "Immediate", ResponseMode::atOnce }, Case { "FOLLOW", ResponseMode::follow },
                           Case { "atonce", ResponseMode::afterStroke }, Case { "", ResponseMode::afterStroke },
                           Case { "2", ResponseMode::afterStroke } })
    {
        const auto text = juce::String ("<VelmarrPreset><Mappings><Mapping row=\"4\" response=\"") + c.text
                          + "\"><Output type=\"CC\" value=\"3\" channel=\"1\"/></Mapping></Mappings></VelmarrPreset>";
        PresetState fromText;
        ASSERT_TRUE (readPresetXml (*juce::parseXML (text), fromText));
        EXPECT_EQ (fromText.rows[4].response, c.expected) << c.text;
    }
}

TEST (ResponseModeSession, TheModeIsARowEditThatRespondsAndSurvivesARestart)
{
    SessionFixture f;
    f.startWithOutput();
    ASSERT_TRUE (f.session->openPreset (f.writePreset (twoRowPreset(), "two.velmarr.xml")));
    const auto changesBefore = f.listener.stateChanges;

    // Indices 200 and -1 are outside the rows. The repeated follow change makes no difference, so
    // state changes rise by 2.
    f.session->setResponseMode ({ 0, 200, -1 }, ResponseMode::atOnce);
    f.session->setResponseMode ({ 1 }, ResponseMode::follow);
    f.session->setResponseMode ({ 1 }, ResponseMode::follow); // no change, nothing to tell
    EXPECT_EQ (f.listener.stateChanges, changesBefore + 2);

    // Row 0 is now atOnce, so its note goes out without starting the batch timer.
    f.receive ({ 0x90, 36, 90 });
    EXPECT_THAT (f.sent(), ElementsAre ((Bytes { 0x90, 60, 90 })));
    EXPECT_FALSE (f.batchTimer->isRunning());

    f.restart();
    EXPECT_EQ (f.rows()[0].response, ResponseMode::atOnce);
    EXPECT_EQ (f.rows()[1].response, ResponseMode::follow);
    EXPECT_EQ (f.rows()[2].response, ResponseMode::afterStroke);

    // A preset saved with the modes carries them.
    const auto file = f.presets.file ("modes.velmarr.xml");
    ASSERT_TRUE (f.session->savePreset (file));
    // The saved preset carries the mode as an attribute of row 0's Mapping element.
    EXPECT_TRUE (readText (file).contains ("<Mapping row=\"0\" response=\"immediate\">"));
}
