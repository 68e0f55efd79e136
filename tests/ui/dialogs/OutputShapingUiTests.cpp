/*
 * Tests how output shaping is described, edited and applied. describeSentValue turns a row into
 * the value cell's text; the table shows that text, opens an OutputShapingEditor from a row's
 * input menu for the selected rows, and reports the editor's result as a vector of
 * OutputShapingEdit through onOutputShapingChanged, which TranslatorSession applies as one undo
 * step. shapingOptionsFor decides which editor controls a row can use, and the editor asks again
 * through Fit::options when Toggle changes. The master-keyboard tests cover the sources menu and
 * the choices it returns, and the last test compares rendered editors and a shaped table with
 * reference images.
 */
#include "MenuItems.h"
#include "SessionTestSupport.h"
#include "ReferenceImages.h"
#include "ShapingTestSupport.h"
#include "TableFixture.h"
#include "dialogs/OutputShapingEditor.h"
#include "look/VelmarrLookAndFeel.h"
#include "menubar/VelmarrFileMenuBar.h"
#include "table/TableCellMenus.h"

#include <gtest/gtest.h>

using namespace velmarr;
using namespace velmarr::testing;
using velmarr::test::itemsOf;

namespace
{
// arrow and dash are the separators the expected cell texts are built from; they are made from the
// UTF-8 bytes here and compared exactly.
const juce::String arrow = juce::String (juce::CharPointer_UTF8 (" \xe2\x86\x90 "));
const juce::String dash = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x93"));

// Builds a message key of type, number and channel, channel 1 unless given; the fourth member is
// left empty.
MidiMessageKey key (MidiMessageType type, int value, int channel = 1) { return { type, value, channel, {} }; }

// Short names for the message types and value modes the cases use.
const auto cc = MidiMessageType::CC;
const auto note = MidiMessageType::Note;
const auto fixed = OutputValueMode::Fixed;
const auto fromInput = OutputValueMode::InputValue;

/** A bank of pads and faders as a performer would review it. */
std::vector<Mapping> shapedBank()
{
    // Starts from makeRows and overwrites the first eight rows with the kinds of shaped and
    // unshaped rows the tests look at. The shaping helper takes, in order, numberFromRow, fixed
    // data, range low, range high and toggle, as the editor test further down shows.
    auto rows = makeRows();
    rows[0] = shapedRow (key (note, 36, 10), key (cc, 20), fromInput);
    rows[1] = shapedRow (key (cc, 3), key (cc, 7), fromInput, shaping (true, std::nullopt, 127, 0, false));
    rows[2] = shapedRow (key (note, 38, 10), key (cc, 21), fixed, shaping (false, std::nullopt, 0, 127, true));
    rows[3] = shapedRow (key (note, 40, 10), key (cc, 22), fixed, shaping (false, 127, 0, 127, false));
    rows[4] = shapedRow (key (note, 42, 10), key (note, 62), fixed, shaping (false, std::nullopt, 0, 127, true));
    rows[5] = shapedRow (key (note, 44, 10), key (note, 64), fixed, shaping (false, std::nullopt, 20, 100, false));
    rows[6] = shapedRow (key (cc, 4), key (cc, 8), fromInput);
    rows[7] = shapedRow (key (note, 46, 10), key (note, 66), fixed);

    // Each row with an input also gets one recorded stroke built from that input's type, number
    // and channel, with 100 as the last value.
    for (auto& row : rows)
        if (row.input.has_value())
            row.stroke = { event (row.input->type, row.input->value, row.input->channel, 100) };

    return rows;
}
} // namespace

