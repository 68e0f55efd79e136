/*
 * Summarises a list of MIDI device entries on a button, builds the tick menu for it and applies
 * the user's menu choices back onto that list. The owner fills the list through setDevices. Every
 * change then passes through updateButtonText, which sets the summary and calls showChoiceProblem
 * for the warning colour, outline and tooltip. Choices arrive through handleMenuResult, either
 * from the async menu callback or, in multiple mode, from a DeviceToggleMenuItem whose toggle goes
 * through toggleDevice. Per-device traffic levels live in deviceTraffic, keyed by identifier, and
 * the open menu's items read them when they paint.
 */
#include "MidiDeviceSelectorButton.h"

#include "dialogs/PopupCleanup.h"
#include "look/AppTheme.h"

#include <algorithm>

namespace velmarr
{

juce::String getDisplayName (const MidiDeviceEntry& entry)
{
    return shortenedForDisplay (entry.name.isNotEmpty() ? entry.name : entry.identifier);
}

juce::String makeDeviceButtonText (const juce::String& label, const std::vector<MidiDeviceEntry>& devices)
{
    const auto prefix = label + ": ";
    std::vector<MidiDeviceEntry> present;
    std::vector<const MidiDeviceEntry*> missing;

    // An unselected missing device is dropped here, counting neither as present nor as missing.
    for (const auto& entry : devices)
    {
        if (! entry.missing)
            present.push_back (entry);
        else if (entry.selected)
            missing.push_back (&entry);
    }

    size_t numSelected = 0;
    const MidiDeviceEntry* lastSelected = nullptr;

    for (const auto& entry : present)
    {
        if (entry.selected)
        {
            ++numSelected;
            lastSelected = &entry;
        }
    }

    const auto missingText = juce::String ((int) missing.size()) + " missing";

    // When only missing devices are chosen, the text speaks of them alone: one is named, as in
    // "Pads (missing)", and two or more are counted, as in "2 missing".
    if (! missing.empty() && numSelected == 0)
        return prefix + (missing.size() == 1 ? getDisplayName (*missing.front()) + " (missing)" : missingText);

    juce::String text;

    // With three present devices, two of them selected, plus one selected missing device, the
    // result is "2 devices + 1 missing". With all three selected it is "All + 1 missing".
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

juce::String describeChoiceProblem (MidiDeviceSelectorButton::Direction direction,
                                    const std::vector<MidiDeviceEntry>& devices)
{
    // The checks run in this order, so a chosen missing device hides every other problem, and only
    // the first one found is named.
    const auto output = direction == MidiDeviceSelectorButton::Direction::output;
    const auto present = std::count_if (devices.begin(), devices.end(), [] (const auto& e) { return ! e.missing; });
    const auto chosen = std::count_if (devices.begin(), devices.end(), [] (const auto& e) { return e.selected; });
    const auto missing = std::find_if (devices.begin(), devices.end(), [] (const auto& e) { return e.selected && e.missing; });

    if (missing != devices.end())
        return getDisplayName (*missing) + " is not plugged in. Plug it in, or click here and choose another "
               + (output ? "output." : "input.");

    if (output && present == 0)
        return "No MIDI output is present, so nothing can be heard. Connect a device or start a virtual one, "
               "then click here and choose Refresh devices.";

    // Chosen counts any selected entry; a selected missing entry was already caught above, so zero
    // here means nothing is selected at all.
    if (output && chosen == 0)
        return "No MIDI output is chosen, so nothing is heard. Click here and choose the device to send to.";

    if (! output && present == 0)
        return "No MIDI input is present. Connect a controller, then click here and choose Refresh devices.";

    if (! output && chosen == 0)
        return "No MIDI input is chosen, so Velmarr hears nothing. Click here and tick the devices to listen to.";

    // An empty text means the choice lets MIDI flow; showChoiceProblem tests for exactly that.
    return {};
}

juce::PopupMenu makeDeviceMenu (MidiDeviceSelectorButton::SelectionMode mode,
                                const std::vector<MidiDeviceEntry>& devices)
{
    using Ids = MidiDeviceSelectorButton::MenuItemIds;
    juce::PopupMenu menu;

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
        // The placeholder borrows the first device id but is disabled, so it can never be
        // returned.
        menu.addItem (Ids::firstDeviceItemId, "No MIDI devices", false, false);
    }
    else
    {
        // The device at index i gets firstDeviceItemId + i; handleMenuResult and makeMenuToShow
        // subtract the same base to find the index again.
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
MidiDeviceSelectorButton::MidiDeviceSelectorButton (SelectionMode mode, juce::String labelToUse, Direction directionToUse)
    : selectionMode (mode),
      label (std::move (labelToUse)),
      direction (directionToUse),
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

juce::PopupMenu MidiDeviceSelectorButton::makeMenuToShow()
{
    auto menu = makeDeviceMenu (selectionMode, devices);

    // A menu of several choices stays open while devices are ticked, with the
    // mouse or the keyboard.
    if (selectionMode != SelectionMode::multiple || devices.empty())
        return menu;

    juce::PopupMenu shown;
    // Rebuilt with each menu, so noteBusyDevices repaints only the items of the latest menu built.
    shownItems.clear();

    // Every item is copied into the new menu; only device items get a custom component, while
    // separators and Refresh pass through unchanged.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto item = it.getItem();
        const auto index = item.itemID - firstDeviceItemId;

        if (! item.isSeparator && index >= 0 && (size_t) index < devices.size())
        {
            // The lambdas capture the identifier, not the index, so they still find their device
            // after setDevices replaces the list. Once the button is deleted they report unticked
            // and dark, and toggle does nothing.
            const auto identifier = devices[(size_t) index].identifier;
            const auto safeThis = juce::Component::SafePointer<MidiDeviceSelectorButton> (this);
            DeviceToggleMenuItem::State state;
            state.isTicked = [safeThis, identifier] {
                if (safeThis == nullptr)
                    return false;

                const auto& list = safeThis->devices;
                return std::any_of (list.begin(), list.end(), [&] (const auto& e) { return e.identifier == identifier && e.selected; });
            };
            // Only inputs have a light of their own.
            if (direction == Direction::input)
                state.trafficLevel = [safeThis, identifier] {
                    // Scales 0..trafficLit to 0..1, so level 2 of 4 gives 0.5.
                    return safeThis != nullptr ? (float) safeThis->getDeviceTrafficLevel (identifier) / (float) trafficLit : 0.0f;
                };

            state.toggle = [safeThis, identifier] {
                if (safeThis != nullptr)
                    safeThis->toggleDevice (identifier);
            };

            auto component = juce::ReferenceCountedObjectPtr<DeviceToggleMenuItem> (
                new DeviceToggleMenuItem (item.text, item.isEnabled, std::move (state)));
            // Kept as a SafePointer, so a later repaint skips items that the closed menu has
            // already deleted.
            shownItems.push_back (component.get());
            item.setCustomComponent (component);
        }

        shown.addItem (std::move (item));
    }

    return shown;
}

// Goes through handleMenuResult with the device's current index, so a toggle also updates the text
// and raises onSelectionChanged. An unknown identifier does nothing.
void MidiDeviceSelectorButton::toggleDevice (const juce::String& identifier)
{
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i].identifier == identifier)
            return handleMenuResult (firstDeviceItemId + (int) i);
}

