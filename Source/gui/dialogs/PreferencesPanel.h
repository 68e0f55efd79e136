#pragma once

#include "devices/MidiDeviceEntry.h"
#include "persistence/Preferences.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace velmarr
{

/** The Preferences dialog's content, on the card of Velmarr's dialogs: how
    learned rows are set up, and whether quitting and Panic switch the feedback
    LEDs off. It shows a Preferences value and reports each change through
    onChange; setPreferences never calls back. Close closes the dialog.
*/
class PreferencesPanel final : public juce::Component
{
public:
    static constexpr int panelWidth = 548;
    static constexpr int panelHeight = 480;

    PreferencesPanel();

    void setPreferences (const Preferences&);

    /** The inputs the setlist's Program Changes may come from (a chosen one
        that is missing is offered too, marked so).
    */
    void setInputs (std::vector<MidiDeviceEntry>);

    /** What the controls show now. */
    Preferences getPreferences() const;

    std::function<void (const Preferences&)> onChange;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label heading { {}, "When a row is learned" };
    juce::Label responseLabel { {}, "Response" };
    juce::ComboBox responseBox;
    juce::Label noteLengthLabel { {}, "Note length" };
    juce::ComboBox noteLengthBox;
    juce::ToggleButton picksClearInputToggle { "Pick the input at once when the stroke is clear" };
    juce::ToggleButton pickupToggle { "Pickup: a fader or knob takes over only once it reaches the sound" };
    juce::Label explanation;
    juce::Label feedbackHeading { {}, "Feedback to the controllers" };
    juce::ToggleButton resetFeedbackToggle { "Reset feedback: every LED off at quit and on Panic" };
    juce::Label setlistHeading { {}, "Setlist" };
    juce::Label setlistSwitchLabel { {}, "Switch the setlist by Program Change from" };
    juce::ComboBox setlistInputBox;   // Off, then the inputs
    juce::ComboBox setlistChannelBox; // channels 1..16

    /** Closes the dialog (Escape too): every change counts as it is made. */
    juce::TextButton closeButton { "Close" };

private:
    void changed();
    void fillSetlistInputs();

    std::vector<MidiDeviceEntry> inputs;
    juce::String setlistInput; // the identifier chosen, shown even while missing

    bool updating = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreferencesPanel)
};

/** Fills in the Preferences dialog around a panel that shows and changes the
    given preferences through the callbacks.
*/
void setUpPreferencesDialog (juce::DialogWindow::LaunchOptions&, const Preferences& current,
                             std::function<void (const Preferences&)> onChange,
                             std::vector<MidiDeviceEntry> inputs = {});

} // namespace velmarr
