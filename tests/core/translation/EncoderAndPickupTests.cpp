// Endless encoders (relative input) and pickup: the step arithmetic as tables,
// then both through the engine, on the message thread and on a MIDI thread.

#include "EventTestSupport.h"
#include "SessionTestSupport.h"

#include "translation/RelativeInput.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velmarr;
using namespace velmarr::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{
// A row for an endless encoder on cc 16 that sends cc 20. With InputValue and numberFromRow the
// row's controller number 20 is kept while the value comes from the input steps; response and
// speed vary per test.
Mapping encoderRow (InputMode mode, ResponseMode response = ResponseMode::atOnce, int speed = 1)
{
    Mapping m;
    m.input = ccKey (16);
    m.output = ccKey (20);
    m.valueMode = OutputValueMode::InputValue;
    m.shaping.numberFromRow = true;
    m.response = response;
    m.inputMode = mode;
    m.relativeSpeed = speed;
    return m;
}

// A fader on the given controller that sends cc 20 with pickup on. Tests turn pickup off on a
// second row so that row can set the output's value freely.
Mapping faderRow (int inputController, ResponseMode response = ResponseMode::atOnce)
{
    Mapping m;
    m.input = ccKey (inputController);
    m.output = ccKey (20);
    m.valueMode = OutputValueMode::InputValue;
    m.shaping.numberFromRow = true;
    m.response = response;
    m.pickup = true;
    return m;
}

/** An engine whose clock and timers move only when the test says. */
class Encoders : public ::testing::Test
{
protected:
    // The engine gets one ManualBatchTimer, kept in batchTimer, a second ManualBatchTimer, and the
    // same now read as uint32 and as double. Nothing moves unless a test changes now or elapses a
    // timer.
    Encoders()
    {
        auto batch = std::make_unique<ManualBatchTimer>();
        batchTimer = batch.get();
        engine = std::make_unique<MidiTranslationEngine> (
            std::move (batch), [this] { return now; },
            std::make_unique<ManualBatchTimer>(),
            [this] { return (double) now; });
        engine->onOutputMessage = [this] (const juce::MidiMessage& m) { output.push_back (bytesOf (m)); };
    }

    void publish() { engine->publishAnsweringRows(); }

    // Feeds a channel-1 controller message to the message-thread path, marked as already passed
    // through so nothing is offered for pass-through.
    void turn (int controller, int data) { engine->handleIncomingEvent (classified ({ 0xB0, (juce::uint8) controller, (juce::uint8) data }), true); }

    /** The controller values sent, in order. */
    std::vector<int> sentValues()
    {
        // Reads the third byte of each send, its controller value, and empties output so the next
        // call sees only newer sends.
        std::vector<int> values;

        for (const auto& bytes : output)
            values.push_back (bytes[2]);

        output.clear();
        return values;
    }

    std::vector<Mapping>& rows() { return engine->getModel().rows; }

    juce::uint32 now = 5000;
    ManualBatchTimer* batchTimer = nullptr;
    std::unique_ptr<MidiTranslationEngine> engine;
    std::vector<Bytes> output;
};
} // namespace

