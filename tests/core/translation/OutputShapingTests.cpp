/*
 * Tests how a row's output shaping changes what it sends. The shaping options are number from the
 * row, fixed data, a range that inverts when low is above high, and toggle. The pure functions
 * scaleToRange and shapeOutputs are tested first. Then MidiTranslationEngine runs with a manual
 * batch timer, and toggled notes leave through onLatchedMessage instead of onOutputMessage.
 * Further tests check that shaping attributes and passthrough sources survive the preset and
 * settings XML. They also check the admission rules of PassthroughSourceFilter and
 * NotePassthrough, including a concurrent publish and read, and end with a SessionFixture run
 * joining edits, panic, the input monitor hook and a restart.
 */
#include "ManualBatchTimer.h"
#include "SessionTestSupport.h"
#include "ShapingTestSupport.h"
#include "persistence/AppSettings.h"
#include "persistence/PresetFile.h"
#include "persistence/XmlFileHelpers.h"
#include "translation/MidiTranslationEngine.h"
#include "translation/NotePassthrough.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace velmarr;
using namespace velmarr::testing;

namespace
{
// Turns every message into its raw bytes so whole output lists can be compared with a single
// EXPECT_EQ.
std::vector<Bytes> bytesOfAll (const std::vector<juce::MidiMessage>& messages)
{
    std::vector<Bytes> result;

    for (const auto& m : messages)
        result.push_back (bytesOf (m));

    return result;
}

// Default-constructed shaping, the "unshaped" value; the lenient preset case expects a set of
// unreadable attributes to read back as exactly this.
const OutputShaping none;
// As the preset test reads them back, shaping's arguments are number from the row, fixed data,
// range low, range high and toggle. Here only the controller number is taken from the row's
// output.
const OutputShaping fromRow = shaping (true, std::nullopt, 0, 127, false);
// Low 127 above high 0, so scaleToRange maps input 0 to 127 and 127 to 0.
const OutputShaping inverted = shaping (false, std::nullopt, 127, 0, false);
// Full range with only the toggle set, so a press alternates between 127 and 0.
const OutputShaping toggled = shaping (false, std::nullopt, 0, 127, true);

// Program change key; the cases expect pcKey (5) to put 4 on the wire, so the stored number is one
// above the sent program byte.
MidiMessageKey pcKey (int n, int channel = 1) { return { MidiMessageType::PC, n, channel, {} }; }
} // namespace

//==============================================================================
TEST (OutputShaping, RangeScalesLinearlyRoundsToNearestAndInvertsWhenLowIsAboveHigh)
{
    struct Case
    {
        int value, low, high, expected;
    };

    // Worked cases: 64 onto 20..100 gives 20 + 80 * 64 / 127 = 60.31, then 60. Out-of-range input
    // is clamped first (200 gives 127, -5 gives 0). A range beyond 0..127 such as -10..300 maps 64
    // to 64, which holds only if the bounds are clamped to 0..127 before scaling.
    for (const auto& c : { Case { 0, 0, 127, 0 }, Case { 127, 0, 127, 127 }, Case { 64, 0, 127, 64 },
                           Case { 0, 20, 100, 20 }, Case { 127, 20, 100, 100 },
                           Case { 64, 20, 100, 60 }, // 20 + 80 * 64 / 127 = 60.31
                           Case { 1, 0, 64, 1 },     // 0.504 rounds up
                           Case { 100, 0, 1, 1 },    // 0.787 rounds up
                           Case { 0, 127, 0, 127 }, Case { 127, 127, 0, 0 }, Case { 1, 127, 0, 126 },
                           Case { 64, 100, 20, 60 }, // 100 - 40.31
                           Case { 50, 64, 64, 64 },  // low equal to high: always that value
                           Case { 200, 0, 127, 127 }, Case { -5, 0, 127, 0 }, Case { 64, -10, 300, 64 } })
        EXPECT_EQ (scaleToRange (c.value, c.low, c.high), c.expected) << c.value << " onto " << c.low << ".." << c.high;
}

