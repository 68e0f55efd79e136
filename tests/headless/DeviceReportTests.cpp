/*
 * Checks describeDeviceChanges, which turns an earlier and a current list of used MIDI devices
 * into report lines. The helpers build UsedDevice values whose identifier defaults to in: or out:
 * plus the name, and linesFor converts the resulting juce strings to std::string for comparison.
 * With no earlier list (std::nullopt) every device's state is reported and a missing output is
 * called out. With an earlier list only changes are reported, including a device that comes back
 * under another identifier.
 */
#include "runner/DeviceReport.h"

#include <gtest/gtest.h>

namespace velmarr::testing
{

namespace
{
    // The identifier argument replaces the in: default, for a device known only by identifier or
    // seen on another port.
    UsedDevice input (const char* name, DeviceState state, juce::String identifier = {})
    {
        // The leading bool marks an input; output passes false.
        return { true, identifier.isNotEmpty() ? identifier : "in:" + juce::String (name), name, state };
    }

    UsedDevice output (const char* name, DeviceState state)
    {
        return { false, "out:" + juce::String (name), name, state };
    }

    // Converts the report to std::string so gtest can compare it with plain string literals.
    std::vector<std::string> linesFor (const std::optional<std::vector<UsedDevice>>& before, const std::vector<UsedDevice>& now)
    {
        std::vector<std::string> lines;

        for (const auto& line : describeDeviceChanges (before, now))
            lines.push_back (line.toStdString());

        return lines;
    }

    using Lines = std::vector<std::string>;
    // Short names keep each case on one line.
    constexpr auto open = DeviceState::open;
    constexpr auto missing = DeviceState::missing;
    constexpr auto notOpened = DeviceState::notOpened;
}

TEST (DeviceReport, TheFirstLookTellsHowEachDeviceStands)
{
    EXPECT_EQ (linesFor (std::nullopt, { input ("Keys", open), input ("Pads", missing), input ("Busy", notOpened), output ("Synth", open) }),
               (Lines { "input Keys (in:Keys) opened",
                        "input Pads (in:Pads) missing: not plugged in, waiting for it",
                        "input Busy (in:Busy) could not be opened",
                        "output Synth (out:Synth) opened" }));

    // With no output in the list, the first report adds a line saying nothing is sent.
    EXPECT_EQ (linesFor (std::nullopt, { input ("Keys", open) }),
               (Lines { "input Keys (in:Keys) opened", "no MIDI output chosen: nothing is sent anywhere" }));
}

TEST (DeviceReport, ChangesAreToldOnceEach)
{
    struct Case
    {
        const char* what;
        std::vector<UsedDevice> before, now;
        Lines expected;
    };

    // The case never seen, then plugged in pairs an unnamed device with a named one by identifier
    // alone. The port cases pair two devices with the same name but different identifiers and name
    // the old identifier after was. The last two cases add or drop an input while no output is
    // chosen and expect only the input line, not the no-output line again.
    const Case cases[] = {
        { "nothing changed", { input ("Keys", open), output ("Synth", open) }, { input ("Keys", open), output ("Synth", open) }, {} },
        { "pulled out", { input ("Keys", open) }, { input ("Keys", missing) }, { "input Keys (in:Keys) missing: not plugged in, waiting for it" } },
        { "never seen, then plugged in", { input ("", missing, "in:Pads") }, { input ("Pads", open) }, { "input Pads (in:Pads) back" } },
        { "plugged in again", { output ("Synth", missing) }, { output ("Synth", open) }, { "output Synth (out:Synth) back" } },
        { "back but busy", { input ("Keys", missing) }, { input ("Keys", notOpened) }, { "input Keys (in:Keys) could not be opened" } },
        { "opened at last", { input ("Keys", notOpened) }, { input ("Keys", open) }, { "input Keys (in:Keys) opened" } },
        { "on another port", { input ("Keys", missing, "usb-1") }, { input ("Keys", open, "usb-2") }, { "input Keys (usb-2) back on another port (was usb-1)" } },
        { "another port, busy", { input ("Keys", missing, "usb-1") }, { input ("Keys", notOpened, "usb-2") }, { "input Keys (usb-2) moved to another port (was usb-1), but it could not be opened" } },
        { "a new input while none are chosen", { input ("Keys", open) }, { input ("Keys", open), input ("Pads", open) }, { "input Pads (in:Pads) opened" } },
        { "an input gone while none are chosen", { input ("Keys", open), input ("Pads", open) }, { input ("Keys", open) }, { "input Pads (in:Pads) closed" } },
    };

    // An empty expected list means the lists compare as unchanged and nothing is said.
    for (const auto& c : cases)
        EXPECT_EQ (linesFor (c.before, c.now), c.expected) << c.what;
}

} // namespace velmarr::testing
