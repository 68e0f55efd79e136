#pragma once

// The menu bar: the File menu, MIDI In and MIDI Out with their device menus, the
// traffic lights, the tempo readout and its pop-up, the feedback menu and Panic.

#include "devices/MidiDeviceEntry.h"
#include "menubar/MidiDeviceSelectorButton.h"
#include "menubar/PanicButton.h"
#include "menubar/TempoDisplayPanel.h"
#include "menubar/TempoRangeSliderComponent.h"
#include "table/OutputDestinationMenu.h"
#include "translation/NotePassthrough.h"
#include "translation/TempoToCcSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmarr
{

/** Where the menu bar's controls lie for a given size of the bar. */
struct MenuBarLayout
{
    juce::Rectangle<int> fileButton, helpButton, panicButton, tempoDisplay, tempoButton,
        selectToSendToggle, noteChannelButton, midiInButton, midiOutButton;

    /** The readout of the setlist: what is left between Panic and the tempo readout. */
    juce::Rectangle<int> setlistReadout;
};

/** File, Help and Panic on the left; the tempo readout, Tempo, Select to Send, Master
    Keyboard, MIDI In and MIDI Out right-aligned. What does not fit gets less
    width, from the left-most right-aligned control on.
*/
MenuBarLayout computeMenuBarLayout (int width, int height);

/** Menu item ids of the menu bar's menus (the Help ids are HelpMenuItemIds). */
enum FileMenuItemIds
{
    newPresetItemId = 1,
    openPresetItemId = 2,
    savePresetItemId = 3,
    savePresetAsItemId = 4,
    panicItemId = 8,
    preferencesItemId = 9,
    setlistItemId = 10,
    nextSongItemId = 11,
    previousSongItemId = 12
};

/** Items 101..116 of the Master Keyboard menu are channels 1..16. */
constexpr int firstNoteChannelItemId = 101;

juce::PopupMenu makeFileMenu();

/** The File menu's width: room for "Preferences…" and its key. */
constexpr int fileMenuWidth = 210;

/** The key that opens Preferences: Ctrl+Comma, Cmd+Comma on macOS. */
juce::KeyPress getPreferencesKey();

/** The key that releases every note at once (Panic): Ctrl+P, Cmd+P on macOS. */
juce::KeyPress getPanicKey();
juce::PopupMenu makeHelpMenu();
juce::PopupMenu makeNoteChannelMenu (const std::array<bool, 16>& channels);

/** The Master Keyboard menu's source items: "Every input" is 201, the inputs
    of masterKeyboardInputs() follow from 202 on, and "Rows take their notes" is 301.
*/
constexpr int everyInputItemId = 201;
constexpr int firstSourceInputItemId = 202;
constexpr int rowsTakeTheirNotesItemId = 301;

/** The Master Keyboard menu's "Send to" items (see destinationMenu) start here. */
constexpr int firstPassthroughDestinationItemId = 501;

/** The inputs the Master Keyboard menu offers as sources: the chosen MIDI inputs
    (missing ones too) and any source that is no longer among them, each marked
    selected when it is a source.
*/
std::vector<MidiDeviceEntry> masterKeyboardInputs (const std::vector<MidiDeviceEntry>& inputDevices,
                                                   const PassthroughSources& sources);

/** The channels, then which inputs it copies and whether rows take their notes. */
juce::PopupMenu makeMasterKeyboardMenu (const std::array<bool, 16>& channels,
                                        const std::vector<MidiDeviceEntry>& sourceInputs,
                                        const PassthroughSources& sources);

/** The sources after a choice in the Master Keyboard menu; nothing for any other item.
    An input is added or removed; without any left, every input is copied again.
*/
std::optional<PassthroughSources> sourcesAfterChoice (int itemId, const std::vector<MidiDeviceEntry>& sourceInputs,
                                                      PassthroughSources sources);

/** The Master Keyboard channels after the user chose channel 1..16 in the menu:
    the channel is flipped, but the last channel that is on stays on.
*/
std::array<bool, 16> toggleNoteChannel (std::array<bool, 16> channels, int channel);

/** "Master Keyboard: " and the channels that are on ("1, 3, 10"), or "All"; when
    only some inputs are copied, the one input's name or how many follow
    ("Master Keyboard: 1 · Keys", "Master Keyboard: 1 · 2 inputs"). sourceInputs
    are the entries masterKeyboardInputs() gives.
*/
juce::String makeNoteChannelButtonText (const std::array<bool, 16>& channels,
                                        const std::vector<MidiDeviceEntry>& sourceInputs = {});

//==============================================================================
/** The strip across the top of the translator view: File and Help menus, the
    tempo readout and range pop-up, Select to Send, the Master Keyboard channels
    and the two device buttons.

    It keeps no application state beyond what it shows. User actions leave it
    through the on… callbacks; the set… calls update it and never call back.
*/
class VelmarrFileMenuBar : public juce::Component
{
public:
    VelmarrFileMenuBar();

    std::function<void()> onOpenPreset;
    std::function<void()> onNewPreset;
    std::function<void()> onSavePreset;
    std::function<void()> onSavePresetAs;
    std::function<void()> onPanic;
    std::function<void()> onPreferences;
    std::function<void()> onSetlist;
    std::function<void()> onNextSong;
    std::function<void()> onPreviousSong;
    std::function<void (std::vector<juce::String>)> onInputDevicesChanged;
    std::function<void (std::vector<juce::String>)> onOutputDevicesChanged;
    std::function<void (std::array<bool, 16>)> onPassthroughChannelsChanged;
    std::function<void (PassthroughSources)> onPassthroughSourcesChanged;
    std::function<void (TempoToCcSettings)> onTempoToCcSettingsChanged;
    std::function<void()> onTempoTestRequested;
    std::function<void (juce::String)> onTempoOutputDeviceChanged;
    std::function<void (bool)> onSelectToSendChanged;
    std::function<void()> onRefreshDevicesRequested;

    //==============================================================================
    /** Sets the Master Keyboard channels; with none on, channel 1 is switched on. */
    void setPassthroughChannels (std::array<bool, 16> channels);
    void setPassthroughSources (PassthroughSources sources);
    const PassthroughSources& getPassthroughSources() const noexcept { return passthroughSources; }

    /** The Master Keyboard menu as it opens now. */
    juce::PopupMenu makeMasterKeyboardMenu() const;
    void setTempoToCcSettings (TempoToCcSettings settings);
    void setSelectToSend (bool shouldSelectToSend);
    void setDetectedTempo (std::optional<int> bpm);

    /** The setlist readout's text (see makeSetlistReadout); empty hides it. */
    void setSetlistReadout (const juce::String& text);
    void setAvailableInputDevices (std::vector<MidiDeviceEntry> devices);
    void setAvailableOutputDevices (std::vector<MidiDeviceEntry> devices);

    /** The chosen outputs that the Master Keyboard and the tempo controller may be
        sent to alone; with more than one, or one of them chosen, the Master
        Keyboard menu and the tempo pop-up offer "Send to".
    */
    void setOutputDestinations (std::vector<OutputDestination> outputs);
    void setTempoOutputDevice (juce::String device) { tempoOutputDevice = std::move (device); }

    /** Whether the Master Keyboard menu and the tempo pop-up offer "Send to". */
    bool offersDestinations() const;

    /** The tempo pop-up's content as it opens now. */

    const std::array<bool, 16>& getPassthroughChannels() const noexcept { return passthroughChannels; }
    const TempoToCcSettings& getTempoToCcSettings() const noexcept { return tempoToCc; }
    std::optional<int> getDetectedTempo() const noexcept { return detectedTempo; }

    //==============================================================================
    /** Menu results (0 when the menu was dismissed). The show… operations open a
        menu built by make…Menu() and hand its result to these.
    */
    void handleFileMenuResult (int itemId);
    void handleHelpMenuResult (int itemId);
    void handleNoteChannelMenuResult (int itemId);

    /** The content of the tempo pop-up, built from the current range and detected
        tempo, with callbacks that check that the menu bar still exists.
    */
    std::unique_ptr<TempoRangeSliderComponent> createTempoRangePopupContent();

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    juce::TextButton fileButton { "File" };
    juce::TextButton helpButton { "Help" };

    /** Within reach on stage: the same as File > Panic. */
    PanicButton panicButton;
    juce::TextButton noteChannelButton { "Master Keyboard: 1" };
    juce::TextButton tempoButton { "Tempo" };
    juce::ToggleButton selectToSendToggle { "Select to Send" };
    TempoDisplayPanel tempoDisplay;

    /** The current and the next song of the setlist; a click opens File > Setlist. */
    juce::TextButton setlistReadout;
    MidiDeviceSelectorButton midiInButton { MidiDeviceSelectorButton::SelectionMode::multiple, "MIDI In" };
    MidiDeviceSelectorButton midiOutButton { MidiDeviceSelectorButton::SelectionMode::multiple, "MIDI Out",
                                             MidiDeviceSelectorButton::Direction::output };

private:
    void showFileMenu();
    void showHelpMenu();
    void showNoteChannelMenu();
    void showTempoRangePopup();
    void showMenu (juce::PopupMenu menu, juce::Component& target, int minimumWidth,
                   void (VelmarrFileMenuBar::*handler) (int));
    void updateNoteChannelButtonText();

    std::array<bool, 16> passthroughChannels {};
    PassthroughSources passthroughSources;
    std::vector<OutputDestination> outputDestinations;
    juce::String tempoOutputDevice;
    TempoToCcSettings tempoToCc { 53, 180 };
    std::optional<int> detectedTempo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmarrFileMenuBar)
};

} // namespace velmarr