// Each case runs shapeOutputs once with the row's toggle state passed in. It checks the bytes sent
// and two flags: flipsToggle, which tells the caller to flip the row's stored state, and latched,
// which marks output meant for the latched path.
TEST (OutputShaping, EachAttributeAloneAndCombinedShapesWhatTheRowSends)
{
    struct Case
    {
        const char* what;
        Mapping row;
        Bytes in;
        // The row's toggle state before this input arrives.
        bool toggledOn;
        std::vector<Bytes> out;
        // Defaulted so that cases without a toggle can leave both flags out.
        bool flips = false, latched = false;
    };

    const auto fixed = OutputValueMode::Fixed;
    const auto input = OutputValueMode::InputValue;

    // Points to note. A fixed Note On velocity of 0 is raised to 1, and so is an inverted 127,
    // because velocity 0 would read as a release. The range applies only to a value taken from the
    // input, so a fixed controller still sends n with n. The combined case sends 127 - 27 = 100 on
    // controller 7. A toggle ignores releases, and a controller input of 0 counts as a release. A
    // program change is never flipped or latched.
    const Case cases[] = {
        // Without shaping, what the rows always sent.
        { "plain controller from the input passes the input's number", shapedRow (ccKey (3), ccKey (7), input, none), { 0xB0, 3, 90 }, false, { { 0xB0, 3, 90 } } },
        { "plain fixed controller sends n with n", shapedRow (noteKey (36), ccKey (20), fixed, none), { 0x90, 36, 90 }, false, { { 0xB0, 20, 20 } } },

        // Controller number from the row.
        { "number from the row", shapedRow (ccKey (3), ccKey (7), input, fromRow), { 0xB0, 3, 90 }, false, { { 0xB0, 7, 90 } } },
        { "number from the row, boundary 0", shapedRow (ccKey (3), ccKey (7), input, fromRow), { 0xB0, 3, 0 }, false, { { 0xB0, 7, 0 } } },
        { "number from the row with a note input changes nothing", shapedRow (noteKey (36), ccKey (20), input, fromRow), { 0x90, 36, 90 }, false, { { 0xB0, 20, 90 } } },

        // Fixed data.
        { "fixed data on a fixed controller", shapedRow (noteKey (36), ccKey (20), fixed, shaping (false, 127, 0, 127, false)), { 0x90, 36, 5 }, false, { { 0xB0, 20, 127 } } },
        { "fixed data 0 on a controller from the input", shapedRow (ccKey (3), ccKey (7), input, shaping (false, 0, 0, 127, false)), { 0xB0, 3, 90 }, false, { { 0xB0, 3, 0 } } },
        { "fixed data is a note's velocity", shapedRow (noteKey (36), noteKey (60), fixed, shaping (false, 100, 0, 127, false)), { 0x90, 36, 5 }, false, { { 0x90, 60, 100 } } },
        { "fixed velocity 0 still presses", shapedRow (noteKey (36), noteKey (60), fixed, shaping (false, 0, 0, 127, false)), { 0x90, 36, 5 }, false, { { 0x90, 60, 1 } } },
        { "a note's release stays a Note Off", shapedRow (noteKey (36), noteKey (60), fixed, shaping (false, 100, 0, 127, false)), { 0x80, 36, 0 }, false, { { 0x80, 60, 0 } } },
        { "a program change has no data byte", shapedRow (noteKey (36), pcKey (5), fixed, shaping (false, 100, 0, 127, false)), { 0x90, 36, 5 }, false, { { 0xC0, 4 } } },

        // Range and inversion.
        { "range on a controller, top", shapedRow (ccKey (3), ccKey (7), input, shaping (false, std::nullopt, 20, 100, false)), { 0xB0, 3, 127 }, false, { { 0xB0, 3, 100 } } },
        { "range on a controller, bottom", shapedRow (ccKey (3), ccKey (7), input, shaping (false, std::nullopt, 20, 100, false)), { 0xB0, 3, 0 }, false, { { 0xB0, 3, 20 } } },
        { "inverted controller, 0 gives 127", shapedRow (ccKey (3), ccKey (7), input, inverted), { 0xB0, 3, 0 }, false, { { 0xB0, 3, 127 } } },
        { "inverted controller, 127 gives 0", shapedRow (ccKey (3), ccKey (7), input, inverted), { 0xB0, 3, 127 }, false, { { 0xB0, 3, 0 } } },
        { "range on a note's velocity", shapedRow (noteKey (36), noteKey (60), fixed, shaping (false, std::nullopt, 20, 100, false)), { 0x90, 36, 127 }, false, { { 0x90, 60, 100 } } },
        { "inverted velocity never reaches 0", shapedRow (noteKey (36), noteKey (60), fixed, inverted), { 0x90, 36, 127 }, false, { { 0x90, 60, 1 } } },
        { "a fixed controller's value is not the input's: no range", shapedRow (ccKey (3), ccKey (7), fixed, inverted), { 0xB0, 3, 10 }, false, { { 0xB0, 7, 7 } } },
        { "fixed data wins over the range", shapedRow (ccKey (3), ccKey (7), input, shaping (false, 64, 127, 0, false)), { 0xB0, 3, 10 }, false, { { 0xB0, 3, 64 } } },

        // Combined.
        { "number from the row, inverted", shapedRow (ccKey (3), ccKey (7), input, shaping (true, std::nullopt, 127, 0, false)), { 0xB0, 3, 27 }, false, { { 0xB0, 7, 100 } } },
        { "number from the row with fixed data", shapedRow (ccKey (3), ccKey (7), input, shaping (true, 127, 0, 127, false)), { 0xB0, 3, 1 }, false, { { 0xB0, 7, 127 } } },

        // Toggle.
        { "controller toggle off: sends high", shapedRow (noteKey (36), ccKey (21), fixed, toggled), { 0x90, 36, 90 }, false, { { 0xB0, 21, 127 } }, true },
        { "controller toggle on: sends low", shapedRow (noteKey (36), ccKey (21), fixed, toggled), { 0x90, 36, 90 }, true, { { 0xB0, 21, 0 } }, true },
        { "controller toggle ignores the release", shapedRow (noteKey (36), ccKey (21), fixed, toggled), { 0x80, 36, 0 }, true, {} },
        { "controller toggle from a controller: 0 lets go", shapedRow (ccKey (3), ccKey (21), input, toggled), { 0xB0, 3, 0 }, false, {} },
        { "controller toggle from a controller input presses above 0", shapedRow (ccKey (3), ccKey (21), input, toggled), { 0xB0, 3, 1 }, false, { { 0xB0, 3, 127 } }, true },
        { "toggle within a range", shapedRow (noteKey (36), ccKey (21), fixed, shaping (false, std::nullopt, 10, 90, true)), { 0x90, 36, 90 }, true, { { 0xB0, 21, 10 } }, true },
        { "toggle with fixed data: on at that value", shapedRow (noteKey (36), ccKey (21), fixed, shaping (false, 100, 0, 127, true)), { 0x90, 36, 90 }, false, { { 0xB0, 21, 100 } }, true },
        { "note toggle off: latched Note On", shapedRow (noteKey (36), noteKey (60), fixed, toggled), { 0x90, 36, 90 }, false, { { 0x90, 60, 90 } }, true, true },
        { "note toggle on: Note Off", shapedRow (noteKey (36), noteKey (60), fixed, toggled), { 0x90, 36, 90 }, true, { { 0x80, 60, 0 } }, true, true },
        { "note toggle ignores the release", shapedRow (noteKey (36), noteKey (60), fixed, toggled), { 0x80, 36, 0 }, true, {} },
        { "program change does not toggle", shapedRow (noteKey (36), pcKey (5), fixed, toggled), { 0x90, 36, 90 }, true, { { 0xC0, 4 } } },
    };

    for (const auto& c : cases)
    {
        // The toggle state goes in as an argument and any change comes back only as flags, so
        // these cases need no engine.
        const auto result = shapeOutputs (c.row, classified (c.in), c.toggledOn);
        EXPECT_EQ (bytesOfAll (result.messages.toVector()), c.out) << c.what;
        EXPECT_EQ (result.flipsToggle, c.flips) << c.what;
        EXPECT_EQ (result.latched, c.latched) << c.what;
    }
}

