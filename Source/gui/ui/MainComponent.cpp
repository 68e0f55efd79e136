#include "ui/MainComponent.h"

using velmarr::MidiMessageEvent;
using velmarr::MidiTranslatorView;

std::optional<juce::AffineTransform> computeTranslatorViewTransform (int width, int height)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;

    const auto scale = std::min ((float) height / (float) MainComponent::designHeight,
                                 (float) width / (float) MainComponent::designWidth);

    return juce::AffineTransform::scale (scale)
        .translated (((float) width - scale * (float) MainComponent::designWidth) * 0.5f,
                     ((float) height - scale * (float) MainComponent::designHeight) * 0.5f);
}

//==============================================================================
MainComponent::MainComponent()
{
    setOpaque (true);
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (translatorView);
    addChildComponent (updatePanel);
    setSize (designWidth, designHeight);

    updatePanel.onDownload = [this] { updateCheck.openDownloadPage(); };

    translatorView.onInputDevicesChanged = [this] (std::vector<juce::String> identifiers)
    {
        inputMonitor.setInputDevices (std::move (identifiers));
        refreshDeviceButtons();
    };

    translatorView.onOutputDeviceChanged = [this] (juce::String identifier)
    {
        outputConnection.setOutputDevice (std::move (identifier));
        refreshDeviceButtons();
    };

    translatorView.onRefreshDevicesRequested = [this] { refreshDeviceButtons(); };
    translatorView.onPassthroughMessage = [this] (juce::MidiMessage message) { outputConnection.sendNow (message); };
    translatorView.onOutputMessage = [this] (juce::MidiMessage message) { outputConnection.sendWithAutoNoteOff (message); };
    translatorView.onTempoToCcSettingsChanged = [this] (velmarr::TempoToCcSettings settings) { tempoEstimator.setSettings (settings); };
    translatorView.onPassthroughChannelsChanged = [this] (std::array<bool, 16> channels) { passthrough.setChannels (channels); };
    translatorView.onTempoTestRequested = [this] { sendTempoTest(); };

    tempoEstimator.setSettings (translatorView.tempoToCc);
    passthrough.setChannels (translatorView.getPassthroughChannels());
    passthrough.send = [this] (const juce::MidiMessage& message) { outputConnection.sendNow (message); };

    // The output opens before any input delivers.
    if (translatorView.midiInputIdentifiers.has_value())
        inputMonitor.setInputDevices (*translatorView.midiInputIdentifiers);

    if (translatorView.midiOutputIdentifier.has_value())
        outputConnection.setOutputDevice (*translatorView.midiOutputIdentifier);

    // On the MIDI thread; the monitor is stopped before anything it uses goes away.
    inputMonitor.passThrough = [this] (const juce::MidiMessage& message)
    {
        return passthrough.forwardToPassthroughChannels (message);
    };

    // Posted calls: they may arrive after this component is gone, and then do nothing.
    inputMonitor.onMessage = [view = juce::Component::SafePointer<MidiTranslatorView> (&translatorView)]
                             (MidiMessageEvent event, bool passedThrough)
    {
        if (auto* target = view.getComponent())
            target->handleIncomingEvent (std::move (event), passedThrough);
    };

    inputMonitor.onClockTick = [self = juce::Component::SafePointer<MainComponent> (this)] (double timeMs)
    {
        if (auto* target = self.getComponent())
            target->handleClockTick (timeMs);
    };

    inputMonitor.start();
    refreshDeviceButtons();

    juce::Timer::callAfterDelay (versionCheckDelayMs, [self = juce::Component::SafePointer<MainComponent> (this)]
    {
        if (auto* target = self.getComponent())
            target->startVersionCheck();
    });
}

MainComponent::~MainComponent()
{
    // No MIDI callback runs after this, so nothing is sent once shutdown begins.
    inputMonitor.stop();
    updateCheck.cancelAndJoin();
    setLookAndFeel (nullptr);
}

void MainComponent::startVersionCheck()
{
    updateCheck.start ([self = juce::Component::SafePointer<MainComponent> (this)] (const juce::String& latestVersion)
    {
        if (auto* target = self.getComponent())
            target->updatePanel.showUpdate (target->updateCheck.getCurrentVersion(), latestVersion);
    });
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF141414));
}

void MainComponent::resized()
{
    if (const auto transform = computeTranslatorViewTransform (getWidth(), getHeight()))
    {
        translatorView.setTransform ({});
        translatorView.setBounds (0, 0, designWidth, designHeight);
        translatorView.setTransform (*transform);
    }

    // The notice covers the whole window, unscaled.
    updatePanel.setBounds (getLocalBounds());
}

void MainComponent::handleClockTick (double timeMs)
{
    const auto previousTempo = tempoEstimator.getCurrentTempo();

    if (const auto message = tempoEstimator.onClockTick (timeMs))
        outputConnection.sendNow (*message);

    const auto currentTempo = tempoEstimator.getCurrentTempo();

    if (currentTempo != previousTempo)
        translatorView.setDetectedTempo (currentTempo);
}

void MainComponent::refreshDeviceButtons()
{
    translatorView.setAvailableInputDevices (inputMonitor.getDeviceList());
    translatorView.setAvailableOutputDevices (outputConnection.getDeviceList());
}

void MainComponent::sendTempoTest()
{
    if (const auto tempo = tempoEstimator.getCurrentTempo())
        outputConnection.sendRepeated (velmarr::makeTempoControllerMessage (
            velmarr::tempoToCcValue (tempoEstimator.getSettings(), *tempo)));
}
