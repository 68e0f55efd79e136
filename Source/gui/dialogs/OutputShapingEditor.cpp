/*
 * Builds the call-out editor for a row's output shaping: the constructor styles and wires the
 * controls, then setShaping loads the initial values and updateEnablement decides what shows.
 * Which options show comes from Fit::options, asked again after each toggle click, so ticking
 * Toggle can hide or reveal other options. updateEnablement, neededHeight and resized must agree
 * on the same rows in the same order: visibility is set first, the height is computed from it, and
 * the layout stacks only the visible rows. getShaping and getControllerNumber read the controls
 * back for onApply; the editor itself changes no row.
 */
#include "OutputShapingEditor.h"

#include "look/AppTheme.h"

namespace velmarr
{

namespace
{
    // Makes the slider a whole-number 0 to 127 control in the app colours; a caller that needs
    // another range sets it afterwards, as the constructor does for the controller number.
    void setUpByteSlider (juce::Slider& slider)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 44, 22);
        slider.setRange (0.0, 127.0, 1.0);
        slider.setColour (juce::Slider::backgroundColourId, colours::windowBackground);
        slider.setColour (juce::Slider::trackColourId, colours::accent.withAlpha (0.82f));
        slider.setColour (juce::Slider::thumbColourId, colours::accent);
        slider.setColour (juce::Slider::textBoxTextColourId, colours::text);
        slider.setColour (juce::Slider::textBoxOutlineColourId, colours::divider);
    }

    /** A slider that does nothing now is grey, as other disabled controls:
        the accent is kept for what acts.
    */
    void showSliderEnabled (juce::Slider& slider, bool enabled)
    {
        slider.setEnabled (enabled);
        // The enabled colours match those setUpByteSlider gives, so enabling a slider again
        // restores its first look exactly.
        slider.setColour (juce::Slider::trackColourId, enabled ? colours::accent.withAlpha (0.82f) : colours::secondaryText.withAlpha (0.35f));
        slider.setColour (juce::Slider::thumbColourId, enabled ? colours::accent : colours::secondaryText);
        slider.setColour (juce::Slider::textBoxTextColourId, enabled ? colours::text : colours::text.withAlpha (0.4f));
    }

    // Rounds and then clamps, so whatever the slider holds yields a data byte: 126.6 gives 127.
    int byteOf (const juce::Slider& slider) { return juce::jlimit (0, 127, juce::roundToInt (slider.getValue())); }

    // Pixel heights shared by neededHeight and resized; changing one changes both the call-out's
    // size and the layout.
    constexpr int titleHeight = 34;
    constexpr int lineHeight = 28;
    constexpr int rangeTitleHeight = 24;
    constexpr int gapAboveButtons = 10;
    constexpr int bottomMargin = 26;
}

// Turns zero-based row indices into a one-based title; an empty list gives an empty title.
juce::String makeShapingEditorTitle (const std::vector<int>& rows)
{
    if (rows.empty())
        return {};

    if (rows.size() == 1)
        return "Row " + juce::String (rows.front() + 1);

    // For distinct rows sorted ascending, the span equals the count only when no index is skipped:
    // {4, 5, 6, 7} spans 7 - 4 + 1 = 4 and holds 4, shown "Rows 5 to 8"; {4, 7} spans 4 but holds
    // 2, shown "2 rows".
    const auto isRun = rows.back() - rows.front() + 1 == (int) rows.size();

    if (isRun)
        return "Rows " + juce::String (rows.front() + 1) + " to " + juce::String (rows.back() + 1);

    return juce::String ((int) rows.size()) + " rows";
}

