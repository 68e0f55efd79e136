/*
 * Lays out and drives the application's top bar: File and Help menus, Panic, the incoming-tempo
 * readout, the tempo range pop-up, the Select to Send toggle, the Master Keyboard menu, the MIDI
 * input and output buttons, and a setlist readout that appears only when given text. The free
 * functions build menus, compute geometry and apply a menu choice to a value without touching any
 * component. VelmarrFileMenuBar keeps the current channels, sources, tempo settings and
 * destinations and feeds them to those functions each time a menu or pop-up opens. A user choice
 * updates the bar's own copy first, then reports it through the matching std::function, which may
 * be empty.
 */
#include "VelmarrFileMenuBar.h"

#include "dialogs/HelpDialogs.h"
#include "dialogs/PopupCleanup.h"
#include "look/AppTheme.h"
#include "view/PanicShortcut.h"

#include <algorithm>

namespace velmarr
{

// Places the controls in a fixed order: File, Help and Panic from the left, then the device
// buttons and tempo controls from the right, with the setlist readout filling the gap between.
// Each width is taken from a shared budget, so when the bar is too narrow, the controls placed
// last shrink, down to zero.
MenuBarLayout computeMenuBarLayout (int width, int height)
{
    const auto top = 5;
    // A 5-pixel margin above and below; a bar shorter than 10 pixels gives controls of height
    // zero, not negative.
    const auto controlHeight = juce::jmax (height - 10, 0);
    const auto usableWidth = juce::jmax (width - 16, 0);
    const auto left = 8;

    MenuBarLayout layout;
    auto rest = usableWidth;

    // Takes up to the wanted width from what is left.
    const auto take = [&rest] (int wanted) {
        const auto taken = juce::jmin (wanted, rest);
        rest -= taken;
        return taken;
    };

    // At width 1200: File is 66 and Help is 66, with gaps of 6, and Panic is 72, leaving rest =
    // 1184 - 216 = 968 for everything else.
    auto x = left;
    const auto fileWidth = take (66);
    layout.fileButton = { x, top, fileWidth, controlHeight };
    x += fileWidth + take (6);
    const auto helpWidth = take (66);
    layout.helpButton = { x, top, helpWidth, controlHeight };
    x += helpWidth + take (6);
    layout.panicButton = { x, top, take (72), controlHeight };

    // The device buttons give way first, so that the tempo controls, Select to
    // Send and Master Keyboard (555 pixels with their gaps) and a gap after Panic
    // keep their widths.
    const auto deviceWidth = juce::jlimit (170, 240, juce::jmin (rest / 4, (rest - 563) / 2));

    // From the right end leftwards, each control followed by a gap of 8.
    auto right = left + usableWidth;
    // Moves right leftwards past the control and then, if asked, past an 8-pixel gap. Both come
    // out of the budget, so gaps vanish too when space runs out.
    const auto placeFromRight = [&] (int wanted, bool gapAfter) {
        const auto w = take (wanted);
        right -= w;
        const juce::Rectangle<int> bounds (right, top, w, controlHeight);

        if (gapAfter)
            right -= take (8);

        return bounds;
    };

    // MIDI Out is placed first, so it is the last to lose width; the tempo readout, placed last,
    // is the first.
    layout.midiOutButton = placeFromRight (deviceWidth, true);
    layout.midiInButton = placeFromRight (deviceWidth, true);
    layout.noteChannelButton = placeFromRight (205, true);
    layout.selectToSendToggle = placeFromRight (132, true);
    layout.tempoButton = placeFromRight (90, true);
    layout.tempoDisplay = placeFromRight (88, false);

    // The readout keeps 12 pixels clear on each side and collapses to width zero when Panic and
    // the tempo readout are closer than 24. At width 1200 it gets 233 - 12 - 236 = -15, clamped to
    // 0.
    const auto readoutLeft = layout.panicButton.getRight() + 12;
    layout.setlistReadout = { readoutLeft, top, juce::jmax (0, layout.tempoDisplay.getX() - 12 - readoutLeft), controlHeight };
    return layout;
}

juce::PopupMenu makeFileMenu()
{
    // Each entry shows its shortcut as text only. The keys themselves are handled elsewhere; the
    // menu does not register them.
    const auto item = [] (int id, const juce::String& text, juce::KeyPress key) {
        juce::PopupMenu::Item entry (text);
        entry.itemID = id;
        entry.shortcutKeyDescription = key.getTextDescriptionWithIcons();
        return entry;
    };

    const auto command = juce::ModifierKeys::commandModifier;
    const auto shiftCommand = juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier;

    juce::PopupMenu menu;
    menu.addItem (item (newPresetItemId, "New", juce::KeyPress ('n', command, 0)));
    menu.addSeparator();
    menu.addItem (item (openPresetItemId, "Open", juce::KeyPress ('o', command, 0)));
    menu.addItem (item (savePresetItemId, "Save", juce::KeyPress ('s', command, 0)));
    menu.addItem (item (savePresetAsItemId, "Save As", juce::KeyPress ('s', shiftCommand, 0)));
    menu.addSeparator();
    // No shortcut: a default KeyPress is passed, and its description is used as the shortcut text.
    menu.addItem (item (setlistItemId, juce::String (juce::CharPointer_UTF8 ("Setlist\xe2\x80\xa6")), {}));
    menu.addItem (item (nextSongItemId, "Next song", juce::KeyPress (juce::KeyPress::pageDownKey, command, 0)));
    menu.addItem (item (previousSongItemId, "Previous song", juce::KeyPress (juce::KeyPress::pageUpKey, command, 0)));
    menu.addSeparator();
    // Preferences and Panic take their keys from the same functions used elsewhere, so menu text
    // and handling cannot drift apart.
    menu.addItem (item (preferencesItemId, juce::String (juce::CharPointer_UTF8 ("Preferences\xe2\x80\xa6")), getPreferencesKey()));
    menu.addSeparator();
    menu.addItem (item (panicItemId, "Panic", getPanicKey()));
    return menu;
}

juce::KeyPress getPreferencesKey()
{
    return juce::KeyPress (',', juce::ModifierKeys::commandModifier, 0);
}

juce::KeyPress getPanicKey()
{
    return panicShortcut::getKey();
}

juce::PopupMenu makeHelpMenu()
{
    juce::PopupMenu menu;
    menu.addItem (userManualItemId, "User Manual");
    menu.addSeparator();
    menu.addItem (aboutItemId, "About");
    menu.addItem (licenseAgreementItemId, "Licence Agreement");
    return menu;
}

juce::PopupMenu makeNoteChannelMenu (const std::array<bool, 16>& channels)
{
    juce::PopupMenu menu;

    // Item ids run from firstNoteChannelItemId for channel 1 to firstNoteChannelItemId + 15 for
    // channel 16, with ticks taken from the array; handleNoteChannelMenuResult reverses this
    // mapping.
    for (int channel = 1; channel <= 16; ++channel)
        menu.addItem (firstNoteChannelItemId + channel - 1, "Channel " + juce::String (channel), true,
                      channels[(size_t) channel - 1]);

    return menu;
}

// Lists the inputs the Copy from section offers. Selected devices with an identifier come first,
// in device order, each ticked if it is already a source. Then every source not among them is
// added as missing, with no name, so a limit on a device that is no longer selected can still be
// seen and removed.
std::vector<MidiDeviceEntry> masterKeyboardInputs (const std::vector<MidiDeviceEntry>& inputDevices,
                                                   const PassthroughSources& sources)
{
    const auto isSource = [&sources] (const juce::String& identifier) {
        return std::find (sources.identifiers.begin(), sources.identifiers.end(), identifier) != sources.identifiers.end();
    };

    std::vector<MidiDeviceEntry> entries;

    for (const auto& device : inputDevices)
        if (device.selected && device.identifier.isNotEmpty())
            entries.push_back ({ device.identifier, device.name, isSource (device.identifier), device.missing });

    for (const auto& identifier : sources.identifiers)
        if (std::none_of (entries.begin(), entries.end(), [&] (const MidiDeviceEntry& e) { return e.identifier == identifier; }))
            entries.push_back ({ identifier, {}, true, true });

    return entries;
}

juce::PopupMenu makeMasterKeyboardMenu (const std::array<bool, 16>& channels,
                                        const std::vector<MidiDeviceEntry>& sourceInputs,
                                        const PassthroughSources& sources)
{
    auto menu = makeNoteChannelMenu (channels);
    menu.addSeparator();
    menu.addSectionHeader ("Copy from");
    // An empty identifier list is the "every input" state, so this item is ticked exactly when no
    // input is picked.
    menu.addItem (everyInputItemId, "Every input", true, sources.identifiers.empty());

    for (size_t i = 0; i < sourceInputs.size(); ++i)
    {
        const auto& input = sourceInputs[i];
        auto text = getDisplayName (input);

        if (input.missing)
            text << " (missing)";

        // Input ids follow the entry order from masterKeyboardInputs; sourcesAfterChoice must
        // receive a list built the same way for the ids to resolve.
        menu.addItem (firstSourceInputItemId + (int) i, text, true, input.selected);
    }

    menu.addSeparator();
    menu.addItem (rowsTakeTheirNotesItemId, "Rows take their notes", true, sources.skipMapped);
    return menu;
}

// Applies one Copy from choice to a copy of the sources. It returns nullopt for an id that is not
// one of these items, so the caller can try the id as a channel instead. Picking an input toggles
// it in or out of the list; removing the last one leaves the list empty, which means every input
// again.
std::optional<PassthroughSources> sourcesAfterChoice (int itemId, const std::vector<MidiDeviceEntry>& sourceInputs,
                                                      PassthroughSources sources)
{
    if (itemId == everyInputItemId)
    {
        sources.identifiers.clear();
        return sources;
    }

    if (itemId == rowsTakeTheirNotesItemId)
    {
        sources.skipMapped = ! sources.skipMapped;
        return sources;
    }

    const auto index = itemId - firstSourceInputItemId;

    if (index < 0 || index >= (int) sourceInputs.size())
        return std::nullopt;

    const auto& identifier = sourceInputs[(size_t) index].identifier;
    auto& identifiers = sources.identifiers;

    if (const auto found = std::find (identifiers.begin(), identifiers.end(), identifier); found != identifiers.end())
        identifiers.erase (found);
    else
        identifiers.push_back (identifier);

    return sources;
}

// Flips one channel, but never leaves all sixteen off: if the channel was the only one on, it is
// turned back on, so the call returns the array unchanged. Channels outside 1 to 16 change
// nothing.
std::array<bool, 16> toggleNoteChannel (std::array<bool, 16> channels, int channel)
{
    if (channel < 1 || channel > 16)
        return channels;

    auto& flag = channels[(size_t) channel - 1];
    flag = ! flag;

    if (std::none_of (channels.begin(), channels.end(), [] (bool on) { return on; }))
        flag = true;

    return channels;
}

// For example, channels 1 and 10 with one source named Keys give "Master Keyboard: 1, 10", the
// separator, then "Keys". Two sources give the count followed by " inputs", and no source gives
// only the channel part. All sixteen channels show "All".
juce::String makeNoteChannelButtonText (const std::array<bool, 16>& channels,
                                        const std::vector<MidiDeviceEntry>& sourceInputs)
{
    juce::StringArray numbers;

    for (int channel = 1; channel <= 16; ++channel)
        if (channels[(size_t) channel - 1])
            numbers.add (juce::String (channel));

    auto text = "Master Keyboard: " + (numbers.size() == 16 ? juce::String ("All") : numbers.joinIntoString (", "));
    std::vector<MidiDeviceEntry> sources;

    for (const auto& entry : sourceInputs)
        if (entry.selected)
            sources.push_back (entry);

    // A limit the button does not show would leave the player wondering why some keys are silent.
    if (sources.empty())
        return text;

    const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));

    if (sources.size() > 1)
        return text + dot + juce::String ((int) sources.size()) + " inputs";

    // A source added only because it is listed has no name, so "1 input" stands in for it. A name
    // longer than 24 characters is cut to 23 and followed by the appended mark.
    const auto name = sources.front().name.isNotEmpty() ? sources.front().name : juce::String ("1 input");
    return text + dot + (name.length() > 24 ? name.substring (0, 23) + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6")) : name);
}

