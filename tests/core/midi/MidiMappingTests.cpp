/*
 * Tests MidiTranslatorModel, the fixed table of mappingRowCount rows with a selected row and at
 * most one learning row. Learning runs as a small state machine. startLearning or toggleLearning
 * marks a row, and captureLearnedMessage fills that row's stroke and moves learning and selection
 * on to the next row, ending after the last one. Stroke, input and output edits take lists of row
 * indices and skip any outside the table. replaceRows and normalizeMapping bring loaded rows into
 * range. Both helpers build events through the shared test event factory.
 */
#include "EventTestSupport.h"
#include "midi/MidiMapping.h"

#include <gtest/gtest.h>

using velmarr::Mapping;
using velmarr::MidiMessageEvent;
using velmarr::MidiMessageKey;
using velmarr::MidiMessageType;
using velmarr::MidiTranslatorModel;
using velmarr::OutputValueMode;

namespace
{
using velmarr::testing::event;

// Attaches a real note-on message so the event's raw bytes agree with its classified fields.
MidiMessageEvent noteOn (int note, int velocity = 100, int channel = 1)
{
    auto e = event (MidiMessageType::Note, note, channel, velocity);
    e.message = juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
    return e;
}

// Collects the indices of rows whose own learning flag is set, so tests can check that the flags
// agree with learningRow.
std::vector<int> learningFlags (const MidiTranslatorModel& model)
{
    std::vector<int> rows;

    for (size_t i = 0; i < model.rows.size(); ++i)
        if (model.rows[i].learning)
            rows.push_back ((int) i);

    return rows;
}
}

// A fresh model has row 0 selected and no learning. Each row has no input, an empty stroke, and a
// Fixed output of Note 60 on channel 1. A fresh PresetState has the same row count, with every
// listening channel on.
TEST (MappingModel, StartsWith127DefaultRows)
{
    MidiTranslatorModel model;
    ASSERT_EQ ((int) model.rows.size(), velmarr::mappingRowCount);
    EXPECT_EQ (model.selectedRow, 0);
    EXPECT_FALSE (model.learningRow.has_value());

    const auto& row = model.rows.front();
    EXPECT_FALSE (row.input.has_value());
    EXPECT_TRUE (row.stroke.empty());
    EXPECT_TRUE (velmarr::sameKey (row.output, MidiMessageKey { MidiMessageType::Note, 60, 1, {} }));
    EXPECT_EQ (row.valueMode, OutputValueMode::Fixed);

    velmarr::PresetState state;
    EXPECT_EQ ((int) state.rows.size(), velmarr::mappingRowCount);
    for (auto on : state.listeningChannels)
        EXPECT_TRUE (on);
}

// Row 5 starts with an old input and stroke. Capture replaces the stroke with only the incoming
// note, drops the input, and clamps channel 40 to 16. It returns 5, then moves both learning and
// selection to row 6.
TEST (MappingLearning, GestureFillsRowAndMovesToTheNext)
{
    MidiTranslatorModel model;
    model.rows[5].input = MidiMessageKey { MidiMessageType::CC, 3, 1, {} };
    model.rows[5].stroke.push_back (event (MidiMessageType::CC, 3));

    model.startLearning (5);
    EXPECT_EQ (learningFlags (model), std::vector<int> { 5 });

    auto incoming = noteOn (36);
    incoming.channel = 40; // normalised on capture
    EXPECT_EQ (model.captureLearnedMessage (incoming), std::optional<int> (5));

    const auto& row = model.rows[5];
    EXPECT_FALSE (row.input.has_value());
    ASSERT_EQ (row.stroke.size(), 1u);
    EXPECT_EQ (row.stroke[0].value, 36);
    EXPECT_EQ (row.stroke[0].channel, 16);
    EXPECT_EQ (model.learningRow, std::optional<int> (6));
    EXPECT_EQ (model.selectedRow, 6);
    EXPECT_EQ (learningFlags (model), std::vector<int> { 6 });
}

// 126 is the last index, so after the capture there is no next row. Learning ends and the
// selection stays on 126.
TEST (MappingLearning, LastRowEndsLearning)
{
    MidiTranslatorModel model;
    model.startLearning (126);
    EXPECT_EQ (model.captureLearnedMessage (noteOn (40)), std::optional<int> (126));
    EXPECT_FALSE (model.learningRow.has_value());
    EXPECT_EQ (model.selectedRow, 126);
    EXPECT_TRUE (learningFlags (model).empty());
    EXPECT_EQ (model.rows[126].stroke.size(), 1u);
}

