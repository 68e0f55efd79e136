#pragma once

#include "devices/MidiDeviceEntry.h"
#include "look/DisplayName.h"
#include "menubar/DeviceToggleMenuItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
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

    /** Which way MIDI flows through the devices of the choice: what a missing
        choice means to the user depends on it, not on how many may be chosen.
    */
    enum class Direction
    {
        input,
        output
    };

    MidiDeviceSelectorButton (SelectionMode mode, juce::String label, Direction direction = Direction::input);

    /** Called with the identifiers selected after the user changed the choice. */
    std::function<void (std::vector<juce::String>)> onSelectionChanged;

    /** Called when the user chose "Refresh devices". */
    std::function<void()> onRefreshRequested;

    /** Replaces the list, with its selection. Raises no callback. */
    void setDevices (std::vector<MidiDeviceEntry> list);

    /** The text shown when the pointer rests on the button; while the choice
        needs the user (describeChoiceProblem), that is shown instead.
    */
    void setTooltip (const juce::String& text);
    juce::String getTooltip() { return button.getTooltip(); }

    /** Whether the button draws the eye because the choice needs the user. */
    bool needsAttention() const noexcept { return attention; }

    /** Opens the device menu under the button. */
    void showMenu();

    /** The menu as showMenu opens it: makeDeviceMenu's, where in multiple mode
        each device is a DeviceToggleMenuItem, so that ticking devices leaves
        the menu open.
    */
    juce::PopupMenu makeMenuToShow();

    /** Flips one device of a multiple choice, as a click in the menu does, and
        reports the new choice.
    */
    void toggleDevice (const juce::String& identifier);

    /** The identifiers of the selected entries, in list order. */
    std::vector<juce::String> getSelectedIdentifiers() const;

    const std::vector<MidiDeviceEntry>& getDevices() const noexcept { return devices; }
    SelectionMode getSelectionMode() const noexcept { return selectionMode; }
    juce::String getButtonText() const { return button.getButtonText(); }

    /** Applies the result of the device menu (0 when it was dismissed). */
    void handleMenuResult (int itemId);

    /** The traffic light's level, 0 (dark) to trafficLit (a message just went
        by); repaints only the light, and only when the level changed.
    */
    void setTrafficLevel (int level);
    int getTrafficLevel() const noexcept { return trafficLevel; }

    /** The level of a light that a message just lit; each quiet look dims it a step. */
    static constexpr int trafficLit = 4;

    /** The inputs that had traffic since the previous look of the lights: each
        lights fully, the others dim a step; the open menu's lights repaint.
    */
    void noteBusyDevices (const std::vector<juce::String>& identifiers);

    /** A device's light in the menu, 0 to trafficLit. */
    int getDeviceTrafficLevel (const juce::String& identifier) const;

    /** Where the traffic light is drawn, inside the button's left edge. */
    juce::Rectangle<float> getTrafficLightBounds() const;

    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

private:
    void updateButtonText();
    void showChoiceProblem();

    SelectionMode selectionMode;
    juce::String label;
    Direction direction;
    std::vector<MidiDeviceEntry> devices;
    juce::TextButton button;
    juce::String tooltip;
    bool attention = false;
    int trafficLevel = 0;
    std::map<juce::String, int> deviceTraffic;
    std::vector<juce::Component::SafePointer<DeviceToggleMenuItem>> shownItems;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiDeviceSelectorButton)
};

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

/** What the user must do before any MIDI flows through this choice, or empty:
    MIDI Out with no device chosen, or with the chosen one missing; MIDI In
    without any device present or with none chosen; a chosen input missing.
*/
juce::String describeChoiceProblem (MidiDeviceSelectorButton::Direction direction,
                                    const std::vector<MidiDeviceEntry>& devices);

/** Whether a chosen device of the list is missing (not plugged in). */
bool hasMissingDevice (const std::vector<MidiDeviceEntry>& devices);

/** The device menu for a list: "None" first in single mode, one ticked or
    unticked item per device, a missing one marked "(missing)" (or a disabled
    "No MIDI devices"), then "Refresh devices".
*/
juce::PopupMenu makeDeviceMenu (MidiDeviceSelectorButton::SelectionMode mode,
                                const std::vector<MidiDeviceEntry>& devices);

} // namespace velmarr
