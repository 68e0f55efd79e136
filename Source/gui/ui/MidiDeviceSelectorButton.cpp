/*
 * Implements a button that opens a menu of MIDI devices and keeps a list of entries, each with a
 * name, an identifier and selected and missing flags. Free functions build the button text, the
 * menu and the missing test from that list. A menu choice is mapped back to a list index through
 * its item id: multiple mode toggles that entry, single mode chooses it alone. The button text is
 * then rebuilt and the selected identifiers go to onSelectionChanged. Refresh only calls
 * onRefreshRequested, and the new list comes in through setDevices.
 */
#include "MidiDeviceSelectorButton.h"

#include "ui/AppTheme.h"
#include "ui/PopupCleanup.h"

#include <algorithm>

namespace velmarr
{

juce::String getDisplayName (const MidiDeviceEntry& entry)
{
    // An entry with an empty name is shown by its identifier.
    const auto& text = entry.name.isNotEmpty() ? entry.name : entry.identifier;

    // Measuring a text for a menu costs time and memory by its length, so a
    // name of any length (an identifier from a hostile file) is cut first.
    if (text.length() <= maximumDisplayNameLength)
        return text;

    // A long name keeps maximumDisplayNameLength - 1 characters and gets one character appended,
    // so the result is exactly the limit long.
    return text.substring (0, maximumDisplayNameLength - 1) + juce::String::charToString ((juce::juce_wchar) 0x2026);
}

juce::String makeDeviceButtonText (const juce::String& label, const std::vector<MidiDeviceEntry>& devices)
{
    const auto prefix = label + ": ";
    std::vector<MidiDeviceEntry> present;
    std::vector<const MidiDeviceEntry*> missing;

    // A missing entry counts only when it is selected; missing entries that are not selected are
    // left out of the text entirely.
    for (const auto& entry : devices)
    {
        if (! entry.missing)
            present.push_back (entry);
        else if (entry.selected)
            missing.push_back (&entry);
    }

    size_t numSelected = 0;
    const MidiDeviceEntry* lastSelected = nullptr;

    // lastSelected points into the local present vector, so it is used only while that vector
    // lives.
    for (const auto& entry : present)
    {
        if (entry.selected)
        {
            ++numSelected;
            lastSelected = &entry;
        }
    }

    const auto missingText = juce::String ((int) missing.size()) + " missing";

    // When the only chosen devices are missing, the text names the one device or gives their
    // count, and nothing else.
    if (! missing.empty() && numSelected == 0)
        return prefix + (missing.size() == 1 ? getDisplayName (*missing.front()) + " (missing)" : missingText);

    juce::String text;

    // For example, three present devices, two of them selected, plus one selected missing device
    // give "Label: 2 devices + 1 missing". Selecting every present device gives "All", unless
    // there is only one present device, which is shown by name.
    if (present.empty())
        text = "No devices";
    else if (numSelected == 0)
        text = "None";
    else if (numSelected == 1)
        text = getDisplayName (*lastSelected);
    else if (numSelected != present.size())
        text = juce::String ((int) numSelected) + " devices";
    else
        text = "All";

    return prefix + text + (missing.empty() ? juce::String() : " + " + missingText);
}

bool hasMissingDevice (const std::vector<MidiDeviceEntry>& devices)
{
    return std::any_of (devices.begin(), devices.end(), [] (const auto& entry) { return entry.selected && entry.missing; });
}

juce::PopupMenu makeDeviceMenu (MidiDeviceSelectorButton::SelectionMode mode,
                                const std::vector<MidiDeviceEntry>& devices)
{
    using Ids = MidiDeviceSelectorButton::MenuItemIds;
    juce::PopupMenu menu;

    // Only single mode has a None item, ticked when no entry is selected.
    if (mode == MidiDeviceSelectorButton::SelectionMode::single)
    {
        const auto noneSelected = std::none_of (devices.begin(), devices.end(),
                                                [] (const auto& entry) { return entry.selected; });
        menu.addItem (Ids::noneItemId, "None", true, noneSelected);

        if (! devices.empty())
            menu.addSeparator();
    }

    if (devices.empty())
    {
        // The placeholder is disabled, so its id can never come back as a choice.
        menu.addItem (Ids::firstDeviceItemId, "No MIDI devices", false, false);
    }
    else
    {
        // Each item's id is firstDeviceItemId plus the entry's index, which handleMenuResult
        // subtracts to find the entry again.
        for (size_t i = 0; i < devices.size(); ++i)
            menu.addItem (Ids::firstDeviceItemId + (int) i,
                          getDisplayName (devices[i]) + (devices[i].missing ? " (missing)" : ""),
                          true,
                          devices[i].selected);
    }

    menu.addSeparator();
    menu.addItem (Ids::refreshItemId, "Refresh devices");
    return menu;
}

//==============================================================================
MidiDeviceSelectorButton::MidiDeviceSelectorButton (SelectionMode mode, juce::String labelToUse)
    : selectionMode (mode),
      label (std::move (labelToUse)),
      button (label)
{
    button.setColour (juce::TextButton::buttonColourId, colours::controlFill);
    button.setColour (juce::TextButton::buttonOnColourId, colours::controlFill);
    button.setColour (juce::TextButton::textColourOffId, colours::text);
    button.setColour (juce::TextButton::textColourOnId, colours::text);
    button.onClick = [this] { showMenu(); };
    addAndMakeVisible (button);

    updateButtonText();
}

void MidiDeviceSelectorButton::setDevices (std::vector<MidiDeviceEntry> list)
{
    devices = std::move (list);
    updateButtonText();
}

void MidiDeviceSelectorButton::showMenu()
{
    auto menu = makeDeviceMenu (selectionMode, devices);
    menu.setLookAndFeel (&getLookAndFeel());

    // The menu is asynchronous, and the button may be deleted while it is open.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button).withMinimumWidth (230).withStandardItemHeight (30),
                        [safeThis = juce::Component::SafePointer<MidiDeviceSelectorButton> (this)] (int result) {
                            repaintAfterPopup (safeThis.getComponent());

                            // Calls handleMenuResult only when the button still exists.
                            if (safeThis != nullptr)
                                safeThis->handleMenuResult (result);
                        });
}