//==============================================================================
TEST (OutputShapingTexts, TheValueCellSaysWhatTheRowSends)
{
    struct Case
    {
        Mapping row;
        juce::String expected;
    };

    // Traces from the cases: with numberFromRow the row's own number is shown (CC 7, not the
    // input's CC 3); a range from 127 to 0 reads as inverted, any other narrowed range as its low
    // and high joined by dash; a toggling fixed row shows low/high, where fixed data, when set,
    // takes the high place (5 and 100 give 5/100); a fixed value without toggle reads at that
    // value; an empty text means the menu item's own text is shown.
    const Case cases[] = {
        // What plain "Input value" rows send: the input's own controller number, or the row's.
        { shapedRow (key (note, 36), key (cc, 20), fromInput), "CC 20" + arrow + "velocity" },
        { shapedRow (key (cc, 3), key (cc, 7), fromInput), "CC 3" + arrow + "input" },
        { shapedRow (std::nullopt, key (cc, 7), fromInput), "CC 7" + arrow + "input" },
        { shapedRow (key (cc, 3), key (note, 60), fromInput), "Note C3" + arrow + "input" },
        { shapedRow (key (MidiMessageType::PC, 5), key (MidiMessageType::PC, 9), fromInput), "PC" + arrow + "input" },
        // Shaped.
        { shapedRow (key (cc, 3), key (cc, 7), fromInput, shaping (true, std::nullopt, 127, 0, false)), "CC 7" + arrow + "input, inverted" },
        { shapedRow (key (cc, 3), key (cc, 7), fromInput, shaping (false, std::nullopt, 10, 90, false)), "CC 3" + arrow + "input, 10" + dash + "90" },
        { shapedRow (key (note, 36), key (cc, 21), fixed, shaping (false, std::nullopt, 0, 127, true)), "CC 21 toggle 0/127" },
        { shapedRow (key (note, 36), key (cc, 21), fixed, shaping (false, 100, 5, 127, true)), "CC 21 toggle 5/100" },
        { shapedRow (key (note, 36), key (cc, 20), fixed, shaping (false, 127, 0, 127, false)), "CC 20 at 127" },
        { shapedRow (key (note, 36), key (note, 62), fixed, shaping (false, std::nullopt, 0, 127, true)), "Note D3 toggle" },
        { shapedRow (key (note, 36), key (note, 62), fixed, shaping (false, 90, 0, 127, false)), "Note D3 at 90" },
        { shapedRow (key (note, 36), key (note, 64), fixed, shaping (false, std::nullopt, 20, 100, false)), "Note E3" + arrow + "velocity, 20" + dash + "100" },
        // The item's own text is enough.
        { shapedRow (key (note, 36), key (cc, 20), fixed), {} },
        { shapedRow (key (note, 36), key (note, 60), fixed), {} },
        { shapedRow (key (note, 36), key (MidiMessageType::PC, 3), fixed, shaping (false, 50, 0, 127, true)), {} },
    };

    // Each failure prints the expected text, so the failing case can be found.
    for (const auto& c : cases)
        EXPECT_EQ (outputItems::describeSentValue (c.row), c.expected) << c.expected;
}

TEST_F (TableTest, TheValueCellShowsWhatIsSentAndTheListKeepsItsItems)
{
    auto rows = shapedBank();
    table.setMappings (rows, 0);

    // A note input with its value taken from input reads velocity as the source; a controller
    // input reads input.
    EXPECT_EQ (controls (0).getValueText(), "CC 20" + arrow + "velocity");
    EXPECT_EQ (controls (1).getValueText(), "CC 7" + arrow + "input, inverted");
    EXPECT_EQ (controls (2).getValueText(), "CC 21 toggle 0/127");
    EXPECT_EQ (controls (7).getValueText(), "F#3"); // unshaped, fixed: the note's name as before
    // The box still selects its real item, the input-value id for row 0 and id 21 for the fixed CC
    // 21 row, so the described text only renames the item shown.
    EXPECT_EQ (controls (0).valueBox.getSelectedId(), outputItems::inputValueId);
    EXPECT_EQ (controls (2).valueBox.getSelectedId(), 21);

    // Shaping removed, value changed: the renamed items read as before.
    rows[0].valueMode = fixed;
    // Trace: row 0 now sends a fixed 30 and row 2 a plain 21, so both cells show the bare number.
    rows[0].output.value = 30;
    rows[2].shaping = {};
    table.setMappings (rows, 0);
    EXPECT_EQ (controls (0).getValueText(), "30");
    EXPECT_EQ (controls (2).getValueText(), "21");
    EXPECT_EQ (controls (0).valueBox.getItemText (0), "Input value");
    EXPECT_EQ (controls (0).valueBox.getNumItems(), 128);

    // The box's own list (the arrow keys) moves on from the row's value, shaped or not.
    EXPECT_EQ (controls (1).valueBox.getSelectedItemIndex(), 0);
    EXPECT_EQ (controls (1).valueBox.getItemText (0), "CC 7" + arrow + "input, inverted");
    EXPECT_EQ (controls (2).valueBox.getSelectedItemIndex(), 21);
}

