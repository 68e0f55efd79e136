/*
 * Tests the cellMenus functions that build the value, channel, row and sequential menus, and those
 * that turn a chosen item id into edits for a list of rows. Value ids depend on the output type:
 * note items are the note number plus one, controller and program items carry the value itself,
 * and id 1000 stands for the input value. The edit functions return nothing for id 0, the
 * dismissed menu. valuesOf and channelsOf reduce edits to row and value pairs so they compare as
 * plain vectors.
 */
#include "MenuItems.h"
#include "TableEdits.h"
#include "table/TableCellMenus.h"

#include <gtest/gtest.h>

#include <utility>

using velmarr::Mapping;
using velmarr::MidiMessageType;
using velmarr::OutputValueMode;
using velmarr::test::channelsOf;
using velmarr::test::itemsOf;
using velmarr::test::RowValues;
using velmarr::test::tickedIds;
using velmarr::test::valuesOf;

namespace menus = velmarr::cellMenus;

namespace
{
// A row sending the given type and value on channel 1, Fixed unless told otherwise.
Mapping sending (MidiMessageType type, int value, OutputValueMode mode = OutputValueMode::Fixed)
{
    Mapping row;
    row.output = { type, value, 1, {} };
    row.valueMode = mode;
    return row;
}
}

TEST (TableCellMenus, MenusHoldTheirItems)
{
    const auto noteMenu = menus::makeValueMenu (sending (MidiMessageType::Note, 60));
    const auto note = itemsOf (noteMenu);
    // 130 items: the input value item, a separator and 128 notes; ids run one above the note
    // number, so note 60, C3, is id 61 and ticked.
    ASSERT_EQ (note.size(), 130u);
    EXPECT_EQ (note[0].id, 1000);
    EXPECT_EQ (note[0].text, "Input value");
    EXPECT_TRUE (note[1].separator);
    EXPECT_EQ (note[2].id, 1);
    EXPECT_EQ (note[2].text, "C-2");
    EXPECT_EQ (note[62].id, 61);
    EXPECT_EQ (note[62].text, "C3");
    EXPECT_EQ (note[129].text, "G8");
    EXPECT_EQ (tickedIds (noteMenu), (std::vector<int> { 61 }));

    // In InputValue mode the input value item is ticked instead of the value 30; the controller
    // items run 1 to 127.
    const auto ccMenu = menus::makeValueMenu (sending (MidiMessageType::CC, 30, OutputValueMode::InputValue));
    const auto cc = itemsOf (ccMenu);
    ASSERT_EQ (cc.size(), 2u + 127u);
    EXPECT_EQ (cc[2].id, 1);
    EXPECT_EQ (cc.back().id, 127);
    EXPECT_EQ (cc.back().text, "127");
    EXPECT_EQ (tickedIds (ccMenu), (std::vector<int> { 1000 }));

    // Program items run 1 to 128 with ids equal to their values, so 128 ticks its own id.
    const auto pcMenu = menus::makeValueMenu (sending (MidiMessageType::PC, 128));
    const auto pc = itemsOf (pcMenu);
    ASSERT_EQ (pc.size(), 2u + 128u);
    EXPECT_EQ (pc.back().id, 128);
    EXPECT_EQ (tickedIds (pcMenu), (std::vector<int> { 128 }));

    // Channel ids are the channel numbers 1 to 16.
    const auto channelMenu = menus::makeChannelMenu (4);
    const auto channels = itemsOf (channelMenu);
    ASSERT_EQ (channels.size(), 16u);
    EXPECT_EQ (channels[0].id, 1);
    EXPECT_EQ (channels[15].text, "16");
    EXPECT_EQ (tickedIds (channelMenu), (std::vector<int> { 4 }));

    velmarr::Mapping learned;
    // Only an input key and an empty stroke, and the menu still ends in Remove Stroke with all
    // eight items.
    learned.input = velmarr::MidiMessageKey { velmarr::MidiMessageType::Note, 36, 10, {} };
    const auto input = itemsOf (menus::makeRowMenu (learned));
    ASSERT_EQ (input.size(), 8u);
    EXPECT_EQ (input.front().id, menus::editShapingItemId);
    EXPECT_EQ (input.back().id, menus::removeStrokeItemId);
    EXPECT_EQ (input.back().text, "Remove Stroke");

    const auto sequential = itemsOf (menus::makeSequentialMenu());
    ASSERT_EQ (sequential.size(), 1u);
    EXPECT_EQ (sequential[0].id, menus::makeSequentialItemId);
    EXPECT_EQ (sequential[0].text, "Make sequential");

    // Every item in all six menus that is not a separator is enabled.
    for (const auto& menu : { note, cc, pc, channels, input, sequential })
        for (const auto& item : menu)
            EXPECT_TRUE (item.enabled || item.separator);
}