//==============================================================================
VelmarrFileMenuBar::VelmarrFileMenuBar()
{
    for (auto* button : { &fileButton, &helpButton })
    {
        button->setColour (juce::TextButton::buttonColourId, colours::raisedFill);
        button->setColour (juce::TextButton::buttonOnColourId, colours::raisedFill);
        button->setColour (juce::TextButton::textColourOffId, colours::text);
        button->setColour (juce::TextButton::textColourOnId, colours::text);
        addAndMakeVisible (*button);
    }

    fileButton.onClick = [this] { showFileMenu(); };
    helpButton.onClick = [this] { showHelpMenu(); };

    panicButton.setTooltip ("Release every note now (" + getPanicKey().getTextDescriptionWithIcons() + ")");
    panicButton.onClick = [this] {
        if (onPanic != nullptr)
            onPanic();
    };
    addAndMakeVisible (panicButton);

    // Starts with only channel 1 on, which keeps the rule that at least one channel is always set.
    passthroughChannels = {};
    passthroughChannels[0] = true;

    for (auto* button : { &noteChannelButton, &tempoButton })
    {
        button->setColour (juce::TextButton::buttonColourId, colours::controlFill);
        button->setColour (juce::TextButton::buttonOnColourId, colours::controlFill);
        button->setColour (juce::TextButton::textColourOffId, colours::text);
        button->setColour (juce::TextButton::textColourOnId, colours::text);
    }

    noteChannelButton.onClick = [this] { showNoteChannelMenu(); };
    addAndMakeVisible (noteChannelButton);
    updateNoteChannelButtonText();

    tempoButton.onClick = [this] { showTempoRangePopup(); };
    addAndMakeVisible (tempoButton);

    selectToSendToggle.onClick = [this] {
        if (onSelectToSendChanged)
            onSelectToSendChanged (selectToSendToggle.getToggleState());
    };
    addAndMakeVisible (selectToSendToggle);

    addAndMakeVisible (tempoDisplay);

    // Shown only with a setlist, so that the bar looks as it did without one.
    setlistReadout.setColour (juce::TextButton::buttonColourId, colours::windowBackground);
    setlistReadout.setColour (juce::TextButton::textColourOffId, colours::text);
    addChildComponent (setlistReadout);

    midiInButton.onSelectionChanged = [this] (std::vector<juce::String> identifiers) {
        if (onInputDevicesChanged)
            onInputDevicesChanged (std::move (identifiers));
    };
    // Both device buttons share one refresh callback, so a refresh from either reloads both lists.
    midiInButton.onRefreshRequested = [this] {
        if (onRefreshDevicesRequested)
            onRefreshDevicesRequested();
    };
    addAndMakeVisible (midiInButton);

    midiOutButton.onSelectionChanged = [this] (std::vector<juce::String> identifiers) {
        if (onOutputDevicesChanged)
            onOutputDevicesChanged (std::move (identifiers));
    };
    midiOutButton.onRefreshRequested = [this] {
        if (onRefreshDevicesRequested)
            onRefreshDevicesRequested();
    };
    addAndMakeVisible (midiOutButton);

    tempoDisplay.setTooltip ("The tempo of the MIDI clock coming in");
    tempoButton.setTooltip ("The tempo range sent as controller 127 on channel 10, and a test send");
    selectToSendToggle.setTooltip ("When on, selecting a row sends its output message");
    noteChannelButton.setTooltip ("The output channels that receive a copy of the notes you play");
    midiInButton.setTooltip ("The MIDI devices Velmarr listens to");
    midiOutButton.setTooltip ("The MIDI device Velmarr sends to");
}

