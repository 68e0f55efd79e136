#pragma once

#include "midi/MidiDeviceEntry.h"
#include "midi/MidiTranslationEngine.h"
#include "midi/TempoToCcSettings.h"
#include "persistence/AppSettings.h"
#include "persistence/AppSettingsWriter.h"
#include "ui/IncomingMessagePreviewPanel.h"
#include "ui/MidiChannelFilterPanel.h"
#include "ui/MidiTranslatorTable.h"
#include "ui/VelmarrFileMenuBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmarr
{

/** Where the children of the translator view lie, in its own pixels. */
struct TranslatorViewLayout
{
    juce::Rectangle<int> menuBar, channelFilter, table, preview;
};

/** Stacks menu bar, channel filter, table and preview inside an 8-pixel margin. */
TranslatorViewLayout computeTranslatorViewLayout (int width, int height);

/** What a preset file dialog asks the user. */
struct PresetFileDialog
{
    bool saving = false;
    juce::String title;
    juce::File initialLocation;
    juce::String patterns;
    int flags = 0;
};

/** The dialog of Open: the default preset folder. */
PresetFileDialog makeOpenPresetDialog();

/** The dialog of Save As: always in the default preset folder, proposing the
    current preset's file name there, or "Velmarr Preset.velmarr.xml".
*/
PresetFileDialog makeSavePresetDialog (const juce::String& currentPresetPath);

//==============================================================================
/** The whole working surface: the menu bar, the listening-channel filter, the
    mapping table and the preview of incoming messages.

    It owns the translation engine (and with it the rows) and every piece of user
    state that survives a restart. Its children report user actions through their
    callbacks; the view applies them, keeps the settings file up to date and
    pushes the new state back with their setters. Outward it talks only through
    its on… callbacks; it never touches a MIDI device.
*/
class MidiTranslatorView final : public juce::Component
{
    // First, so that the callbacks below can refer to its own.
    MidiTranslationEngine engine;

public:
    static constexpr int designWidth = 1253;
    static constexpr int designHeight = 834;

    /** What tests replace: the batch timer, the clock and the settings timer. */
    struct Options
    {
        std::unique_ptr<BatchTimer> batchTimer;
        MidiTranslationEngine::Clock clock;
        std::unique_ptr<BatchTimer> settingsTimer;
    };

    /** Shows a file dialog; calls the completion with the chosen file, or with
        the empty file when the dialog was cancelled.
    */
    using FileDialogLauncher = std::function<void (const PresetFileDialog&, std::function<void (juce::File)>)>;

    MidiTranslatorView();
    explicit MidiTranslatorView (Options);
    ~MidiTranslatorView() override;

    //==============================================================================
    std::function<void (std::vector<juce::String>)> onInputDevicesChanged;
    std::function<void (juce::String)> onOutputDeviceChanged;
    std::function<void()> onRefreshDevicesRequested;

    /** The engine's own senders: a batch falls back to onPassthroughMessage when
        onOutputMessage is not set, and Select to Send needs onOutputMessage.
    */
    std::function<void (juce::MidiMessage)>& onPassthroughMessage;
    std::function<void (juce::MidiMessage)>& onOutputMessage;

    std::function<void (TempoToCcSettings)> onTempoToCcSettingsChanged;
    std::function<void (std::array<bool, 16>)> onPassthroughChannelsChanged;
    std::function<void()> onTempoTestRequested;

    //==============================================================================
    /** Every classified incoming message, on the message thread. */
    void handleIncomingEvent (MidiMessageEvent event, bool passedThrough);

    void setDetectedTempo (std::optional<int> bpm);
    void setAvailableInputDevices (std::vector<MidiDeviceEntry>);
    void setAvailableOutputDevices (std::vector<MidiDeviceEntry>);

    /** Read by the main component once after construction. */
    std::optional<std::vector<juce::String>> midiInputIdentifiers;
    std::optional<juce::String> midiOutputIdentifier;
    TempoToCcSettings tempoToCc;
    const std::array<bool, 16>& getPassthroughChannels() const noexcept  { return engine.passthroughChannels; }

    const MidiTranslatorModel& getModel() const noexcept                 { return engine.model; }
    const std::array<bool, 16>& getListeningChannels() const noexcept    { return engine.listeningChannels; }
    bool isSelectToSendOn() const noexcept                               { return engine.selectToSend; }
    const juce::String& getCurrentPresetPath() const noexcept            { return currentPresetPath; }
    const MidiTranslationEngine& getEngine() const noexcept              { return engine; }

    //==============================================================================
    /** The preset commands of the File menu. */
    void newPreset();
    void openPreset();
    void savePreset();
    void savePresetAs();

    /** What happens once the Open dialog closed: the empty file means cancelled. */
    void openPresetChosen (const juce::File& chosen);

    /** What happens once the Save As dialog closed: the empty file means cancelled. */
    void savePresetAsChosen (const juce::File& chosen);

    /** Writes the preset to the path with the preset extension rule; on success
        that becomes the current preset.
    */
    bool savePresetToFile (const juce::String& path);

    /** Replaces how file dialogs are shown (tests answer them themselves). */
    void setFileDialogLauncher (FileDialogLauncher);

    /** Replaces how failures are shown (tests record them). */
    void setErrorPresenter (std::function<void (const juce::String&)>);

    /** Writes the settings now if a change is unwritten; the destructor does it too. */
    void flushAppSettings();

    /** The settings as they would be written now. */
    AppSettings captureAppSettings() const;

    AppSettingsWriter& getSettingsWriter() noexcept  { return *settingsWriter; }

    VelmarrFileMenuBar& getMenuBar() noexcept                        { return menuBar; }
    MidiChannelFilterPanel& getChannelFilterPanel() noexcept         { return channelFilterPanel; }
    MidiTranslatorTable& getTable() noexcept                         { return table; }
    IncomingMessagePreviewPanel& getPreviewPanel() noexcept          { return previewPanel; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void wireChildren();
    void applyPresetState (const PresetState&);
    PresetState capturePresetState() const;
    void restoreAppSettings();
    void storeAppSettings (bool force);
    void refreshChildren();
    void showErrorMessage (const juce::String& message);
    void launchFileDialog (const PresetFileDialog&, std::function<void (MidiTranslatorView&, juce::File)>);

    VelmarrFileMenuBar menuBar;
    MidiChannelFilterPanel channelFilterPanel;
    MidiTranslatorTable table;
    IncomingMessagePreviewPanel previewPanel;

    juce::String currentPresetPath;
    std::shared_ptr<juce::FileChooser> fileChooser;
    FileDialogLauncher fileDialogLauncher;
    std::function<void (const juce::String&)> errorPresenter;
    bool restoringState = false;

    // Last, so that it is destroyed first, while the state it captures still exists.
    std::unique_ptr<AppSettingsWriter> settingsWriter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiTranslatorView)
};

} // namespace velmarr
