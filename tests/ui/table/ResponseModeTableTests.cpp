/*
 * Tests the response mode choice in three places: the row menu that cellMenus builds from a
 * Mapping, the table that turns a chosen menu id into an onResponseModeChanged call for the rows
 * being edited, and tableRows::update, which reports a changed mode as a changed row. The menu
 * checks flatten a menu into comparable item records through itemsOf and tickedIds, and rowWith
 * builds the rows they need. A picture test paints the table and the row menu into one image and
 * compares it with a stored reference.
 */
#include "MenuItems.h"
#include "ReferenceImages.h"
#include "TableFixture.h"
#include "look/VelmarrLookAndFeel.h"
#include "table/NoteLengthMenu.h"
#include "table/TableCellMenus.h"
#include "table/TableRowContent.h"

#include <gtest/gtest.h>

using namespace velmarr;
using namespace velmarr::testing;
using velmarr::test::itemsOf;
using velmarr::test::MenuItemInfo;
using velmarr::test::tickedIds;

namespace menus = velmarr::cellMenus;

namespace
{
// Builds a row with the given mode; a learned row gets one default event in its stroke, and that
// row is what makes the menu add its separator and Remove Stroke item.
Mapping rowWith (ResponseMode mode, bool learned)
{
    Mapping row;
    row.response = mode;

    if (learned)
        row.stroke.push_back (MidiMessageEvent {});

    return row;
}
}

TEST (ResponseModeMenu, TheRowMenuOffersTheModesWithTheRowsOwnTicked)
{
    // The most used items first; Remove Stroke last, and only where there is a stroke.
    const auto items = itemsOf (menus::makeRowMenu (rowWith (ResponseMode::follow, true)));
    // With a stroke there are eight items: shaping, separator, the Response header, three modes,
    // separator, Remove Stroke; without one the last two go, leaving six.
    ASSERT_EQ (items.size(), 8u);
    EXPECT_EQ (items[0].id, menus::editShapingItemId);
    EXPECT_TRUE (items[1].separator);
    EXPECT_EQ (items[2].text, "Response");
    EXPECT_EQ (items[3], (MenuItemInfo { menus::afterStrokeItemId, "After the stroke", true, false, false }));
    EXPECT_EQ (items[4], (MenuItemInfo { menus::atOnceItemId, "At once", true, false, false }));
    // Only the Follow entry differs from the other two modes, in its fourth field, matching the
    // row's own mode.
    EXPECT_EQ (items[5], (MenuItemInfo { menus::followItemId, "Follow", true, true, false }));
    EXPECT_TRUE (items[6].separator);
    EXPECT_EQ (items[7].text, "Remove Stroke");
    EXPECT_EQ (itemsOf (menus::makeRowMenu (rowWith (ResponseMode::follow, false))).size(), 6u);
    EXPECT_EQ (tickedIds (menus::makeRowMenu (rowWith (ResponseMode::afterStroke, true))),
               (std::vector<int> { menus::afterStrokeItemId }));

    // Every mode's item chooses that mode; no other id of the menu does.
    for (const auto mode : { ResponseMode::afterStroke, ResponseMode::atOnce, ResponseMode::follow })
        EXPECT_EQ (menus::responseModeFor (tickedIds (menus::makeRowMenu (rowWith (mode, false))).front()), mode);

    // Ids that belong to no mode item, including the dismissed result 0 and the Remove Stroke id,
    // map to no mode.
    for (const auto id : { 0, menus::removeStrokeItemId, 24, 1000 })
        EXPECT_FALSE (menus::responseModeFor (id).has_value()) << id;
}

TEST_F (TableTest, TheChosenModeCoversTheRowsForEdit)
{
    // Records every mode change the table reports, in order, with the rows it covers.
    std::vector<std::pair<std::vector<int>, ResponseMode>> changes;
    table.onResponseModeChanged = [&changes] (std::vector<int> rows, ResponseMode mode) { changes.emplace_back (rows, mode); };

    auto rows = makeRows (6);
    // Only row 3 differs from the default mode, so a tick on At once proves the menu reads the
    // pressed row and not row 2, where the selection starts.
    rows[3].response = ResponseMode::atOnce;
    table.setMappings (rows, 0);

    // The menu of a right-clicked row ticks that row's mode.
    selectRange (2, 4);
    // The middle of row 3: rowsTop plus three 30-pixel rows plus half of one.
    table.mouseDown (mouseEvent (table, { 200, rowsTop + 3 * 30 + 15 }, right));
    auto launch = table.takeLaunch();
    // The length part of the menu adds its own tick for the automatic length, so two ids are
    // ticked.
    EXPECT_EQ (tickedIds (launch.menu), (std::vector<int> { menus::atOnceItemId, menus::automaticLengthItemId }));

    // Row 3 lies inside the selection 2..4, so Follow covers all three rows.
    launch.onResult (menus::followItemId);
    // Row 8 is handled alone; the result 0 that follows is a dismissed menu and adds no change, so
    // exactly two changes are recorded.
    table.handleInputMenuResult (8, menus::atOnceItemId);
    table.handleInputMenuResult (8, 0);
    EXPECT_EQ (changes, (std::vector<std::pair<std::vector<int>, ResponseMode>> { { { 2, 3, 4 }, ResponseMode::follow },
                                                                                  { { 8 }, ResponseMode::atOnce } }));
    // Choosing a mode never goes down the stroke removal path.
    EXPECT_TRUE (calls.removeStrokes.empty());
}