TEST (TableCellMenus, ChoicesBecomeEditsForEveryRow)
{
    struct Case
    {
        MidiMessageType type;
        int itemId;
        OutputValueMode mode;
        int value;
    };

    // The input value id gives a default value by type, 1 for a controller and 60 for a note; note
    // id 128 is note 127, while controller and program ids are their values.
    const Case cases[] = {
        { MidiMessageType::CC, 1000, OutputValueMode::InputValue, 1 },
        { MidiMessageType::Note, 1000, OutputValueMode::InputValue, 60 },
        { MidiMessageType::Note, 61, OutputValueMode::Fixed, 60 },
        { MidiMessageType::Note, 128, OutputValueMode::Fixed, 127 },
        { MidiMessageType::CC, 127, OutputValueMode::Fixed, 127 },
        { MidiMessageType::PC, 128, OutputValueMode::Fixed, 128 },
    };

    const std::vector<int> rows { 2, 3 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.itemId);
        // Both rows get the same edit, in row order.
        EXPECT_EQ (valuesOf (menus::valueEditsFor (c.itemId, c.type, rows), c.mode),
                   (RowValues { { 2, c.value }, { 3, c.value } }));
    }

    EXPECT_EQ (channelsOf (menus::channelEditsFor (11, rows)), (RowValues { { 2, 11 }, { 3, 11 } }));
    // Remove Stroke returns the rows unchanged, as given.
    EXPECT_EQ (menus::strokeRemovalsFor (menus::removeStrokeItemId, rows), rows);

    // A dismissed menu (item 0) or an id no item has gives nothing.
    EXPECT_TRUE (menus::valueEditsFor (0, MidiMessageType::CC, rows).empty());
    EXPECT_TRUE (menus::strokeRemovalsFor (0, rows).empty());

    for (auto id : { 0, -1, 17 })
        EXPECT_TRUE (menus::channelEditsFor (id, rows).empty()) << id;

    // A dismissed menu makes no sequential edits either, for values or channels.
    EXPECT_TRUE (menus::sequentialValueEditsFor (0, 5, rows, std::vector<Mapping> (10)).empty());
    EXPECT_TRUE (menus::sequentialChannelEditsFor (0, 5, rows).empty());
}

TEST (TableCellMenus, MakeSequentialSaturatesValuesAndWrapsChannels)
{
    std::vector<Mapping> mappings (30, sending (MidiMessageType::CC, 5));
    // Row 5 sends a program change, whose range reaches 128, while the controller rows stop at
    // 127.
    mappings[5] = sending (MidiMessageType::PC, 5);

    // From the start value, laid out from the first row, each row saturating at the
    // top of its own type's range.
    EXPECT_EQ (valuesOf (menus::sequentialValueEditsFor (1, 126, { 2, 3, 4, 5 }, mappings), OutputValueMode::Fixed),
               (RowValues { { 2, 126 }, { 3, 127 }, { 4, 127 }, { 5, 128 } }));

    // Channels over 18 rows from 15: 15, 16, 1, 2, ... 16.
    std::vector<int> rows;
    RowValues expected;

    for (int k = 0; k < 18; ++k)
    {
        rows.push_back (3 + k);
        // For k = 0, 1, 2 and 17 this gives 15, 16, 1 and 16: the channel wraps through 1 to 16
        // and never reaches 0.
        expected.emplace_back (3 + k, (15 + k - 1) % 16 + 1);
    }

    EXPECT_EQ (channelsOf (menus::sequentialChannelEditsFor (1, 15, rows)), expected);
    // The eighteenth row, k = 17, lands on 16 again, so the wrap is checked past a full cycle.
    EXPECT_EQ (expected.back().second, 16);
}
