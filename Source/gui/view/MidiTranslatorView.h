#pragma once

#include "dialogs/PanicNotice.h"
#include "dialogs/SettingsWriteNotice.h"
#include "look/AppTheme.h"
#include "menubar/MidiTrafficLights.h"
#include "menubar/VelmarrFileMenuBar.h"
#include "preview/IncomingMessagePreviewPanel.h"
#include "session/TranslatorSession.h"
#include "table/MidiTranslatorTable.h"
#include "view/MidiChannelFilterPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace velmarr
{

/** Where the children of the translator view lie, in its own pixels. */
struct TranslatorViewLayout
{
    juce::Rectangle<int> menuBar, channelFilter, table, preview, settingsNotice, panicNotice;
};

/** Stacks menu bar, channel filter, table and preview inside an 8-pixel margin.
    The settings notice, when shown, lies over the foot of the table, centred; the
    Panic notice over the right of the Incoming messages heading.
*/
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

/** The main window's title: "Velmarr - " and the preset's name, with
    " (modified)" when the working state differs from its file; "Untitled" for a
    changed state without a file, and "Velmarr" alone for a new preset as it was.
*/
juce::String makeWindowTitle (const juce::String& presetName, bool modified);

/** The same for a song of the setlist: its place follows the name, as in
    "Velmarr - Song name (3/12)".
*/
juce::String makeWindowTitle (const juce::String& presetName, bool modified, std::optional<int> songIndex, int songCount);

/** What a key does in the translator view. */
enum class ViewKeyCommand
{
    none,
    undo,         // Ctrl+Z
    redo,         // Ctrl+Shift+Z, Ctrl+Y
    newPreset,    // Ctrl+N
    openPreset,   // Ctrl+O
    savePreset,   // Ctrl+S
    savePresetAs, // Ctrl+Shift+S
    panic,        // Ctrl+P
    preferences,  // Ctrl+Comma
    stopLearning, // Escape
    nextSong,     // Ctrl+Page Down
    previousSong  // Ctrl+Page Up
};

/** The command of a key; Ctrl is Cmd on macOS. Keys with Alt do nothing. */
ViewKeyCommand viewKeyCommandFor (const juce::KeyPress&);

//==============================================================================
/** The whole working surface: the menu bar, the listening-channel filter, the
    mapping table and the preview of incoming messages.

    It renders the translator session's state and forwards the user's edits to
    it. Its children report through their callbacks; the view hands the edit to
    the session, which tells the view what changed, and the view pushes that
    into the children with their setters. The file dialogs and the boxes that
    report a failure are the view's; everything they decide is the session's.
    So is the notice that settings cannot be saved: the view shows it when the
    session says saving started to fail, and hides it when saving works again
    or the user dismisses it.
*/
class MidiTranslatorView final : public juce::Component,
                                 private TranslatorSession::Listener
{
public:
    static constexpr int designWidth = designSize::width;
    static constexpr int designHeight = designSize::height;

    /** Shows a file dialog; calls the completion with the chosen file, or with
        the empty file when the dialog was cancelled.
    */
    using FileDialogLauncher = std::function<void (const PresetFileDialog&, std::function<void (juce::File)>)>;

    /** The session must outlive the view. */
    explicit MidiTranslatorView (TranslatorSession&);
    ~MidiTranslatorView() override;

    TranslatorSession& getSession() noexcept { return session; }

    /** The window title for the session's preset (makeWindowTitle). */
    const juce::String& getWindowTitle() const noexcept { return windowTitle; }

    /** Called with the new title whenever it changes. */
    std::function<void (const juce::String&)> onWindowTitleChanged;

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

    /** Replaces how file dialogs are shown (tests answer them themselves). */
    void setFileDialogLauncher (FileDialogLauncher);

    /** Replaces how failures are shown (tests record them). */
    void setErrorPresenter (std::function<void (const juce::String&)>);

    VelmarrFileMenuBar& getMenuBar() noexcept { return menuBar; }
    MidiChannelFilterPanel& getChannelFilterPanel() noexcept { return channelFilterPanel; }
    MidiTranslatorTable& getTable() noexcept { return table; }
    IncomingMessagePreviewPanel& getPreviewPanel() noexcept { return previewPanel; }
    SettingsWriteNotice& getSettingsWriteNotice() noexcept { return settingsWriteNotice; }
    PanicNotice& getPanicNotice() noexcept { return panicNotice; }

    /** Releases everything (the session's Panic); the notice says what. */
    void panic();

    /** Opens the Preferences dialog; returns its window. */
    juce::DialogWindow* showPreferences();

    /** Opens File > Setlist (or brings it forward); returns its window. */
    juce::DialogWindow* showSetlist();

    /** Hands the preview what the input monitor skipped under load; the traffic
        lights call it on each look while messages flow (nothing can be skipped
        while none arrive).
    */
    void showSkippedUnderLoad();

    /** The lights of MIDI In and MIDI Out. */
    MidiTrafficLights& getTrafficLights() noexcept { return trafficLights; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The window's keys (viewKeyCommandFor): undo and redo, the File menu's
        commands, Panic, and Escape, which stops learning; the table's own keys
        from wherever the keyboard focus is.
    */
    bool keyPressed (const juce::KeyPress&) override;

private:
    void sessionStateChanged() override;
    void sessionDevicesChanged() override;
    void detectedTempoChanged (std::optional<int>) override;
    void settingsWriteProblemChanged() override;
    void skippedUnderLoadChanged() override;
    void panicked (int notesReleased) override;
    void setlistChanged() override;
    void updateTitle();

    /** The Incoming messages hint for the selected row (strokeWithoutInputHint). */
    void updateRowHint();
    void midiTraffic (const MidiMessageEvent*) override;
    void showTraffic (const TrafficLightLevels&, const std::vector<juce::String>& busyInputs);

    void wireChildren();
    void showResult (const juce::Result&);
    void launchFileDialog (const PresetFileDialog&, std::function<void (MidiTranslatorView&, juce::File)>);

    TranslatorSession& session;

    VelmarrFileMenuBar menuBar;
    MidiChannelFilterPanel channelFilterPanel;
    MidiTranslatorTable table;
    IncomingMessagePreviewPanel previewPanel;
    SettingsWriteNotice settingsWriteNotice;
    PanicNotice panicNotice;
    juce::Component::SafePointer<juce::DialogWindow> setlistWindow;

    /** Shows the skipped counts at most twice a second while they grow; runs only then. */
    struct SkippedCountsTimer final : juce::Timer
    {
        explicit SkippedCountsTimer (MidiTranslatorView& viewToUse) : view (viewToUse) {}
        void timerCallback() override
        {
            stopTimer();
            view.showSkippedUnderLoad();
        }
        MidiTranslatorView& view;
    } skippedCountsTimer { *this };
    // After the children it lights, so that it stops before they go.
    MidiTrafficLights trafficLights;

    juce::String windowTitle;
    std::shared_ptr<juce::FileChooser> fileChooser;
    FileDialogLauncher fileDialogLauncher;
    std::function<void (const juce::String&)> errorPresenter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiTranslatorView)
};

} // namespace velmarr
