#include "TableFixture.h"

#include <gtest/gtest.h>

using namespace velmarr;
using namespace velmarr::testing;
using Column = MidiTranslatorTable::Column;

//==============================================================================
TEST (TableLayout, DesignSizeAndNarrowWidths)
{
    struct Case
    {
        int width, height;
        int headerHeight, rowsHeight, contentWidth;
        std::array<int, 5> columns;
        int dividerX;
        juce::Rectangle<int> scrollBarArea;
    };

    const Case cases[] = {
        // The table in the default window.
        { 1237, 547, 28, 499, 1205, { 42, 368, 231, 366, 198 }, 420, { 1217, 38, 10, 499 } },
        // 34 % of the content is below 300 px: the input section keeps 300 px.
        { 900, 700, 33, 647, 868, { 42, 258, 165, 261, 142 }, 310, { 880, 43, 10, 647 } },
        // 332 px wide or less: 300 px of content, all of it the input section.
        { 332, 547, 28, 499, 300, { 42, 258, 0, 0, 1 }, 310, { 312, 38, 10, 499 } },
        { 200, 100, 28, 52, 168, { 42, 258, 0, 0, 1 }, 310, { 180, 38, 10, 52 } },
        { 0, 0, 28, 0, 0, { 42, 258, 0, 0, 1 }, 310, { 10, 38, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        const auto layout = MidiTranslatorTable::computeLayout (c.width, c.height);
        EXPECT_EQ (layout.headerHeight, c.headerHeight);
        EXPECT_EQ (layout.rows, juce::Rectangle<int> (10, 10 + c.headerHeight, c.contentWidth, c.rowsHeight));
        EXPECT_EQ (layout.header, juce::Rectangle<int> (10, 10, c.contentWidth, c.headerHeight));
        EXPECT_EQ (layout.content.getWidth(), c.contentWidth);
        EXPECT_EQ (layout.columnWidths, c.columns);
        EXPECT_EQ (layout.dividerX, c.dividerX);
        EXPECT_EQ (layout.scrollBarArea, c.scrollBarArea);
        EXPECT_EQ (layout.rowHeight, 30);
    }
}

TEST_F (TableTest, RowControlsAtTheDesignSize)
{
    // Learn strip 73 px at the right of the 368 px input cell; the boxes inset 6 × 4.
    const auto inTable = [this] (juce::Component& c) { return table.getLocalArea (c.getParentComponent(), c.getBounds()); };
    auto& first = controls (0);
    EXPECT_EQ (inTable (first.learnButton), juce::Rectangle<int> (352, 42, 63, 22));
    EXPECT_EQ (inTable (first.messageTypeBox), juce::Rectangle<int> (426, 42, 219, 22));
    EXPECT_EQ (inTable (first.valueBox), juce::Rectangle<int> (657, 42, 354, 22));
    EXPECT_EQ (inTable (first.channelBox), juce::Rectangle<int> (1023, 42, 186, 22));
    EXPECT_EQ (inTable (controls (15).valueBox).getY(), 42 + 15 * 30);

    // 16 whole rows fit in 499 px; the 17th is cut off: its controls are drawn
    // whole, clipped by the rows band; the 18th is out of view.
    EXPECT_TRUE (rowShown (15));
    EXPECT_TRUE (rowShown (16));
    EXPECT_FALSE (rowShown (17));
    const auto band = table.getLayout().rows;
    EXPECT_EQ (inTable (controls (16).valueBox), juce::Rectangle<int> (657, 42 + 16 * 30, 354, 22));
    EXPECT_EQ (controls (16).valueBox.getParentComponent()->getBounds(), band);
    EXPECT_TRUE (table.getScrollBar().isVisible());
    EXPECT_EQ (table.getMaxScrollOffset(), 127 * 30 - 499);

    // Scrolled by half a row, row 0 is partly in view: whole, and clipped.
    table.setScrollOffset (15);
    EXPECT_TRUE (rowShown (0));
    EXPECT_EQ (inTable (controls (0).valueBox).getY(), rowsTop - 15 + 4);
    EXPECT_TRUE (rowShown (1));
    EXPECT_EQ (inTable (controls (1).valueBox).getY(), rowsTop + 30 - 15 + 4);
    EXPECT_EQ (table.rowAtY (rowsTop), 0);
    EXPECT_EQ (table.rowAtY (rowsTop + 15), 1);
    EXPECT_EQ (table.rowAtY (rowsTop - 1), -1);
    EXPECT_EQ (table.getScrollBar().getCurrentRangeStart(), 15.0);

    EXPECT_TRUE (calls.empty());
}

TEST_F (TableTest, ScrollingByWheelAndScrollBarStaysInRange)
{
    const auto wheel = [this] (float deltaY) {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        table.mouseWheelMove (mouseEvent (table, { 100, 100 }, {}), details);
    };

    wheel (-0.5f); // down by 60 px
    EXPECT_EQ (table.getScrollOffset(), 60);
    wheel (0.0125f); // 1.5 px up: half away from zero gives 2
    EXPECT_EQ (table.getScrollOffset(), 58);
    wheel (1.0f);
    EXPECT_EQ (table.getScrollOffset(), 0);
    wheel (-100.0f);
    EXPECT_EQ (table.getScrollOffset(), table.getMaxScrollOffset());

    table.getScrollBar().setCurrentRangeStart (300.4, juce::sendNotificationSync);
    EXPECT_EQ (table.getScrollOffset(), 300);
    EXPECT_TRUE (rowShown (10));
    EXPECT_FALSE (rowShown (9));
}

TEST_F (TableTest, NoRowsShowsNoControlsAndIgnoresArrows)
{
    table.setMappings ({}, 0);

    for (int i = 0; i < velmarr::mappingRowCount; ++i)
        ASSERT_FALSE (rowShown (i)) << i;

    EXPECT_FALSE (table.getScrollBar().isVisible());
    EXPECT_TRUE (table.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (table.getCurrentRow(), 0);
    EXPECT_TRUE (calls.empty());

    // Drawing with no rows must not touch a row.
    juce::Image image (juce::Image::ARGB, designWidth, designHeight, true);
    juce::Graphics g (image);
    table.paintEntireComponent (g, true);
}

//==============================================================================
TEST_F (TableTest, ClicksSelectAndReportOnlyANewCurrentRow)
{
    clickRow (3);
    clickRow (3);
    clickRow (6, ctrlClick);
    clickRow (6, ctrlClick);
    EXPECT_EQ (calls.selectedRowChanges, (std::vector<int> { 3, 6 }));
    EXPECT_EQ (table.selectedRows, (std::vector<int> { 3 }));

    // The click's modifiers reach the selection; a click on the header changes nothing.
    clickRow (8, shiftClick);
    EXPECT_EQ (table.selectedRows, (std::vector<int> { 6, 7, 8 }));
    clickRow (4, shiftCtrlClick);
    EXPECT_EQ (table.selectedRows, (std::vector<int> { 4, 5, 6 }));
    table.mouseDown (mouseEvent (table, { 30, 5 }, left));
    EXPECT_EQ (table.selectedRows, (std::vector<int> { 4, 5, 6 }));
    EXPECT_EQ (calls.selectedRowChanges, (std::vector<int> { 3, 6, 8, 4 }));
}

TEST_F (TableTest, ArrowKeysMoveTheCurrentRowAndCollapseTheSelection)
{
    selectRange (4, 7);

    EXPECT_TRUE (table.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (table.selectedRows, (std::vector<int> { 6 }));

    EXPECT_TRUE (table.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (table.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (table.selectedRows, (std::vector<int> { 8 }));
    EXPECT_EQ (calls.selectedRowChanges, (std::vector<int> { 6, 7, 8 }));

    // With a modifier the table leaves the key alone.
    EXPECT_FALSE (table.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (table.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::altModifier, 0)));
    EXPECT_FALSE (table.keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (table.getCurrentRow(), 8);

    // The ends of the table hold; moving past the rows in view scrolls.
    clickRow (0);
    EXPECT_TRUE (table.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (table.getCurrentRow(), 0);

    for (int i = 0; i < 16; ++i)
        table.keyPressed (juce::KeyPress (juce::KeyPress::downKey));

    EXPECT_EQ (table.getCurrentRow(), 16);
    EXPECT_EQ (table.getScrollOffset(), 17 * 30 - 499);
    EXPECT_TRUE (rowShown (16));
    EXPECT_TRUE (rowShown (0)); // 11 px of it in view, clipped

    table.setMappings (makeRows(), 126);
    EXPECT_TRUE (table.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (table.getCurrentRow(), 126);
}

TEST_F (TableTest, SetMappingsTrimsTheSelectionAndShowsTheCurrentRow)
{
    selectRange (2, 4);
    table.setMappings (std::vector<Mapping> (2), 7);
    EXPECT_EQ (table.getCurrentRow(), 1);
    EXPECT_EQ (table.selectedRows, (std::vector<int> { 1 }));
    EXPECT_FALSE (rowShown (2));
    EXPECT_FALSE (table.getScrollBar().isVisible());

    // The owner's current row outside the selection is selected alone.
    table.setMappings (makeRows(), 0);
    selectRange (2, 4);
    table.setMappings (makeRows(), 9);
    EXPECT_EQ (table.selectedRows, (std::vector<int> { 9 }));

    // A current row far down is scrolled into view. Setters never call back.
    table.setMappings (makeRows(), 100);
    EXPECT_TRUE (rowShown (100));
    EXPECT_EQ (table.getScrollOffset(), 101 * 30 - 499);
    EXPECT_TRUE (calls.empty());

    // Scrolled away by the user, the table stays there through refreshes and
    // resizing while the current row stays; it follows a current row that moves.
    table.setScrollOffset (0);

    for (int refresh = 0; refresh < 2; ++refresh)
    {
        table.setMappings (makeRows(), 100);
        table.setSize (table.getWidth(), table.getHeight() + 30 * refresh);
        EXPECT_EQ (table.getScrollOffset(), 0) << refresh;
    }

    table.setMappings (makeRows(), 101);
    EXPECT_TRUE (rowShown (101));
}

//==============================================================================
TEST_F (TableTest, RefreshShowsExactlyWhatAFreshTableShows)
{
    // Rows change type, value, mode, channel and learning across refreshes; a box
    // the user changed without the owner applying it is set back on the next one.
    auto rows = makeRows (20);
    table.setMappings (rows, 0);

    rows[1].output = { MidiMessageType::CC, 7, 3, {} };
    rows[2].output = { MidiMessageType::PC, 128, 16, {} };
    rows[3].valueMode = OutputValueMode::InputValue;
    rows[4].learning = true;
    rows[9].output = { MidiMessageType::CC, 127, 1, {} };
    table.setMappings (rows, 0);

    rows[1].output = { MidiMessageType::Note, 0, 3, {} };
    rows[2].output.value = 5;
    rows[3].valueMode = OutputValueMode::Fixed;
    rows[3].output.value = 61;
    rows[4].learning = false;
    rows[5].learning = true;
    table.setMappings (rows, 0);

    table.onOutputTypeChanged = nullptr;
    table.onOutputValuesChanged = nullptr;
    table.onOutputChannelsChanged = nullptr;
    controls (6).messageTypeBox.setSelectedId (3, juce::sendNotificationSync);
    controls (7).valueBox.setSelectedId (2, juce::sendNotificationSync);
    controls (8).channelBox.setSelectedId (9, juce::sendNotificationSync);
    table.setMappings (rows, 0);

    MidiTranslatorTable fresh;
    fresh.setSize (designWidth, designHeight);
    fresh.setMappings (rows, 0);

    for (int r = 0; r < velmarr::mappingRowCount; ++r)
    {
        SCOPED_TRACE ("row " + juce::String (r));
        auto& a = controls (r);
        auto& b = fresh.getRowControls (r);
        EXPECT_EQ (a.messageTypeBox.getSelectedId(), b.messageTypeBox.getSelectedId());
        EXPECT_EQ (a.valueBox.getNumItems(), b.valueBox.getNumItems());
        EXPECT_EQ (a.valueBox.getSelectedId(), b.valueBox.getSelectedId());
        EXPECT_EQ (a.valueBox.getText(), b.valueBox.getText());
        EXPECT_EQ (a.channelBox.getSelectedId(), b.channelBox.getSelectedId());
        EXPECT_EQ (a.learnButton.getButtonText(), b.learnButton.getButtonText());
        EXPECT_EQ (a.learnButton.getToggleState(), b.learnButton.getToggleState());
    }

    EXPECT_EQ (controls (1).valueBox.getText(), "C-2");
    EXPECT_EQ (controls (1).valueBox.getNumItems(), 129);
    EXPECT_EQ (controls (2).valueBox.getNumItems(), 129);
    EXPECT_EQ (controls (2).valueBox.getItemText (128), "128");
    EXPECT_EQ (controls (9).valueBox.getNumItems(), 128);
    EXPECT_EQ (controls (9).valueBox.getText(), "127");
    EXPECT_EQ (controls (2).valueBox.getText(), "5");
    EXPECT_EQ (controls (2).channelBox.getChannel(), 16);
    EXPECT_EQ (controls (3).valueBox.getText(), "C#3");
    EXPECT_EQ (controls (5).learnButton.getButtonText(), "Learning");
    EXPECT_TRUE (controls (5).learnButton.getToggleState());
    EXPECT_EQ (controls (4).learnButton.getButtonText(), "Learn");
    EXPECT_EQ (controls (6).messageTypeBox.getText(), "Note");
    EXPECT_EQ (controls (7).valueBox.getText(), "C3");
    EXPECT_EQ (controls (8).channelBox.getText(), "1");

    // The display copy follows the rows, strokes included.
    rows[0].stroke.push_back (event (MidiMessageType::CC, 1, 1, 90));
    table.setMappings (rows, 0);
    EXPECT_EQ (table.getMappings()[0].stroke.size(), 2u);
}

TEST_F (TableTest, RefreshRepaintsOnlyWhatChangedAndIsInView)
{
    // Every repaint of the table or of one of its controls reaches the table's
    // cached-image hook in the table's coordinates.
    struct RepaintRecorder final : juce::CachedComponentImage
    {
        juce::RectangleList<int> areas;
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override
        {
            areas.add ({ 0, 0, 100000, 100000 });
            return false;
        }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            areas.add (area);
            return false;
        }
        void releaseResources() override {}
    };

    auto* recorder = new RepaintRecorder();
    table.setCachedComponentImage (recorder);
    table.setVisible (true);

    auto rows = makeRows (40);
    table.setMappings (rows, 0);

    const auto rowArea = [] (int row) { return juce::Rectangle<int> (10, rowsTop + row * 30, 1205, 30); };
    const auto repaintedAfter = [&] (auto change, int selectedRow = 0) {
        change();
        recorder->areas.clear();
        table.setMappings (rows, selectedRow);
        return recorder->areas;
    };

    EXPECT_TRUE (repaintedAfter ([] {}).isEmpty()) << "nothing changed";

    // A new stroke message changes row 3's input text: that row alone.
    auto areas = repaintedAfter ([&] { rows[3].stroke.push_back (event (MidiMessageType::CC, 4, 1, 90)); });
    EXPECT_FALSE (areas.isEmpty());
    EXPECT_TRUE (rowArea (3).contains (areas.getBounds())) << areas.getBounds().toString();

    // Output value, channel and learning of row 3: its controls repaint, within the row.
    areas = repaintedAfter ([&] { rows[3].output.value = 70; rows[3].output.channel = 9; rows[3].learning = true; });
    EXPECT_FALSE (areas.isEmpty());
    EXPECT_TRUE (rowArea (3).contains (areas.getBounds())) << areas.getBounds().toString();

    // Rows out of view repaint nothing.
    areas = repaintedAfter ([&] { rows[30].stroke.clear(); rows[30].input.reset(); rows[31].output.value = 1; });
    EXPECT_TRUE (areas.isEmpty()) << areas.getBounds().toString();

    // A new current row: the old and the new current rows.
    areas = repaintedAfter ([] {}, 5);
    EXPECT_TRUE (rowArea (0).getUnion (rowArea (5)).contains (areas.getBounds()));
    EXPECT_TRUE (areas.containsRectangle (rowArea (0)));
    EXPECT_TRUE (areas.containsRectangle (rowArea (5)));
    EXPECT_FALSE (areas.intersects (rowArea (3)));

    table.setCachedComponentImage (nullptr);
}

TEST_F (TableTest, InputCellTexts)
{
    auto rows = makeRows();

    const auto withInput = [] (Mapping& row, MidiMessageKey input, std::vector<MidiMessageEvent> stroke) {
        row.input = input;
        row.stroke = std::move (stroke);
    };

    // The channel always; a learned velocity never, as matching never looks at it.
    withInput (rows[0], { MidiMessageType::Note, 60, 2, {} },
               { event (MidiMessageType::CC, 7, 1, 10), event (MidiMessageType::Note, 60, 2, 100) });
    withInput (rows[1], { MidiMessageType::Note, 61, 1, {} }, {});
    withInput (rows[2], { MidiMessageType::CC, 7, 2, {} }, { event (MidiMessageType::CC, 7, 2, 99) });
    withInput (rows[3], { MidiMessageType::PC, 5, 1, {} }, {});
    withInput (rows[4], { MidiMessageType::PitchBend, 0, 3, {} }, {});
    withInput (rows[5], { MidiMessageType::Note, 60, 1, {} }, { event (MidiMessageType::Note, 60, 1, 0, false) });
    rows[6].stroke = { event (MidiMessageType::CC, 1, 1, 1) };
    withInput (rows[8], { MidiMessageType::Note, 60, 1, {} },
               { event (MidiMessageType::Note, 60, 1, 100), event (MidiMessageType::Note, 60, 1, 50) });
    rows[8].inputDataValue = 50;
    withInput (rows[9], { MidiMessageType::PolyAftertouch, 36, 10, {} }, { event (MidiMessageType::PolyAftertouch, 36, 10, 40) });
    withInput (rows[10], { MidiMessageType::ClockStart, 0, 1, {} }, {});
    table.setMappings (rows, 0);

    const std::pair<int, const char*> expected[] = {
        { 0, "Note C3 \xc2\xb7 ch 2" },
        { 1, "Note C#3 \xc2\xb7 ch 1" },
        { 2, "CC 7 \xc2\xb7 ch 2" },
        { 3, "Program Change 5 \xc2\xb7 ch 1" },
        { 4, "Pitch Bend \xc2\xb7 ch 3" },
        { 5, "Note C3 \xc2\xb7 ch 1" },
        { 6, "Stroke 7" },
        { 7, "" },
        { 8, "Note C3 \xc2\xb7 ch 1" },
        { 9, "Poly Aftertouch C1 \xc2\xb7 ch 10" },
        { 10, "Clock Start" },
        { 127, "" },
    };

    for (const auto& [row, text] : expected)
        EXPECT_EQ (table.getRowInputText (row), juce::String::fromUTF8 (text)) << "row " << row;
}
