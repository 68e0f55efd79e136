#pragma once

#include "midi/IncomingMidiInputMonitor.h"
#include "midi/MidiClockTempoEstimator.h"
#include "midi/MidiOutputDeviceConnection.h"
#include "midi/NotePassthrough.h"
#include "update/UpdateCheck.h"
#include "ui/VelmarrUpdateAvailablePanel.h"
#include "ui/MidiTranslatorView.h"
#include "ui/VelmarrLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** The transform that shows the translator view, laid out at its design size,
    as large as fits into width × height and centred; nothing for an empty size.
*/
std::optional<juce::AffineTransform> computeTranslatorViewTransform (int width, int height);

//==============================================================================
/** The main window's content: the translator view, scaled to the window, and the
    MIDI devices and tempo estimator it is wired to. The view never touches a
    device and the devices know nothing of the view; this is where they meet.
*/
class MainComponent final : public juce::Component
{
public:
    static constexpr int designWidth = velmarr::MidiTranslatorView::designWidth;
    static constexpr int designHeight = velmarr::MidiTranslatorView::designHeight;

    MainComponent();
    ~MainComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    velmarr::MidiTranslatorView& getTranslatorView() noexcept            { return translatorView; }
    VelmarrUpdateAvailablePanel& getUpdatePanel() noexcept               { return updatePanel; }
    velmarr::IncomingMidiInputMonitor& getInputMonitor() noexcept        { return inputMonitor; }
    velmarr::MidiOutputDeviceConnection& getOutputConnection() noexcept  { return outputConnection; }
    const velmarr::MidiClockTempoEstimator& getTempoEstimator() const noexcept { return tempoEstimator; }

    /** One Timing Clock that arrived at timeMs: feeds the estimator, sends the
        tempo controller when it changed and shows a changed tempo.
    */
    void handleClockTick (double timeMs);

    /** Asks the vendor's web site for a newer version; shows the notice when there is one. */
    void startVersionCheck();

    /** Milliseconds after start at which the update check runs. */
    static constexpr int versionCheckDelayMs = 2000;

private:
    void refreshDeviceButtons();
    void sendTempoTest();

    velmarr::VelmarrLookAndFeel lookAndFeel;
    velmarr::MidiTranslatorView translatorView;
    VelmarrUpdateAvailablePanel updatePanel;
    velmarr::IncomingMidiInputMonitor inputMonitor;
    velmarr::MidiOutputDeviceConnection outputConnection;
    velmarr::MidiClockTempoEstimator tempoEstimator;

    /** The Master Keyboard channels and the hook that the MIDI thread runs. */
    velmarr::NotePassthrough passthrough;

    velmarr::UpdateCheck updateCheck;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
