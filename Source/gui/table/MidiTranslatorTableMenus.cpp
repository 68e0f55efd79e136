// The table's cell menus: building them for a row, launching them, and turning the chosen
// item into the table's edit callbacks.

#include "MidiTranslatorTable.h"

#include "dialogs/PopupCleanup.h"
#include "menubar/FeedbackMenu.h"
#include "table/InputModeMenu.h"
#include "table/NoteLengthMenu.h"
#include "translation/RelativeInput.h"
#include "table/TableCellMenus.h"

namespace velmarr
{

//==============================================================================
juce::PopupMenu::Options MidiTranslatorTable::menuOptions (juce::Component& target, int minimumWidth) const
{
    // Anchors the popup to the whole cell's screen bounds, so it opens over the cell. Only the
    // minimum width differs between callers: 160 for values, 92 for channels and 168 for the
    // sequential menu.
    return juce::PopupMenu::Options()
        .withTargetComponent (&target)
        .withTargetScreenArea (target.getScreenBounds())
        .withMinimumWidth (minimumWidth)
        .withStandardItemHeight (30);
}

// Every table menu is shown asynchronously through here. onResult gets the chosen item id; JUCE
// passes 0 when the menu is dismissed without a choice.
void MidiTranslatorTable::launchMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                                      std::function<void (int)> onResult)
{
    menu.showMenuAsync (options, std::move (onResult));
}

juce::PopupMenu MidiTranslatorTable::makeInputMenu (int row) const
{
    // An out-of-range row gets an empty menu, and no look-and-feel is set on it.
    if (! isValidRow (row))
        return {};

    // Note length for the rows for edit, and the row's feedback, between the response modes and Send to.
    const auto addNoteLength = [this, row] (juce::PopupMenu& m) {
        // The note-length and input-mode items reflect every valid row the edit would change, so a
        // tick means all of those rows share the setting.
        std::vector<const Mapping*> rows;

        for (const auto r : rowsForEdit (row))
            if (isValidRow (r))
                rows.push_back (&mappings[(size_t) r]);

        cellMenus::addNoteLengthItems (m, rows);

        const auto& own = mappings[(size_t) row];
        // The input mode is guessed from the row's learned input or, failing that, the key of its
        // first stroke. With neither, the mode items are built as if absolute.
        const auto control = own.input.has_value() ? own.input : (own.stroke.empty() ? std::nullopt : std::optional (own.stroke.front().key()));
        m.addSeparator();
        cellMenus::addInputModeMenu (m, rows, control.has_value() ? guessRelativeEncoding (own.stroke, *control) : InputMode::absolute);
        // Feedback items describe only the clicked row, not the other rows for edit.
        cellMenus::addFeedbackMenu (m, mappings[(size_t) row], feedbackOutputs);
    };

    // The destination submenu numbers its items from firstDestinationItemId. handleInputMenuResult
    // decodes them with the same base and the same outputDestinations, so both must agree.
    auto menu = cellMenus::makeRowMenu (mappings[(size_t) row],
                                        destinationMenu::make (outputDestinations, mappings[(size_t) row].outputDevice,
                                                               firstDestinationItemId),
                                        addNoteLength);
    menu.setLookAndFeel (&getLookAndFeel());
    return menu;
}

void MidiTranslatorTable::setOutputDestinations (std::vector<OutputDestination> outputs)
{
    // Only name and presence are compared. An equal list of the same length returns early with no
    // repaint, but a reordered list counts as a change.
    if (outputs.size() == outputDestinations.size()
        && std::equal (outputs.begin(), outputs.end(), outputDestinations.begin(), [] (const auto& a, const auto& b) {
               return a.name == b.name && a.present == b.present;
           }))
        return;

    // The new list is stored even when no row names a device, so later menus and device marks use
    // it.
    outputDestinations = std::move (outputs);

    // Only rows sent to one output show it.
    if (std::any_of (mappings.begin(), mappings.end(), [] (const Mapping& m) { return m.outputDevice.isNotEmpty(); }))
        repaint();
}

juce::PopupMenu MidiTranslatorTable::makeValueMenu (int row) const
{
    // The value menu is built from the row's current output.
    auto menu = isValidRow (row) ? cellMenus::makeValueMenu (mappings[(size_t) row]) : juce::PopupMenu();
    menu.setLookAndFeel (&getLookAndFeel());
    return menu;
}

juce::PopupMenu MidiTranslatorTable::makeChannelMenu (int row) const
{
    // Ticks what the box shows.
    auto menu = isValidRow (row) ? cellMenus::makeChannelMenu (rowControls[(size_t) row]->channelBox.getChannel())
                                 : juce::PopupMenu();
    menu.setLookAndFeel (&getLookAndFeel());
    return menu;
}

juce::PopupMenu MidiTranslatorTable::makeSequentialMenu() const
{
    // The sequential menu is the same for every row; the row and column are supplied only when the
    // result is handled.
    auto menu = cellMenus::makeSequentialMenu();
    menu.setLookAndFeel (&getLookAndFeel());
    return menu;
}

void MidiTranslatorTable::launchCellMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                                          std::function<void (MidiTranslatorTable&, int)> handleResult)
{
    // The table may be gone by the time the menu closes.
    launchMenu (std::move (menu), options, [safeThis = SafePointer<MidiTranslatorTable> (this), handleResult = std::move (handleResult)] (int id) {
        // repaintAfterPopup is called even when the table has been deleted, with a null component.
        // The result handler itself runs only while the table still exists.
        repaintAfterPopup (safeThis.getComponent());

        if (safeThis != nullptr)
            handleResult (*safeThis, id);
    });
}