//==============================================================================
void VelmarrFileMenuBar::setPassthroughChannels (std::array<bool, 16> channels)
{
    // An all-off array from outside is turned into channel 1 only, the same rule toggleNoteChannel
    // keeps.
    if (std::none_of (channels.begin(), channels.end(), [] (bool on) { return on; }))
        channels[0] = true;

    passthroughChannels = channels;
    updateNoteChannelButtonText();
}

void VelmarrFileMenuBar::setPassthroughSources (PassthroughSources sources)
{
    passthroughSources = std::move (sources);
    updateNoteChannelButtonText();
}

juce::PopupMenu VelmarrFileMenuBar::makeMasterKeyboardMenu() const
{
    auto menu = velmarr::makeMasterKeyboardMenu (passthroughChannels,
                                                 masterKeyboardInputs (midiInButton.getDevices(), passthroughSources),
                                                 passthroughSources);

    // The Send to submenu uses its own id range, firstPassthroughDestinationItemId, so its results
    // can be told apart from channel and input ids.
    if (offersDestinations())
    {
        menu.addSeparator();
        menu.addSubMenu ("Send to", destinationMenu::make (outputDestinations, passthroughSources.outputDevice,
                                                           firstPassthroughDestinationItemId));
    }

    return menu;
}

void VelmarrFileMenuBar::setOutputDestinations (std::vector<OutputDestination> outputs)
{
    outputDestinations = std::move (outputs);
}