OutputShapingEditor::OutputShapingEditor (const OutputShaping& initial, const juce::String& titleToShow, Fit fitToUse)
    : title (titleToShow),
      fit (std::move (fitToUse))
{
    // Each toggle re-runs updateEnablement, since ticking one can change which options, and so
    // which rows, show.
    for (auto* toggle : { &numberFromRowToggle, &fixedDataToggle, &toggleToggle })
    {
        toggle->setColour (juce::ToggleButton::textColourId, colours::text);
        toggle->setColour (juce::ToggleButton::tickColourId, colours::accent);
        toggle->onClick = [this] { updateEnablement(); };
        addAndMakeVisible (*toggle);
    }

    for (auto* slider : { &controllerNumberSlider, &fixedDataSlider, &rangeLowSlider, &rangeHighSlider })
    {
        setUpByteSlider (*slider);
        addAndMakeVisible (*slider);
    }

    // Overrides the 0 to 127 range setUpByteSlider gave, so it must follow that loop; without a
    // number in the fit the field starts at 1.
    controllerNumberSlider.setRange (1.0, 127.0, 1.0);
    controllerNumberSlider.setValue (fit.controllerNumber.value_or (1), juce::dontSendNotification);

    for (auto* label : { &numberLabel, &rangeLabel, &lowLabel, &highLabel })
    {
        label->setColour (juce::Label::textColourId, colours::text);
        label->setFont (makeAppFont (juce::Font::plain));
        addAndMakeVisible (*label);
    }

    numberFromRowToggle.setTooltip ("A controller taken from the input is sent with this row's controller number");
    controllerNumberSlider.setTooltip ("The controller number this row sends");
    fixedDataToggle.setTooltip ("Send this data value: a controller's value, a note's velocity");
    rangeLabel.setTooltip ("The input's values 0 to 127 are scaled onto Low to High; Low above High inverts");
    toggleToggle.setTooltip ("Each press switches between on and off: a controller sends High, then Low; a note sends Note On, then Note Off");

    // Apply and Cancel only report through the callbacks; the editor does not close itself.
    applyButton.onClick = [this] {
        if (onApply)
            onApply (getShaping(), getControllerNumber());
    };
    cancelButton.onClick = [this] {
        if (onCancel)
            onCancel();
    };
    // Reset loads a default-constructed OutputShaping through setShaping, so visibility and size
    // follow as for any load.
    resetButton.onClick = [this] { setShaping ({}); };

    for (auto* button : { &applyButton, &cancelButton, &resetButton })
        addAndMakeVisible (*button);

    // Only a starting size: setShaping, through updateEnablement, then sets the height the shown
    // options need.
    setSize (380, 262);
    setShaping (initial);
}

OutputShaping OutputShapingEditor::getShaping() const
{
    OutputShaping shaping;
    shaping.numberFromRow = numberFromRowToggle.getToggleState();

    // The fixed value is written only while its box is ticked; otherwise fixedData keeps
    // OutputShaping's default, whatever the slider holds.
    if (fixedDataToggle.getToggleState())
        shaping.fixedData = byteOf (fixedDataSlider);

    // The range is read even while hidden, so a range loaded by setShaping passes back unchanged.
    shaping.rangeLow = byteOf (rangeLowSlider);
    shaping.rangeHigh = byteOf (rangeHighSlider);
    shaping.toggle = toggleToggle.getToggleState();
    return shaping;
}

std::optional<int> OutputShapingEditor::getControllerNumber() const
{
    // Only a number the user changed: rows edited together keep their own otherwise.
    if (! controllerNumberSlider.isVisible() || ! fit.controllerNumber.has_value())
        return std::nullopt;

    // Example: the fit's number is 7; a slider at 7 gives nothing, at 12 gives 12.
    const auto number = juce::jlimit (1, 127, juce::roundToInt (controllerNumberSlider.getValue()));
    return number != *fit.controllerNumber ? std::optional<int> (number) : std::nullopt;
}

void OutputShapingEditor::setShaping (const OutputShaping& shaping)
{
    numberFromRowToggle.setToggleState (shaping.numberFromRow, juce::dontSendNotification);
    fixedDataToggle.setToggleState (shaping.fixedData.has_value(), juce::dontSendNotification);
    // With no fixed data the slider rests at 127, the value offered once the box is ticked.
    fixedDataSlider.setValue (shaping.fixedData.value_or (127), juce::dontSendNotification);
    rangeLowSlider.setValue (shaping.rangeLow, juce::dontSendNotification);
    rangeHighSlider.setValue (shaping.rangeHigh, juce::dontSendNotification);
    toggleToggle.setToggleState (shaping.toggle, juce::dontSendNotification);
    // The loads above send no notifications, so nothing calls back; visibility and size are then
    // worked out once.
    updateEnablement();
}

