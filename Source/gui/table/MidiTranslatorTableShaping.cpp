// The output-shaping editor of the rows for edit, in a call-out box over the row's Value cell.

#include "MidiTranslatorTable.h"

#include "table/TableCellMenus.h"
#include "view/PanicShortcut.h"

namespace velmarr
{

std::unique_ptr<OutputShapingEditor> MidiTranslatorTable::createShapingEditor (int row)
{
    if (! isValidRow (row))
        return nullptr;

    const auto rows = rowsForEdit (row);
    const auto& clicked = mappings[(size_t) row];

    // Only what changes what these rows send; the number is the clicked row's.
    OutputShapingEditor::Fit fit;
    fit.options = [edited = mappings, rows] (bool toggles) { return shapingOptionsFor (edited, rows, toggles); };

    if (clicked.output.type == MidiMessageType::CC)
        fit.controllerNumber = clicked.output.value;

    auto editor = std::make_unique<OutputShapingEditor> (clicked.shaping, makeShapingEditorTitle (rows), std::move (fit));
    editor->setLookAndFeel (&getLookAndFeel());

    // The editor closes with its call-out box; both callbacks outlive neither.
    const auto close = [] (juce::Component* content) {
        if (auto* box = content != nullptr ? content->findParentComponentOfClass<juce::CallOutBox>() : nullptr)
            box->dismiss();
    };

    auto* raw = editor.get();
    editor->onApply = [safeThis = SafePointer<MidiTranslatorTable> (this), rows, raw, close] (OutputShaping shaping, std::optional<int> number) {
        if (safeThis != nullptr && safeThis->onOutputShapingChanged != nullptr)
            safeThis->onOutputShapingChanged (cellMenus::sameShapingEdits (rows, shaping, number));

        close (raw);
    };
    editor->onCancel = [raw, close] { close (raw); };
    return editor;
}

void MidiTranslatorTable::showShapingEditor (int row)
{
    if (auto editor = createShapingEditor (row))
    {
        const auto top = getLayout().rows.getY() + row * rowHeight - scrollOffset;
        const auto cell = getLayout().cell (Column::value, top);
        launchShapingEditor (std::move (editor), localAreaToGlobal (cell));
    }
}

void MidiTranslatorTable::launchShapingEditor (std::unique_ptr<OutputShapingEditor> editor, juce::Rectangle<int> screenArea)
{
    // Inside the window rather than a window of its own: on a desktop without a
    // compositor a window cannot be see-through, and the box's shadow and
    // rounded corners would show as a black rectangle.
    auto* window = getTopLevelComponent();
    const auto area = window != nullptr && window != this ? window->getLocalArea (nullptr, screenArea) : screenArea;
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (editor), area, window != this ? window : nullptr);
    box.setLookAndFeel (&getLookAndFeel());
    panicShortcut::attachTo (box);
}

} // namespace velmarr