// Destinations are offered when there is more than one output to pick from, or when a specific
// device has already been picked for either use, so that the pick can still be seen and changed.
bool VelmarrFileMenuBar::offersDestinations() const
{
    return outputDestinations.size() > 1 || passthroughSources.outputDevice.isNotEmpty() || tempoOutputDevice.isNotEmpty();
}

void VelmarrFileMenuBar::setTempoToCcSettings (TempoToCcSettings settings)
{
    tempoToCc = settings;
}

void VelmarrFileMenuBar::setSelectToSend (bool shouldSelectToSend)
{
    selectToSendToggle.setToggleState (shouldSelectToSend, juce::dontSendNotification);
}

// The value is kept as well as shown, because the tempo pop-up reads it when it opens, to enable
// or disable Test.
void VelmarrFileMenuBar::setDetectedTempo (std::optional<int> bpm)
{
    detectedTempo = bpm;
    tempoDisplay.setTempo (bpm);
}

void VelmarrFileMenuBar::setAvailableInputDevices (std::vector<MidiDeviceEntry> devices)
{
    midiInButton.setDevices (std::move (devices));
    updateNoteChannelButtonText(); // the limit names an input
}

void VelmarrFileMenuBar::setAvailableOutputDevices (std::vector<MidiDeviceEntry> devices)
{
    midiOutButton.setDevices (std::move (devices));
}

