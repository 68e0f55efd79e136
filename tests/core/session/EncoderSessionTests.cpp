// Endless encoders and pickup through the session: learning's hint, the
// preference for learned rows, and a fader picked up after a preset switch.

#include "SessionTestSupport.h"

#include "session/LearnedRows.h"

#include <gtest/gtest.h>

using namespace velmarr;
using namespace velmarr::testing;

namespace
{
// Messages sent after the first before ones. before is clamped to the sent count, so a larger
// value gives an empty list rather than erasing past the end.
std::vector<Bytes> sentSince (SessionFixture& f, size_t before)
{
    auto sent = f.sent();
    sent.erase (sent.begin(), sent.begin() + (std::ptrdiff_t) juce::jmin (before, sent.size()));
    return sent;
}

// A row from controller inputController to controller 20 that sends the input value at once, with
// pickup switched on or off as asked.
Mapping faderTo20 (int inputController, bool pickup)
{
    Mapping m;
    m.input = ccKey (inputController);
    m.output = ccKey (20);
    m.valueMode = OutputValueMode::InputValue;
    m.shaping.numberFromRow = true;
    m.response = ResponseMode::atOnce;
    m.pickup = pickup;
    return m;
}
} // namespace

TEST (EncoderSession, LearningAnEncoderSuggestsItsEncodingAndChangesNothing)
{
    SessionFixture f;
    f.startWithOutput();
    f.session->learnClicked (0);

    // In seven-bit two's complement, 1 is one step up and 127 one step down. The hint should name
    // that encoding, while learning itself leaves the mode absolute.
    for (const juce::uint8 data : { 1, 1, 127, 1 })
    {
        f.receive ({ 0xB0, 16, data });
        f.advance (10);
    }

    f.session->stopLearning();
    EXPECT_EQ (f.rows()[0].inputMode, InputMode::absolute);
    EXPECT_TRUE (encoderHint (f.session->getModel(), 0).contains ("two's complement")) << encoderHint (f.session->getModel(), 0);

    // Chosen, it turns as an encoder, and the hint has said its piece.
    f.session->assignInputFromMessage ({ 0 }, classified ({ 0xB0, 16, 1 }));
    f.session->setInputMode ({ 0 }, InputMode::relativeTwosComplement);
    EXPECT_TRUE (encoderHint (f.session->getModel(), 0).isEmpty());

    // A fader's stroke suggests nothing.
    f.session->learnClicked (1);

    // Values rising 10, 11, 12 move like a fader, so no encoding is suggested.
    for (const juce::uint8 data : { 10, 11, 12 })
    {
        f.receive ({ 0xB0, 7, data });
        f.advance (10);
    }

    f.session->stopLearning();
    EXPECT_TRUE (encoderHint (f.session->getModel(), 1).isEmpty());
}

TEST (EncoderSession, TheLearnedRowPreferenceGivesPickup)
{
    SessionFixture f;
    f.startWithOutput();
    auto preferences = f.session->getPreferences();
    preferences.learnedRowPickup = true;
    f.session->setPreferences (preferences);
    f.session->learnClicked (0);
    f.receive ({ 0xB0, 7, 10 });
    f.session->stopLearning();
    EXPECT_TRUE (f.rows()[0].pickup);
}

TEST (EncoderSession, AFaderIsPickedUpAfterAPresetSwitch)
{
    SessionFixture f;
    f.startWithOutput();

    PresetState first, second;
    first.rows[0] = faderTo20 (7, false);
    second.rows[0] = faderTo20 (8, true);
    const auto firstFile = f.writePreset (first, "First.velmarr.xml");
    const auto secondFile = f.writePreset (second, "Second.velmarr.xml");

    ASSERT_TRUE (f.session->openPreset (firstFile).wasOk());
    f.receive ({ 0xB0, 7, 100 });
    ASSERT_EQ (f.sent().back(), (Bytes { 0xB0, 20, 100 }));

    ASSERT_TRUE (f.session->openPreset (secondFile).wasOk());
    // Only messages sent after the switch are compared below.
    const auto before = f.sent().size();

    // The second fader sits low: it waits, marked, until it passes 100.
    f.receive ({ 0xB0, 8, 10 });
    f.receive ({ 0xB0, 8, 60 });
    EXPECT_TRUE (f.session->isWaitingForPickup (0));
    // 104 passes the last value sent, 100, so pickup ends and this and every later value goes out.
    // 10 and 60 were held back.
    f.receive ({ 0xB0, 8, 104 });
    f.receive ({ 0xB0, 8, 90 });
    EXPECT_EQ (sentSince (f, before), (std::vector<Bytes> { { 0xB0, 20, 104 }, { 0xB0, 20, 90 } }));
    EXPECT_FALSE (f.session->isWaitingForPickup (0));
}