TEST_F (TableTest, TheInputMenuOpensTheShapingEditorForTheSelectedRows)
{
    // Keeps the editor and the area it would appear at instead of showing it, so the test can
    // drive the editor's controls directly.
    struct ShapingTable : RecordingTable
    {
        std::unique_ptr<OutputShapingEditor> editor;
        juce::Rectangle<int> area;

    protected:
        void launchShapingEditor (std::unique_ptr<OutputShapingEditor> e, juce::Rectangle<int> a) override
        {
            editor = std::move (e);
            area = a;
        }
    };

    ShapingTable t;
    t.setSize (designWidth, designHeight);
    auto rows = shapedBank();
    t.setMappings (rows, 0);
    std::vector<std::vector<OutputShapingEdit>> edits;
    t.onOutputShapingChanged = [&edits] (std::vector<OutputShapingEdit> e) { edits.push_back (e); };

    // Selects rows 1 to 3, the shift click extending from row 1.
    t.selectRow (1, {});
    t.selectRow (3, juce::ModifierKeys::shiftModifier);
    // The right click's y, rowsTop + 2 × 30 + 15, lands in the middle of row 2 with the 30-pixel
    // rows this arithmetic uses.
    t.mouseDown (mouseEvent (t, { 200, rowsTop + 2 * 30 + 15 }, right));
    const auto items = itemsOf (t.takeLaunch().menu);
    ASSERT_GE (items.size(), 1u);
    EXPECT_EQ (items[0].id, cellMenus::editShapingItemId);
    EXPECT_EQ (items[0].text, juce::String (juce::CharPointer_UTF8 ("Output shaping\xe2\x80\xa6")));

    // Choosing the item for row 2 opens one editor for the whole selection, seeded with row 2's
    // shaping, which toggles.
    t.handleInputMenuResult (2, cellMenus::editShapingItemId);
    ASSERT_NE (t.editor, nullptr);
    EXPECT_EQ (t.editor->getShaping(), rows[2].shaping); // the clicked row's shaping
    EXPECT_TRUE (t.editor->toggleToggle.getToggleState());

    // The edited values make shaping (true, none, 127, 0, false), the same inverted shaping row 1
    // already had.
    t.editor->numberFromRowToggle.setToggleState (true, juce::dontSendNotification);
    t.editor->toggleToggle.setToggleState (false, juce::dontSendNotification);
    t.editor->rangeLowSlider.setValue (127.0);
    t.editor->rangeHighSlider.setValue (0.0);
    t.editor->applyButton.onClick();

    // One call with one edit per selected row, in row order 1, 2, 3, each carrying the editor's
    // shaping.
    ASSERT_EQ (edits.size(), 1u);
    ASSERT_EQ (edits[0].size(), 3u);
    EXPECT_EQ (edits[0][0].row, 1);
    EXPECT_EQ (edits[0][2].row, 3);
    EXPECT_EQ (edits[0][1].shaping, shaping (true, std::nullopt, 127, 0, false));

    // Cancel changes nothing; the menu's other item still removes strokes.
    t.handleInputMenuResult (2, cellMenus::editShapingItemId);
    t.editor->cancelButton.onClick();
    EXPECT_EQ (edits.size(), 1u);
}