TEST (ResponseModeTableRows, AChangedModeIsAPaintedChangeOfItsRow)
{
    std::vector<Mapping> shown ((size_t) mappingRowCount);
    auto rows = shown;
    rows[5].response = ResponseMode::follow;

    // Only row 5 differs, so one row is marked; update also copies the new mode into shown, which
    // is why a second update with the same rows finds nothing.
    const auto changed = tableRows::update (shown, rows);
    EXPECT_EQ (changed.count(), 1u);
    EXPECT_TRUE (changed[5]);
    EXPECT_EQ (shown[5].response, ResponseMode::follow);
    EXPECT_EQ (tableRows::update (shown, rows).count(), 0u);
}

//==============================================================================
namespace
{
/** The row menu as the framework lays it out in the window's look: a 2-pixel
    border, items at their ideal heights, the section header as the menu sizes it.
*/
void paintMenu (juce::Graphics& g, VelmarrLookAndFeel& lookAndFeel, const juce::PopupMenu& menu, juce::Point<int> origin,
                int minimumWidth)
{
    // The border is added on every side, hence the 2 * border in the box size and the items
    // starting at x and y of 2.
    constexpr int border = 2;
    const juce::PopupMenu::Options options;

    // Headers and items are measured by different look-and-feel calls; items take 30 as their
    // standard height.
    const auto idealSize = [&] (const juce::PopupMenu::Item& item) {
        int w = 0, h = 0;

        if (item.isSectionHeader)
            lookAndFeel.getIdealPopupMenuSectionHeaderSizeWithOptions (item.text, -1, w, h, options);
        else
            lookAndFeel.getIdealPopupMenuItemSize (item.text, item.isSeparator, 30, w, h);

        return juce::Point<int> (w, h);
    };

    // The width starts from the minimum less the borders, so the box is never narrower than
    // minimumWidth; the widest item wins and the heights add up.
    int width = minimumWidth - 2 * border, height = 0;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto size = idealSize (it.getItem());
        width = juce::jmax (width, size.x);
        height += size.y;
    }

    // Restores the origin and clip when the function returns, so the caller's graphics state is
    // left as it was.
    const juce::Graphics::ScopedSaveState saved (g);
    g.setOrigin (origin);
    // Clips to the menu box so its background cannot spill over the table painted beneath.
    g.reduceClipRegion (0, 0, width + 2 * border, height + 2 * border);
    lookAndFeel.drawPopupMenuBackground (g, width + 2 * border, height + 2 * border);

    auto y = border;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Each item is measured again the same way as in the first pass, so the stacked areas add
        // up to the height the box was sized for.
        const auto h = idealSize (item).y;
        const juce::Rectangle<int> area (border, y, width, h);

        if (item.isSectionHeader)
            lookAndFeel.drawPopupMenuSectionHeaderWithOptions (g, area, item.text, options);
        else
            lookAndFeel.drawPopupMenuItem (g, area, item.isSeparator, item.isEnabled, false, item.isTicked,
                                           item.subMenu != nullptr, item.text, item.shortcutKeyDescription, nullptr, nullptr);

        y += h;
    }
}

MidiMessageEvent received (const juce::MidiMessage& message)
{
    // Dereferences the classification directly, so it is meant only for messages that classify.
    return *classifyMidiMessage (message);
}
} // namespace

TEST (ResponseModePictures, TheMarksInTheTableAndTheRowMenu)
{
    VelmarrLookAndFeel lookAndFeel;
    MidiTranslatorTable table;
    table.setLookAndFeel (&lookAndFeel);
    table.setSize (designWidth, designHeight);

    // Four pads At once, a fader and a pitch wheel following, a button after its stroke.
    std::vector<Mapping> rows ((size_t) mappingRowCount);

    // Rows 0 to 3 are pads on channel 10 with notes 36 to 39, row 4 is controller 7, row 5 the
    // pitch wheel at its centre, and row 6 a two-event stroke that keeps the default mode.
    for (int r = 0; r < 7; ++r)
    {
        auto& row = rows[(size_t) r];

        if (r < 4)
        {
            row.stroke = { received (juce::MidiMessage::noteOn (10, 36 + r, (juce::uint8) 100)) };
            row.response = ResponseMode::atOnce;
        }
        else if (r == 4)
        {
            row.stroke = { received (juce::MidiMessage::controllerEvent (1, 7, 64)) };
            row.response = ResponseMode::follow;
            row.valueMode = OutputValueMode::InputValue;
        }
        else if (r == 5)
        {
            row.stroke = { received (juce::MidiMessage::pitchWheel (1, 8192)) };
            row.response = ResponseMode::follow;
        }
        else
        {
            row.stroke = { received (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)),
                           received (juce::MidiMessage::controllerEvent (1, 20, 127)) };
        }

        // The input key comes from the last event of the stroke, so row 6 answers to controller
        // 20.
        row.input = row.stroke.back().key();
        // Pads send notes 60 to 63; the other rows send controllers 20 + r, that is 24, 25 and 26.
        row.output = { r < 4 ? MidiMessageType::Note : MidiMessageType::CC, r < 4 ? 60 + r : 20 + r, 1, {} };
    }

    table.setMappings (rows, 4);
    // Row 4 is current after setMappings; the Shift click on row 5 makes the selection 4..5.
    table.selectRow (4, {});
    table.selectRow (5, juce::ModifierKeys::shiftModifier);

    juce::Image image (juce::Image::ARGB, 640, 400, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        table.paintEntireComponent (g, true);
        // The menu opens at the middle of row 4, at least 150 pixels wide, over the painted table.
        paintMenu (g, lookAndFeel, menus::makeRowMenu (rowWith (ResponseMode::follow, true)), { 200, rowsTop + 4 * 30 + 15 }, 150);
    }

    EXPECT_TRUE (velmarr::test::matchesReference (image, "table-response-modes"));
    // Detaches the look and feel from the table before the end of the test.
    table.setLookAndFeel (nullptr);
}