void MidiDeviceSelectorButton::noteBusyDevices (const std::vector<juce::String>& identifiers)
{
    auto changed = false;

    // Every known light first dims one step, and then each busy identifier is set to trafficLit,
    // so a device busy in this look ends fully lit. changed holds if any light was above 0 before
    // dimming, or if any input was busy.
    for (auto& [identifier, level] : deviceTraffic)
    {
        changed = changed || level > 0;
        level = juce::jmax (0, level - 1);
    }

    for (const auto& identifier : identifiers)
    {
        changed = true;
        deviceTraffic[identifier] = trafficLit;
    }

    // When every light was already dark and no input was busy, nothing is repainted.
    if (! changed)
        return;

    for (auto& item : shownItems)
        if (item != nullptr)
            item->repaint();
}

int MidiDeviceSelectorButton::getDeviceTrafficLevel (const juce::String& identifier) const
{
    const auto found = deviceTraffic.find (identifier);
    return found != deviceTraffic.end() ? found->second : 0;
}

void MidiDeviceSelectorButton::showMenu()
{
    auto menu = makeMenuToShow();
    menu.setLookAndFeel (&getLookAndFeel());

    // The callback runs after the menu closes, possibly after the button is gone, which is why the
    // SafePointer is tested before the result is applied; repaintAfterPopup is called before that
    // test.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button).withMinimumWidth (230).withStandardItemHeight (30),
                        [safeThis = juce::Component::SafePointer<MidiDeviceSelectorButton> (this)] (int result) {
                            repaintAfterPopup (safeThis.getComponent());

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
    // Refresh changes no selection, so it raises only onRefreshRequested, never
    // onSelectionChanged.
    if (itemId == refreshItemId)
    {
        if (onRefreshRequested)
            onRefreshRequested();

        return;
    }

    // In multiple mode the None id matches neither branch and reaches the final return, changing
    // nothing.
    if (itemId == noneItemId && selectionMode == SelectionMode::single)
    {
        for (auto& entry : devices)
            entry.selected = false;
    }
    else if (itemId >= firstDeviceItemId && (size_t) (itemId - firstDeviceItemId) < devices.size())
    {
        const auto index = (size_t) (itemId - firstDeviceItemId);

        // Multiple mode flips one device. Single mode leaves exactly the chosen device selected,
        // so choosing the already selected device keeps it selected and still reports.
        if (selectionMode == SelectionMode::multiple)
        {
            devices[index].selected = ! devices[index].selected;
        }
        else
        {
            for (size_t i = 0; i < devices.size(); ++i)
                devices[i].selected = (i == index);
        }
    }
    else
    {
        // A dismissed menu (0) or an id past the list returns without a callback.
        return;
    }

    // The text and problem state are updated before the owner is told, so the owner's callback
    // sees the button already current.
    updateButtonText();

    if (onSelectionChanged)
        onSelectionChanged (getSelectedIdentifiers());
}

void MidiDeviceSelectorButton::resized()
{
    button.setBounds (0, 0, getWidth(), getHeight());
}

void MidiDeviceSelectorButton::setTrafficLevel (int level)
{
    if (level == trafficLevel)
        return;

    trafficLevel = level;
    // The area is grown by a pixel so that the ellipse's outline stroke, which straddles its edge,
    // is repainted too.
    repaint (getTrafficLightBounds().expanded (1.0f).getSmallestIntegerContainer());
}

juce::Rectangle<float> MidiDeviceSelectorButton::getTrafficLightBounds() const
{
    constexpr float diameter = 7.0f;
    // A 7-pixel circle, 9 pixels from the left and centred vertically; on a 30-pixel-high button
    // its top sits at 11.5.
    return { 9.0f, ((float) getHeight() - diameter) * 0.5f, diameter, diameter };
}

void MidiDeviceSelectorButton::paintOverChildren (juce::Graphics& g)
{
    // Drawn in paintOverChildren so the outline shows on top of the child TextButton.
    if (needsAttention())
    {
        g.setColour (colours::warning);
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 4.0f, 1.5f);
    }

    const auto light = getTrafficLightBounds();
    // Level trafficLit gives the full lit colour and level 0 the dark one; 2 of 4 mixes them
    // equally.
    g.setColour (colours::trafficDark.interpolatedWith (colours::trafficLit, (float) trafficLevel / (float) trafficLit));
    g.fillEllipse (light);
    g.setColour (colours::controlOutline);
    g.drawEllipse (light, 1.0f);
}

void MidiDeviceSelectorButton::updateButtonText()
{
    button.setButtonText (makeDeviceButtonText (label, devices));
    showChoiceProblem();
}

void MidiDeviceSelectorButton::setTooltip (const juce::String& text)
{
    tooltip = text;
    showChoiceProblem();
}

void MidiDeviceSelectorButton::showChoiceProblem()
{
    // A choice that keeps MIDI from flowing (nothing chosen, a chosen device
    // missing) shows in amber, with an amber outline, and says what to do.
    const auto problem = describeChoiceProblem (direction, devices);
    // Both colour ids are set so the warning colour holds whether the button is drawn on or off.
    const auto textColour = problem.isNotEmpty() ? colours::warning : colours::text;
    button.setColour (juce::TextButton::textColourOffId, textColour);
    button.setColour (juce::TextButton::textColourOnId, textColour);
    // The owner's tooltip stays stored and comes back once the problem clears.
    button.setTooltip (problem.isNotEmpty() ? problem : tooltip);

    // The whole component is repainted only when attention flips, since the outline runs around
    // all of it.
    if (attention != problem.isNotEmpty())
    {
        attention = problem.isNotEmpty();
        repaint();
    }
}

} // namespace velmarr