// With no learning row, capture returns nothing and touches neither the selection nor any stroke.
TEST (MappingLearning, NothingIsCapturedWhenNotLearning)
{
    MidiTranslatorModel model;
    model.setSelectedRow (3);
    EXPECT_FALSE (model.captureLearnedMessage (noteOn (40)).has_value());
    EXPECT_EQ (model.selectedRow, 3);
    for (const auto& row : model.rows)
        EXPECT_TRUE (row.stroke.empty());
}

// Rows -1, 127 and 1000 are ignored by all three calls. Toggling a row that is not learning starts
// learning there and selects it. Toggling another row moves learning to it. Toggling the learning
// row stops learning and leaves the selection in place.
TEST (MappingLearning, StartStopToggleAndOutOfRangeRows)
{
    MidiTranslatorModel model;

    for (auto bad : { -1, 127, 1000 })
    {
        model.startLearning (bad);
        model.setSelectedRow (bad);
        model.toggleLearning (bad);
    }

    EXPECT_FALSE (model.learningRow.has_value());
    EXPECT_EQ (model.selectedRow, 0);

    model.toggleLearning (9);
    EXPECT_EQ (model.learningRow, std::optional<int> (9));
    EXPECT_EQ (model.selectedRow, 9);

    model.toggleLearning (4);
    EXPECT_EQ (model.learningRow, std::optional<int> (4));

    model.toggleLearning (4);
    EXPECT_FALSE (model.learningRow.has_value());
    EXPECT_TRUE (learningFlags (model).empty());
    EXPECT_EQ (model.selectedRow, 4);
}

// Duplicates are judged with the data value included. A repeated note at velocity 100 is dropped,
// but velocity 90 is kept. New messages are appended in the order they arrive.
TEST (MappingStroke, KeepsOneMessagePerDistinctValue)
{
    MidiTranslatorModel model;
    model.addStrokeMessage (2, noteOn (36, 100));
    model.addStrokeMessage (2, noteOn (36, 100));
    EXPECT_EQ (model.rows[2].stroke.size(), 1u);

    model.addStrokeMessage (2, noteOn (36, 90));
    model.addStrokeMessage (2, event (MidiMessageType::CC, 16, 1, 127));
    ASSERT_EQ (model.rows[2].stroke.size(), 3u);
    EXPECT_EQ (model.rows[2].stroke[1].dataValue, 90);
    EXPECT_EQ (model.rows[2].stroke[2].type, MidiMessageType::CC);

    // Normalised before comparing: an out-of-range data value equals its limit.
    model.addStrokeMessage (2, event (MidiMessageType::CC, 16, 1, 500));
    EXPECT_EQ (model.rows[2].stroke.size(), 3u);

    // Stroke additions to rows -1 and 127 fall outside the table and have no asserted effect.
    model.addStrokeMessage (-1, noteOn (1));
    model.addStrokeMessage (127, noteOn (1));
}

TEST (MappingLearning, ASysExLongerThanTheCapIsNeitherLearnedNorAddedToAStroke)
{
    // Builds an F0, a run of 0x11 bytes of the given count, and an F7, then classifies it. The
    // optional is dereferenced without a check.
    const auto sysEx = [] (int dataBytes) {
        std::vector<juce::uint8> bytes ((size_t) dataBytes + 2, 0x11);
        bytes.front() = 0xF0;
        bytes.back() = 0xF7;
        return *velmarr::classifyMidiMessage (juce::MidiMessage (bytes.data(), (int) bytes.size()));
    };

    MidiTranslatorModel model;
    model.startLearning (0);

    // A bulk dump neither starts the gesture nor ends learning.
    EXPECT_FALSE (model.captureLearnedMessage (sysEx (velmarr::maximumSysExBytes + 1)).has_value());
    EXPECT_EQ (model.learningRow, std::optional<int> (0));
    EXPECT_TRUE (model.rows[0].stroke.empty());

    // A SysEx exactly at the cap is learned. Above the cap, whether one byte over or 200000 bytes,
    // nothing is added, while a 3-byte SysEx is added. That leaves 2 stroke entries, the first
    // with a signature of exactly the maximum length.
    ASSERT_EQ (model.captureLearnedMessage (sysEx (velmarr::maximumSysExBytes)), std::optional<int> (0));
    model.addStrokeMessage (0, sysEx (velmarr::maximumSysExBytes + 1));
    model.addStrokeMessage (0, sysEx (200000));
    model.addStrokeMessage (0, sysEx (3));
    ASSERT_EQ (model.rows[0].stroke.size(), 2u);
    EXPECT_EQ (model.rows[0].stroke[0].signature.length(), velmarr::maximumSysExSignatureLength);
    EXPECT_EQ (model.rows[0].stroke[1].signature, "11 11 11");
}