TEST (OutputShapingEditor, ShowsAndReadsEveryAttribute)
{
    // Each shaping survives a round trip through the editor's controls, and the fixed-data slider
    // is enabled only when the shaping has fixed data.
    for (const auto& shaping : { OutputShaping {}, shaping (true, 0, 127, 0, true), shaping (false, 64, 20, 100, false) })
    {
        OutputShapingEditor editor (shaping, "Row 1");
        EXPECT_EQ (editor.getShaping(), shaping);
        EXPECT_EQ (editor.fixedDataSlider.isEnabled(), shaping.fixedData.has_value());
    }

    OutputShapingEditor editor (shaping (true, 3, 1, 2, true), "Row 1");
    // Reset brings every attribute back to the default, whatever it held.
    editor.resetButton.onClick();
    EXPECT_TRUE (editor.getShaping().isDefault());

    // Titles count rows from one: index 4 is Row 5, four adjacent indices read Rows 5 to 8, and
    // indices with a gap such as 0 and 2 are only counted.
    EXPECT_EQ (makeShapingEditorTitle ({ 4 }), "Row 5");
    EXPECT_EQ (makeShapingEditorTitle ({ 4, 5, 6, 7 }), "Rows 5 to 8");
    EXPECT_EQ (makeShapingEditorTitle ({ 0, 2 }), "2 rows");
}

TEST (OutputShapingEditor, OffersOnlyWhatChangesWhatTheRowSends)
{
    const auto pc = MidiMessageType::PC;
    struct Case
    {
        const char* name;
        Mapping row;
        bool toggles;
        ShapingOptions expected; // number, fixed data, range, toggle
    };
    // Traced cases: a fixed controller offers the range only when it toggles; the controller
    // number is offered only when a controller row takes its value from a controller input; a
    // program change offers nothing at all.
    const Case cases[] = {
        { "note: velocity and latch", shapedRow (key (note, 36), key (note, 60), fixed), false, { false, true, true, true } },
        { "fixed controller", shapedRow (key (note, 36), key (cc, 20), fixed), false, { false, true, false, true } },
        { "toggling fixed controller", shapedRow (key (note, 36), key (cc, 20), fixed), true, { false, true, true, true } },
        { "controller from a controller", shapedRow (key (cc, 3), key (cc, 7), fromInput), false, { true, true, true, true } },
        { "controller from a pad", shapedRow (key (note, 36), key (cc, 7), fromInput), false, { false, true, true, true } },
        { "program change", shapedRow (key (note, 36), key (pc, 5), fromInput), true, { false, false, false, false } },
    };

    for (const auto& c : cases)
    {
        // The four flags are compared as one tuple, so a failure shows all of them next to the
        // case name.
        const auto options = shapingOptionsFor (c.row, c.toggles);
        EXPECT_EQ (std::make_tuple (options.controllerNumber, options.fixedData, options.range, options.toggle),
                   std::make_tuple (c.expected.controllerNumber, c.expected.fixedData, c.expected.range, c.expected.toggle))
            << c.name;

        // The editor shows just those (the number once "from the row" is ticked).
        OutputShapingEditor::Fit fit;
        // Fit::options lets the editor ask again with the current Toggle state; here it recomputes
        // for the case's row.
        fit.options = [row = c.row] (bool toggles) { return shapingOptionsFor (row, toggles); };
        // The editor starts with the case's toggle state, so its visible controls must match the
        // options computed for that state.
        OutputShapingEditor editor (shaping (false, std::nullopt, 0, 127, c.toggles), "Row 1", fit);
        EXPECT_EQ (editor.numberFromRowToggle.isVisible(), c.expected.controllerNumber) << c.name;
        EXPECT_EQ (editor.fixedDataToggle.isVisible(), c.expected.fixedData) << c.name;
        EXPECT_EQ (editor.rangeLowSlider.isVisible(), c.expected.range) << c.name;
        EXPECT_EQ (editor.toggleToggle.isVisible(), c.expected.toggle) << c.name;
        // Whatever is hidden, the Apply button must stay visible and end above the editor's bottom
        // edge.
        EXPECT_TRUE (editor.applyButton.isVisible() && editor.applyButton.getBottom() < editor.getHeight()) << c.name;
    }

    // Ticking Toggle on a fixed controller brings the range (its two values) in, and the editor grows.
    OutputShapingEditor::Fit fit;
    fit.options = [] (bool toggles) { return shapingOptionsFor (shapedRow (key (note, 36), key (cc, 20), fixed), toggles); };
    OutputShapingEditor editor ({}, "Row 1", fit);
    const auto height = editor.getHeight();
    // sendNotificationSync runs the toggle's callback at once, so the new options and height can
    // be checked on the next line.
    editor.toggleToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (editor.rangeLowSlider.isVisible());
    EXPECT_GT (editor.getHeight(), height);
}