//==============================================================================
void VelmarrFileMenuBar::showMenu (juce::PopupMenu menu, juce::Component& target, int minimumWidth,
                                   void (VelmarrFileMenuBar::*handler) (int))
{
    // Shared by the three drop-down menus. A result of 0, meaning the menu was dismissed, is not
    // passed on. The SafePointer keeps a late result from reaching a bar that has already been
    // deleted.
    menu.setLookAndFeel (&getLookAndFeel());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target).withMinimumWidth (minimumWidth).withStandardItemHeight (30),
                        [safeThis = juce::Component::SafePointer<VelmarrFileMenuBar> (this), handler] (int result) {
                            repaintAfterPopup (safeThis.getComponent());

                            if (safeThis != nullptr && result != 0)
                                (safeThis.getComponent()->*handler) (result);
                        });
}

void VelmarrFileMenuBar::showFileMenu()
{
    showMenu (makeFileMenu(), fileButton, fileMenuWidth, &VelmarrFileMenuBar::handleFileMenuResult);
}

void VelmarrFileMenuBar::showHelpMenu()
{
    showMenu (makeHelpMenu(), helpButton, 132, &VelmarrFileMenuBar::handleHelpMenuResult);
}

void VelmarrFileMenuBar::showNoteChannelMenu()
{
    showMenu (makeMasterKeyboardMenu(), noteChannelButton, 205, &VelmarrFileMenuBar::handleNoteChannelMenuResult);
}

