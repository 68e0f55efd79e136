#pragma once

#include "devices/FeedbackEchoGuard.h"
#include "devices/IncomingMidiInputMonitor.h"
#include "devices/MidiOutputDeviceConnection.h"
#include "feedback/ControllerFeedback.h"
#include "persistence/AppSettings.h"
#include "persistence/AppSettingsWriter.h"
#include "session/DeviceRig.h"
#include "session/EditHistory.h"
#include "session/LearnedRows.h"
#include "session/OutputRouting.h"
#include "session/PresetDocument.h"
#include "session/Setlist.h"
#include "session/SettingsWriteProblems.h"
#include "translation/MidiClockTempoEstimator.h"
#include "translation/MidiTranslationEngine.h"
#include "translation/NotePassthrough.h"
#include "translation/TempoToCcSettings.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmarr
{

/** Velmarr without a window: the rows and their translation, the MIDI devices,
    note pass-through, tempo, presets and the settings file.

    It restores the settings and opens the chosen devices when it is created.
    A message travels from the MIDI thread (where the pass-through hook copies it
    to the Master Keyboard channels at once) to the session on the message
    thread, and from there to the output; no component takes part.

    Edits come in through its operations; what changed goes out to listeners,
    on the message thread, once the change is complete. Failures of the preset
    commands are returned as values, for the caller to show.

    Every edit of the rows, the listening channels and the Master Keyboard
    settings, and File > New and Open, is one step of its undo history; so is
    each learned gesture, however many messages it holds. A step keeps the
    state before and after it as whole values (see EditState), so whatever a
    row or the Master Keyboard settings hold comes back with it. Device
    choices, the tempo range and Select to Send are not part of the history.
*/
/** A session option (TranslatorSession::Options::feedbackAtStart), outside the
    options so that they keep a default without initialisers of their own.
*/
struct FeedbackAtStart
{
    bool tellControllers = true;
};

class TranslatorSession final
{
public:
    /** What tests replace; empty members mean the real thing. */
    struct Options
    {
        std::shared_ptr<MidiDeviceLayer> devices;      // getMidiDeviceLayer()
        std::unique_ptr<BatchTimer> batchTimer;        // the engine's 20 ms batches
        MidiTranslationEngine::Clock clock;            // the engine's millisecond counter
        std::unique_ptr<BatchTimer> settingsTimer;     // the settings writer's countdown
        MidiOutputDeviceConnection::Clock outputClock; // the automatic Note Offs' clock
        std::unique_ptr<BatchTimer> deviceTimer;       // gathers device-list changes
        std::unique_ptr<BatchTimer> followTimer;       // the Follow rows' waiting values

        /** The controller feedback's and its echo guard's clock; with one, the
            feedback's momentary "on"s end only when getFeedback().serveDeadlines() is called.
        */
        ControllerFeedback::Clock feedbackClock;

        /** The settings file restored from and written to; empty: the application's
            (getAppSettingsFile()).
        */
        juce::File settingsFile;

        /** How the settings are written; empty: to settingsFile. One that writes
            nothing leaves the file only read (the headless program unless asked
            to save).
        */
        AppSettingsWriter::Write writeSettings;

        /** Whether the controllers learn every feedback row's state as the session
            starts (they do); not where a preset opened at once tells them anyway
            (the headless program's), so that they learn it once.
        */
        FeedbackAtStart feedbackAtStart;
    };

    /** How long device-list changes are gathered before the devices are looked at
        again, so that a loose connector cannot keep the message thread busy.
    */
    static constexpr int deviceChangeDelayMs = DeviceRig::deviceChangeDelayMs;

    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The rows, the selected or learning row, the listening or Master Keyboard
            channels, the tempo range, Select to Send or the current preset.
        */
        virtual void sessionStateChanged() {}

        /** The device lists or the choice of devices. */
        virtual void sessionDevicesChanged() {}

        /** The tempo detected from incoming MIDI clock. */
        virtual void detectedTempoChanged (std::optional<int>) {}

        /** Saving Velmarr's own files (the settings, the window placement) began
            or stopped failing: see getSettingsWriteProblem().
        */
        virtual void settingsWriteProblemChanged() {}

        /** The input monitor superseded or lost messages since this was last
            called (its counts grew); told after the message that came next.
        */
        virtual void skippedUnderLoadChanged() {}
        /** A Panic released everything; notesReleased notes were ended with their own Note Off. */
        virtual void panicked (int /*notesReleased*/) {}
        /** MIDI came in or went out: the incoming message (nullptr for a clock
            tick or what the session sent by itself, such as Panic). The devices'
            traffic flags say which ones were busy.
        */
        virtual void midiTraffic (const MidiMessageEvent*) {}

        /** The setlist's songs, their files or which song plays changed. */
        virtual void setlistChanged() {}
    };

    /** What an undo step puts back, and where saving Velmarr's own files fails. */
    using EditState = velmarr::EditState;
    using SettingsWriteProblem = velmarr::SettingsWriteProblem;

    explicit TranslatorSession (Options = {});

    /** Closes the inputs first, so nothing arrives while the rest goes; writes
        the last settings; releases the notes it started on the output.
    */
    ~TranslatorSession();

    void addListener (Listener*);
    void removeListener (Listener*);

    //==============================================================================
    /** One classified incoming message, on the message thread, as the input
        monitor delivers it; passedThrough says whether the MIDI thread copied it.
    */
    void handleIncomingEvent (MidiMessageEvent event, bool passedThrough, int answeredRow = -1);

    /** One Timing Clock that arrived at timeMs: feeds the estimator, sends the
        tempo controller when it changed and reports a changed tempo.
    */
    void handleClockTick (double timeMs);

    //==============================================================================
    void selectRow (int row);
    void learnClicked (int row);
    void setOutputType (const std::vector<int>& rows, MidiMessageType type);

    /** Makes the rows switch songs instead of sending a message (nothing: they send their message again). */
    void setSetlistAction (const std::vector<int>& rows, std::optional<SetlistAction> action);

    /** Does what a row's setlist action says: the next, previous or numbered song. */
    bool performSetlistAction (const SetlistAction&);
    void applyOutputValueEdits (const std::vector<OutputValueEdit>& edits);
    void applyOutputChannelEdits (const std::vector<OutputChannelEdit>& edits);

    /** Sends the rows to one named output, or to every chosen output (empty). */
    void setOutputDevice (const std::vector<int>& rows, const juce::String& device);

    /** Gives each listed row its shaping. */
    void applyOutputShapingEdits (const std::vector<OutputShapingEdit>& edits);
    void removeStrokes (const std::vector<int>& rows);

    /** How the rows respond to their input: After the stroke, At once or Follow. */
    void setResponseMode (const std::vector<int>& rows, ResponseMode mode);

    /** How long the rows' output notes last: automatic or while held. */
    void setNoteLength (const std::vector<int>& rows, NoteLength length);

    /** How the rows read their input: absolute or one of the relative encodings. */
    void setInputMode (const std::vector<int>& rows, InputMode mode);

    /** The speed of the relative rows among them: 1, 2 or 4. */
    void setRelativeSpeed (const std::vector<int>& rows, int speed);

    /** Pickup on or off for the rows (it acts on absolute controller rows). */
    void setPickup (const std::vector<int>& rows, bool pickup);

    /** Whether the row waits for its control to reach its output's value. */
    bool isWaitingForPickup (int row) const noexcept { return engine.isWaitingForPickup (row); }

    /** Gives the rows the feedback settings (one undo step). */
    void setFeedback (const std::vector<int>& rows, const FeedbackSettings& settings);

    /** Gives the rows the stroke message that best fits the event as their input. */
    void assignInputFromMessage (const std::vector<int>& rows, MidiMessageEvent event);

    /** Stops learning, wherever it is under way. */
    void stopLearning();

    /** Channel 1..16; anything else is ignored. */
    void setListeningChannel (int channel, bool on);
    void setPassthroughChannels (const std::array<bool, 16>& channels);

    /** The inputs the Master Keyboard copies (none: every input) and whether rows take their notes. */
    void setPassthroughSources (const PassthroughSources& sources);
    void setTempoToCcSettings (TempoToCcSettings settings);

    /** The one output the tempo controller goes to (empty: every chosen output). */
    void setTempoOutputDevice (const juce::String& device);
    const juce::String& getTempoOutputDevice() const noexcept { return tempoOutputDevice; }
    void setSelectToSend (bool on);

    /** Whether the user has been told that closing the window leaves Velmarr
        running in the tray; kept in the settings file, so it is said once.
    */
    bool wasToldAboutTray() const noexcept { return toldAboutTray; }
    void noteToldAboutTray();

    /** Sends the tempo controller now and twice more, a second apart; nothing without a tempo. */
    void sendTempoTest();

    //==============================================================================
    /** The inputs to open (the MIDI In choice); they are opened at once. */
    void chooseInputDevices (std::vector<juce::String> identifiers);

    /** The output to use (empty: none); pending Note Offs go to the old one first. */
    void chooseOutputDevice (juce::String identifier);

    /** The outputs to use, in order (none: empty); what sounds on one that goes is released there first. */
    void chooseOutputDevices (std::vector<juce::String> identifiers);

    /** The names of the chosen outputs, present or missing, in order, each once:
        what a row, the Master Keyboard or the tempo controller may be sent to.
    */
    std::vector<juce::String> getChosenOutputNames() const;

    /** Whether a chosen output of that name is open; empty (every chosen output) always is. */
    bool isOutputPresent (const juce::String& device) const;

    /** Reads the device lists again and tells the listeners. */
    void refreshDevices();

    /** A device was plugged in or pulled out (the device layer says so): the
        devices are looked at again deviceChangeDelayMs later, once for all the
        changes that come meanwhile.
    */
    void deviceListChanged();

    /** Opens the chosen devices that are present and not open, closes the open
        inputs that are gone (releasing what they left sounding), follows a
        chosen device that came back under another identifier, and tells the
        listeners.
    */
    void reconcileDevices();

    /** Every device present, and every chosen one that is missing, marked so. */
    std::vector<MidiDeviceEntry> getInputDevices() const;
    std::vector<MidiDeviceEntry> getOutputDevices() const;

    //==============================================================================
    /** Releases everything at once, on every chosen output: a Note Off for
        every note sounding through pass-through, every held or latched note of
        the rows and every pending automatic Note Off, then All Notes Off
        (controller 123) and sustain off (controller 64 at 0) on all 16
        channels. Returns how many notes it ended with their own Note Off.
    */
    int panic();

    /** Whether anything was sent on any chosen output since the last call (the MIDI Out light). */
    bool takeOutputTraffic();

    /** What a Panic that released the given number of notes says it did. */
    static juce::String describePanic (int notesReleased);

    //==============================================================================
    /** How learned rows are set up; kept in the settings file, not part of the undo history. */
    const Preferences& getPreferences() const noexcept { return preferences; }
    void setPreferences (const Preferences&);

    //==============================================================================
    /** Empty rows and no current preset; the channels and devices stay. */
    void newPreset();

    /** Reads the preset; on success it becomes the current one. A failure changes nothing. */
    juce::Result openPreset (const juce::File& file);

    /** Writes the preset to the file, with the preset extension added when missing;
        on success that becomes the current preset.
    */
    juce::Result savePreset (const juce::File& file);

    /** The current preset's full path, or empty. */
    const juce::String& getCurrentPresetPath() const noexcept { return document.getPath(); }

    /** The current preset's file name without the preset extension, or empty. */
    juce::String getPresetName() const;

    /** Whether the rows or listening channels differ from the current preset's
        file (without one: from what New left). Undoing back to the state that
        was opened or saved reads as unmodified again.
    */
    bool isModified() const;

    //==============================================================================
    /** The songs of the set, read ahead, and which one plays. Kept in the settings file. */
    const Setlist& getSetlist() const noexcept { return setlist; }
    void setSetlistFiles (const std::vector<juce::File>&);
    void addToSetlist (const std::vector<juce::File>&, std::optional<int> position = std::nullopt);
    void removeFromSetlist (const std::vector<int>& indices);
    bool moveInSetlist (int from, int to);

    /** Plays the song at this position of the setlist (see Setlist): its rows
        replace the current ones from memory, reading no file. Notes are kept
        whole: latched notes end now, "While held" notes end when their input is
        let go, automatic Note Offs go out on time, pass-through is untouched.
        Unsaved changes of the song that played are kept with it (or, for a
        preset outside the setlist, in getEditsOutsideSetlist()). The undo
        history starts afresh. False, changing nothing, for a missing song or a
        position out of range.
    */
    bool switchToSong (int index);

    /** The next or previous song that is not missing; false at either end. */
    bool nextSong();
    bool previousSong();

    /** Reads again the setlist's files that changed on disk (on a later turn of
        the message loop when asked from a switch, which reads nothing itself).
    */
    void refreshSetlistFiles();

    /** Whether a song other than the one playing, or a preset outside the
        setlist, holds unsaved changes.
    */
    bool hasKeptEdits() const { return setlist.hasKeptEdits() || ! editsOutsideSetlist.empty(); }

    /** The unsaved changes of presets outside the setlist that a switch left. */
    const std::vector<std::pair<juce::File, PresetState>>& getEditsOutsideSetlist() const noexcept { return editsOutsideSetlist; }

    /** Writes every kept change to its preset file; fails (keeping what could
        not be written) when a file cannot be written.
    */
    juce::Result saveKeptEdits();
    void discardKeptEdits();

    /** Whether this Program Change switches the setlist (see Preferences);
        safe on a MIDI thread.
    */
    bool isSetlistSwitch (const MidiMessageEvent&) const noexcept;

    //==============================================================================
    /** Takes back the latest step, or does again the latest step taken back;
        false when there is none. A gesture under way ends first. The listeners
        hear of the change and the settings are written as after any edit.
    */
    bool undo();
    bool redo();
    bool canUndo() const { return history.canUndo(); }
    bool canRedo() const { return history.canRedo(); }

    /** The steps, for tests and diagnostics. */
    juce::UndoManager& getUndoManager() noexcept { return history.getUndoManager(); }

    /** The state that undo steps record, as it is now. */
    EditState captureEditState() const;

    //==============================================================================
    /** The settings as they would be written now. */
    AppSettings captureAppSettings() const;

    /** Writes the settings now if a change is unwritten, and waits for it. */
    void flushSettings();

    AppSettingsWriter& getSettingsWriter() noexcept { return *settingsWriter; }

    /** Takes note of how a write of one of Velmarr's own files went: the settings
        writer's results come here, and the window's placement writes should too.
        The listeners hear once when writing starts to fail, however often it
        fails again (each change is still tried), and once when every file that
        failed has been written again. Message thread.
    */
    void noteSettingsWrite (const juce::File& file, const juce::Result& result);

    /** The folder and reason of a file whose latest write failed (the settings
        file's, if that is one of them); nothing while every write works.
    */
    std::optional<SettingsWriteProblem> getSettingsWriteProblem() const;

    //==============================================================================
    const MidiTranslatorModel& getModel() const noexcept { return engine.getModel(); }
    const std::array<bool, 16>& getListeningChannels() const noexcept { return engine.getListeningChannels(); }
    std::array<bool, 16> getPassthroughChannels() const noexcept { return passthrough.getChannels(); }
    const PassthroughSources& getPassthroughSources() const noexcept { return passthrough.getSources(); }
    const TempoToCcSettings& getTempoToCcSettings() const noexcept { return tempoEstimator.getSettings(); }
    bool isSelectToSendOn() const noexcept { return engine.isSelectToSendOn(); }
    std::optional<int> getDetectedTempo() const noexcept { return tempoEstimator.getCurrentTempo(); }

    /** The parts, for tests and diagnostics. */
    MidiTranslationEngine& getEngine() noexcept { return engine; }
    IncomingMidiInputMonitor& getInputMonitor() noexcept { return inputMonitor; }
    MidiOutputDeviceConnection& getOutputConnection() noexcept { return rig.getOutputConnection(); }
    ControllerFeedback& getFeedback() noexcept { return feedback; }
    const ControllerFeedback& getFeedback() const noexcept { return feedback; }
    FeedbackEchoGuard& getEchoGuard() noexcept { return echoGuard; }
    DeviceRig& getDeviceRig() noexcept { return rig; }
    const OutputRouting& getOutputRouting() const noexcept { return routing; }
    const EditHistory& getEditHistory() const noexcept { return history; }
    const MidiClockTempoEstimator& getTempoEstimator() const noexcept { return tempoEstimator; }

private:
    /** Records the edit just made, whose state before it was `before`, as one step. */
    bool recordStep (EditState before, EditKind, const juce::String& name);

    /** Records a learned message: a new gesture starts a step, a message that
        extends the gesture under way joins that gesture's step.
    */
    void recordGestureStep (EditState before, bool startsGesture);

    /** Puts back what an undo step recorded, as much of it as its kind concerns. */
    void applyEditState (const EditState&, EditKind);

    /** Notes how the state restored from the settings stands to its preset file. */
    void noteRestoredDocument();

    void restoreAppSettings (const juce::File& settingsFile);
    void applyPresetState (const PresetState&);
    PresetState capturePresetState() const;

    /** A change is complete: the listeners hear of it and the settings will be written. */
    void stateChanged();

    /** The rows changed: toggles that no longer apply end, and the MIDI thread
        gets the rows' inputs for "rows take their notes".
    */
    void rowsChanged();
    void devicesChanged();
    void outputsChosen();

    /** Tells the listeners that MIDI went out without coming in. */
    void trafficFlowed();

    /** Sends a Note Off for every note the inputs have sounding through
        pass-through and a sustain off where they hold the pedal down, and
        ends every latched and held note of the rows (Panic).
    */
    int releaseSoundingNotes();
    int release (SoundingNotes&);

    /** A gesture has just started to fill the row, or added to its stroke:
        the preferences give it its response, note length and input.
    */
    void applyPreferencesToLearnedRow (int row, bool startsGesture);

    /** Wires the feedback to the translation and the inputs, and sends the
        controllers every feedback row's state.
    */
    void startFeedback (bool tellControllers);

    /** Quitting: ends the latched and held notes, and switches the feedback
        LEDs off unless the preferences keep them.
    */
    void releaseLatchedNotesAtQuit();

    /** The row's input came from the input with this tag: the row remembers its
        name (for the feedback), when the tag names one.
    */
    void rememberInputDevice (int row, juce::uint64 inputTag);
    void rememberInputDevice (int row, const MidiMessageEvent& event) { rememberInputDevice (row, event.inputTag); }

    /** What pass-through has sounding, released on the outputs it plays on. */
    int releasePassthroughNotes();

    /** Takes the Master Keyboard's sources; a change of its output first
        releases what it has sounding on the old one.
    */
    void applyPassthroughSources (const PassthroughSources&);

    // First, so that it goes last: the notes its output connection started are
    // released before the device closes, after everything that sends to it is gone.
    DeviceRig rig;
    OutputRouting routing { rig };
    juce::String tempoOutputDevice;

    /** The Master Keyboard channels, read by the MIDI-thread hook and by the
        message-thread fallback alike.
    */
    NotePassthrough passthrough;
    MidiClockTempoEstimator tempoEstimator;
    MidiTranslationEngine engine;

    /** The rows' states sent back to the controllers, on outputs of their own. */
    FeedbackEchoGuard echoGuard;
    ControllerFeedback feedback;

    /** What the message-thread pass-through (of messages the MIDI thread did
        not pass) has sounding.
    */
    SoundingNotes fallbackNotes;

    PresetDocument document;
    EditHistory history;
    SettingsWriteProblems writeProblems;
    juce::ListenerList<Listener> listeners;
    juce::uint64 skippedUnderLoadSeen = 0; // the monitor's superseded and lost counts, last told

    Setlist setlist;
    std::vector<std::pair<juce::File, PresetState>> editsOutsideSetlist;
    std::atomic<juce::uint64> setlistSwitchTag { 0 }; // the input whose Program Changes switch songs, or 0
    std::atomic<int> setlistSwitchChannel { 1 };

    /** Reads the setlist's changed files once the switch that asked is over. */
    struct DeferredRefresh final : juce::AsyncUpdater
    {
        explicit DeferredRefresh (TranslatorSession& s) : session (s) {}
        ~DeferredRefresh() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { session.refreshSetlistFiles(); }
        TranslatorSession& session;
    };

    DeferredRefresh deferredRefresh { *this };

    void setlistChanged();
    void applySetlistSwitchPreference();
    void keepEditsOfCurrentPreset();

    // After the rig, so that it stops before the output connection goes.
    IncomingMidiInputMonitor inputMonitor;

    // Last, so that it is destroyed first, while the state it captures still exists.
    std::unique_ptr<AppSettingsWriter> settingsWriter;
    bool toldAboutTray = false;
    Preferences preferences;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TranslatorSession)
};

} // namespace velmarr
