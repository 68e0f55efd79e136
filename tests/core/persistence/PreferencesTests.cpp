/*
 * Tests the Preferences block of the settings file and the learned-row rules it drives. The file
 * tests check that only non-default preferences produce a Preferences element, that they
 * round-trip through saveAppSettings and loadAppSettings, and that unknown words read as defaults.
 * The LearnedRows tests cover clearStrokeInput and the hint for a row with a stroke but no input.
 * They also run a SessionFixture session in which the preferences decide a learned row's input,
 * response and note length, each gesture undone in one step. The NoteLengthRule tests check when a
 * held note length applies and how presets store it.
 */
#include "SessionTestSupport.h"
#include "persistence/Preferences.h"
#include "session/LearnedRows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velmarr;
using namespace velmarr::testing;

namespace
{
juce::String settingsText (const AppSettings& settings)
{
    return createAppSettingsXml (settings)->toString();
}
} // namespace

TEST (PreferencesFile, OnlyWhatDiffersFromTheDefaultIsWrittenAndReadBack)
{
    struct Case
    {
        const char* what;
        Preferences preferences;
        const char* element; // nullptr: no element at all
    };

    // Each variable differs from the defaults in one field. all is set by brace order, so its
    // three values fill learnedRowResponse, learnedRowNoteLength and learnPicksClearInput and
    // leave learnedRowPickup at its default, which is why its element has no pickup attribute.
    Preferences response, length, picks, pickup, all;
    // ResponseMode::atOnce is written as the word "immediate", as the expected element below
    // shows.
    response.learnedRowResponse = ResponseMode::atOnce;
    length.learnedRowNoteLength = NoteLength::held;
    picks.learnPicksClearInput = true;
    pickup.learnedRowPickup = true;
    all = { ResponseMode::follow, NoteLength::held, true };

    const Case cases[] = {
        { "defaults", {}, nullptr },
        { "response", response, "<Preferences learnedRowResponse=\"immediate\"/>" },
        { "note length", length, "<Preferences learnedRowNoteLength=\"held\"/>" },
        { "picks clear input", picks, "<Preferences learnPicksClearInput=\"1\"/>" },
        { "pickup", pickup, "<Preferences learnedRowPickup=\"1\"/>" },
        { "all", all, "<Preferences learnedRowResponse=\"follow\" learnedRowNoteLength=\"held\" learnPicksClearInput=\"1\"/>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh app data folder per case, so loadAppSettings reads back only what this case
        // saved.
        TemporaryAppDataFolder appData;
        AppSettings settings;
        settings.preferences = c.preferences;
        const auto text = settingsText (settings);

        // Default preferences produce no Preferences element at all, not an empty one.
        if (c.element == nullptr)
        {
            EXPECT_FALSE (text.contains ("Preferences"));
        }
        else
        {
            EXPECT_TRUE (text.contains (c.element)) << text;
        }

        ASSERT_TRUE (saveAppSettings (settings));
        EXPECT_EQ (loadAppSettings().preferences, c.preferences);
    }
}

TEST (PreferencesFile, UnknownValuesReadAsTheDefaults)
{
    pugi::xml_document doc;
    // Every attribute holds a word the reader does not know, and each field falls back to its
    // default instead of the whole element failing.
    ASSERT_TRUE (doc.load_string ("<Preferences learnedRowResponse=\"later\" learnedRowNoteLength=\"long\" learnPicksClearInput=\"maybe\"/>"));
    EXPECT_EQ (readPreferencesXml (doc.first_child()), Preferences {});
}

TEST (LearnedRows, AStrokeIsClearWhenAllItsMessagesBelongToOneControl)
{
    struct Case
    {
        const char* what;
        std::vector<Bytes> stroke;
        std::optional<Bytes> input;
    };

    // 0x99 and 0x89 are note-on and note-off on MIDI channel 10, 0xA9 is polyphonic pressure
    // there, and 0xB0 and 0xC0 are a controller and a program change on channel 1. A stroke is
    // clear only when every message shares one control, and then its first message is returned.
    // Pressure or a controller beside a pad, two keys, one key on two channels and an empty stroke
    // all give nothing.
    const Case cases[] = {
        { "nothing", {}, std::nullopt },
        { "one note's press and release", { { 0x99, 38, 100 }, { 0x89, 38, 0 } }, Bytes { 0x99, 38, 100 } },
        { "one controller's values", { { 0xB0, 7, 1 }, { 0xB0, 7, 60 }, { 0xB0, 7, 0 } }, Bytes { 0xB0, 7, 1 } },
        { "one program", { { 0xC0, 4 } }, Bytes { 0xC0, 4 } },
        { "a pad with pressure", { { 0x99, 38, 100 }, { 0xA9, 38, 40 }, { 0x89, 38, 0 } }, std::nullopt },
        { "a pad with a controller", { { 0x99, 36, 100 }, { 0xB9, 16, 127 } }, std::nullopt },
        { "two keys", { { 0x90, 60, 100 }, { 0x90, 62, 100 } }, std::nullopt },
        { "one key on two channels", { { 0x90, 60, 100 }, { 0x91, 60, 100 } }, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<MidiMessageEvent> stroke;

        for (const auto& bytes : c.stroke)
            stroke.push_back (classified (bytes));

        const auto input = clearStrokeInput (stroke);
        ASSERT_EQ (input.has_value(), c.input.has_value());

        if (input.has_value())
        {
            EXPECT_TRUE (sameKey (*input, classified (*c.input)));
        }
    }
}

TEST (LearnedRows, ARowWithAStrokeAndNoInputSaysSo)
{
    MidiTranslatorModel model;
    model.rows[3].stroke.push_back (classified ({ 0x90, 60, 100 }));
    // Row index 3 is shown as "Row 4". The hint disappears once the row has an input, and a row
    // with no stroke or one beyond the model (200) gives empty text.
    EXPECT_EQ (strokeWithoutInputHint (model, 3), "Row 4 translates nothing yet: tick the message that should trigger it");

    model.assignInputFromMessage ({ 3 }, classified ({ 0x90, 60, 100 }));
    EXPECT_TRUE (strokeWithoutInputHint (model, 3).isEmpty());
    EXPECT_TRUE (strokeWithoutInputHint (model, 4).isEmpty()); // no stroke
    EXPECT_TRUE (strokeWithoutInputHint (model, 200).isEmpty());
}

// With default preferences, a clear pad tap during learning picks no input. The row keeps the
// follow response set beforehand and the automatic note length, and the settings on disk keep
// default preferences.
TEST (LearnedRows, DefaultPreferencesLeaveLearningAsItWas)
{
    SessionFixture f;
    f.startWithOutput();
    f.session->setResponseMode ({ 0 }, ResponseMode::follow);
    f.session->learnClicked (0);

    f.receive ({ 0x99, 38, 100 });
    f.advance (5);
    f.receive ({ 0x89, 38, 0 });

    const auto& row = f.rows()[0];
    EXPECT_FALSE (row.input.has_value());
    EXPECT_EQ (row.response, ResponseMode::follow);
    EXPECT_EQ (row.noteLength, NoteLength::automatic);
    EXPECT_FALSE (f.settingsOnDisk().preferences != Preferences {});
}

TEST (LearnedRows, PreferencesSetUpALearnedRowInTheGesturesOneUndoStep)
{
    SessionFixture f;
    f.startWithOutput();
    // Response atOnce, held note length and picking a clear stroke's input; pickup stays at its
    // default.
    f.session->setPreferences ({ ResponseMode::atOnce, NoteLength::held, true });
    f.session->learnClicked (0);

    // Row 0: a clear tap, picked at once. Row 1: a pad with pressure, left to the user.
    f.receive ({ 0x99, 38, 100 });
    EXPECT_TRUE (f.rows()[0].input.has_value());
    f.advance (5);
    f.receive ({ 0x89, 38, 0 });
    f.advance (1000);
    // After the 1000 pause, the next press is expected in row 1. It counts as clear until the
    // pressure message arrives, and then its input is dropped.
    f.receive ({ 0x99, 40, 100 });
    EXPECT_TRUE (f.rows()[1].input.has_value()); // clear, so far
    f.advance (5);
    f.receive ({ 0xA9, 40, 30 });
    f.session->stopLearning();

    ASSERT_TRUE (f.rows()[0].input.has_value());
    EXPECT_TRUE (sameKey (*f.rows()[0].input, classified ({ 0x99, 38, 100 })));
    EXPECT_EQ (f.rows()[0].response, ResponseMode::atOnce);
    EXPECT_EQ (f.rows()[0].noteLength, NoteLength::held);
    EXPECT_FALSE (f.rows()[1].input.has_value());
    EXPECT_EQ (f.rows()[1].response, ResponseMode::atOnce);

    // The learned row plays at once, for as long as the pad is held.
    const auto before = f.sent().size();
    // Velocity 90 on note 38 reaches the output at once as note 60 on channel 1 at velocity 90,
    // and the note-off comes only with the pad's release 500 later.
    f.advance (1000);
    f.receive ({ 0x99, 38, 90 });
    f.advance (500);
    f.receive ({ 0x89, 38, 0 });
    auto sent = f.sent();
    sent.erase (sent.begin(), sent.begin() + (std::ptrdiff_t) before);
    EXPECT_EQ (sent, (std::vector<Bytes> { { 0x90, 60, 90 }, { 0x80, 60, 0 } }));

    // One step per gesture takes back the row's input, response and note length together.
    ASSERT_TRUE (f.session->undo());
    EXPECT_TRUE (f.rows()[1].stroke.empty());
    EXPECT_EQ (f.rows()[1].response, ResponseMode::afterStroke);
    ASSERT_TRUE (f.session->undo());
    EXPECT_FALSE (f.rows()[0].input.has_value());
    EXPECT_EQ (f.rows()[0].response, ResponseMode::afterStroke);
    EXPECT_EQ (f.rows()[0].noteLength, NoteLength::automatic);

    // Kept in the settings, and back after a restart.
    f.restart();
    EXPECT_EQ (f.session->getPreferences(), (Preferences { ResponseMode::atOnce, NoteLength::held, true }));
}

TEST (NoteLengthRule, WhileHeldAppliesToNoteOutputsOfNotesAndControllers)
{
    struct Case
    {
        const char* what;
        std::optional<MidiMessageKey> input;
        MidiMessageKey output;
        bool toggle;
        bool applies;
    };

    // A program change key and a pitch bend key, used both as inputs and as outputs below.
    const MidiMessageKey program { MidiMessageType::PC, 5, 1, {} }, bend { MidiMessageType::PitchBend, 0, 1, {} };

    // Held applies only when the output is a note, the input is a note, a controller or not set
    // yet, and the row is not a toggle. Otherwise effectiveNoteLength reports automatic although
    // the row stores held.
    const Case cases[] = {
        { "note to note", noteKey (36), noteKey (60), false, true },
        { "controller to note", ccKey (16), noteKey (60), false, true },
        { "no input yet", std::nullopt, noteKey (60), false, true },
        { "program to note", program, noteKey (60), false, false },
        { "pitch bend to note", bend, noteKey (60), false, false },
        { "note to controller", noteKey (36), ccKey (20), false, false },
        { "note to program", noteKey (36), program, false, false },
        { "toggled note", noteKey (36), noteKey (60), true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Mapping row;
        row.input = c.input;
        row.output = c.output;
        row.shaping.toggle = c.toggle;
        row.noteLength = NoteLength::held;
        EXPECT_EQ (noteLengthApplies (row), c.applies);
        EXPECT_EQ (effectiveNoteLength (row), c.applies ? NoteLength::held : NoteLength::automatic);
    }
}

TEST (NoteLengthRule, PresetsCarryItOnTheOutputElementOnlyWhenHeld)
{
    PresetState state;
    state.rows[0].output = noteKey (60);
    state.rows[1].output = noteKey (61);
    state.rows[1].noteLength = NoteLength::held;

    // Only row 1 is held, so the attribute appears exactly once, inside row 1's Mapping; row 0's
    // automatic length writes nothing.
    const auto text = createPresetXml (state)->toString();
    EXPECT_EQ (text.indexOf ("noteLength"), text.lastIndexOf ("noteLength")); // once
    EXPECT_TRUE (text.fromFirstOccurrenceOf ("<Mapping row=\"1\"", false, false).upToFirstOccurrenceOf ("</Mapping>", false, false).contains ("noteLength=\"held\""));

    PresetState read;
    ASSERT_TRUE (readPresetXml (*juce::parseXML (text), read));
    EXPECT_EQ (read.rows[0].noteLength, NoteLength::automatic);
    EXPECT_EQ (read.rows[1].noteLength, NoteLength::held);
}