void VelmarrFileMenuBar::handleFileMenuResult (int itemId)
{
    const auto call = [] (const std::function<void()>& callback) {
        if (callback)
            callback();
    };

    switch (itemId)
    {
        case newPresetItemId: call (onNewPreset); break;
        case openPresetItemId: call (onOpenPreset); break;
        case savePresetItemId: call (onSavePreset); break;
        case savePresetAsItemId: call (onSavePresetAs); break;
        case panicItemId: call (onPanic); break;
        case preferencesItemId: call (onPreferences); break;
        case setlistItemId: call (onSetlist); break;
        case nextSongItemId: call (onNextSong); break;
        case previousSongItemId: call (onPreviousSong); break;
        default: break;
    }
}

void VelmarrFileMenuBar::handleHelpMenuResult (int itemId)
{
    switch (itemId)
    {
        case userManualItemId: showUserManual(); break;
        case aboutItemId: showAboutDialog(); break;
        case licenseAgreementItemId: showLicenseAgreement(); break;
        default: break;
    }
}

void VelmarrFileMenuBar::handleNoteChannelMenuResult (int itemId)
{
    // Ids are tried in order: destination, then Copy from choices, then channels. An id claimed by
    // an earlier step returns, even when it changes nothing, so it is never read as a channel. The
    // button text is not refreshed here because it does not include the output device.
    if (const auto device = destinationMenu::choiceFor (itemId, outputDestinations, passthroughSources.outputDevice,
                                                        firstPassthroughDestinationItemId))
    {
        if (*device != passthroughSources.outputDevice)
        {
            passthroughSources.outputDevice = *device;

            if (onPassthroughSourcesChanged)
                onPassthroughSourcesChanged (passthroughSources);
        }

        return;
    }

    if (auto sources = sourcesAfterChoice (itemId, masterKeyboardInputs (midiInButton.getDevices(), passthroughSources),
                                           passthroughSources))
    {
        passthroughSources = std::move (*sources);
        updateNoteChannelButtonText();

        if (onPassthroughSourcesChanged)
            onPassthroughSourcesChanged (passthroughSources);

        return;
    }

    // This reverses the id scheme in makeNoteChannelMenu; any id outside the sixteen channel items
    // is ignored.
    const auto channel = itemId - firstNoteChannelItemId + 1;

    if (channel < 1 || channel > 16)
        return;

    passthroughChannels = toggleNoteChannel (passthroughChannels, channel);
    updateNoteChannelButtonText();

    if (onPassthroughChannelsChanged)
        onPassthroughChannelsChanged (passthroughChannels);
}

void VelmarrFileMenuBar::updateNoteChannelButtonText()
{
    // setButtonText repaints only when the text changes.
    noteChannelButton.setButtonText (
        makeNoteChannelButtonText (passthroughChannels, masterKeyboardInputs (midiInButton.getDevices(), passthroughSources)));
}