TEST_F (TableTest, TheControllerNumberIsEditedWithTheShapingAsOneStep)
{
    struct ShapingTable : RecordingTable
    {
        std::unique_ptr<OutputShapingEditor> editor;

    protected:
        // Keeps the editor instead of showing it, so the test can reach its controls.
        void launchShapingEditor (std::unique_ptr<OutputShapingEditor> e, juce::Rectangle<int>) override { editor = std::move (e); }
    };

    ShapingTable t;
    t.setSize (designWidth, designHeight);
    auto rows = shapedBank();
    // Row 1's shaping is cleared so the editor starts from the default; row 1 is also the selected
    // row.
    rows[1].shaping = {};
    t.setMappings (rows, 1);
    std::vector<std::vector<OutputShapingEdit>> edits;
    t.onOutputShapingChanged = [&edits] (std::vector<OutputShapingEdit> e) { edits.push_back (e); };

    // Row 2 sends CC 7 with the value of the input's CC 3: ticking "from the row" shows its number.
    t.handleInputMenuResult (1, cellMenus::editShapingItemId);
    ASSERT_NE (t.editor, nullptr);
    auto& editor = *t.editor;
    // The number slider stays hidden until numberFromRow is ticked.
    EXPECT_FALSE (editor.controllerNumberSlider.isVisible());
    editor.numberFromRowToggle.setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE (editor.controllerNumberSlider.isVisible());
    // The slider starts at the row's current output number, 7.
    EXPECT_EQ (editor.controllerNumberSlider.getValue(), 7.0);
    EXPECT_EQ (editor.getControllerNumber(), std::nullopt); // unchanged: the rows keep their own

    // Moving the slider to 16 makes the edit carry that number next to numberFromRow.
    editor.controllerNumberSlider.setValue (16.0);
    editor.applyButton.onClick();
    ASSERT_EQ (edits.size(), 1u);
    ASSERT_EQ (edits[0].size(), 1u);
    EXPECT_EQ (edits[0][0].controllerNumber, std::optional<int> (16));
    EXPECT_TRUE (edits[0][0].shaping.numberFromRow);

    // The session applies both as one undo step.
    TemporaryAppDataFolder appData;
    VirtualDeviceFolder devices;
    TranslatorSession::Options options;
    options.devices = devices.createLayer();
    TranslatorSession session (std::move (options));
    // The session's row 1 is given a CC output before the edit, and that state is kept in before
    // for the comparison after undo.
    session.setOutputType ({ 1 }, cc);
    const auto before = session.getModel().rows[1];
    // One applyOutputShapingEdits call writes both the number 16 and numberFromRow, and a single
    // undo restores both.
    session.applyOutputShapingEdits (edits[0]);
    EXPECT_EQ (session.getModel().rows[1].output.value, 16);
    EXPECT_TRUE (session.getModel().rows[1].shaping.numberFromRow);
    ASSERT_TRUE (session.undo());
    EXPECT_EQ (session.getModel().rows[1].output.value, before.output.value);
    EXPECT_EQ (session.getModel().rows[1].shaping, before.shaping);
}