//==============================================================================
struct ToggleEngine : ::testing::Test
{
    // The clock always reads 1000. The timer's raw pointer is taken before the engine takes
    // ownership of it. Each callback tags what it carries, "auto" or "latched", so tests can tell
    // which sender was used.
    ToggleEngine()
    {
        auto manual = std::make_unique<ManualBatchTimer>();
        timer = manual.get();
        engine = std::make_unique<MidiTranslationEngine> (std::move (manual), [] { return 1000u; });
        engine->onOutputMessage = [this] (const juce::MidiMessage& m) { sent.push_back ({ "auto", bytesOf (m) }); };
        engine->onLatchedMessage = [this] (const juce::MidiMessage& m) { sent.push_back ({ "latched", bytesOf (m) }); };
    }

    // Lets 20 ms pass after each event so any batch waiting for the stroke to end is sent before
    // the next press.
    void press (const Bytes& bytes)
    {
        engine->handleIncomingEvent (classified (bytes), true);
        timer->elapse (20);
    }

    // Returns what has been recorded so far and leaves the record empty for the next check.
    std::vector<std::pair<std::string, Bytes>> take() { return std::exchange (sent, {}); }

    // Borrowed; the engine owns the timer.
    ManualBatchTimer* timer = nullptr;
    std::unique_ptr<MidiTranslationEngine> engine;
    std::vector<std::pair<std::string, Bytes>> sent;
};