TEST (MappingInput, EachRowTakesItsOwnStrokeMessage)
{
    MidiTranslatorModel model;
    model.rows[1].stroke = { noteOn (36), event (MidiMessageType::CC, 16, 1, 127) };
    model.rows[2].stroke = { noteOn (38), event (MidiMessageType::CC, 17, 1, 5) };
    model.rows[3].stroke = { event (MidiMessageType::PC, 4, 1, 0, false) };
    model.rows[3].input = MidiMessageKey { MidiMessageType::PC, 4, 1, {} };
    model.rows[1].inputDataValue = 9;
    model.startLearning (2);

    // CC 16 is in row 1's stroke; row 2 takes its own CC; row 3 has no CC and keeps its input.
    const auto assigned = model.assignInputFromMessage ({ 1, 2, 3, -4, 300 }, event (MidiMessageType::CC, 16, 1, 64));

    EXPECT_EQ (assigned, 2);
    // Taking the input from the stroke clears row 1's earlier inputDataValue of 9.
    EXPECT_TRUE (velmarr::sameKey (*model.rows[1].input, MidiMessageKey { MidiMessageType::CC, 16, 1, {} }));
    EXPECT_FALSE (model.rows[1].inputDataValue.has_value());
    EXPECT_TRUE (velmarr::sameKey (*model.rows[2].input, MidiMessageKey { MidiMessageType::CC, 17, 1, {} }));
    EXPECT_TRUE (velmarr::sameKey (*model.rows[3].input, MidiMessageKey { MidiMessageType::PC, 4, 1, {} }));
    EXPECT_FALSE (model.learningRow.has_value());

    // A row whose stroke has no message of the type is left alone and not counted.
    EXPECT_EQ (model.assignInputFromMessage ({ 4 }, noteOn (36)), 0);
    EXPECT_FALSE (model.rows[4].input.has_value());
}

// Two rows hold the same key, and the lower index, 3, wins. The note's velocity plays no part, but
// the channel and the note number must both match.
TEST (MappingInput, FindRowByInputTakesTheLowestRow)
{
    MidiTranslatorModel model;
    model.rows[7].input = MidiMessageKey { MidiMessageType::Note, 36, 1, {} };
    model.rows[3].input = MidiMessageKey { MidiMessageType::Note, 36, 1, {} };

    EXPECT_EQ (model.findRowByInput (noteOn (36, 1)), std::optional<int> (3));
    EXPECT_FALSE (model.findRowByInput (noteOn (36, 100, 2)).has_value());
    EXPECT_FALSE (model.findRowByInput (noteOn (37)).has_value());
}

// Clearing resets a row's input, inputDataValue and stroke. Indices -1 and 500 are ignored.
// Learning stops only when the cleared list includes the learning row.
TEST (MappingEdits, ClearRowsStopsLearningOnlyForTheLearningRow)
{
    MidiTranslatorModel model;
    model.rows[3].input = MidiMessageKey { MidiMessageType::CC, 3, 1, {} };
    model.rows[3].inputDataValue = 5;
    model.rows[3].stroke = { event (MidiMessageType::CC, 3) };

    model.startLearning (8);
    model.clearRows ({ 3, -1, 500 });
    EXPECT_FALSE (model.rows[3].input.has_value());
    EXPECT_FALSE (model.rows[3].inputDataValue.has_value());
    EXPECT_TRUE (model.rows[3].stroke.empty());
    EXPECT_EQ (model.learningRow, std::optional<int> (8));

    model.clearRows ({ 8 });
    EXPECT_FALSE (model.learningRow.has_value());
    EXPECT_TRUE (learningFlags (model).empty());
}