std::vector<juce::String> MidiDeviceSelectorButton::getSelectedIdentifiers() const
{
    std::vector<juce::String> identifiers;

    for (const auto& entry : devices)
        if (entry.selected)
            identifiers.push_back (entry.identifier);

    return identifiers;
}

void MidiDeviceSelectorButton::handleMenuResult (int itemId)
{
    if (itemId == refreshItemId)
    {
        if (onRefreshRequested)
            onRefreshRequested();

        return;
    }

    // None is honoured only in single mode; in multiple mode its id falls to the last branch and
    // changes nothing.
    if (itemId == noneItemId && selectionMode == SelectionMode::single)
    {
        for (auto& entry : devices)
            entry.selected = false;
    }
    else if (itemId >= firstDeviceItemId && (size_t) (itemId - firstDeviceItemId) < devices.size())
    {
        const auto index = (size_t) (itemId - firstDeviceItemId);

        if (selectionMode == SelectionMode::multiple)
        {
            devices[index].selected = ! devices[index].selected;
        }
        else
        {
            // Choosing a device in single mode clears every other entry, so at most one stays
            // selected. Choosing the selected device again keeps it selected.
            for (size_t i = 0; i < devices.size(); ++i)
                devices[i].selected = (i == index);
        }
    }
    else
    {
        return;
    }

    // The text is refreshed before the callback runs, so the owner already sees the new label.
    updateButtonText();

    if (onSelectionChanged)
        onSelectionChanged (getSelectedIdentifiers());
}

void MidiDeviceSelectorButton::resized()
{
    button.setBounds (0, 0, getWidth(), getHeight());
}

void MidiDeviceSelectorButton::updateButtonText()
{
    button.setButtonText (makeDeviceButtonText (label, devices));

    // A chosen device that is not plugged in shows in amber.
    const auto textColour = hasMissingDevice (devices) ? colours::warning : colours::text;
    // Both the on and off text colours are set, so the warning colour holds whichever state the
    // button is in.
    button.setColour (juce::TextButton::textColourOffId, textColour);
    button.setColour (juce::TextButton::textColourOnId, textColour);
}

} // namespace velmarr
