/*
 * Shows and edits a Preferences value: setPreferences and setInputs fill the controls with the
 * updating flag raised, and each user change goes through changed, which rebuilds the whole value
 * with getPreferences and hands it to onChange. The setlist input is kept as an identifier in
 * setlistInput rather than as a combo box id, because the list of inputs can change under it;
 * fillSetlistInputs rebuilds the box from inputs and that identifier. Combo box ids map to values
 * by fixed offsets, and getPreferences clamps each id back into range.
 */
#include "dialogs/PreferencesPanel.h"

#include "dialogs/DialogFrame.h"
#include "look/AppTheme.h"

#include <algorithm>

namespace velmarr
{

namespace
{
    // Combo box ids are the enumerations' values + 1 (0 means nothing chosen).
    int idOf (ResponseMode mode) { return (int) mode + 1; }
    // Example: a NoteLength of value 1 gets id 2; getPreferences subtracts the 1 again.
    int idOf (NoteLength length) { return (int) length + 1; }
}

PreferencesPanel::PreferencesPanel()
{
    for (auto* label : { &heading, &feedbackHeading, &setlistHeading })
        label->setFont (makeAppFont (juce::Font::bold).withHeight (16.0f));

    for (auto* label : { &heading, &responseLabel, &noteLengthLabel, &feedbackHeading, &setlistHeading, &setlistSwitchLabel })
        label->setColour (juce::Label::textColourId, colours::text);

    for (auto* toggle : { &picksClearInputToggle, &pickupToggle, &resetFeedbackToggle })
        toggle->setColour (juce::ToggleButton::textColourId, colours::text);

    responseBox.addItem ("After the stroke (keep the row's own)", idOf (ResponseMode::afterStroke));
    responseBox.addItem ("At once", idOf (ResponseMode::atOnce));
    responseBox.addItem ("Follow", idOf (ResponseMode::follow));

    noteLengthBox.addItem ("Automatic (100 ms) (keep the row's own)", idOf (NoteLength::automatic));
    noteLengthBox.addItem ("While held", idOf (NoteLength::held));

    explanation.setText ("A clear stroke is one control's messages only: one note's press and release, "
                         "one controller's values or one program. Other strokes wait for you to tick "
                         "their input in Incoming messages.",
                         juce::dontSendNotification);
    explanation.setFont (makeAppFont (juce::Font::plain).withHeight (13.0f));
    explanation.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.7f));
    explanation.setJustificationType (juce::Justification::topLeft);

    for (auto* c : std::initializer_list<juce::Component*> { &heading, &responseLabel, &responseBox, &noteLengthLabel,
                                                             &noteLengthBox, &pickupToggle, &picksClearInputToggle, &explanation,
                                                             &feedbackHeading, &resetFeedbackToggle, &setlistHeading,
                                                             &setlistSwitchLabel, &setlistInputBox, &setlistChannelBox })
        addAndMakeVisible (c);

    dialogFrame::styleButton (closeButton);
    closeButton.onClick = [this] { dialogFrame::closeEnclosingDialog (*this); };
    addAndMakeVisible (closeButton);

    // The channel items' ids are the channel numbers themselves, so the stored channel is used as
    // the id.
    for (int channel = 1; channel <= 16; ++channel)
        setlistChannelBox.addItem ("Channel " + juce::String (channel), channel);

    setlistInputBox.onChange = [this] {
        // Id 1 is Off and input i has id i + 2, so Off gives -1 and clears the choice; the channel
        // box only matters with an input, so it is disabled then.
        const auto index = setlistInputBox.getSelectedId() - 2;
        setlistInput = index >= 0 && index < (int) inputs.size() ? inputs[(size_t) index].identifier : juce::String();
        setlistChannelBox.setEnabled (setlistInput.isNotEmpty());
        changed();
    };
    setlistChannelBox.onChange = [this] { changed(); };

    responseBox.onChange = [this] { changed(); };
    noteLengthBox.onChange = [this] { changed(); };
    picksClearInputToggle.onClick = [this] { changed(); };
    pickupToggle.onClick = [this] { changed(); };
    resetFeedbackToggle.onClick = [this] { changed(); };

    // Loads a default-constructed Preferences so each box starts with a value.
    setPreferences ({});
    setSize (panelWidth, panelHeight);
}

void PreferencesPanel::setPreferences (const Preferences& preferences)
{
    // While this setter lives, updating is true and changed reports nothing; the old value returns
    // when the function ends.
    const juce::ScopedValueSetter<bool> quiet (updating, true);
    responseBox.setSelectedId (idOf (preferences.learnedRowResponse), juce::dontSendNotification);
    noteLengthBox.setSelectedId (idOf (preferences.learnedRowNoteLength), juce::dontSendNotification);
    picksClearInputToggle.setToggleState (preferences.learnPicksClearInput, juce::dontSendNotification);
    pickupToggle.setToggleState (preferences.learnedRowPickup, juce::dontSendNotification);
    resetFeedbackToggle.setToggleState (preferences.resetFeedback, juce::dontSendNotification);
    // Set before fillSetlistInputs, which selects the entry by this identifier.
    setlistInput = preferences.setlistSwitchInput;
    setlistChannelBox.setSelectedId (preferences.setlistSwitchChannel, juce::dontSendNotification);
    fillSetlistInputs();
}

