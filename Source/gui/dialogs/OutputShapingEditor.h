#pragma once

#include "midi/MidiMapping.h"
#include "midi/ShapingOptions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmarr
{

/** The small editor of a row's output shaping, opened from the row's
    right-click menu: controller number from the row (and that number), a fixed
    data value, the range the input's values are scaled onto, and toggle. It
    shows only what changes what the rows send, and grows or shrinks to fit.

    It edits a copy; "Apply" hands the shaping, and the controller number when
    the user changed it, to onApply (for every row the edit covers), "Cancel"
    to onCancel. It never touches the rows itself.
*/
class OutputShapingEditor : public juce::Component
{
public:
    /** What the rows being edited allow. */
    struct Fit
    {
        /** The options that apply, given whether the editor's Toggle is ticked;
            empty: every option applies.
        */
        std::function<ShapingOptions (bool toggles)> options;

        /** The clicked row's controller number, edited next to "Controller
            number from the row"; empty where the row has none.
        */
        std::optional<int> controllerNumber;
    };

    /** The title names the rows, for example "Row 5" or "Rows 5 to 8". */
    OutputShapingEditor (const OutputShaping& initial, const juce::String& title, Fit fit = {});

    /** The shaping, and the controller number if the user changed it. */
    std::function<void (OutputShaping, std::optional<int> controllerNumber)> onApply;
    std::function<void()> onCancel;

    /** The options shown now. */
    ShapingOptions getShownOptions() const noexcept { return shown; }

    /** The number in the controller-number field, if the field applies. */
    std::optional<int> getControllerNumber() const;

    /** The shaping the controls show now. */
    OutputShaping getShaping() const;

    void setShaping (const OutputShaping&);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::ToggleButton numberFromRowToggle { "Controller number from the row" };
    juce::Slider controllerNumberSlider;
    juce::ToggleButton fixedDataToggle { "Fixed data value" };
    juce::Slider fixedDataSlider;
    juce::Slider rangeLowSlider, rangeHighSlider;
    juce::ToggleButton toggleToggle { "Toggle (on, then off on the next press)" };
    juce::TextButton applyButton { "Apply" }, cancelButton { "Cancel" }, resetButton { "Reset" };

private:
    void updateEnablement();

    /** The height that the options shown need. */
    int neededHeight() const;

    juce::String title;
    Fit fit;
    ShapingOptions shown;
    juce::Label numberLabel { {}, "Number" }, rangeLabel { {}, "Range" }, lowLabel { {}, "Low" }, highLabel { {}, "High" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputShapingEditor)
};

/** "Row 5" for one row, "Rows 5 to 8" for a run, "6 rows" otherwise (rows zero-based, shown one-based). */
juce::String makeShapingEditorTitle (const std::vector<int>& rows);

} // namespace velmarr