//==============================================================================
std::unique_ptr<TempoRangeSliderComponent> VelmarrFileMenuBar::createTempoRangePopupContent()
{
    // The pop-up outlives this call and may outlive the bar, so every callback checks the
    // SafePointer before touching the bar.
    const juce::Component::SafePointer<VelmarrFileMenuBar> safeThis (this);

    auto content = std::make_unique<TempoRangeSliderComponent> (
        tempoToCc, detectedTempo,
        [safeThis] (TempoToCcSettings settings) {
            if (safeThis == nullptr)
                return;

            // The bar's copy is updated before the callback, so a reopened pop-up starts from the
            // last value set.
            safeThis->tempoToCc = settings;

            if (safeThis->onTempoToCcSettingsChanged)
                safeThis->onTempoToCcSettingsChanged (settings);
        },
        [safeThis] {
            if (safeThis != nullptr && safeThis->onTempoTestRequested)
                safeThis->onTempoTestRequested();
        });

    if (offersDestinations())
    {
        content->showDestination (outputDestinations, tempoOutputDevice, [safeThis] (juce::String device) {
            if (safeThis == nullptr)
                return;

            safeThis->tempoOutputDevice = device;

            if (safeThis->onTempoOutputDeviceChanged)
                safeThis->onTempoOutputDeviceChanged (device);
        });
    }

    return content;
}

void VelmarrFileMenuBar::showTempoRangePopup()
{
    // Inside the window, as the shaping editor: on a desktop without a compositor
    // a window of its own cannot be see-through, and the box's shadow and rounded
    // corners would show as a black rectangle.
    auto* window = getTopLevelComponent();
    const auto inWindow = window != nullptr && window != this;
    const auto area = inWindow ? window->getLocalArea (&tempoButton, tempoButton.getLocalBounds()) : tempoButton.getScreenBounds();
    // Inside a window, the button's bounds are converted into that window's coordinates and the
    // box becomes its child; otherwise screen bounds are used and a null parent puts the box on
    // the desktop. The box takes ownership of the content.
    auto& box = juce::CallOutBox::launchAsynchronously (createTempoRangePopupContent(), area, inWindow ? window : nullptr);
    box.setLookAndFeel (&getLookAndFeel());
    panicShortcut::attachTo (box);
    repaintWhenClosed (box, *this);
}

//==============================================================================
void VelmarrFileMenuBar::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (colours::panelFill);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);

    g.setColour (colours::divider);
    // The half-pixel inset puts the 1-pixel outline on whole pixels, and the clamps keep the
    // rectangle from going negative on a tiny bar.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 6.0f, 1.0f);
}

void VelmarrFileMenuBar::resized()
{
    const auto layout = computeMenuBarLayout (getWidth(), getHeight());
    fileButton.setBounds (layout.fileButton);
    helpButton.setBounds (layout.helpButton);
    panicButton.setBounds (layout.panicButton);
    tempoDisplay.setBounds (layout.tempoDisplay);
    tempoButton.setBounds (layout.tempoButton);
    selectToSendToggle.setBounds (layout.selectToSendToggle);
    noteChannelButton.setBounds (layout.noteChannelButton);
    midiInButton.setBounds (layout.midiInButton);
    midiOutButton.setBounds (layout.midiOutButton);
    setlistReadout.setBounds (layout.setlistReadout);
}

void VelmarrFileMenuBar::setSetlistReadout (const juce::String& text)
{
    // Nothing is done when the text is unchanged and the visibility already matches it. Empty text
    // hides the readout, and any other text shows it.
    if (text == setlistReadout.getButtonText() && setlistReadout.isVisible() == text.isNotEmpty())
        return;

    setlistReadout.setButtonText (text);
    setlistReadout.setTooltip ("The song playing and the next one: Ctrl+Page Down plays the next, Ctrl+Page Up the previous");
    setlistReadout.setVisible (text.isNotEmpty());
}

} // namespace velmarr