// PC 128 becomes Note 127 and Note 0 becomes CC 1, because each type clamps to its own range.
// SysEx and PitchBend are not taken as outputs, so the row resets to Note 60 but keeps its
// channel. The value mode survives every change, and rows -1 and 127 are ignored.
TEST (MappingEdits, OutputTypeChangesKeepValuesInRange)
{
    struct Case
    {
        MidiMessageKey before;
        MidiMessageType newType;
        MidiMessageKey after;
    };
    const Case cases[] = {
        { { MidiMessageType::PC, 128, 5, {} }, MidiMessageType::Note, { MidiMessageType::Note, 127, 5, {} } },
        { { MidiMessageType::Note, 0, 2, {} }, MidiMessageType::CC, { MidiMessageType::CC, 1, 2, {} } },
        { { MidiMessageType::Note, 40, 3, {} }, MidiMessageType::SysEx, { MidiMessageType::Note, 60, 3, {} } },
        { { MidiMessageType::CC, 20, 4, {} }, MidiMessageType::PitchBend, { MidiMessageType::Note, 60, 4, {} } },
        { { MidiMessageType::CC, 20, 4, {} }, MidiMessageType::CC, { MidiMessageType::CC, 20, 4, {} } },
    };

    for (const auto& c : cases)
    {
        MidiTranslatorModel model;
        model.rows[10].output = c.before;
        model.rows[10].valueMode = OutputValueMode::InputValue;
        model.setOutputType ({ 10, -1, 127 }, c.newType);

        EXPECT_TRUE (velmarr::sameKey (model.rows[10].output, c.after)) << velmarr::describeMessage (model.rows[10].output);
        EXPECT_EQ (model.rows[10].valueMode, OutputValueMode::InputValue);
    }
}

TEST (MappingEdits, ValueAndChannelEdits)
{
    MidiTranslatorModel model;
    model.rows[0].output = { MidiMessageType::CC, 20, 1, {} };
    model.rows[1].output = { MidiMessageType::PC, 5, 1, {} };

    // Each edit is a row, a mode and a value. In InputValue mode the given value is not stored. In
    // Fixed mode it is clamped to the type's range, so PC 500 becomes 128. Row 200 is skipped.
    model.applyOutputValueEdits ({ { 0, OutputValueMode::InputValue, 99 },
                                   { 1, OutputValueMode::Fixed, 500 },
                                   { 200, OutputValueMode::Fixed, 3 } });

    EXPECT_EQ (model.rows[0].valueMode, OutputValueMode::InputValue);
    EXPECT_EQ (model.rows[0].output.value, 20); // InputValue keeps the stored value
    EXPECT_EQ (model.rows[1].valueMode, OutputValueMode::Fixed);
    EXPECT_EQ (model.rows[1].output.value, 128);

    // Fixed 0 on a CC output clamps up to the CC minimum of 1.
    model.applyOutputValueEdits ({ { 0, OutputValueMode::Fixed, 0 } });
    EXPECT_EQ (model.rows[0].valueMode, OutputValueMode::Fixed);
    EXPECT_EQ (model.rows[0].output.value, 1);

    // Channels clamp into 1–16, so 0 becomes 1 and 17 becomes 16. Row -1 is ignored.
    model.applyOutputChannelEdits ({ { 0, 0 }, { 1, 17 }, { 2, 9 }, { -1, 3 } });
    EXPECT_EQ (model.rows[0].output.channel, 1);
    EXPECT_EQ (model.rows[1].output.channel, 16);
    EXPECT_EQ (model.rows[2].output.channel, 9);
}