//==============================================================================
TEST (MasterKeyboardSources, TheMenuOffersTheChosenInputsAndTheChoicesChangeTheSources)
{
    // Three devices; the assertions show in-2 left out of the inputs, in-3 listed as missing, and
    // a chosen identifier with no device, gone, still listed.
    const std::vector<MidiDeviceEntry> devices { { "in-1", "Keystation 88", true }, { "in-2", "Pad Controller", false }, { "in-3", "Drum Brain", true, true } };
    // in-3 and gone are the chosen sources; the false flag is the rows-take-their-notes choice, as
    // that item's tick shows.
    PassthroughSources sources { { "in-3", "gone" }, false };

    const auto inputs = masterKeyboardInputs (devices, sources);
    ASSERT_EQ (inputs.size(), 3u);
    EXPECT_EQ (inputs[0].identifier, "in-1");
    EXPECT_FALSE (inputs[0].selected);
    EXPECT_TRUE (inputs[1].selected && inputs[1].missing);
    EXPECT_EQ (inputs[2].identifier, "gone");

    // The every-input item is unticked because specific sources are chosen; source items start at
    // firstSourceInputItemId in the order of inputs.
    const auto items = itemsOf (makeMasterKeyboardMenu ({ true }, inputs, sources));
    const auto find = [&items] (int id) {
        return std::find_if (items.begin(), items.end(), [id] (const auto& item) { return item.id == id; });
    };
    ASSERT_NE (find (everyInputItemId), items.end());
    EXPECT_FALSE (find (everyInputItemId)->ticked);
    EXPECT_EQ (find (firstSourceInputItemId)->text, "Keystation 88");
    EXPECT_EQ (find (firstSourceInputItemId + 1)->text, "Drum Brain (missing)");
    EXPECT_TRUE (find (firstSourceInputItemId + 1)->ticked);
    EXPECT_FALSE (find (rowsTakeTheirNotesItemId)->ticked);

    struct Case
    {
        int itemId;
        std::optional<PassthroughSources> expected;
    };

    // Traces: ticking an unchosen input appends it (in-1 after in-3 and gone); unticking a chosen
    // one removes it (gone); every input clears the list; the notes item flips only the flag; an
    // id past the last input, or a channel item, is no source choice and gives nullopt.
    for (const auto& c : { Case { firstSourceInputItemId, PassthroughSources { { "in-3", "gone", "in-1" }, false } },
                           Case { firstSourceInputItemId + 2, PassthroughSources { { "in-3" }, false } },
                           Case { everyInputItemId, PassthroughSources {} },
                           Case { rowsTakeTheirNotesItemId, PassthroughSources { { "in-3", "gone" }, true } },
                           Case { firstSourceInputItemId + 3, std::nullopt },
                           Case { firstNoteChannelItemId, std::nullopt } })
        EXPECT_EQ (sourcesAfterChoice (c.itemId, inputs, sources), c.expected) << c.itemId;

    // The last source unticked: every input again.
    EXPECT_EQ (sourcesAfterChoice (firstSourceInputItemId, masterKeyboardInputs (devices, { { "in-1" }, true }), { { "in-1" }, true }),
               (PassthroughSources { {}, true }));
}