using Sent = std::vector<std::pair<std::string, Bytes>>;

TEST_F (ToggleEngine, NoteTogglesLatchOnThenOffAndTheStuckNoteRulesReleaseIt)
{
    // Row 0 toggles note 60 on channel 2, hence the 0x91 and 0x81 status bytes below; row 1
    // toggles controller 21.
    engine->getModel().rows[0] = shapedRow (noteKey (36), noteKey (60, 2), OutputValueMode::Fixed, toggled);
    engine->getModel().rows[1] = shapedRow (noteKey (38), ccKey (21), OutputValueMode::Fixed, toggled);

    press ({ 0x90, 36, 90 });
    press ({ 0x80, 36, 0 });
    EXPECT_EQ (take(), (Sent { { "latched", { 0x91, 60, 90 } } })); // no automatic Note Off, nothing on release
    EXPECT_TRUE (engine->isToggledOn (0));

    // The second press turns the note off. The Note Off carries velocity 0 whatever the press
    // velocity, here 70.
    press ({ 0x90, 36, 70 });
    press ({ 0x80, 36, 0 });
    EXPECT_EQ (take(), (Sent { { "latched", { 0x81, 60, 0 } } }));
    EXPECT_FALSE (engine->isToggledOn (0));

    // The controller row: high, then low, through the ordinary sender.
    press ({ 0x90, 38, 90 });
    // The controller row flips from its high value to its low value, and both go through
    // onOutputMessage.
    press ({ 0x90, 38, 90 });
    EXPECT_EQ (take(), (Sent { { "auto", { 0xB0, 21, 127 } }, { "auto", { 0xB0, 21, 0 } } }));

    // Latched again, then released all at once (panic, an output change, quitting).
    press ({ 0x90, 36, 90 });
    // Row 1 was off after its two presses, so this turns it on again alongside row 0's latched
    // note.
    press ({ 0x90, 38, 90 });
    // Throws away the two On messages so only what the release sends is checked.
    take();
    engine->releaseLatchedNotes();
    EXPECT_EQ (take(), (Sent { { "latched", { 0x81, 60, 0 } } }));
    EXPECT_FALSE (engine->isToggledOn (0));
    EXPECT_TRUE (engine->isToggledOn (1)); // a controller has nothing to release

    // The next press starts again with On.
    press ({ 0x90, 36, 90 });
    // releaseLatchedNotes left row 0 off, so this press latches the note again.
    EXPECT_EQ (take(), (Sent { { "latched", { 0x91, 60, 90 } } }));
}

