/*
 * Builds the output shaping editor's controls and converts between an OutputShaping value and
 * their states. setShaping pushes a value into the toggles and sliders without notifications, then
 * refreshes the enablement of the fixed data slider. getShaping reads the controls back into a
 * fresh value, which Apply hands to onApply. Reset reloads a default-constructed shaping into the
 * controls only. makeShapingEditorTitle names the edited rows for the heading that paint draws.
 */
#include "OutputShapingEditor.h"

#include "ui/AppTheme.h"

namespace velmarr
{

namespace
{
    // Sets up a slider for a MIDI data byte: 0 to 127 in whole steps, in the app's colours.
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

    // Rounds and clamps, so a value read from a slider is always a valid data byte.
    int byteOf (const juce::Slider& slider) { return juce::jlimit (0, 127, juce::roundToInt (slider.getValue())); }
}

juce::String makeShapingEditorTitle (const std::vector<int>& rows)
{
    if (rows.empty())
        return {};

    if (rows.size() == 1)
        return "Row " + juce::String (rows.front() + 1);

    // The run test holds only for rows in ascending order without duplicates. For {4,5,6,7}, 7 - 4
    // + 1 = 4 equals the size, giving "Rows 5 to 8". For {4,6,7}, the span is 4 against a size of
    // 3, giving "3 rows".
    const auto isRun = rows.back() - rows.front() + 1 == (int) rows.size();

    if (isRun)
        return "Rows " + juce::String (rows.front() + 1) + " to " + juce::String (rows.back() + 1);

    return juce::String ((int) rows.size()) + " rows";
}

OutputShapingEditor::OutputShapingEditor (const OutputShaping& initial, const juce::String& titleToShow)
    : title (titleToShow)
{
    // Every toggle refreshes enablement on click, though updateEnablement reads only
    // fixedDataToggle.
    for (auto* toggle : { &numberFromRowToggle, &fixedDataToggle, &toggleToggle })
    {
        toggle->setColour (juce::ToggleButton::textColourId, colours::text);
        toggle->setColour (juce::ToggleButton::tickColourId, colours::accent);
        toggle->onClick = [this] { updateEnablement(); };
        addAndMakeVisible (*toggle);
    }

    for (auto* slider : { &fixedDataSlider, &rangeLowSlider, &rangeHighSlider })
    {
        setUpByteSlider (*slider);
        addAndMakeVisible (*slider);
    }

    for (auto* label : { &rangeLabel, &lowLabel, &highLabel })
    {
        label->setColour (juce::Label::textColourId, colours::text);
        label->setFont (makeAppFont (juce::Font::plain));
        addAndMakeVisible (*label);
    }

    numberFromRowToggle.setTooltip ("A controller taken from the input is sent with this row's controller number");
    fixedDataToggle.setTooltip ("Send this data value: a controller's value, a note's velocity");
    rangeLabel.setTooltip ("The input's values 0 to 127 are scaled onto Low to High; Low above High inverts");
    toggleToggle.setTooltip ("Each press switches between on and off: a controller sends High, then Low; a note sends Note On, then Note Off");

    // Apply passes a snapshot of the controls; the editor holds no shaping of its own.
    applyButton.onClick = [this] {
        if (onApply)
            onApply (getShaping());
    };
    cancelButton.onClick = [this] {
        if (onCancel)
            onCancel();
    };
    // Reset changes only the controls. Nothing reaches onApply until Apply is pressed.
    resetButton.onClick = [this] { setShaping ({}); };

    for (auto* button : { &applyButton, &cancelButton, &resetButton })
        addAndMakeVisible (*button);

    // The initial values are set once the callbacks and children exist. setSize then lays the
    // controls out.
    setShaping (initial);
    setSize (380, 262);
}

OutputShaping OutputShapingEditor::getShaping() const
{
    OutputShaping shaping;
    shaping.numberFromRow = numberFromRowToggle.getToggleState();

    // With the toggle off, fixedData stays empty whatever the slider shows.
    if (fixedDataToggle.getToggleState())
        shaping.fixedData = byteOf (fixedDataSlider);

    // Low and High are copied as they are; Low above High is kept.
    shaping.rangeLow = byteOf (rangeLowSlider);
    shaping.rangeHigh = byteOf (rangeHighSlider);
    shaping.toggle = toggleToggle.getToggleState();
    return shaping;
}

void OutputShapingEditor::setShaping (const OutputShaping& shaping)
{
    numberFromRowToggle.setToggleState (shaping.numberFromRow, juce::dontSendNotification);
    fixedDataToggle.setToggleState (shaping.fixedData.has_value(), juce::dontSendNotification);
    // With no fixed data the slider still shows 127, so turning the toggle on starts from there.
    fixedDataSlider.setValue (shaping.fixedData.value_or (127), juce::dontSendNotification);
    rangeLowSlider.setValue (shaping.rangeLow, juce::dontSendNotification);
    rangeHighSlider.setValue (shaping.rangeHigh, juce::dontSendNotification);
    toggleToggle.setToggleState (shaping.toggle, juce::dontSendNotification);
    // Needed because setToggleState with dontSendNotification doesn't run the toggles' onClick.
    updateEnablement();
}

void OutputShapingEditor::updateEnablement()
{
    const auto on = fixedDataToggle.getToggleState();
    fixedDataSlider.setEnabled (on);
    // A disabled slider is dimmed as well as disabled.
    fixedDataSlider.setAlpha (on ? 1.0f : 0.45f);
}

void OutputShapingEditor::paint (juce::Graphics& g)
{
    // No background: the call-out box draws its own.
    g.setColour (colours::text);
    g.setFont (makeAppFont (juce::Font::bold).withHeight (16.0f));
    g.drawText ("Output shaping: " + title, 12, 6, getWidth() - 24, 24, juce::Justification::centredLeft, true);
}

void OutputShapingEditor::resized()
{
    // The rows are stacked from 34 px down, below the title that paint draws from 6 to 30 px.
    auto area = getLocalBounds().reduced (12, 0).withTrimmedTop (34);
    const auto line = [&area] (int height) { return area.removeFromTop (height); };

    numberFromRowToggle.setBounds (line (28));

    auto fixed = line (28);
    fixedDataToggle.setBounds (fixed.removeFromLeft (150));
    fixedDataSlider.setBounds (fixed);

    // A negative trim widens the label 4 px to the left of the column.
    rangeLabel.setBounds (line (24).withTrimmedLeft (-4));

    auto low = line (28);
    lowLabel.setBounds (low.removeFromLeft (50));
    rangeLowSlider.setBounds (low);

    auto high = line (28);
    highLabel.setBounds (high.removeFromLeft (50));
    rangeHighSlider.setBounds (high);

    toggleToggle.setBounds (line (28));

    // This leaves a 10 px gap above the buttons.
    line (10);
    auto buttons = line (28);
    resetButton.setBounds (buttons.removeFromLeft (80));
    // Reset goes at the left and Cancel at the right, with Apply left of Cancel after an 8 px gap.
    cancelButton.setBounds (buttons.removeFromRight (80));
    buttons.removeFromRight (8);
    applyButton.setBounds (buttons.removeFromRight (80));
}

} // namespace velmarr
