/*
 * Checks how DeviceRig restores saved input and output choices and follows devices that are pulled
 * out or come back under another identifier. MovableDeviceLayer holds plain lists of inputs and
 * outputs that the tests edit directly. RigFixture wires that layer into an
 * IncomingMidiInputMonitor and a DeviceRig whose change timer is a ManualBatchTimer the test fires
 * by hand. Every reconcile the rig reports is appended to reconciled, with true when a choice
 * moved to a new identifier. Device lists are read back through names, which marks selected
 * entries with an asterisk.
 */
#include "DeviceTestSupport.h"
#include "ManualBatchTimer.h"
#include "session/DeviceRig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velmarr;
using namespace velmarr::testing;
using ::testing::ElementsAre;

namespace
{
/** Devices the test plugs in, pulls out and moves to other identifiers. Opened
    inputs deliver nothing; opened outputs swallow what they are sent.
*/
class MovableDeviceLayer final : public MidiDeviceLayer
{
public:
    // Keeps its own copy of the info it was opened from, so getDeviceInfo still reports that
    // identifier after the layer's lists are edited.
    struct Input final : MidiInputPort
    {
        explicit Input (juce::MidiDeviceInfo i) : info (std::move (i)) {}
        juce::MidiDeviceInfo getDeviceInfo() const override { return info; }
        void start() override {}
        void stop() override {}
        juce::MidiDeviceInfo info;
    };

    struct Output final : MidiOutputPort
    {
        explicit Output (juce::MidiDeviceInfo i) : info (std::move (i)) {}
        juce::MidiDeviceInfo getDeviceInfo() const override { return info; }
        void sendMessageNow (const juce::MidiMessage&) override {}
        juce::MidiDeviceInfo info;
    };

    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override { return inputs; }
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override { return outputs; }

    // Opens only an identifier that is currently in inputs. Any other identifier, including one
    // just removed, gives an empty pointer, which is how a failed open shows. The callback is
    // ignored.
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback&) override
    {
        for (const auto& info : inputs)
            if (info.identifier == identifier)
                return std::make_unique<Input> (info);

        return {};
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        for (const auto& info : outputs)
            if (info.identifier == identifier)
                return std::make_unique<Output> (info);

        return {};
    }

    // Two inputs and one output at the start. Tests remove and add entries here to act out
    // unplugging a device and moving it to another port.
    juce::Array<juce::MidiDeviceInfo> inputs { juce::MidiDeviceInfo ("Pads", "usb-1"), juce::MidiDeviceInfo ("Keys", "usb-2") };
    juce::Array<juce::MidiDeviceInfo> outputs { juce::MidiDeviceInfo ("Synth", "usb-out-1") };
};

struct RigFixture
{
    RigFixture()
    {
        // The rig takes ownership of the timer, so the raw pointer is taken first to let tests
        // fire it later.
        auto timer = std::make_unique<ManualBatchTimer>();
        changeTimer = timer.get();
        rig = std::make_unique<DeviceRig> (
            layer, monitor, [] { return 0.0; }, std::move (timer));
        // Records each reconcile outcome in order, so tests can check both how many ran and
        // whether any choice moved.
        rig->onReconciled = [this] (bool moved) { reconciled.push_back (moved); };
        // Empty handlers are set before start, so incoming messages and clock ticks go nowhere in
        // these tests.
        monitor.onMessage = [] (MidiMessageEvent, bool, int) {};
        monitor.onClockTick = [] (double) {};
        monitor.start();
    }

    ~RigFixture() { monitor.stop(); }

    // Names of the entries whose missing flag equals missing, each followed by an asterisk if
    // selected. A missing device that was never seen has an empty name, so it shows as just "*".
    std::vector<juce::String> names (const std::vector<MidiDeviceEntry>& entries, bool missing) const
    {
        std::vector<juce::String> result;

        for (const auto& entry : entries)
            if (entry.missing == missing)
                result.push_back (entry.name + (entry.selected ? "*" : ""));

        return result;
    }

