#include "SessionTestSupport.h"
#include "menubar/MidiTrafficLights.h"
#include "preview/IncomingMessagePreviewPanel.h"
#include "view/MidiTranslatorView.h"

#include <gtest/gtest.h>

using namespace velmarr;
using namespace velmarr::testing;

namespace
{

/** Traffic flags the test marks itself, as the MIDI threads would. */
struct FakeTraffic
{
    MidiTrafficLights::Sources sources()
    {
        return { [this] (std::vector<juce::String>* busy) {
                    if (busy != nullptr)
                        busy->insert (busy->end(), busyInputs.begin(), busyInputs.end());

                    busyInputs.clear();
                    return std::exchange (in, false);
                },
                 [this] { return std::exchange (out, false); },
                 [this] { return outputBusy; } };
    }

    bool in = false, out = false, outputBusy = false;
    std::vector<juce::String> busyInputs;
};

TEST (MidiTrafficLights, LookOnlyWhileTrafficFlowsAndStopTheTimerWhenDark)
{
    FakeTraffic traffic;
    std::vector<TrafficLightLevels> shown;
    MidiTrafficLights lights (traffic.sources(), [&shown] (const TrafficLightLevels& levels, const auto&) { shown.push_back (levels); });

    // Nothing went by: no look starts the timer, nothing is shown.
    lights.trafficFlowed();
    EXPECT_FALSE (lights.isLooking());
    EXPECT_TRUE (shown.empty());

    // A message came in: the In light is lit at once and the lights look on.
    traffic.in = true;
    lights.trafficFlowed();
    EXPECT_TRUE (lights.isLooking());
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown.back(), (TrafficLightLevels { 4, 0 }));

    // More messages while looking cost nothing until the next look.
    traffic.out = true;
    lights.trafficFlowed();
    EXPECT_EQ (shown.size(), 1u);
    EXPECT_TRUE (lights.look());
    EXPECT_EQ (shown.back(), (TrafficLightLevels { 3, 4 }));

    // Quiet: the lights dim a quarter per look, and the timer stops once both are dark.
    for (int look = 0; look < 3; ++look)
        EXPECT_TRUE (lights.look());

    EXPECT_FALSE (lights.look());
    EXPECT_EQ (shown.back(), (TrafficLightLevels {}));
    EXPECT_FALSE (lights.isLooking());

    // A dark look changes nothing and shows nothing.
    const auto count = shown.size();
    lights.look();
    EXPECT_EQ (shown.size(), count);
}

TEST (MidiTrafficLights, KeepLookingWhileTheOutputHasMessagesWaiting)
{
    FakeTraffic traffic;
    MidiTrafficLights lights (traffic.sources(), {});
    traffic.out = true;
    traffic.outputBusy = true; // an automatic Note Off to come, sent by the output's own thread
    lights.trafficFlowed();

    for (int look = 0; look < 10; ++look)
        EXPECT_TRUE (lights.look());

    traffic.outputBusy = false;
    traffic.out = true; // the Note Off went out
    EXPECT_TRUE (lights.look());
    EXPECT_EQ (lights.getLevels().out, TrafficLightLevels::lit);

    while (lights.look())
    {
    }

    EXPECT_FALSE (lights.isLooking());
}

//==============================================================================
TEST (MidiTraffic, TheFlagsAreMarkedWhereMidiPassesAndTakenOnce)
{
    IncomingMidiInputMonitor monitor;
    EXPECT_FALSE (monitor.takeTraffic());
    monitor.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 7, 5));
    std::vector<juce::String> busy;
    EXPECT_TRUE (monitor.takeTraffic (&busy));
    EXPECT_TRUE (busy.empty()); // a direct caller is no input of the monitor's
    EXPECT_FALSE (monitor.takeTraffic());

    VirtualDeviceFolder devices;
    MidiOutputDeviceConnection output (devices.createLayer());
    output.sendNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    EXPECT_FALSE (output.takeTraffic()); // no device open: nothing went out

    output.setOutputDevice (VirtualMidiDeviceLayer::outputIdentifier);
    output.sendNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    EXPECT_TRUE (output.takeTraffic());
    EXPECT_FALSE (output.takeTraffic());
}

/** A view on a session with the virtual output chosen. */
struct TrafficView
{
    TrafficView()
    {
        TranslatorSession::Options options;
        options.devices = devices.createLayer();
        session = std::make_unique<TranslatorSession> (std::move (options));
        session->chooseOutputDevice (VirtualMidiDeviceLayer::outputIdentifier);
        view = std::make_unique<MidiTranslatorView> (*session);
    }