TEST_F (ToggleEngine, ChangingALatchedRowEndsItsNoteOnceAndOnlyWhenItNoLongerSendsIt)
{
    auto& rows = engine->getModel().rows;
    rows[0] = shapedRow (noteKey (36), noteKey (60), OutputValueMode::Fixed, toggled);
    press ({ 0x90, 36, 90 });
    take();

    // Setting the channel to its current value and changing only fixedData (the velocity) do not
    // make the row stop sending note 60. reconcileToggles therefore ends nothing here.
    rows[0].output.channel = 1; // no change
    rows[0].shaping.fixedData = 50;
    engine->reconcileToggles();
    EXPECT_TRUE (take().empty());
    EXPECT_TRUE (engine->isToggledOn (0));

    // Now the row would send 62, so its latched 60 must end. The second reconcileToggles call
    // checks that the Note Off goes out just once.
    rows[0].output.value = 62;
    engine->reconcileToggles();
    engine->reconcileToggles();
    EXPECT_EQ (take(), (Sent { { "latched", { 0x80, 60, 0 } } }));
    EXPECT_FALSE (engine->isToggledOn (0));

    // Toggling switched off ends it too, and the row then sends as before.
    press ({ 0x90, 36, 90 });
    take();
    // With toggle off the latched 62 is ended. The next press then goes through the ordinary
    // sender, with fixedData 50 as its velocity.
    rows[0].shaping.toggle = false;
    engine->reconcileToggles();
    EXPECT_EQ (take(), (Sent { { "latched", { 0x80, 62, 0 } } }));
    press ({ 0x90, 36, 90 });
    EXPECT_EQ (take(), (Sent { { "auto", { 0x90, 62, 50 } } }));
}

//==============================================================================
TEST (OutputShapingFiles, PresetAttributesAreWrittenOnlyWhenNotDefaultAndReadLeniently)
{
    PresetState state;
    // Row 0 moves every attribute off its default; row 1 sets only fixedData (to 0); row 2 sets
    // only rangeLow.
    state.rows[0].shaping = shaping (true, 127, 127, 0, true);
    state.rows[1].shaping = shaping (false, 0, 0, 127, false);
    state.rows[2].shaping = shaping (false, std::nullopt, 5, 127, false);

    const auto xml = createPresetXml (state);
    const auto* mappings = xml->getChildByName ("Mappings");
    const auto outputOf = [&] (int row) { return mappings->getChildElement (row)->getChildByName ("Output"); };

    EXPECT_EQ (outputOf (0)->getAttributeName (3), "valueMode"); // the new ones follow the old ones
    // The four attributes of an unshaped row plus five shaping ones. Rows 1 and 2 each add one, so
    // an absent fixedData, not 0, is the default.
    EXPECT_EQ (outputOf (0)->getNumAttributes(), 9);
    EXPECT_EQ (outputOf (0)->getStringAttribute ("numberFrom"), "row");
    EXPECT_EQ (outputOf (0)->getStringAttribute ("fixedData"), "127");
    EXPECT_EQ (outputOf (0)->getStringAttribute ("rangeLow"), "127");
    EXPECT_EQ (outputOf (0)->getStringAttribute ("rangeHigh"), "0");
    EXPECT_EQ (outputOf (0)->getStringAttribute ("toggle"), "1");
    EXPECT_EQ (outputOf (1)->getNumAttributes(), 5); // fixedData 0 is not the default
    EXPECT_EQ (outputOf (2)->getNumAttributes(), 5);
    EXPECT_EQ (outputOf (3)->getNumAttributes(), 4); // an unshaped row: exactly as before

    // Back again through the text.
    PresetState read;
    // The round trip goes through the text form, so both writing and parsing are exercised.
    const auto parsed = parseXmlText (xml->toString());
    ASSERT_TRUE (readPresetXml (parsed->document_element(), read));
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ (read.rows[(size_t) r].shaping, state.rows[(size_t) r].shaping) << r;

    struct Case
    {
        const char* attributes;
        OutputShaping expected;
    };

    // Reading rules these cases show: numberFrom ignores case, and numbers are clamped to 0..127
    // (300, -4, 200). Unparsable values fall back to defaults. Leading spaces, trailing junk and a
    // plus sign are tolerated ("  12xyz" gives 12, "+20" gives 20). "100.7" reads as 100, and
    // toggle accepts "yes".
    const Case cases[] = {
        { R"(numberFrom="ROW" fixedData="300" rangeLow="-4" rangeHigh="200" toggle="yes")", shaping (true, 127, 0, 127, true) },
        { R"(numberFrom="input" fixedData="abc" rangeLow="x" rangeHigh="" toggle="0")", none },
        { R"(fixedData=" 12xyz" rangeLow="+20" rangeHigh="100.7")", shaping (false, 12, 20, 100, false) },
    };

    for (const auto& c : cases)
    {
        // A minimal preset with only row 4, whose Output element carries the attributes under
        // test.
        const auto text = juce::String ("<VelmarrPreset><Mappings><Mapping row=\"4\"><Output type=\"CC\" value=\"7\" ") + c.attributes
                          + "/></Mapping></Mappings></VelmarrPreset>";
        const auto document = parseXmlText (text);
        PresetState fromText;
        ASSERT_TRUE (readPresetXml (document->document_element(), fromText));
        EXPECT_EQ (fromText.rows[4].shaping, c.expected) << c.attributes;
    }
}

