#pragma once

#include "midi/MidiDeviceEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace velmarr
{

/** A button that summarises a choice of MIDI devices and opens a menu of them
    with ticks.

    It neither opens devices nor finds them: the owner hands it the list, with
    the selection, through setDevices, and it reports the user's choice as the
    identifiers of the selected devices.
*/
class MidiDeviceSelectorButton : public juce::Component
{
public:
    enum class SelectionMode
    {
        multiple = 0, ///< any number of devices (MIDI In)
        single = 1    ///< none or one device (MIDI Out)
    };

    /** Menu item ids. Devices follow firstDeviceItemId in list order. */
    enum MenuItemIds
    {
        noneItemId = 1,
        refreshItemId = 2,
        firstDeviceItemId = 100
    };

    MidiDeviceSelectorButton (SelectionMode mode, juce::String label);

    /** Called with the identifiers selected after the user changed the choice. */
    std::function<void (std::vector<juce::String>)> onSelectionChanged;

    /** Called when the user chose "Refresh devices". */
    std::function<void()> onRefreshRequested;

    /** Replaces the list, with its selection. Raises no callback. */
    void setDevices (std::vector<MidiDeviceEntry> list);

    /** The text shown when the pointer rests on the button. */
    void setTooltip (const juce::String& text) { button.setTooltip (text); }
    juce::String getTooltip() { return button.getTooltip(); }

    /** Opens the device menu under the button. */
    void showMenu();

    /** The identifiers of the selected entries, in list order. */
    std::vector<juce::String> getSelectedIdentifiers() const;

    const std::vector<MidiDeviceEntry>& getDevices() const noexcept { return devices; }
    SelectionMode getSelectionMode() const noexcept { return selectionMode; }
    juce::String getButtonText() const { return button.getButtonText(); }

    /** Applies the result of the device menu (0 when it was dismissed). */
    void handleMenuResult (int itemId);

    void resized() override;

private:
    void updateButtonText();

    SelectionMode selectionMode;
    juce::String label;
    std::vector<MidiDeviceEntry> devices;
    juce::TextButton button;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiDeviceSelectorButton)
};

/** The longest device name a menu or button shows; a longer one ends in an
    ellipsis after this many characters, before any layout measures it.
*/
inline constexpr int maximumDisplayNameLength = 60;

/** A device's display name: its name, or its identifier when the name is
    empty, shortened to maximumDisplayNameLength characters.
*/
juce::String getDisplayName (const MidiDeviceEntry& entry);

/** The button's summary of a list: "No devices", "None", the one selected
    device's name, the number of devices, or "All", after the label and ": ";
    chosen devices that are missing are named ("Pads (missing)") or counted
    ("Keys + 1 missing").
*/
juce::String makeDeviceButtonText (const juce::String& label, const std::vector<MidiDeviceEntry>& devices);

/** Whether a chosen device of the list is missing (not plugged in). */
bool hasMissingDevice (const std::vector<MidiDeviceEntry>& devices);

/** The device menu for a list: "None" first in single mode, one ticked or
    unticked item per device, a missing one marked "(missing)" (or a disabled
    "No MIDI devices"), then "Refresh devices".
*/
juce::PopupMenu makeDeviceMenu (MidiDeviceSelectorButton::SelectionMode mode,
                                const std::vector<MidiDeviceEntry>& devices);

} // namespace velmarr