// Loading stops learning, including the loaded learning flag, and keeps selection 4. Rows are
// normalised: the SysEx output becomes Note 60 with channel 30 clamped to 16. The CC input becomes
// CC 1 on channel 1 with no signature, and its inputDataValue is dropped. The stroke clamps to
// value 1 and data 127, and the PC output 0 becomes 1.
TEST (MappingPreset, ReplaceRowsNormalisesAndKeepsTheSelectionInRange)
{
    MidiTranslatorModel model;
    model.startLearning (4);

    std::vector<Mapping> loaded (velmarr::mappingRowCount);
    loaded[0].learning = true;
    loaded[0].output = { MidiMessageType::SysEx, 5, 30, "AA" };
    loaded[1].input = MidiMessageKey { MidiMessageType::CC, 0, 0, "X" };
    loaded[1].inputDataValue = 64;
    loaded[1].stroke = { event (MidiMessageType::CC, 0, 0, 400) };
    loaded[2].output = { MidiMessageType::PC, 0, 2, {} };

    model.replaceRows (loaded);

    EXPECT_FALSE (model.learningRow.has_value());
    EXPECT_TRUE (learningFlags (model).empty());
    EXPECT_EQ (model.selectedRow, 4);
    EXPECT_TRUE (velmarr::sameKey (model.rows[0].output, MidiMessageKey { MidiMessageType::Note, 60, 16, {} }));
    EXPECT_TRUE (velmarr::sameKey (*model.rows[1].input, MidiMessageKey { MidiMessageType::CC, 1, 1, {} }));
    EXPECT_FALSE (model.rows[1].inputDataValue.has_value());
    EXPECT_EQ (model.rows[1].stroke[0].value, 1);
    EXPECT_EQ (model.rows[1].stroke[0].dataValue, 127);
    EXPECT_EQ (model.rows[2].output.value, 1);

    // An out-of-range selection is clamped into 0–126 on load, so 200 becomes 126 and -1 becomes
    // 0.
    model.selectedRow = 200;
    model.replaceRows (loaded);
    EXPECT_EQ (model.selectedRow, 126);

    model.selectedRow = -1;
    model.replaceRows (loaded);
    EXPECT_EQ (model.selectedRow, 0);
}

TEST (MappingPreset, ReplaceRowsAlwaysLeaves127Rows)
{
    MidiTranslatorModel model;
    model.selectedRow = 50;

    // Three loaded rows fill the front of the table and the rest are padded to mappingRowCount.
    // 400 loaded rows are cut down to that count.
    std::vector<Mapping> few (3);
    few[2].output = { MidiMessageType::CC, 9, 1, {} };
    model.replaceRows (few);
    ASSERT_EQ ((int) model.rows.size(), velmarr::mappingRowCount);
    EXPECT_EQ (model.rows[2].output.type, MidiMessageType::CC);
    EXPECT_EQ (model.selectedRow, 50);

    model.replaceRows (std::vector<Mapping> (400));
    EXPECT_EQ ((int) model.rows.size(), velmarr::mappingRowCount);

    model.rows[9].input = MidiMessageKey {};
    model.startLearning (9);
    // resetRows brings back default rows, selects row 0 and stops learning.
    model.resetRows();
    EXPECT_EQ ((int) model.rows.size(), velmarr::mappingRowCount);
    EXPECT_FALSE (model.rows[9].input.has_value());
    EXPECT_EQ (model.selectedRow, 0);
    EXPECT_FALSE (model.learningRow.has_value());
}

// normalizeMapping clears the learning flag. It resets the Aftertouch output to Note 60 on channel
// 1. It clamps the PC input to 128 on channel 16, drops its signature, and clears inputDataValue.
TEST (MappingPreset, NormalizeMappingResetsUnsupportedOutputsToNote60Channel1)
{
    Mapping row;
    row.learning = true;
    row.output = { MidiMessageType::Aftertouch, 3, 9, "sig" };
    row.input = MidiMessageKey { MidiMessageType::PC, 300, 20, "sig" };
    row.inputDataValue = 7;

    velmarr::normalizeMapping (row);
    EXPECT_FALSE (row.learning);
    EXPECT_TRUE (velmarr::sameKey (row.output, MidiMessageKey { MidiMessageType::Note, 60, 1, {} }));
    EXPECT_TRUE (velmarr::sameKey (*row.input, MidiMessageKey { MidiMessageType::PC, 128, 16, {} }));
    EXPECT_FALSE (row.inputDataValue.has_value());

    // A supported output keeps its channel; only its value is limited.
    row.output = { MidiMessageType::CC, 0, 12, {} };
    velmarr::normalizeMapping (row);
    EXPECT_TRUE (velmarr::sameKey (row.output, MidiMessageKey { MidiMessageType::CC, 1, 12, {} }));

    // normalizeOutput keeps the channel even when the type is replaced.
    MidiMessageKey output { MidiMessageType::ClockStop, 0, 7, {} };
    velmarr::normalizeOutput (output);
    EXPECT_TRUE (velmarr::sameKey (output, MidiMessageKey { MidiMessageType::Note, 60, 7, {} }));
}
