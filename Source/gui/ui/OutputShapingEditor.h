#pragma once

#include "midi/MidiMapping.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmarr
{

/** The small editor of a row's output shaping, opened from the row's
    right-click menu: controller number from the row, a fixed data value, the
    range the input's values are scaled onto, and toggle.

    It edits a copy; "Apply" hands the shaping to onApply (for every row the
    edit covers), "Cancel" to onCancel. It never touches the rows itself.
*/
class OutputShapingEditor : public juce::Component
{
public:
    /** The title names the rows, for example "Row 5" or "Rows 5 to 8". */
    OutputShapingEditor (const OutputShaping& initial, const juce::String& title);

    std::function<void (OutputShaping)> onApply;
    std::function<void()> onCancel;

    /** The shaping the controls show now. */
    OutputShaping getShaping() const;

    void setShaping (const OutputShaping&);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::ToggleButton numberFromRowToggle { "Controller number from the row" };
    juce::ToggleButton fixedDataToggle { "Fixed data value" };
    juce::Slider fixedDataSlider;
    juce::Slider rangeLowSlider, rangeHighSlider;
    juce::ToggleButton toggleToggle { "Toggle (on, then off on the next press)" };
    juce::TextButton applyButton { "Apply" }, cancelButton { "Cancel" }, resetButton { "Reset" };

private:
    void updateEnablement();

    juce::String title;
    juce::Label rangeLabel { {}, "Range" }, lowLabel { {}, "Low" }, highLabel { {}, "High" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputShapingEditor)
};

/** "Row 5" for one row, "Rows 5 to 8" for a run, "6 rows" otherwise (rows zero-based, shown one-based). */
juce::String makeShapingEditorTitle (const std::vector<int>& rows);

} // namespace velmarr