    // Declared before monitor and rig, so it is built first and outlives both. The monitor is
    // built from it in its initialiser.
    std::shared_ptr<MovableDeviceLayer> layer = std::make_shared<MovableDeviceLayer>();
    IncomingMidiInputMonitor monitor { layer };
    ManualBatchTimer* changeTimer = nullptr;
    std::unique_ptr<DeviceRig> rig;
    std::vector<bool> reconciled;
};
}

TEST (DeviceRig, RestoredChoicesOpenWhatIsPresentAndListTheRestAsMissing)
{
    RigFixture f;
    // usb-2 is Keys and is present, while usb-9 and the output usb-out-7 are not, so only Keys
    // opens.
    f.rig->restore (std::vector<juce::String> { "usb-2", "usb-9" }, std::vector<juce::String> { "usb-out-7" });

    EXPECT_THAT (f.monitor.getOpenedIdentifiers(), ElementsAre ("usb-2"));
    EXPECT_FALSE (f.rig->getOutputConnection().isDeviceOpen());
    EXPECT_EQ (f.names (f.rig->getInputDevices(), false), (std::vector<juce::String> { "Pads", "Keys*" }));
    EXPECT_EQ (f.rig->getInputDevices().back().identifier, "usb-9"); // never seen: no name
    EXPECT_EQ (f.names (f.rig->getInputDevices(), true), (std::vector<juce::String> { "*" }));
    EXPECT_EQ (f.names (f.rig->getOutputDevices(), true), (std::vector<juce::String> { "*" }));

    // Nothing chosen (a first start) lists no missing device.
    RigFixture fresh;
    fresh.rig->restore (std::nullopt, std::nullopt);
    EXPECT_EQ (fresh.names (fresh.rig->getInputDevices(), true), (std::vector<juce::String> {}));
    EXPECT_FALSE (fresh.rig->getChosenInputs().has_value());
}

TEST (DeviceRig, PulledOutDevicesKeepTheirNameAndMovedOnesAreFollowed)
{
    RigFixture f;
    f.rig->restore (std::vector<juce::String> { "usb-1" }, std::vector<juce::String> { "usb-out-1" });
    ASSERT_TRUE (f.rig->getOutputConnection().isDeviceOpen());

    // Pulled out: closed, and listed missing under the name it had.
    f.layer->inputs.remove (0);
    f.layer->outputs.clear();
    f.rig->deviceListChanged();
    f.rig->deviceListChanged(); // gathered: looked at once
    // One fire runs the single gathered check. False means no choice moved.
    f.changeTimer->fire();
    EXPECT_EQ (f.reconciled, (std::vector<bool> { false }));
    EXPECT_TRUE (f.monitor.getOpenedIdentifiers().empty());
    EXPECT_FALSE (f.rig->getOutputConnection().isDeviceOpen());
    EXPECT_EQ (f.names (f.rig->getInputDevices(), true), (std::vector<juce::String> { "Pads*" }));
    EXPECT_EQ (f.names (f.rig->getOutputDevices(), true), (std::vector<juce::String> { "Synth*" }));

    // Back on other ports: followed, and the new choice is reported for saving.
    f.layer->inputs.add (juce::MidiDeviceInfo ("Pads", "usb-5"));
    f.layer->outputs.add (juce::MidiDeviceInfo ("Synth", "usb-out-3"));
    // Called directly, without the timer. Pads and Synth reappear under the same names with new
    // identifiers, so the outcome is true.
    f.rig->reconcile();
    EXPECT_EQ (f.reconciled.back(), true);
    EXPECT_THAT (*f.rig->getChosenInputs(), ElementsAre ("usb-5"));
    EXPECT_EQ (f.rig->getChosenOutput(), juce::String ("usb-out-3"));
    EXPECT_THAT (f.monitor.getOpenedIdentifiers(), ElementsAre ("usb-5"));
    EXPECT_TRUE (f.rig->getOutputConnection().isDeviceOpen());
    EXPECT_TRUE (f.names (f.rig->getInputDevices(), true).empty());
}