TEST (OutputShapingFiles, SettingsKeepTheMasterKeyboardSourcesAndWriteNothingNewByDefault)
{
    AppSettings settings;
    // Only the first channel is on. With default sources, neither Source elements nor skipMapped
    // may appear in the text.
    settings.passthroughChannels = std::array<bool, 16> { true };

    const auto plain = createAppSettingsXml (settings)->toString();
    EXPECT_FALSE (plain.contains ("Source"));
    EXPECT_FALSE (plain.contains ("skipMapped"));

    settings.passthroughSources = { { "in-1", "in 2" }, true };
    const auto xml = createAppSettingsXml (settings);
    const auto* passthrough = xml->getChildByName ("NotePassthrough");
    ASSERT_NE (passthrough, nullptr);
    EXPECT_EQ (passthrough->getStringAttribute ("skipMapped"), "1");
    // Eighteen children, with the first source at index 16: the two Source elements come after
    // sixteen other children.
    EXPECT_EQ (passthrough->getNumChildElements(), 18);
    EXPECT_EQ (passthrough->getChildElement (16)->getStringAttribute ("identifier"), "in-1");

    const auto document = parseXmlText (xml->toString());
    const auto read = readAppSettingsXml (document->document_element());
    EXPECT_EQ (read.passthroughSources, settings.passthroughSources);
    EXPECT_EQ (read.passthroughChannels, settings.passthroughChannels);

    // Lenient: empty and repeated identifiers are dropped, "skipMapped" reads as a flag.
    const auto lenient = parseXmlText ("<VelmarrSettings><NotePassthrough skipMapped=\"no\"><source identifier=\"a\"/>"
                                       "<Source/><Source identifier=\"a\"/><Source identifier=\"b\"/></NotePassthrough></VelmarrSettings>");
    // The identifier-less Source is dropped, "a" is kept once and "no" reads as false.
    const auto lenientRead = readAppSettingsXml (lenient->document_element());
    EXPECT_EQ (lenientRead.passthroughSources, (PassthroughSources { { "a", "b" }, false }));
}

//==============================================================================
TEST (PassthroughSources, TheFilterLimitsToTheChosenInputsAndLeavesOutWhatTriggersARow)
{
    std::vector<Mapping> rows (3);
    // The mapped note sits on channel 10, so 0x99 / 0x89 match it and 0x90 on channel 1 does not.
    rows[0].input = noteKey (36, 10);
    rows[1].input = ccKey (64, 1);
    rows[2].input = ccKey (7, 1); // never passed through anyway

    // Each input identifier is turned into the tag that admits compares against.
    const auto keys = passthroughInputTag ("keys"), pads = passthroughInputTag ("pads");

    struct Case
    {
        const char* what;
        PassthroughSources sources;
        Bytes message;
        juce::uint64 input;
        bool admitted;
    };

    // Empty sources leave the filter inactive, so everything passes. A source list admits only
    // messages tagged with a listed input, so tag 0 never matches. skipMapped leaves out messages
    // that trigger a row on that channel, including a mapped note's release. Pitch bend and the
    // same note on another channel still pass. With both set, a message must pass both tests.
    const Case cases[] = {
        { "default: everything", {}, { 0x99, 36, 100 }, pads, true },
        { "a chosen input", { { "keys" }, false }, { 0x90, 60, 100 }, keys, true },
        { "an input not chosen", { { "keys" }, false }, { 0x90, 60, 100 }, pads, false },
        { "a caller that is no input", { { "keys" }, false }, { 0x90, 60, 100 }, 0, false },
        { "a mapped note", { {}, true }, { 0x99, 36, 100 }, pads, false },
        { "a mapped note's release", { {}, true }, { 0x89, 36, 0 }, pads, false },
        { "the same note on another channel", { {}, true }, { 0x90, 36, 100 }, pads, true },
        { "a mapped sustain pedal", { {}, true }, { 0xB0, 64, 127 }, keys, false },
        { "pitch bend", { {}, true }, { 0xE0, 0, 64 }, keys, true },
        { "both: a chosen input's unmapped note", { { "pads", "keys" }, true }, { 0x90, 61, 1 }, keys, true },
        { "both: a chosen input's mapped note", { { "pads", "keys" }, true }, { 0x99, 36, 1 }, keys, false },
    };

    for (const auto& c : cases)
    {
        // A fresh filter for each case, so no earlier publication carries over.
        PassthroughSourceFilter filter;
        filter.publish (c.sources, rows);
        const auto message = juce::MidiMessage (c.message.data(), (int) c.message.size(), 0.0);
        // An inactive filter is treated as admitting everything.
        EXPECT_EQ (! filter.isActive() || filter.admits (message, c.input), c.admitted) << c.what;
    }
}