//==============================================================================
TEST (RelativeInput, EachEncodingReadsItsSteps)
{
    struct Case
    {
        InputMode mode;
        int data, steps;
    };

    // Two's complement reads 127 as -1 and 64 as -64. Sign-magnitude uses bit 6 as the sign, so 65
    // is -1 and 64 is a signed zero. Binary offset centres on 64, so 65 is +1 and 0 is -64.
    // Absolute input never yields steps.
    const Case cases[] = {
        { InputMode::relativeTwosComplement, 1, 1 },
        { InputMode::relativeTwosComplement, 63, 63 },
        { InputMode::relativeTwosComplement, 127, -1 },
        { InputMode::relativeTwosComplement, 65, -63 },
        { InputMode::relativeTwosComplement, 64, -64 },
        { InputMode::relativeTwosComplement, 0, 0 },
        { InputMode::relativeSignMagnitude, 1, 1 },
        { InputMode::relativeSignMagnitude, 63, 63 },
        { InputMode::relativeSignMagnitude, 65, -1 },
        { InputMode::relativeSignMagnitude, 127, -63 },
        { InputMode::relativeSignMagnitude, 64, 0 },
        { InputMode::relativeSignMagnitude, 0, 0 },
        { InputMode::relativeBinaryOffset, 65, 1 },
        { InputMode::relativeBinaryOffset, 127, 63 },
        { InputMode::relativeBinaryOffset, 63, -1 },
        { InputMode::relativeBinaryOffset, 1, -63 },
        { InputMode::relativeBinaryOffset, 64, 0 },
        { InputMode::relativeBinaryOffset, 0, -64 },
        { InputMode::absolute, 100, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (relativeSteps (c.mode, c.data), c.steps) << inputModeName (c.mode) << " data " << c.data;
}

TEST (RelativeInput, StepsClampAtTheRangesEndsAndTurnWithTheRange)
{
    struct Case
    {
        int current, steps, speed, low, high, expected;
    };

    // Steps are multiplied by the speed before clamping: 64 + (-1 × 4) = 60, while 64 + 63 × 4 is
    // held at 127. A current value of 0 in 20..100 starts from 20, so +1 gives 21. In the inverted
    // range 100..20 a positive step lowers the value, 50 to 49, and 21 - 5 gives 26.
    const Case cases[] = {
        // In the whole range: single and full steps both ways, held at the ends.
        { 64, 1, 1, 0, 127, 65 },
        { 64, -1, 1, 0, 127, 63 },
        { 64, 63, 1, 0, 127, 127 },
        { 64, -63, 1, 0, 127, 1 },
        { 126, 63, 1, 0, 127, 127 },
        { 1, -63, 1, 0, 127, 0 },
        { 0, -1, 1, 0, 127, 0 },
        { 127, 1, 1, 0, 127, 127 },
        // Speed.
        { 64, 1, 2, 0, 127, 66 },
        { 64, -1, 4, 0, 127, 60 },
        { 64, 63, 4, 0, 127, 127 },
        // A value outside the range starts at its nearer end.
        { 0, 1, 1, 20, 100, 21 },
        { 95, 10, 1, 20, 100, 100 },
        // An inverted range turns the other way.
        { 50, 1, 1, 100, 20, 49 },
        { 21, -5, 1, 100, 20, 26 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (applyRelativeSteps (c.current, c.steps, c.speed, c.low, c.high), c.expected)
            << c.current << " + " << c.steps << " x" << c.speed << " in " << c.low << ".." << c.high;
}

TEST (RelativeInput, LearningGuessesTheEncodingOnlyFromSingleStepsBothWays)
{
    // Builds a stroke from the given cc 16 values and appends one cc 17 message that the guess
    // must ignore.
    const auto stroke = [] (std::initializer_list<int> values) {
        std::vector<MidiMessageEvent> events;

        for (const auto v : values)
            events.push_back (event (MidiMessageType::CC, 16, 1, v));

        events.push_back (event (MidiMessageType::CC, 17, 1, 50)); // another control does not count
        return events;
    };

    struct Case
    {
        std::initializer_list<int> values;
        InputMode guess;
    };

    // Each encoding is recognised only from a single step in each direction: 1 and 127 are +1 and
    // -1 in two's complement, 65 and 1 in sign-magnitude, and 65 and 63 in binary offset. 0 and
    // 127 are not single steps both ways in any encoding.
    const Case cases[] = {
        { { 1, 127, 1 }, InputMode::relativeTwosComplement },
        { { 65, 1 }, InputMode::relativeSignMagnitude },
        { { 63, 65 }, InputMode::relativeBinaryOffset },
        { { 1 }, InputMode::absolute },            // one way only: a button may send the same
        { { 1, 2, 3, 127 }, InputMode::absolute }, // a fader moving
        { { 0, 127 }, InputMode::absolute },
    };

    for (const auto& c : cases)
        EXPECT_EQ (guessRelativeEncoding (stroke (c.values), ccKey (16)), c.guess);
}

//==============================================================================
TEST_F (Encoders, AnEncoderTurnedBothWaysMovesTheRowsValueFromZeroAndHoldsAtTheEnds)
{
    // The row starts from 0 because nothing has been sent on cc 20 yet.
    rows()[0] = encoderRow (InputMode::relativeTwosComplement);
    publish();

    // Two's complement reads 3 as +3, 127 as -1 and 65 as -63.
    for (const auto data : { 1, 1, 3, 127, 65, 127 })
        turn (16, data);

    // 0+1, +1, +3, -1, -63 held at 0 and sent once, -1 at 0 again sends nothing.
    EXPECT_THAT (sentValues(), ElementsAre (1, 2, 5, 4, 0));
    // sentValues emptied output, so this confirms nothing else was sent.
    EXPECT_THAT (output, IsEmpty());

    // Three turns of +63 from 0 give 63, then 126, then 189 held at 127.
    for (int i = 0; i < 3; ++i)
        turn (16, 63);

    EXPECT_THAT (sentValues(), ElementsAre (63, 126, 127));
}

TEST_F (Encoders, SpeedRangeAndTheOutputsLastValueShapeWhereTheRowGoes)
{
    // Another row set controller 20 to 100: the encoder carries on from there.
    rows()[0] = faderRow (7);
    rows()[0].pickup = false;
    // Binary offset at speed 4 within 10..110, starting from the 100 that row 0 sends: 65 adds 4
    // to reach 104, 66 adds 8 and is held at 110, and 63 takes 4 back to 106.
    rows()[1] = encoderRow (InputMode::relativeBinaryOffset, ResponseMode::atOnce, 4);
    rows()[1].shaping.rangeLow = 10;
    rows()[1].shaping.rangeHigh = 110;
    publish();

    turn (7, 100);
    turn (16, 65);
    turn (16, 66);
    turn (16, 63);
    EXPECT_THAT (sentValues(), ElementsAre (100, 104, 110, 106));
}

TEST_F (Encoders, AfterTheStrokeAddsEveryStepOfTheBatch)
{
    // Sign-magnitude at speed 2: the batch sums +1 +1 +1 -1 to 2 steps and doubles them. Starting
    // from 0, it sends 4 once when the batch timer elapses.
    rows()[0] = encoderRow (InputMode::relativeSignMagnitude, ResponseMode::afterStroke, 2);
    publish();

    for (const auto data : { 1, 1, 1, 65 })
        turn (16, data);

    EXPECT_THAT (output, IsEmpty());
    batchTimer->elapse (MidiTranslationEngine::batchIntervalMilliseconds);
    EXPECT_THAT (sentValues(), ElementsAre (4));
}

TEST_F (Encoders, AFollowRowSendsEveryStepAtOnce)
{
    // A Follow row sends each step as it arrives, without batching.
    rows()[0] = encoderRow (InputMode::relativeTwosComplement, ResponseMode::follow);
    publish();

    for (int i = 0; i < 5; ++i)
        turn (16, 1);

    EXPECT_THAT (sentValues(), ElementsAre (1, 2, 3, 4, 5));
}

TEST_F (Encoders, ARelativeRowAnswersOnTheMidiThread)
{
    rows()[0] = encoderRow (InputMode::relativeTwosComplement);
    publish();

    // answerAtOnce sends directly: +2 from 0 gives 2, then 127 (-1) gives 1.
    const auto first = engine->answerAtOnce (classified ({ 0xB0, 16, 2 }));
    const auto second = engine->answerAtOnce (classified ({ 0xB0, 16, 127 }));
    EXPECT_EQ (first.kind, AtOnceAnswer::Kind::answered);
    EXPECT_EQ (second.kind, AtOnceAnswer::Kind::answered);
    EXPECT_THAT (sentValues(), ElementsAre (2, 1));
}

//==============================================================================
TEST_F (Encoders, PickupWaitsUntilTheInputCrossesOrReachesTheOutputsValue)
{
    struct Case
    {
        const char* name;
        int outputValue;
        std::vector<int> moves;
        std::vector<int> sent;
    };

    // The output sits at 64. From below, 70 is the first move past it; from above, 50 is. Reaching
    // 64 itself counts. Moves that stay below 64, ending at 5, send nothing. A single 100 has no
    // earlier input value to cross from.
    const Case cases[] = {
        { "from below", 64, { 10, 40, 70, 80 }, { 70, 80 } },
        { "from above", 64, { 120, 90, 50, 30 }, { 50, 30 } },
        { "reaches it", 64, { 60, 64, 65 }, { 64, 65 } },
        { "a jump that never crosses", 64, { 10, 20, 30, 5 }, {} },
        { "the first value may not count as a crossing", 64, { 100 }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Forgets every last value, so each case starts with no known output value.
        engine->getSentValues().forgetAll();
        rows()[0] = faderRow (7);
        rows()[1] = faderRow (8);
        rows()[1].pickup = false;
        publish();

        // The other fader leaves the output controller at the value; this one
        // starts afresh each time.
        rows()[0].input = ccKey (9);
        // Publishing with cc 9 and then cc 7 resets the row, because a row whose input and output
        // stay the same keeps its pickup state, as the next test shows.
        publish();
        rows()[0].input = ccKey (7);
        publish();
        // Row 1 sets cc 20 to the case's value, and its send is discarded.
        turn (8, c.outputValue);
        sentValues();

        for (const auto v : c.moves)
            turn (7, v);

        EXPECT_EQ (sentValues(), c.sent);
        // The row is expected to still be waiting exactly when it sent nothing of its own.
        EXPECT_EQ (engine->isWaitingForPickup (0), c.sent.empty());
    }
}

TEST_F (Encoders, APickedUpRowFollowsUntilSomethingElseMovesTheOutput)
{
    rows()[0] = faderRow (7);
    rows()[1] = faderRow (8);
    rows()[1].pickup = false;
    publish();

    // Nothing sent yet: nothing to wait for.
    turn (7, 30);
    turn (7, 31);
    EXPECT_THAT (sentValues(), ElementsAre (30, 31));
    EXPECT_FALSE (engine->isWaitingForPickup (0));

    // The other control takes the output away; a small move does not jump back.
    turn (8, 90);
    turn (7, 32);
    EXPECT_THAT (sentValues(), ElementsAre (90));
    EXPECT_TRUE (engine->isWaitingForPickup (0));

    // Moving from 32 to 95 crosses 90, so the row picks up and follows.
    turn (7, 95);
    turn (7, 96);
    EXPECT_THAT (sentValues(), ElementsAre (95, 96));

    // An edit that leaves the row's input and output does not make it wait again.
    rows()[0].response = ResponseMode::atOnce;
    publish();
    turn (7, 97);
    EXPECT_THAT (sentValues(), ElementsAre (97));
}

TEST_F (Encoders, PickupComparesTheShapedValueAndAnswersOnTheMidiThread)
{
    // Range 0..63: the output at 32 is reached by the input at about 64.
    rows()[0] = faderRow (7);
    // Range 0..63 maps the input's 0..127 onto half the scale.
    rows()[0].shaping.rangeHigh = 63;
    publish();
    // Records 32 as the last value of cc 20 on channel 1 for every output, as if it had been sent
    // earlier.
    engine->getSentValues().note ({}, 1, 20, 32);

    // Once shaped, 10 and 60 land below 32 and are held back; 70 lands at about 35, past 32, and
    // is sent on the MIDI thread.
    for (const Bytes& bytes : { Bytes { 0xB0, 7, 10 }, Bytes { 0xB0, 7, 60 }, Bytes { 0xB0, 7, 70 } })
        engine->answerAtOnce (classified (bytes));

    EXPECT_THAT (sentValues(), ElementsAre (35));
}

//==============================================================================
TEST (SentControllerValues, WhatGoesToEveryOutputReachesTheNamedOnesButNotTheOtherWay)
{
    // Values are kept per named output, plus one set for messages that go to every output ({}).
    SentControllerValues values;
    values.useOutputs ({ "Synth", "Lights" });

    // The value sent to every output reaches Synth and Lights unless an output has its own, so
    // Synth's 20 takes precedence over the 100. "Nowhere" is not in use and its value is dropped,
    // and the note on is not a controller.
    values.note ({}, juce::MidiMessage::controllerEvent (2, 7, 100));
    values.note ("Synth", juce::MidiMessage::controllerEvent (2, 7, 20));
    values.note ("Nowhere", juce::MidiMessage::controllerEvent (2, 7, 1));
    values.note ({}, juce::MidiMessage::noteOn (2, 7, (juce::uint8) 50)); // not a controller

    EXPECT_EQ (values.lastValue ({}, 2, 7), 100);
    EXPECT_EQ (values.lastValue ("Synth", 2, 7), 20);
    EXPECT_EQ (values.lastValue ("Lights", 2, 7), 100);
    EXPECT_EQ (values.lastValue ("Nowhere", 2, 7), std::nullopt);
    EXPECT_EQ (values.lastValue ({}, 3, 7), std::nullopt);

    // An output still named keeps its values; one no longer named forgets them.
    values.useOutputs ({ "Synth" });
    // Lights, dropped and then named again, reports no value, not even the 100 sent to every
    // output, while Synth, named throughout, keeps its 20.
    values.useOutputs ({ "Synth", "Lights" });
    EXPECT_EQ (values.lastValue ("Synth", 2, 7), 20);
    EXPECT_EQ (values.lastValue ("Lights", 2, 7), std::nullopt);
}
