/*
 * Renders the translator table in the application's look at the default window size and compares
 * each picture with a stored reference image. Each test builds rows, a selection, scrolling or
 * extra state, then calls setMappings and the other setters before rendering. `twentyLearnedRows`
 * supplies a shared set of learned rows in several input and output kinds, and single tests change
 * a few of its fields.
 */
#include "ReferenceImages.h"

#include "look/VelmarrLookAndFeel.h"
#include "table/MidiTranslatorTable.h"

#include <gtest/gtest.h>

using velmarr::Mapping;
using velmarr::MidiMessageType;
using velmarr::MidiTranslatorTable;
using velmarr::OutputValueMode;

namespace
{
/** A table in the application's look at its size in the default window. */
struct LookedTable
{
    // Declared before the table, so the look is built first and outlives the table when the
    // members are destroyed in reverse order.
    velmarr::VelmarrLookAndFeel lookAndFeel;
    MidiTranslatorTable table;

    LookedTable()
    {
        table.setLookAndFeel (&lookAndFeel);
        table.setSize (1237, 547);
    }

    // Detaches the look before either member is destroyed, so the table never holds a pointer to a
    // look and feel that is being torn down.
    ~LookedTable() { table.setLookAndFeel (nullptr); }
};

velmarr::MidiMessageEvent received (const juce::MidiMessage& message)
{
    // Dereferences the classifier's result without a check, so callers pass only messages it
    // recognises.
    return *velmarr::classifyMidiMessage (message);
}

/** Twenty learned rows of every kind of input and output, the rest default. */
std::vector<Mapping> twentyLearnedRows()
{
    // All mappingRowCount rows start as defaults; only the first 20 are filled below.
    std::vector<Mapping> rows ((size_t) velmarr::mappingRowCount);

    for (int r = 0; r < 20; ++r)
    {
        auto& row = rows[(size_t) r];

        // Cycles the input kind with the row: rows 0, 5, 10 and 15 are notes, 1, 6, 11 and 16 are
        // CC strokes, then program change, pitch wheel and sysex.
        switch (r % 5)
        {
            case 0: row.stroke = { received (juce::MidiMessage::noteOn (1, 48 + r, (juce::uint8) 100)) }; break;
            case 1:
                // A stroke of two messages on the same controller; the row's input key comes from
                // the first one.
                row.stroke = { received (juce::MidiMessage::controllerEvent (2, r, 64)),
                               received (juce::MidiMessage::controllerEvent (2, r, 65)) };
                break;
            case 2: row.stroke = { received (juce::MidiMessage::programChange (1, r)) }; break;
            case 3: row.stroke = { received (juce::MidiMessage::pitchWheel (3, 8192)) }; break;
            default: row.stroke = { received (juce::MidiMessage::createSysExMessage ("\x43\x10\x4C\x00\x00\x7E\x00\x01\x02", 9)) }; break;
        }

        // Row 7 has learned a stroke but no input has been chosen for it yet.
        if (r != 7)
            row.input = row.stroke.front().key();

        // The type is the first three MidiMessageType values in turn, and the channel runs 1 to
        // 16. For r = 6 the row gives type 0, value 66 and channel 7; for r = 7 it gives type 1,
        // value 8 and channel 8.
        row.output = { (MidiMessageType) (r % 3), r % 3 == 0 ? 60 + r : r + 1, r % 16 + 1, {} };
        // Rows 3, 7, 11, 15 and 19 pass the input value through; the rest send a fixed value.
        row.valueMode = r % 4 == 3 ? OutputValueMode::InputValue : OutputValueMode::Fixed;
    }

    return rows;
}
}

TEST (TablePictures, DefaultRows)
{
    LookedTable t;
    t.table.setMappings (std::vector<Mapping> ((size_t) velmarr::mappingRowCount), 0);

    EXPECT_TRUE (velmarr::test::matchesReference (velmarr::test::renderComponent (t.table), "table-default-rows"));
}