TEST (PassthroughSources, AReaderNeverSeesAHalfPublishedSnapshot)
{
    // Two snapshots that both let the keys' note 61 through, for different reasons:
    // a mix of the two (a torn read) would leave it out.
    std::vector<Mapping> allButOne (127);

    // 127 rows map every note from 0 to 126 except 61.
    for (int n = 0; n < 127; ++n)
        if (n != 61)
            allButOne[(size_t) n].input = noteKey (n);

    // few admits note 61 through its source list. many admits it because "keys" is the last of the
    // maximum number of identifiers and 61 is unmapped while skipMapped is on.
    PassthroughSources few { { "keys" }, false }, many { {}, true };

    // Fills many to maximumSources so each publication of it writes the whole source table.
    for (int i = 0; i < PassthroughSourceFilter::maximumSources - 1; ++i)
        many.identifiers.push_back ("input " + juce::String (i));

    many.identifiers.push_back ("keys");

    PassthroughSourceFilter filter;
    filter.publish (few, {});

    const auto keys = passthroughInputTag ("keys");
    const auto message = juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100);
    std::atomic<bool> stop { false };
    std::atomic<int> leftOut { 0 }, reads { 0 };

    // The reader checks note 61 in a tight loop and counts each time it is left out.
    std::thread midiThread ([&] {
        while (! stop.load())
        {
            if (! filter.admits (message, keys))
                ++leftOut;

            ++reads;
        }
    });

    // Alternates the two snapshots; many is published with the rows that leave 61 unmapped, few
    // with no rows.
    for (int i = 0; i < 20000; ++i)
        filter.publish (i % 2 == 0 ? many : few, i % 2 == 0 ? allButOne : std::vector<Mapping> {});

    // Makes sure the reader has run at least 1000 times before it is stopped.
    while (reads.load() < 1000)
        std::this_thread::yield();

    stop = true;
    midiThread.join();
    EXPECT_EQ (leftOut.load(), 0);
}

TEST (PassthroughSources, AReleaseOfWhatTheInputHasSoundingAlwaysGoesThrough)
{
    std::vector<Mapping> rows (1);
    rows[0].input = noteKey (60);

    NotePassthrough passthrough;
    std::vector<Bytes> sent;
    passthrough.send = [&sent] (const juce::MidiMessage& m) { sent.push_back (bytesOf (m)); };

    // Records what this input has sounding, under the "keys" tag.
    SoundingNotes notes;
    notes.setInputTag (passthroughInputTag ("keys"));

    const auto play = [&] (const Bytes& bytes) {
        const auto message = juce::MidiMessage (bytes.data(), (int) bytes.size(), 0.0);
        if (passthrough.admits (message, notes))
            passthrough.forwardToPassthroughChannels (message, notes);
    };

    // With default sources both messages pass and are recorded as sounding.
    play ({ 0x90, 60, 100 });
    play ({ 0xB0, 64, 127 });
    passthrough.setSources ({ { "pads" }, true }, rows); // the keys are no longer a source, and note 60 is mapped
    // A new note from keys is now refused.
    play ({ 0x90, 62, 100 });
    // Note 60 and the pedal are still sounding from keys, so their releases pass even though keys
    // is no longer a source and 60 is mapped. The second release of 60 is refused because nothing
    // is sounding any more.
    play ({ 0x80, 60, 0 });
    play ({ 0xB0, 64, 0 });
    play ({ 0x80, 60, 0 });

    EXPECT_EQ (sent, (std::vector<Bytes> { { 0x90, 60, 100 }, { 0xB0, 64, 127 }, { 0x80, 60, 0 }, { 0xB0, 64, 0 } }));
}

