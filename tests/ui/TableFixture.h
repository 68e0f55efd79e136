/*
 * Provides a gtest fixture that drives a MidiTranslatorTable by calling its mouse handlers
 * directly with synthetic events, at a fixed size so row positions can be computed. Recorder
 * replaces the table's callbacks with lambdas that append their arguments. RecordingTable
 * overrides launchMenu to store each popup menu with its result callback, so a test can pick an
 * item itself. SetUp sizes the table, loads rows, then attaches the recorder.
 */
#pragma once

#include "EventTestSupport.h"
#include "table/MidiTranslatorTable.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace velmarr::testing
{
// SetUp gives the table this size, and rowsTop and the click positions in clickRow hold only at
// this size.
constexpr int designWidth = 1237;
constexpr int designHeight = 547;

// At this size the rows band starts at y 38 (10 margin + 28 header).
constexpr int rowsTop = 38;

inline const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };
inline const juce::ModifierKeys middle { juce::ModifierKeys::middleButtonModifier };
inline const juce::ModifierKeys shiftClick { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };
inline const juce::ModifierKeys ctrlClick { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };
inline const juce::ModifierKeys shiftCtrlClick { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier
                                                 | juce::ModifierKeys::ctrlModifier };

/** 127 rows, the first `learned` of them with CC input k + 1 and a one-message stroke. */
inline std::vector<Mapping> makeRows (int learned = 0)
{
    // Every row starts as a default Mapping, and only the loop below gives some an input; learned
    // must not exceed mappingRowCount for the indexing to stay in range.
    std::vector<Mapping> rows ((size_t) mappingRowCount);

    for (int k = 0; k < learned; ++k)
    {
        auto& row = rows[(size_t) k];
        row.stroke = { event (MidiMessageType::CC, k + 1, 1, 64) };
        // The input is the key of the stroke's single message, so input and stroke agree for each
        // learned row.
        row.input = row.stroke.front().key();
    }

    return rows;
}

inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<int> position, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    const auto p = position.toFloat();
    // Builds a single click (count 1, not dragged) with full pressure and no tilt or rotation; the
    // press position and time equal the event's own, and the component is both target and
    // originator.
    return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, p, now, 1, false };
}

inline void press (juce::Component& component, juce::ModifierKeys mods)
{
    // Calls mouseDown directly, so no desktop hit-testing or real mouse state is involved.
    component.mouseDown (mouseEvent (component, component.getLocalBounds().getCentre(), mods));
}

/** Every callback of the table, recorded. */
struct Recorder
{
    std::vector<int> selectedRowChanges, learnClicks;
    std::vector<std::pair<std::vector<int>, MidiMessageType>> typeChanges;
    std::vector<std::vector<MidiTranslatorTable::OutputValueEdit>> valueEdits;
    std::vector<std::vector<MidiTranslatorTable::OutputChannelEdit>> channelEdits;
    std::vector<std::vector<int>> removeStrokes;

    // Overwrites all six table callbacks; the lambdas hold this, so the Recorder must outlive any
    // callback the table fires.
    void attach (MidiTranslatorTable& table)
    {
        table.onSelectedRowChanged = [this] (int r) { selectedRowChanges.push_back (r); };
        table.onLearnClicked = [this] (int r) { learnClicks.push_back (r); };
        table.onOutputTypeChanged = [this] (std::vector<int> rows, MidiMessageType t) { typeChanges.emplace_back (rows, t); };
        table.onOutputValuesChanged = [this] (auto edits) { valueEdits.push_back (edits); };
        table.onOutputChannelsChanged = [this] (auto edits) { channelEdits.push_back (edits); };
        table.onRemoveStrokes = [this] (std::vector<int> rows) { removeStrokes.push_back (rows); };
    }

    bool empty() const
    {
        return selectedRowChanges.empty() && learnClicks.empty() && typeChanges.empty() && valueEdits.empty()
               && channelEdits.empty() && removeStrokes.empty();
    }
};

/** A table that records the menus it would show instead of opening windows. */
class RecordingTable : public MidiTranslatorTable
{
public:
    struct Launch
    {
        juce::PopupMenu menu;
        juce::PopupMenu::Options options;
        std::function<void (int)> onResult;
    };

    std::vector<Launch> launches;

    /** The last menu shown, taken from the record. */
    Launch takeLaunch()
    {
        EXPECT_FALSE (launches.empty()) << "no menu was shown";
        // With nothing recorded the expectation fails and an empty Launch comes back, whose
        // onResult must not be called; otherwise the newest menu is returned and all older ones
        // are dropped.
        auto launch = launches.empty() ? Launch {} : launches.back();
        launches.clear();
        return launch;
    }

protected:
    // Stores the menu instead of opening it; a test then calls onResult with a chosen item id to
    // act as the user.
    void launchMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                     std::function<void (int)> onResult) override
    {
        launches.push_back ({ menu, options, std::move (onResult) });
    }
};

/** A table at its size in the default window, every callback and every menu it
    would show recorded.
*/
class TableTest : public ::testing::Test
{
protected:
    RecordingTable table;
    Recorder calls;

    void SetUp() override
    {
        table.setSize (designWidth, designHeight);
        table.setMappings (makeRows(), 0);
        // Attaching after setMappings keeps anything the initial load reports out of the record.
        calls.attach (table);
    }

    /** A click in the row's number cell. */
    void clickRow (int row, juce::ModifierKeys mods = left)
    {
        // Rows are taken as 30 pixels tall and hit at their middle at x 30; row 2 with no scroll
        // gives y 38 + 60 + 15 = 113, and subtracting the scroll offset keeps scrolled rows
        // reachable.
        table.mouseDown (mouseEvent (table, { 30, rowsTop + row * 30 + 15 - table.getScrollOffset() }, mods));
    }

    void selectRange (int first, int last)
    {
        table.selectRow (first, {});
        table.selectRow (last, juce::ModifierKeys::shiftModifier);
        // Clears what the two selections reported, so the test sees only callbacks from its own
        // later actions, then hooks the callbacks to the cleared recorder again.
        calls = {};
        calls.attach (table);
    }

    MidiTranslatorTable::RowControls& controls (int row) { return table.getRowControls (row); }

    bool rowShown (int row)
    {
        // The value box's visibility stands for the row's, and the other three controls are
        // expected to match it.
        auto& c = controls (row);
        const auto shown = c.valueBox.isVisible();
        EXPECT_EQ (c.messageTypeBox.isVisible(), shown);
        EXPECT_EQ (c.channelBox.isVisible(), shown);
        EXPECT_EQ (c.learnButton.isVisible(), shown);
        return shown;
    }
};
} // namespace velmarr::testing