void MidiTranslatorTable::showInputMenu (int row, juce::Point<int> screenPosition)
{
    if (! isValidRow (row))
        return;

    // The input menu is anchored to a 1×1 area at the click point rather than to a cell.
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 })
                             .withMinimumWidth (150)
                             .withStandardItemHeight (30);

    // The row index is captured when the menu opens and is checked again by handleInputMenuResult,
    // because rows can change before the menu closes.
    launchCellMenu (makeInputMenu (row), options, [row] (auto& table, int id) { table.handleInputMenuResult (row, id); });
}

void MidiTranslatorTable::showValueMenu (int row, juce::Component& target)
{
    if (! isValidRow (row))
        return;

    // The result is read with the type the row had when the menu opened.
    launchCellMenu (makeValueMenu (row), menuOptions (target, 160),
                    [row, type = mappings[(size_t) row].output.type] (auto& table, int id) {
                        table.handleValueMenuResult (row, type, id);
                    });
}

void MidiTranslatorTable::showChannelMenu (int row, juce::Component& target)
{
    if (! isValidRow (row))
        return;

    launchCellMenu (makeChannelMenu (row), menuOptions (target, 92),
                    [row] (auto& table, int id) { table.handleChannelMenuResult (row, id); });
}

void MidiTranslatorTable::showSequentialMenu (int row, Column column, juce::Component& target)
{
    launchCellMenu (makeSequentialMenu(), menuOptions (target, 168),
                    [row, column] (auto& table, int id) { table.handleSequentialMenuResult (row, column, id); });
}

// The id is offered to each decoder in a fixed order: shaping editor, destination, response mode,
// feedback, input mode, note length, then stroke removal. The first decoder that claims it wins,
// so the id ranges must not overlap. A claimed id with no callback set does nothing.
void MidiTranslatorTable::handleInputMenuResult (int row, int itemId)
{
    if (! isValidRow (row))
        return;

    if (itemId == cellMenus::editShapingItemId)
    {
        showShapingEditor (row);
        return;
    }

    if (const auto device = destinationMenu::choiceFor (itemId, outputDestinations, mappings[(size_t) row].outputDevice,
                                                        firstDestinationItemId))
    {
        if (onOutputDeviceChanged != nullptr)
            onOutputDeviceChanged (rowsForEdit (row), *device);

        return;
    }

    if (const auto mode = cellMenus::responseModeFor (itemId))
    {
        if (onResponseModeChanged != nullptr)
            onResponseModeChanged (rowsForEdit (row), *mode);

        return;
    }

    if (const auto feedback = cellMenus::feedbackFor (itemId, mappings[(size_t) row], feedbackOutputs))
    {
        if (onFeedbackChanged != nullptr)
            onFeedbackChanged (rowsForEdit (row), *feedback);

        return;
    }

    {
        // The rows are gathered again from the current mappings, as makeInputMenu did when the
        // menu opened, so the input-mode choice is decoded against the same kind of row list.
        std::vector<const Mapping*> rows;

        for (const auto r : rowsForEdit (row))
            if (isValidRow (r))
                rows.push_back (&mappings[(size_t) r]);

        if (const auto choice = cellMenus::inputModeChoiceFor (itemId, rows))
        {
            if (onInputChoice != nullptr)
                onInputChoice (rowsForEdit (row), *choice);

            return;
        }
    }

    if (const auto length = cellMenus::noteLengthFor (itemId))
    {
        if (onNoteLengthChanged != nullptr)
            onNoteLengthChanged (rowsForEdit (row), *length);

        return;
    }

    // Ids no earlier decoder claimed end here, including a dismissed menu. Only a non-empty
    // removal list reaches the callback.
    if (onRemoveStrokes == nullptr)
        return;

    if (auto rows = cellMenus::strokeRemovalsFor (itemId, rowsForEdit (row)); ! rows.empty())
        onRemoveStrokes (std::move (rows));
}

void MidiTranslatorTable::handleValueMenuResult (int row, MidiMessageType type, int itemId)
{
    // With no callback set, a value choice is dropped before it is decoded.
    if (! isValidRow (row) || onOutputValuesChanged == nullptr)
        return;

    // The type passed in is the one captured when the menu opened, not the row's type now.
    if (auto edits = cellMenus::valueEditsFor (itemId, type, rowsForEdit (row)); ! edits.empty())
        onOutputValuesChanged (std::move (edits));
}

void MidiTranslatorTable::handleChannelMenuResult (int row, int itemId)
{
    if (! isValidRow (row) || onOutputChannelsChanged == nullptr)
        return;

    if (auto edits = cellMenus::channelEditsFor (itemId, rowsForEdit (row)); ! edits.empty())
        onOutputChannelsChanged (std::move (edits));
}

void MidiTranslatorTable::handleSequentialMenuResult (int row, Column column, int itemId)
{
    if (! isValidRow (row))
        return;

    // The run starts from what the clicked row's box shows.
    const auto& controls = *rowControls[(size_t) row];

    // Only the value and channel columns are handled. Any other column, or a missing callback,
    // does nothing.
    if (column == Column::value && onOutputValuesChanged != nullptr)
    {
        // The start value is read from the box using the row's current output type.
        const auto start = controls.valueBox.getValueForType (mappings[(size_t) row].output.type);

        if (auto edits = cellMenus::sequentialValueEditsFor (itemId, start, rowsForEdit (row), mappings); ! edits.empty())
            onOutputValuesChanged (std::move (edits));
    }
    else if (column == Column::channel && onOutputChannelsChanged != nullptr)
    {
        const auto start = controls.channelBox.getChannel();

        if (auto edits = cellMenus::sequentialChannelEditsFor (itemId, start, rowsForEdit (row)); ! edits.empty())
            onOutputChannelsChanged (std::move (edits));
    }
}

} // namespace velmarr
