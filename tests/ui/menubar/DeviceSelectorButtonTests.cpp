/*
 * Tests the MIDI device selector button and the free functions it relies on: summary text, menu
 * contents, what a chosen menu item does, callbacks, layout, the amber attention state, menu items
 * that tick without closing, traffic levels and the shortening of long names. Each test builds a
 * button and feeds it a list with setDevices. It then drives the button through handleMenuResult,
 * the toggle items of its shown menu, or key presses on the open menu. Finally it checks the text,
 * the reported identifiers and the selection. The expected ids are 1 for "None", 2 for "Refresh
 * devices", and 100 upward for devices in list order.
 */
#include "MenuItems.h"
#include "QuietXErrors.h"
#include "menubar/MidiDeviceSelectorButton.h"
#include "menubar/VelmarrFileMenuBar.h"

#include <gtest/gtest.h>

namespace
{
using velmarr::MidiDeviceEntry;
using velmarr::MidiDeviceSelectorButton;
using Mode = MidiDeviceSelectorButton::SelectionMode;
using Ids = std::vector<juce::String>;

// The three flags choose Keys A, Pads B and Knobs C. Entries elsewhere add a fourth true value for
// a chosen device that is not plugged in.
std::vector<MidiDeviceEntry> threeDevices (bool a, bool b, bool c)
{
    return { { "id-a", "Keys A", a }, { "id-b", "Pads B", b }, { "id-c", "Knobs C", c } };
}

using velmarr::test::itemsOf;
using velmarr::test::MenuItemInfo;

// Id zero with no text, enabled, not ticked, and the last flag set. The expected lists place it
// wherever the menu has a separator.
const MenuItemInfo separator { 0, {}, true, false, true };

//==============================================================================
TEST (DeviceSelectorButton, TextSummarisesTheSelection)
{
    struct Case
    {
        Mode mode;
        const char* label;
        std::vector<MidiDeviceEntry> devices;
        const char* expected;
    };
    // An empty list reads "No devices", while a list with nothing chosen reads "None". For
    // example, (true, false, true) chooses two of three and is counted as "2 devices", and all
    // three chosen gives "All".
    const Case cases[] = {
        { Mode::multiple, "MIDI In", {}, "MIDI In: No devices" },
        { Mode::single, "MIDI Out", {}, "MIDI Out: No devices" },
        { Mode::multiple, "MIDI In", threeDevices (false, false, false), "MIDI In: None" },
        { Mode::single, "MIDI Out", threeDevices (false, false, false), "MIDI Out: None" },
        { Mode::multiple, "MIDI In", threeDevices (false, true, false), "MIDI In: Pads B" },
        { Mode::multiple, "MIDI In", threeDevices (true, false, true), "MIDI In: 2 devices" },
        { Mode::multiple, "MIDI In", threeDevices (true, true, true), "MIDI In: All" },
        // One device, selected: its name, not "All".
        { Mode::multiple, "MIDI In", { { "id-a", "Keys A", true } }, "MIDI In: Keys A" },
        { Mode::single, "MIDI Out", { { "id-a", "Keys A", true } }, "MIDI Out: Keys A" },
        // A device without a name is summarised by its identifier.
        { Mode::single, "MIDI Out", { { "id-a", "Keys A", false }, { "hw:2,0", "", true } }, "MIDI Out: hw:2,0" },
        // Chosen devices that are not plugged in are named or counted, never hidden.
        { Mode::multiple, "MIDI In", { { "id-a", "Keys A", false }, { "id-p", "Pads", true, true } }, "MIDI In: Pads (missing)" },
        { Mode::multiple, "MIDI In", { { "id-a", "Keys A", true }, { "id-p", "Pads", true, true } }, "MIDI In: Keys A + 1 missing" },
        { Mode::multiple, "MIDI In", { { "id-p", "Pads", true, true }, { "id-q", "", true, true } }, "MIDI In: 2 missing" },
        { Mode::single, "MIDI Out", { { "id-s", "Synth", true, true } }, "MIDI Out: Synth (missing)" },
    };

    for (const auto& c : cases)
    {
        MidiDeviceSelectorButton button (c.mode, c.label);
        // A new button already reads "No devices" before setDevices is ever called.
        EXPECT_EQ (button.getButtonText(), c.label + juce::String (": No devices")) << "before any list";

        button.setDevices (c.devices);
        EXPECT_EQ (button.getButtonText(), c.expected);
    }
}

TEST (DeviceSelectorButton, MenuListsDevicesWithTicksAndRefresh)
{
    struct Case
    {
        const char* name;
        Mode mode;
        std::vector<MidiDeviceEntry> devices;
        std::vector<MenuItemInfo> expected;
    };
    // Devices get ids 100, 101 and 102 and are ticked when chosen. An empty list gets a disabled
    // placeholder at id 100. Single mode adds "None" at id 1, ticked when nothing is chosen, with
    // a separator after it only when devices follow. Refresh at id 2 always closes the list. A
    // nameless device is shown by its identifier, as "id-a" is here.
    const Case cases[] = {
        { "inputs", Mode::multiple, threeDevices (true, false, true), { { 100, "Keys A", true, true, false }, { 101, "Pads B", true, false, false }, { 102, "Knobs C", true, true, false }, separator, { 2, "Refresh devices", true, false, false } } },
        { "no inputs", Mode::multiple, {}, { { 100, "No MIDI devices", false, false, false }, separator, { 2, "Refresh devices", true, false, false } } },
        { "no outputs: None ticked, no separator after it", Mode::single, {}, { { 1, "None", true, true, false }, { 100, "No MIDI devices", false, false, false }, separator, { 2, "Refresh devices", true, false, false } } },
        { "a chosen input missing", Mode::multiple, { { "id-a", "Keys A", true }, { "id-p", "Pads", true, true } }, { { 100, "Keys A", true, true, false }, { 101, "Pads (missing)", true, true, false }, separator, { 2, "Refresh devices", true, false, false } } },
        { "outputs, one chosen", Mode::single, { { "id-a", "", false }, { "id-b", "Synth", true } }, { { 1, "None", true, false, false }, separator, { 100, "id-a", true, false, false }, { 101, "Synth", true, true, false }, separator, { 2, "Refresh devices", true, false, false } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (itemsOf (velmarr::makeDeviceMenu (c.mode, c.devices)), c.expected) << c.name;
}

TEST (DeviceSelectorButton, MultipleModeFlipsTheChosenDevice)
{
    MidiDeviceSelectorButton button (Mode::multiple, "MIDI In");
    std::vector<Ids> reported;
    button.onSelectionChanged = [&] (Ids ids) { reported.push_back (ids); };
    // Only Pads B starts chosen. The trace is: 100 adds id-a for two devices, 102 adds id-c for
    // all three, and 101 drops id-b for two again.
    button.setDevices (threeDevices (false, true, false));

    button.handleMenuResult (100);
    EXPECT_EQ (button.getButtonText(), "MIDI In: 2 devices");
    button.handleMenuResult (102);
    EXPECT_EQ (button.getButtonText(), "MIDI In: All");
    button.handleMenuResult (101);
    EXPECT_EQ (button.getButtonText(), "MIDI In: 2 devices");

    // Each flip reports the whole chosen set in list order, not click order: id-a is added after
    // id-b yet comes first.
    EXPECT_EQ (reported, (std::vector<Ids> { { "id-a", "id-b" }, { "id-a", "id-b", "id-c" }, { "id-a", "id-c" } }));
    EXPECT_EQ (button.getSelectedIdentifiers(), (Ids { "id-a", "id-c" }));

    // "None" exists only in single mode; ids past the list and a dismissed menu do nothing.
    for (auto id : { 0, 1, 99, 103, 250 })
        button.handleMenuResult (id);

    // Id 0 is a dismissed menu and 1 is "None", which multiple mode lacks. Ids 99, 103 and 250
    // fall outside 100 to 102. None of them reports a change or alters the selection.
    EXPECT_EQ (reported.size(), 3u);
    EXPECT_EQ (button.getSelectedIdentifiers(), (Ids { "id-a", "id-c" }));
}

TEST (DeviceSelectorButton, SingleModeKeepsAtMostOneDevice)
{
    MidiDeviceSelectorButton button (Mode::single, "MIDI Out");
    std::vector<Ids> reported;
    button.onSelectionChanged = [&] (Ids ids) { reported.push_back (ids); };
    // Keys A starts chosen. Picking id 102 replaces it rather than adding a second device.
    button.setDevices (threeDevices (true, false, false));

    button.handleMenuResult (102);
    EXPECT_EQ (button.getButtonText(), "MIDI Out: Knobs C");

    // Choosing the selected device again keeps it.
    button.handleMenuResult (102);
    EXPECT_EQ (button.getButtonText(), "MIDI Out: Knobs C");

    button.handleMenuResult (1);
    EXPECT_EQ (button.getButtonText(), "MIDI Out: None");

    // Choosing Knobs C a second time still reports once more, and "None" reports an empty list.
    EXPECT_EQ (reported, (std::vector<Ids> { { "id-c" }, { "id-c" }, {} }));
    EXPECT_TRUE (button.getSelectedIdentifiers().empty());
}

TEST (DeviceSelectorButton, RefreshIsReportedAndSettingDevicesIsNot)
{
    MidiDeviceSelectorButton button (Mode::multiple, "MIDI In");
    int refreshes = 0, changes = 0;
    button.onRefreshRequested = [&] { ++refreshes; };
    button.onSelectionChanged = [&] (Ids) { ++changes; };

    // setDevices, even with chosen devices, calls neither callback.
    button.setDevices (threeDevices (true, true, false));
    // Id 2 asks for a refresh and leaves the selection as it was.
    button.handleMenuResult (2);

    EXPECT_EQ (refreshes, 1);
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (button.getSelectedIdentifiers(), (Ids { "id-a", "id-b" }));

    // Without callbacks a choice still updates the button.
    MidiDeviceSelectorButton silent (Mode::single, "MIDI Out");
    // No callbacks are set here, so id 2 and id 101 must work with both left empty. Single mode
    // then chooses Pads B.
    silent.setDevices (threeDevices (false, false, false));
    silent.handleMenuResult (2);
    silent.handleMenuResult (101);
    EXPECT_EQ (silent.getButtonText(), "MIDI Out: Pads B");
}

TEST (DeviceSelectorButton, ButtonFillsTheComponent)
{
    MidiDeviceSelectorButton button (Mode::multiple, "MIDI In");
    // The button is a container whose one child must follow its size.
    button.setSize (240, 30);
    ASSERT_EQ (button.getNumChildComponents(), 1);
    EXPECT_EQ (button.getChildComponent (0)->getBounds(), juce::Rectangle<int> (0, 0, 240, 30));
}

//==============================================================================
TEST (DeviceSelectorButton, AChoiceThatKeepsMidiFromFlowingDrawsTheEyeAndSaysWhatToDo)
{
    using Direction = MidiDeviceSelectorButton::Direction;

    struct Case
    {
        Direction direction;
        std::vector<MidiDeviceEntry> devices;
        const char* problemStart; // nullptr: nothing to do
    };
    const std::vector<MidiDeviceEntry> missingPads { { "id-a", "Keys A", false }, { "id-b", "Pads B", true, true } };
    // Each case has a problem start, or nullptr where MIDI can flow. Problems come in three kinds:
    // an empty list is "not present", a list with nothing chosen is "not chosen", and a chosen
    // device that is missing is named, with advice worded for the direction.
    const Case cases[] = {
        { Direction::output, {}, "No MIDI output is present" },
        { Direction::output, threeDevices (false, false, false), "No MIDI output is chosen" },
        { Direction::output, missingPads, "Pads B is not plugged in. Plug it in, or click here and choose another output." },
        { Direction::output, threeDevices (false, true, false), nullptr },
        { Direction::input, {}, "No MIDI input is present" },
        { Direction::input, threeDevices (false, false, false), "No MIDI input is chosen" },
        { Direction::input, missingPads, "Pads B is not plugged in. Plug it in, or click here and choose another input." },
        { Direction::input, threeDevices (true, false, true), nullptr },
    };

    for (const auto& c : cases)
    {
        const auto problem = velmarr::describeChoiceProblem (c.direction, c.devices);
        // A problem must be empty exactly when the case expects none. Only the start of the text
        // is compared.
        EXPECT_EQ (problem.isEmpty(), c.problemStart == nullptr) << problem;

        if (c.problemStart != nullptr)
        {
            EXPECT_TRUE (problem.startsWith (c.problemStart)) << problem;
        }
    }

    // The button turns amber with the problem as its tooltip, and back once it is solved.
    // MIDI Out chooses several outputs as MIDI In chooses inputs: its direction, not its mode, decides.
    MidiDeviceSelectorButton button (Mode::multiple, "MIDI Out", Direction::output);
    // This tooltip is the one shown when nothing is wrong. While needsAttention is true, the
    // problem text replaces it.
    button.setTooltip ("The MIDI device Velmarr sends to");
    EXPECT_TRUE (button.needsAttention());
    EXPECT_TRUE (button.getTooltip().startsWith ("No MIDI output is present"));

    button.setDevices (threeDevices (false, false, false));
    EXPECT_TRUE (button.getTooltip().startsWith ("No MIDI output is chosen"));

    // Id 101 chooses Pads B, a present output, which clears the problem and brings back the
    // tooltip set above.
    button.handleMenuResult (101);
    EXPECT_FALSE (button.needsAttention());
    EXPECT_EQ (button.getTooltip(), "The MIDI device Velmarr sends to");
}

TEST (DeviceSelectorButton, BothDeviceMenusStayOpenWhileDevicesAreTicked)
{
    using Direction = MidiDeviceSelectorButton::Direction;

    for (const auto direction : { Direction::input, Direction::output })
    {
        SCOPED_TRACE (direction == Direction::input ? "MIDI In" : "MIDI Out");
        MidiDeviceSelectorButton button (Mode::multiple, direction == Direction::input ? "MIDI In" : "MIDI Out", direction);
        std::vector<Ids> reported;
        button.onSelectionChanged = [&] (Ids ids) { reported.push_back (ids); };
        button.setDevices (threeDevices (false, false, false));

        // The shown menu has the items of makeDeviceMenu; each device is an item
        // that flips on a click without closing the menu.
        auto menu = button.makeMenuToShow();
        EXPECT_EQ (itemsOf (menu), itemsOf (velmarr::makeDeviceMenu (Mode::multiple, button.getDevices())));
        std::vector<velmarr::DeviceToggleMenuItem*> items;

        // Each device row in the shown menu is a custom component. The loop collects the ones that
        // are DeviceToggleMenuItem.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (auto* item = dynamic_cast<velmarr::DeviceToggleMenuItem*> (it.getItem().customComponent.get()))
                items.push_back (item);

        ASSERT_EQ (items.size(), 3u);
        // isTriggeredAutomatically is false, so a click flips the device instead of closing the
        // menu with a result.
        EXPECT_FALSE (items[0]->isTriggeredAutomatically());

        for (auto* item : items)
            item->toggle();

        // Three devices in one trip, each reported as it was ticked.
        EXPECT_EQ (reported, (std::vector<Ids> { { "id-a" }, { "id-a", "id-b" }, { "id-a", "id-b", "id-c" } }));
        EXPECT_TRUE (button.getButtonText().endsWith (": All"));

        // Toggling the middle item again unticks Pads B and keeps the other two.
        items[1]->toggle();
        EXPECT_EQ (button.getSelectedIdentifiers(), (Ids { "id-a", "id-c" }));
    }
}

TEST (DeviceSelectorButton, BothDeviceMenusTickFromTheKeyboardAndStayOpen)
{
    using Direction = MidiDeviceSelectorButton::Direction;
    velmarr::testing::ignoreXErrorsLikeTheApplication(); // the button and its menu go on the desktop

    for (const auto direction : { Direction::input, Direction::output })
    {
        SCOPED_TRACE (direction == Direction::input ? "MIDI In" : "MIDI Out");
        MidiDeviceSelectorButton button (Mode::multiple, "MIDI", direction);
        std::vector<Ids> reported;
        int refreshes = 0;
        button.onSelectionChanged = [&] (Ids ids) { reported.push_back (ids); };
        button.onRefreshRequested = [&] { ++refreshes; };
        button.setDevices (threeDevices (false, false, false));
        // The button must be on the desktop, sized and visible, for showMenu to open a modal menu
        // with a peer that takes keys.
        button.setBounds (0, 0, 221, 30);
        button.addToDesktop (0);
        button.setVisible (true);

        button.showMenu();
        auto* menu = juce::Component::getCurrentlyModalComponent();
        ASSERT_NE (menu, nullptr);
        ASSERT_NE (menu->getPeer(), nullptr);
        // Keys go straight to the menu's peer. The returned bool says whether the menu used the
        // key.
        const auto press = [menu] (int keyCode) { return menu->getPeer()->handleKeyPress (juce::KeyPress (keyCode)); };

        // Down reaches the devices, Return and space tick the highlighted one.
        EXPECT_TRUE (press (juce::KeyPress::downKey));
        EXPECT_TRUE (press (juce::KeyPress::returnKey));
        EXPECT_TRUE (press (juce::KeyPress::downKey));
        EXPECT_TRUE (press (juce::KeyPress::spaceKey));
        EXPECT_TRUE (press (juce::KeyPress::upKey));
        EXPECT_TRUE (press (juce::KeyPress::returnKey));
        EXPECT_EQ (reported, (std::vector<Ids> { { "id-a" }, { "id-a", "id-b" }, { "id-b" } }));
        // Ticking kept the same menu modal.
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), menu);

        // Past the devices, "Refresh devices" is chosen as before, and closes the menu.
        for (int i = 0; i < 3; ++i)
            press (juce::KeyPress::downKey);

        // From Keys A, the three Downs pass Pads B and Knobs C and reach "Refresh devices".
        press (juce::KeyPress::returnKey);
        // Lets queued messages run for up to 50 ms, so the refresh result is delivered and the
        // menu dismissed before the checks.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (refreshes, 1);
        EXPECT_EQ (reported.size(), 3u);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    }
}

TEST (DeviceSelectorButton, EachInputHasATrafficLightInTheMenu)
{
    MidiDeviceSelectorButton button (Mode::multiple, "MIDI In");
    button.setDevices (threeDevices (true, true, false));

    // A busy device goes to trafficLit, and a device not named stays at 0.
    button.noteBusyDevices ({ "id-b" });
    EXPECT_EQ (button.getDeviceTrafficLevel ("id-a"), 0);
    EXPECT_EQ (button.getDeviceTrafficLevel ("id-b"), MidiDeviceSelectorButton::trafficLit);

    button.noteBusyDevices ({ "id-a" });
    EXPECT_EQ (button.getDeviceTrafficLevel ("id-a"), MidiDeviceSelectorButton::trafficLit);
    // One call without id-b lowers its level by one.
    EXPECT_EQ (button.getDeviceTrafficLevel ("id-b"), MidiDeviceSelectorButton::trafficLit - 1);

    for (int look = 0; look < 4; ++look)
        button.noteBusyDevices ({});

    // Both reach 0 after four quiet calls, although they were lit one call apart, so the level
    // does not go below zero.
    EXPECT_EQ (button.getDeviceTrafficLevel ("id-a"), 0);
    EXPECT_EQ (button.getDeviceTrafficLevel ("id-b"), 0);
}

} // namespace

//==============================================================================
// A menu measures every item's text before it opens, at a cost that grows with
// the text: an identifier of a million characters (a hostile settings file)
// kept the message thread for most of a minute. Every menu that names devices
// shortens their names first.
TEST (DeviceSelectorButton, LongNamesAreShortenedBeforeAnyMenuOrButtonMeasuresThem)
{
    const auto huge = juce::String::repeatedString ("x", 1000000);
    const auto longest = velmarr::maximumDisplayNameLength;
    // The shortened form is longest - 1 characters plus one ellipsis character, so its length
    // equals the limit.
    const auto shortened = juce::String::repeatedString ("x", longest - 1) + juce::String::charToString (0x2026);
    const auto exact = juce::String::repeatedString ("y", longest);

    // The first entry has no name, so its million-character identifier is the text shown, followed
    // by " (missing)".
    const std::vector<MidiDeviceEntry> devices { { huge, {}, true, true },   // a missing chosen input: its identifier
                                                 { "id-b", huge, false },    // a present device with a long name
                                                 { "id-c", exact, false } }; // at the limit: kept whole

    const auto inputs = itemsOf (velmarr::makeDeviceMenu (Mode::multiple, devices));
    ASSERT_GE (inputs.size(), 3u);
    EXPECT_EQ (inputs[0].text, shortened + " (missing)");
    EXPECT_EQ (inputs[1].text, shortened);
    EXPECT_EQ (inputs[2].text, exact);

    // The button's own summary is shortened in the same way.
    EXPECT_EQ (velmarr::makeDeviceButtonText ("MIDI Out", { { "id-b", huge, true } }), "MIDI Out: " + shortened);

    velmarr::PassthroughSources sources;
    sources.identifiers = { huge };
    // A passthrough source whose identifier is not among the inputs shows up in the master
    // keyboard menu as a missing entry.
    const auto keyboard = itemsOf (velmarr::makeMasterKeyboardMenu ({ true }, velmarr::masterKeyboardInputs ({}, sources), sources));
    EXPECT_TRUE (std::any_of (keyboard.begin(), keyboard.end(),
                              [&] (const MenuItemInfo& item) { return item.text == shortened + " (missing)"; }));

    // Ten characters of room fit the suffix " (missing)" after a shortened name.
    for (const auto& item : keyboard)
        EXPECT_LE (item.text.length(), longest + 10);
}