void OutputShapingEditor::updateEnablement()
{
    showSliderEnabled (fixedDataSlider, fixedDataToggle.getToggleState());

    // Options are asked for with the Toggle state as it is now; without an options function every
    // option shows.
    shown = fit.options != nullptr ? fit.options (toggleToggle.getToggleState()) : ShapingOptions { true, true, true, true };
    // The number field shows only when its option applies, the clicked row has a number, and the
    // row-number box is ticked.
    const auto numberShown = shown.controllerNumber && fit.controllerNumber.has_value() && numberFromRowToggle.getToggleState();

    numberFromRowToggle.setVisible (shown.controllerNumber);
    numberLabel.setVisible (numberShown);
    controllerNumberSlider.setVisible (numberShown);
    fixedDataToggle.setVisible (shown.fixedData);
    fixedDataSlider.setVisible (shown.fixedData);

    for (juce::Component* part : { (juce::Component*) &rangeLabel, (juce::Component*) &lowLabel, (juce::Component*) &highLabel,
                                   (juce::Component*) &rangeLowSlider, (juce::Component*) &rangeHighSlider })
        part->setVisible (shown.range);

    toggleToggle.setVisible (shown.toggle);

    // A call-out box follows its content's size.
    if (getHeight() != neededHeight())
        setSize (getWidth(), neededHeight());
    else
        resized();

    // setSize lays the rows out only when the size changes, hence the direct resized call when the
    // height stays; the repaint redraws the title and the nothing-to-shape note.
    repaint();
}

int OutputShapingEditor::neededHeight() const
{
    auto height = titleHeight + gapAboveButtons + lineHeight + bottomMargin;
    height += numberFromRowToggle.isVisible() ? lineHeight : 0;
    height += controllerNumberSlider.isVisible() ? lineHeight : 0;
    height += fixedDataToggle.isVisible() ? lineHeight : 0;
    height += rangeLabel.isVisible() ? rangeTitleHeight + 2 * lineHeight : 0;
    height += toggleToggle.isVisible() ? lineHeight : 0;
    height += shown.any() ? 0 : lineHeight; // the note that there is nothing to shape
    return height;
}

void OutputShapingEditor::paint (juce::Graphics& g)
{
    // No background: the call-out box draws its own.
    g.setColour (colours::text);
    g.setFont (makeAppFont (juce::Font::bold).withHeight (16.0f));
    // The title sits in the top 30 pixels of the 34-pixel band that resized leaves free.
    g.drawText ("Output shaping: " + title, 12, 6, getWidth() - 24, 24, juce::Justification::centredLeft, true);

    if (! shown.any())
    {
        g.setFont (makeAppFont (juce::Font::plain));
        g.setColour (colours::secondaryText);
        // Drawn in the line that resized reserves below the title when shown.any() is false.
        g.drawText ("A program change has nothing to shape.", 12, titleHeight, getWidth() - 24, lineHeight,
                    juce::Justification::centredLeft, true);
    }
}

void OutputShapingEditor::resized()
{
    // Only the sides are inset; the top titleHeight stays free for the title paint draws.
    auto area = getLocalBounds().reduced (12, 0).withTrimmedTop (titleHeight);
    // Each call takes the next band of the given height off the top of what is left, so the order
    // below is the order on screen.
    const auto line = [&area] (int height) { return area.removeFromTop (height); };
    const auto labelled = [&line] (juce::Component& label, juce::Component& slider, int labelWidth) {
        auto row = line (lineHeight);
        label.setBounds (row.removeFromLeft (labelWidth));
        slider.setBounds (row);
    };

    if (numberFromRowToggle.isVisible())
        numberFromRowToggle.setBounds (line (lineHeight));

    if (controllerNumberSlider.isVisible())
        labelled (numberLabel, controllerNumberSlider, 70);

    if (fixedDataToggle.isVisible())
    {
        auto fixed = line (lineHeight);
        fixedDataToggle.setBounds (fixed.removeFromLeft (150));
        fixedDataSlider.setBounds (fixed);
    }

    if (rangeLabel.isVisible())
    {
        // A negative trim widens the band 4 pixels to the left, so the Range heading starts left
        // of the Low and High labels.
        rangeLabel.setBounds (line (rangeTitleHeight).withTrimmedLeft (-4));
        labelled (lowLabel, rangeLowSlider, 50);
        labelled (highLabel, rangeHighSlider, 50);
    }

    if (toggleToggle.isVisible())
        toggleToggle.setBounds (line (lineHeight));

    // Reserves the line paint uses for the nothing-to-shape note, matching the extra line
    // neededHeight counts.
    if (! shown.any())
        line (lineHeight);

    line (gapAboveButtons);
    auto buttons = line (lineHeight);
    // Reset sits alone on the left; Cancel takes the right edge and Apply sits 8 pixels to its
    // left.
    resetButton.setBounds (buttons.removeFromLeft (80));
    cancelButton.setBounds (buttons.removeFromRight (80));
    buttons.removeFromRight (8);
    applyButton.setBounds (buttons.removeFromRight (80));
}

} // namespace velmarr