void PreferencesPanel::setInputs (std::vector<MidiDeviceEntry> newInputs)
{
    const juce::ScopedValueSetter<bool> quiet (updating, true);
    // Replacing the list drops any missing entry added before; fillSetlistInputs adds it back
    // while the chosen input is still absent.
    inputs = std::move (newInputs);
    fillSetlistInputs();
}

void PreferencesPanel::fillSetlistInputs()
{
    // The chosen input stays offered while it is not plugged in.
    const auto known = std::any_of (inputs.begin(), inputs.end(), [this] (const MidiDeviceEntry& e) { return e.identifier == setlistInput; });

    // Example: the chosen input is unplugged, so no entry matches and one built from its
    // identifier alone is appended, flagged missing; from then on it matches, so later fills add
    // no duplicate.
    if (setlistInput.isNotEmpty() && ! known)
        inputs.push_back ({ setlistInput, setlistInput, true });

    setlistInputBox.clear (juce::dontSendNotification);
    setlistInputBox.addItem ("Off", 1);
    // Off stays selected unless a non-empty identifier matches an entry.
    int selected = 1;

    for (size_t i = 0; i < inputs.size(); ++i)
    {
        setlistInputBox.addItem (inputs[i].name + (inputs[i].missing ? " (missing)" : ""), (int) i + 2);

        if (inputs[i].identifier == setlistInput && setlistInput.isNotEmpty())
            selected = (int) i + 2;
    }

    setlistInputBox.setSelectedId (selected, juce::dontSendNotification);
    setlistChannelBox.setEnabled (selected != 1);
}

Preferences PreferencesPanel::getPreferences() const
{
    Preferences preferences;
    // Example: id 3 gives 2; id 0, nothing chosen, gives -1, clamped to 0.
    preferences.learnedRowResponse = (ResponseMode) juce::jlimit (0, 2, responseBox.getSelectedId() - 1);
    preferences.learnedRowNoteLength = (NoteLength) juce::jlimit (0, 1, noteLengthBox.getSelectedId() - 1);
    preferences.learnPicksClearInput = picksClearInputToggle.getToggleState();
    preferences.learnedRowPickup = pickupToggle.getToggleState();
    preferences.resetFeedback = resetFeedbackToggle.getToggleState();
    preferences.setlistSwitchInput = setlistInput;
    // A channel box with nothing chosen reports 0, clamped to channel 1.
    preferences.setlistSwitchChannel = juce::jlimit (1, 16, setlistChannelBox.getSelectedId());
    return preferences;
}

void PreferencesPanel::changed()
{
    // Silent while updating, and while no callback is set.
    if (! updating && onChange != nullptr)
        onChange (getPreferences());
}

void PreferencesPanel::paint (juce::Graphics& g)
{
    dialogFrame::paintCard (g, getWidth(), getHeight());
}

void PreferencesPanel::resized()
{
    // Inside the card, with Close at the foot on the right.
    auto area = getLocalBounds().reduced (dialogFrame::cardInset).reduced (16, 12);
    // The foot comes off the bottom first, so Close stays at the bottom while the rest stacks down
    // from the top.
    auto foot = area.removeFromBottom (32);
    closeButton.setBounds (foot.removeFromRight (92));
    area.removeFromBottom (8);
    heading.setBounds (area.removeFromTop (26));
    area.removeFromTop (8);

    // Response and Note length share one layout: a 110-pixel label, the box in the rest, 8 pixels
    // below.
    for (auto [label, box] : { std::pair<juce::Label*, juce::ComboBox*> { &responseLabel, &responseBox },
                               std::pair<juce::Label*, juce::ComboBox*> { &noteLengthLabel, &noteLengthBox } })
    {
        auto line = area.removeFromTop (30);
        label->setBounds (line.removeFromLeft (110));
        box->setBounds (line);
        area.removeFromTop (8);
    }

    pickupToggle.setBounds (area.removeFromTop (28));
    area.removeFromTop (4);
    picksClearInputToggle.setBounds (area.removeFromTop (28));
    area.removeFromTop (4);
    explanation.setBounds (area.removeFromTop (62));
    area.removeFromTop (8);
    feedbackHeading.setBounds (area.removeFromTop (26));
    resetFeedbackToggle.setBounds (area.removeFromTop (28));
    area.removeFromTop (8);
    setlistHeading.setBounds (area.removeFromTop (26));
    setlistSwitchLabel.setBounds (area.removeFromTop (22));
    auto line = area.removeFromTop (30);
    // The channel box takes 120 pixels on the right; the input box gets the rest.
    setlistChannelBox.setBounds (line.removeFromRight (120));
    line.removeFromRight (8);
    setlistInputBox.setBounds (line);
}

void setUpPreferencesDialog (juce::DialogWindow::LaunchOptions& options, const Preferences& current,
                             std::function<void (const Preferences&)> onChange, std::vector<MidiDeviceEntry> inputs)
{
    auto* panel = new PreferencesPanel();
    panel->setInputs (std::move (inputs));
    panel->setPreferences (current);
    // Set last, so loading the current values has no callback to report to.
    panel->onChange = std::move (onChange);
    dialogFrame::setUp (options, "Preferences", panel, false);
}

} // namespace velmarr