TEST (MasterKeyboardSources, TheMenuBarReportsAChoiceAndKeepsTheChannels)
{
    VelmarrFileMenuBar bar;
    // Two available inputs; only the second channel flag is set, the other fifteen stay false.
    bar.setAvailableInputDevices ({ { "in-1", "Keys", true }, { "in-2", "Pads", true } });
    bar.setPassthroughChannels ({ false, true });
    std::vector<PassthroughSources> reported;
    int channelReports = 0;
    bar.onPassthroughSourcesChanged = [&reported] (PassthroughSources s) { reported.push_back (s); };
    bar.onPassthroughChannelsChanged = [&channelReports] (auto) { ++channelReports; };

    // Choosing in-2 and then the notes item reports twice; the second report holds both choices,
    // and the channel callback never runs.
    bar.handleNoteChannelMenuResult (firstSourceInputItemId + 1);
    bar.handleNoteChannelMenuResult (rowsTakeTheirNotesItemId);
    ASSERT_EQ (reported.size(), 2u);
    EXPECT_EQ (reported.back(), (PassthroughSources { { "in-2" }, true }));
    EXPECT_EQ (bar.getPassthroughSources(), reported.back());
    EXPECT_EQ (channelReports, 0);
    EXPECT_EQ (bar.getPassthroughChannels(), (std::array<bool, 16> { false, true }));

    // set… never calls back.
    bar.setPassthroughSources ({});
    EXPECT_EQ (reported.size(), 2u);
}

//==============================================================================
TEST (OutputShapingPictures, TheEditorAndAShapedBank)
{
    // One look-and-feel for every picture; it is cleared from each component once that component
    // has been drawn.
    VelmarrLookAndFeel lookAndFeel;

    // The call-out box inside a plain parent, as the table opens it inside the window.
    const auto render = [&lookAndFeel] (OutputShapingEditor& content, const char* name, int height = 340) {
        juce::Component parent;
        parent.setLookAndFeel (&lookAndFeel);
        parent.setSize (440, height);
        content.setLookAndFeel (&lookAndFeel);
        {
            // The CallOutBox takes the editor as its content and points at the given rectangle
            // inside parent; it lives only in this block, so it lets go of the content before the
            // content's look-and-feel is cleared.
            juce::CallOutBox box (content, { 170, 4, 100, 30 }, &parent);
            box.setLookAndFeel (&lookAndFeel);

            // A cleared software ARGB image the size of parent keeps the drawing in memory, off
            // any screen.
            juce::Image image (juce::Image::ARGB, parent.getWidth(), parent.getHeight(), true, juce::SoftwareImageType());
            {
                juce::Graphics g (image);
                g.fillAll (juce::Colour (0xFF141414u));
                parent.paintEntireComponent (g, true);
            }

            EXPECT_TRUE (test::matchesReference (image, name));
            box.setLookAndFeel (nullptr);
        }
        content.setLookAndFeel (nullptr);
        parent.setLookAndFeel (nullptr);
    };

    {
        // The plain editor, without Fit, holding an inverted shaping.
        OutputShapingEditor content (shaping (true, std::nullopt, 127, 0, false), "Row 2");
        render (content, "shaping-editor");
    }

    // A controller row that takes its value from a fader: its number, edited here.
    const auto bank = shapedBank();
    {
        OutputShapingEditor::Fit fit;
        // Row 1 of the bank takes its value from a controller input, so the editor shows the
        // controller-number slider, started at the row's number; the extra control needs the
        // taller 380-pixel parent.
        fit.options = [row = bank[1]] (bool toggles) { return shapingOptionsFor (row, toggles); };
        fit.controllerNumber = bank[1].output.value;
        OutputShapingEditor content (bank[1].shaping, "Row 2", fit);
        render (content, "shaping-editor-controller-number", 380);
    }

    // A note row: velocity and latch only.
    {
        OutputShapingEditor::Fit fit;
        // Row 4 sends a note, so its options leave out the controller number.
        fit.options = [row = bank[4]] (bool toggles) { return shapingOptionsFor (row, toggles); };
        OutputShapingEditor content (bank[4].shaping, "Row 5", fit);
        render (content, "shaping-editor-note");
    }

    MidiTranslatorTable table;
    table.setLookAndFeel (&lookAndFeel);
    table.setSize (designWidth, 300);
    // The bank shown in the table with row 1 selected, at the design width and 300 pixels high.
    table.setMappings (shapedBank(), 1);
    EXPECT_TRUE (test::matchesReference (test::renderComponent (table), "table-shaped-rows"));
    table.setLookAndFeel (nullptr);
}
