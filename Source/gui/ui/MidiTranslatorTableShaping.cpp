// The output-shaping editor of the rows for edit, in a call-out box over the row's Value cell.

#include "MidiTranslatorTable.h"

#include "ui/PanicShortcut.h"
#include "ui/TableCellMenus.h"

namespace velmarr
{

// Builds the editor for every row an edit on this row covers, starting from this row's own shaping
// values; an invalid row yields no editor.
std::unique_ptr<OutputShapingEditor> MidiTranslatorTable::createShapingEditor (int row)
{
    if (! isValidRow (row))
        return nullptr;

    const auto rows = rowsForEdit (row);
    auto editor = std::make_unique<OutputShapingEditor> (mappings[(size_t) row].shaping, makeShapingEditorTitle (rows));
    editor->setLookAndFeel (&getLookAndFeel());

    // The editor closes with its call-out box; both callbacks outlive neither.
    const auto close = [] (juce::Component* content) {
        if (auto* box = content != nullptr ? content->findParentComponentOfClass<juce::CallOutBox>() : nullptr)
            box->dismiss();
    };

    auto* raw = editor.get();
    // The row list is captured here, so Apply sends one equal shaping edit for each row that was
    // covered when the editor opened.
    editor->onApply = [safeThis = SafePointer<MidiTranslatorTable> (this), rows, raw, close] (OutputShaping shaping) {
        if (safeThis != nullptr && safeThis->onOutputShapingChanged != nullptr)
            safeThis->onOutputShapingChanged (cellMenus::sameShapingEdits (rows, shaping));

        close (raw);
    };
    editor->onCancel = [raw, close] { close (raw); };
    return editor;
}

void MidiTranslatorTable::showShapingEditor (int row)
{
    if (auto editor = createShapingEditor (row))
    {
        // The row's top edge in this component, less the scroll offset; with the rows band at y
        // 40, row 3 scrolled by 30 sits at 40 + 90 - 30 = 100.
        const auto top = getLayout().rows.getY() + row * rowHeight - scrollOffset;
        const auto cell = getLayout().cell (Column::value, top);
        launchShapingEditor (std::move (editor), localAreaToGlobal (cell));
    }
}

void MidiTranslatorTable::launchShapingEditor (std::unique_ptr<OutputShapingEditor> editor, juce::Rectangle<int> screenArea)
{
    // The call-out box takes ownership of the editor and closes asynchronously.
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (editor), screenArea, nullptr);
    box.setLookAndFeel (&getLookAndFeel());
    panicShortcut::attachTo (box);
}

} // namespace velmarr
