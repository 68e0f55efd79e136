#pragma once

#include "DeviceTestSupport.h"
#include "view/MainComponent.h"

#include <memory>

namespace velmarr::testing
{
inline const juce::String virtualOutput = VirtualMidiDeviceLayer::outputIdentifier;

/** Virtual devices and a settings folder of their own for one main component. */
struct MainFixture
{
    MainFixture()
    {
        // Inputs that stay silent for the length of a test.
        devices.addReplay ("Keys", "100000 90 3C 64\n");
        devices.addReplay ("Pads", "100000 99 24 64\n");
    }

    ~MainFixture()
    {
        main.reset();
        setMidiDeviceLayer (previousLayer);
    }

    void start()
    {
        layer = devices.createLayer();
        setMidiDeviceLayer (layer);
        main = std::make_unique<MainComponent>();
    }

    std::vector<Bytes> sent() { return VirtualDeviceFolder::loggedMessages (*layer); }

    velmarr::testing::TemporaryAppDataFolder appData;
    VirtualDeviceFolder devices;
    std::shared_ptr<MidiDeviceLayer> previousLayer = getMidiDeviceLayer();
    std::shared_ptr<VirtualMidiDeviceLayer> layer;
    std::unique_ptr<MainComponent> main;
};

} // namespace velmarr::testing