TEST (TablePictures, LearnedRowsWithSelectionLearningRowAndScrollBar)
{
    LookedTable t;
    auto rows = twentyLearnedRows();
    rows[12].learning = true;
    t.table.setMappings (rows, 4);

    // Rows 3 to 6 and 9 selected, row 5 current; scrolled down by two rows.
    t.table.selectRow (3, {});
    // Shift extends the selection from row 3 to row 6, and the ctrl click adds row 9.
    t.table.selectRow (6, juce::ModifierKeys::shiftModifier);
    t.table.selectRow (9, juce::ModifierKeys::ctrlModifier);
    t.table.selectRowForEdit (5, {});
    // 60 px is two rows of 30 px.
    t.table.setScrollOffset (60);

    EXPECT_TRUE (velmarr::test::matchesReference (velmarr::test::renderComponent (t.table), "table-learned-rows"));
}

TEST (TablePictures, RowsSentToOneOutput)
{
    LookedTable t;
    auto rows = twentyLearnedRows();
    rows[0].outputDevice = "Drum Module";
    rows[1].outputDevice = "DAW";
    rows[5].outputDevice = "Drum Module";
    // Listed below as not connected, so the row names an output that is absent.
    rows[6].outputDevice = "Lighting Desk"; // chosen, but not plugged in
    t.table.setOutputDestinations ({ { "Drum Module", true }, { "DAW", true }, { "Lighting Desk", false } });
    t.table.setMappings (rows, 0);

    EXPECT_TRUE (velmarr::test::matchesReference (velmarr::test::renderComponent (t.table), "table-row-destinations"));
}

TEST (TablePictures, RowsThatLightTheirController)
{
    LookedTable t;
    auto rows = twentyLearnedRows();

    // Feedback is enabled on rows 0, 1, 5 and 10.
    for (const auto r : { 0, 1, 5, 10 })
        rows[(size_t) r].feedback.enabled = true;

    rows[5].response = velmarr::ResponseMode::atOnce;
    t.table.setMappings (rows, 0);

    // Only the top 420 px are compared.
    EXPECT_TRUE (velmarr::test::matchesReference (velmarr::test::renderComponent (t.table).getClippedImage ({ 0, 0, 1237, 420 }),
                                                  "table-feedback-rows"));
}

TEST (TablePictures, EndlessKnobsAndPickupRows)
{
    LookedTable t;
    std::vector<Mapping> rows ((size_t) velmarr::mappingRowCount);

    // Builds a CC-to-CC row on channel 1 that passes the input value through at once.
    const auto controllerRow = [] (int input, int output) {
        Mapping m;
        m.input = velmarr::MidiMessageKey { MidiMessageType::CC, input, 1, {} };
        m.output = velmarr::MidiMessageKey { MidiMessageType::CC, output, 1, {} };
        m.valueMode = OutputValueMode::InputValue;
        m.response = velmarr::ResponseMode::atOnce;
        return m;
    };

    rows[0] = controllerRow (16, 74);
    rows[0].inputMode = velmarr::InputMode::relativeTwosComplement;
    rows[1] = controllerRow (17, 71);
    rows[1].inputMode = velmarr::InputMode::relativeBinaryOffset;
    rows[1].relativeSpeed = 4;
    rows[2] = controllerRow (7, 7);
    rows[2].pickup = true;
    rows[3] = controllerRow (8, 11);
    rows[3].pickup = true;
    t.table.setMappings (rows, 0);

    // One flag per row; only row 3 is waiting for pickup.
    std::vector<bool> waiting (rows.size());
    waiting[3] = true;
    t.table.setPickupWaiting (waiting);

    EXPECT_TRUE (velmarr::test::matchesReference (velmarr::test::renderComponent (t.table).getClippedImage ({ 0, 0, 1237, 200 }),
                                                  "table-input-marks"));
}