    ~TrafficView()
    {
        view.reset();
        session.reset();
    }

    void arrive (const juce::MidiMessage& message)
    {
        session->getInputMonitor().handleIncomingMidiMessage (nullptr, message);
        session->getInputMonitor().deliverWaiting();
    }

    void lookUntilDark()
    {
        for (int look = 0; look < 100 && view->getTrafficLights().look(); ++look)
        {
        }
    }

    TemporaryAppDataFolder appData;
    VirtualDeviceFolder devices;
    std::unique_ptr<TranslatorSession> session;
    std::unique_ptr<MidiTranslatorView> view;
};

TEST (MidiTraffic, TheWindowLightsMidiInAndOutAndRunsNoTimerWhenNothingArrives)
{
    TrafficView t;
    auto& lights = t.view->getTrafficLights();
    auto& bar = t.view->getMenuBar();
    EXPECT_FALSE (lights.isLooking());

    t.arrive (juce::MidiMessage::controllerEvent (1, 16, 40));
    EXPECT_TRUE (lights.isLooking());
    EXPECT_EQ (bar.midiInButton.getTrafficLevel(), MidiDeviceSelectorButton::trafficLit);
    EXPECT_EQ (bar.midiOutButton.getTrafficLevel(), 0);

    t.lookUntilDark();
    EXPECT_FALSE (lights.isLooking());
    EXPECT_EQ (bar.midiInButton.getTrafficLevel(), 0);

    // What the session sends by itself lights MIDI Out.
    t.session->panic();
    EXPECT_TRUE (lights.isLooking());
    EXPECT_EQ (bar.midiOutButton.getTrafficLevel(), MidiDeviceSelectorButton::trafficLit);
    t.lookUntilDark();
    EXPECT_FALSE (lights.isLooking());
}

TEST (MidiTraffic, IncomingEntriesFollowAMovingControl)
{
    TrafficView t;
    t.session->learnClicked (0);
    t.arrive (juce::MidiMessage::controllerEvent (10, 16, 0));
    t.arrive (juce::MidiMessage::noteOn (10, 38, (juce::uint8) 90));
    t.session->stopLearning();
    t.session->selectRow (0); // learning moved on to the next row

    const auto& preview = t.view->getPreviewPanel();
    ASSERT_EQ (preview.getNumMessageButtons(), 2);
    EXPECT_EQ (preview.getMessageButton (0)->getButtonText(), "CC 16 Value 0 Ch 10");
    const auto noteText = preview.getMessageButton (1)->getButtonText();

    // The fader sweeps on after learning: the entry reads the latest value.
    for (int value = 1; value <= 90; ++value)
        t.arrive (juce::MidiMessage::controllerEvent (10, 16, value));

    EXPECT_EQ (preview.getMessageButton (0)->getButtonText(), "CC 16 Value 90 Ch 10");
    EXPECT_EQ (preview.getMessages()[0].dataValue, 90);

    // Other controls and channels leave it alone; so does the note's entry.
    t.arrive (juce::MidiMessage::controllerEvent (10, 17, 5));
    t.arrive (juce::MidiMessage::controllerEvent (9, 16, 5));
    t.arrive (juce::MidiMessage::noteOn (10, 38, (juce::uint8) 20));
    EXPECT_EQ (preview.getMessageButton (0)->getButtonText(), "CC 16 Value 90 Ch 10");
    EXPECT_EQ (preview.getMessageButton (1)->getButtonText(), noteText);
}

TEST (MidiTraffic, AControlMovedWhileLearningKeepsItsLatestValueWhenTheStrokeGrows)
{
    TrafficView t;
    t.session->learnClicked (4);

    for (const auto value : { 10, 40, 5 })
        t.arrive (juce::MidiMessage::controllerEvent (1, 20, value));

    t.session->selectRow (4); // learning moved on to the next row
    t.arrive (juce::MidiMessage::controllerEvent (1, 20, 90));
    const auto& preview = t.view->getPreviewPanel();
    ASSERT_GE (preview.getNumMessageButtons(), 1);
    EXPECT_EQ (preview.getMessageButton (0)->getButtonText(), "CC 20 Value 90 Ch 1");

    // Another control joins the gesture: the list is laid out again, the fader still reads 90.
    t.arrive (juce::MidiMessage::controllerEvent (1, 21, 1));
    ASSERT_EQ (preview.getNumMessageButtons(), 2);
    EXPECT_EQ (preview.getMessageButton (0)->getButtonText(), "CC 20 Value 90 Ch 1");
    EXPECT_EQ (preview.getMessageButton (1)->getButtonText(), "CC 21 Value 1 Ch 1");
}

} // namespace