//==============================================================================
TEST (OutputShapingSession, ShapingEditsPersistAndMasterKeyboardSourcesApplyOnTheMidiThread)
{
    SessionFixture f;
    f.startWithOutput();
    ASSERT_TRUE (f.session->openPreset (f.writePreset (twoRowPreset(), "two.velmarr.xml")));
    // Index 500 is beyond the rows; only rows 0 and 1 are checked afterwards.
    f.session->applyOutputShapingEdits ({ { 0, toggled, {} }, { 1, fromRow, {} }, { 500, toggled, {} } });
    EXPECT_EQ (f.rows()[0].shaping, toggled);
    EXPECT_EQ (f.rows()[1].shaping, fromRow);

    // A latched note sounds until the next press, or until panic.
    f.receive ({ 0x90, 36, 100 });
    f.advance (20);
    // Moves the output clock forward and sends whatever output is due by then.
    f.outputNow = 1000.0;
    f.session->getOutputConnection().sendDueMessages();
    // Row 1 takes its number from the row, so controller 7 with value 33 leaves as controller 20
    // with 33.
    f.receive ({ 0xB0, 7, 33 });
    f.advance (20);
    // panic ends the latched note, which gives the third message, a Note Off.
    f.session->panic();
    auto sent = f.sent();
    ASSERT_GE (sent.size(), 3u);
    EXPECT_EQ (sent[0], (Bytes { 0x90, 60, 100 }));
    EXPECT_EQ (sent[1], (Bytes { 0xB0, 20, 33 }));
    EXPECT_EQ (sent[2], (Bytes { 0x80, 60, 0 }));

    // The hook: only the chosen input, and rows take their notes.
    f.session->setPassthroughSources ({ { "keys" }, true });
    SoundingNotes keys, pads;
    keys.setInputTag (passthroughInputTag ("keys"));
    pads.setInputTag (passthroughInputTag ("pads"));
    const auto hook = [&] (const Bytes& bytes, SoundingNotes& notes) {
        return f.session->getInputMonitor().passThrough (juce::MidiMessage (bytes.data(), (int) bytes.size(), 0.0), notes);
    };

    const auto before = f.sent().size();
    EXPECT_TRUE (hook ({ 0x90, 40, 100 }, pads)); // left out, and handled: the fallback must not copy it
    EXPECT_TRUE (hook ({ 0x90, 36, 100 }, keys)); // row 0's input
    // The program change returns false, and none of these three calls sends anything.
    EXPECT_FALSE (hook ({ 0xC0, 1 }, pads));
    EXPECT_EQ (f.sent().size(), before);
    // An unmapped note from the chosen input is forwarded unchanged.
    EXPECT_TRUE (hook ({ 0x90, 41, 100 }, keys));
    EXPECT_EQ (f.sent().back(), (Bytes { 0x90, 41, 100 }));

    // A row learning another note is taken into account at once.
    f.session->assignInputFromMessage ({ 0 }, classified ({ 0x90, 36, 1 }));
    f.session->removeStrokes ({ 0 });
    // Once removeStrokes has run on row 0, note 36 no longer counts as mapped, so the next press
    // from keys is forwarded.
    const auto afterRemoval = f.sent().size();
    EXPECT_TRUE (hook ({ 0x90, 36, 100 }, keys));
    EXPECT_EQ (f.sent().size(), afterRemoval + 1);

    // The sources reach the settings on disk, and they and the shaping survive a restart.
    EXPECT_EQ (f.settingsOnDisk().passthroughSources, (PassthroughSources { { "keys" }, true }));
    f.restart();
    EXPECT_EQ (f.session->getPassthroughSources(), (PassthroughSources { { "keys" }, true }));
    EXPECT_EQ (f.rows()[0].shaping, toggled);
    EXPECT_EQ (f.rows()[1].shaping, fromRow);
}
