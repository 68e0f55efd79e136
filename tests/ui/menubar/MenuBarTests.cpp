/*
 * Unit tests for VelmarrFileMenuBar and the menu builders it uses. They check the layout at the
 * design size, at a narrow size and at degenerate sizes, and the ids and order of the File, Help
 * and channel menus. They check that menu results reach only their callbacks, the Master Keyboard
 * channel rules and button text, that setters never fire callbacks, and how the device buttons
 * report. They also cover the tempo pop-up's lifetime and that the tempo display repaints only on
 * a change. Menu choices are driven through the bar's public result handlers rather than by
 * opening menus.
 */
#include "MenuItems.h"
#include "MouseClicks.h"
#include "dialogs/HelpDialogs.h"
#include "menubar/VelmarrFileMenuBar.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using velmarr::VelmarrFileMenuBar;

using Channels = std::array<bool, 16>;

// Takes 1-based channel numbers, 1 to 16. For example, {1, 3, 16} sets indices 0, 2 and 15.
Channels channelsOn (std::initializer_list<int> numbers)
{
    Channels channels {};

    for (auto n : numbers)
        channels[(size_t) n - 1] = true;

    return channels;
}

using velmarr::test::itemsOf;

//==============================================================================
TEST (MenuBarLayout, DesignSizePlacesEveryControlAsDrawn)
{
    VelmarrFileMenuBar bar;
    bar.setSize (1237, 40);

    struct Case
    {
        const char* name;
        juce::Component& control;
        juce::Rectangle<int> expected;
    };
    // Every control sits at y 5 with height 30, centred in the 40-pixel bar. File, Help and Panic
    // are 6 pixels apart, the rest 8, with an 8-pixel margin at both ends. MIDI Out spans 1008 to
    // 1229, and 1237 less 1229 is 8.
    const Case cases[] = {
        { "File", bar.fileButton, { 8, 5, 66, 30 } },
        { "Help", bar.helpButton, { 80, 5, 66, 30 } },
        { "Panic", bar.panicButton, { 152, 5, 72, 30 } },
        { "tempo display", bar.tempoDisplay, { 232, 5, 88, 30 } },
        { "Tempo", bar.tempoButton, { 328, 5, 90, 30 } },
        { "Select to Send", bar.selectToSendToggle, { 426, 5, 132, 30 } },
        { "Master Keyboard", bar.noteChannelButton, { 566, 5, 205, 30 } },
        { "MIDI In", bar.midiInButton, { 779, 5, 221, 30 } },
        { "MIDI Out", bar.midiOutButton, { 1008, 5, 221, 30 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.control.getBounds(), c.expected) << c.name;
}

TEST (MenuBarLayout, NarrowBarKeepsDeviceButtonsAtTheirMinimumAndSqueezesTheRest)
{
    VelmarrFileMenuBar bar;
    bar.setSize (600, 40);

    // At 600 pixels the device buttons keep a 170 minimum: MIDI Out spans 422 to 592, 8 short of
    // 600; MIDI In spans 244 to 414, 8 before it. Master Keyboard is left 12 pixels, from 224 to
    // 236.
    EXPECT_EQ (bar.midiOutButton.getBounds(), juce::Rectangle<int> (422, 5, 170, 30));
    EXPECT_EQ (bar.midiInButton.getBounds(), juce::Rectangle<int> (244, 5, 170, 30));
    EXPECT_EQ (bar.noteChannelButton.getBounds(), juce::Rectangle<int> (224, 5, 12, 30));
    EXPECT_EQ (bar.helpButton.getBounds(), juce::Rectangle<int> (80, 5, 66, 30));
    EXPECT_EQ (bar.panicButton.getBounds(), juce::Rectangle<int> (152, 5, 72, 30));

    // Cast to one pointer type so the braces form a single initializer_list.
    for (juce::Component* squeezed : { (juce::Component*) &bar.selectToSendToggle,
                                       (juce::Component*) &bar.tempoButton,
                                       (juce::Component*) &bar.tempoDisplay })
        EXPECT_EQ (squeezed->getWidth(), 0) << squeezed->getName();
}

TEST (MenuBarLayout, DegenerateSizesGiveEmptyNotNegativeBounds)
{
    // The limit below allows at least 8 pixels: sizes 0 and 10 both get 8, since 10 less 8 is only
    // 2, while 200 gets 192.
    for (auto [w, h] : { std::pair { 0, 0 }, std::pair { 10, 5 }, std::pair { 200, 12 } })
    {
        const auto layout = velmarr::computeMenuBarLayout (w, h);

        for (const auto& r : { layout.fileButton, layout.helpButton, layout.tempoDisplay, layout.tempoButton,
                               layout.selectToSendToggle, layout.noteChannelButton, layout.midiInButton,
                               layout.midiOutButton })
        {
            EXPECT_GE (r.getWidth(), 0);
            EXPECT_GE (r.getHeight(), 0);
            EXPECT_LE (r.getRight(), juce::jmax (w - 8, 8)) << w << " x " << h;
        }
    }
}

//==============================================================================
TEST (MenuBarMenus, FileAndHelpMenusHaveTheirItemsInOrder)
{
    // itemsOf counts separators as entries, so 13 entries hold 9 choices.
    const auto file = itemsOf (velmarr::makeFileMenu());
    ASSERT_EQ (file.size(), 13u);
    // The numeric ids 1 to 8 are split between the two menus, with File using 1 to 4 and 8 and
    // Help using 5 to 7. Each of these ids therefore names one action.
    EXPECT_EQ (file[0].id, 1);
    EXPECT_EQ (file[0].text, "New");
    EXPECT_TRUE (file[1].separator);
    EXPECT_EQ (file[2].id, 2);
    EXPECT_EQ (file[2].text, "Open");
    EXPECT_EQ (file[3].id, 3);
    EXPECT_EQ (file[3].text, "Save");
    EXPECT_EQ (file[4].id, 4);
    EXPECT_EQ (file[4].text, "Save As");
    EXPECT_TRUE (file[5].separator);
    EXPECT_EQ (file[6].id, velmarr::setlistItemId);
    EXPECT_EQ (file[6].text, juce::String (juce::CharPointer_UTF8 ("Setlist\xe2\x80\xa6")));
    EXPECT_EQ (file[7].id, velmarr::nextSongItemId);
    EXPECT_EQ (file[7].text, "Next song");
    EXPECT_EQ (file[8].id, velmarr::previousSongItemId);
    EXPECT_EQ (file[8].text, "Previous song");
    EXPECT_TRUE (file[9].separator);
    EXPECT_EQ (file[10].id, velmarr::preferencesItemId);
    EXPECT_EQ (file[10].text, juce::String (juce::CharPointer_UTF8 ("Preferences\xe2\x80\xa6")));
    EXPECT_TRUE (file[11].separator);
    EXPECT_EQ (file[12].id, 8);
    EXPECT_EQ (file[12].text, "Panic");

    const auto help = itemsOf (velmarr::makeHelpMenu());
    ASSERT_EQ (help.size(), 4u);
    EXPECT_EQ (help[0].id, 5);
    EXPECT_EQ (help[0].text, "User Manual");
    EXPECT_TRUE (help[1].separator);
    EXPECT_EQ (help[2].id, 6);
    EXPECT_EQ (help[2].text, "About");
    EXPECT_EQ (help[3].id, 7);
    EXPECT_EQ (help[3].text, "Licence Agreement");

    // Every choice in both menus must be enabled; only separators are exempt.
    for (const auto& item : file)
        EXPECT_TRUE (item.separator || item.enabled);
    for (const auto& item : help)
        EXPECT_TRUE (item.separator || item.enabled);
}

TEST (MenuBarMenus, FileMenuResultsCallTheirCallbackOnly)
{
    VelmarrFileMenuBar bar;
    juce::StringArray calls;
    bar.onNewPreset = [&] { calls.add ("new"); };
    bar.onOpenPreset = [&] { calls.add ("open"); };
    bar.onSavePreset = [&] { calls.add ("save"); };
    bar.onSavePresetAs = [&] { calls.add ("save as"); };

    // 0, 5 and 101 must reach none of the four file callbacks; 5 is Help's User Manual id and 101
    // is the first channel id. The calls are expected in the order their ids were handled.
    for (auto id : { 0, 1, 2, 3, 4, 5, 101 })
        bar.handleFileMenuResult (id);

    EXPECT_EQ (calls, juce::StringArray ({ "new", "open", "save", "save as" }));

    // With no callbacks set, handling the four file ids must simply return.
    VelmarrFileMenuBar withoutCallbacks;
    for (auto id : { 1, 2, 3, 4 })
        withoutCallbacks.handleFileMenuResult (id);
}

TEST (MenuBarMenus, MasterKeyboardMenuTicksTheChannelsThatAreOn)
{
    const auto items = itemsOf (velmarr::makeNoteChannelMenu (channelsOn ({ 1, 3, 16 })));
    ASSERT_EQ (items.size(), 16u);

    for (int i = 0; i < 16; ++i)
    {
        // Channel ids run from 101 to 116, one per channel in order.
        EXPECT_EQ (items[(size_t) i].id, 101 + i);
        EXPECT_EQ (items[(size_t) i].text, "Channel " + juce::String (i + 1));
        EXPECT_TRUE (items[(size_t) i].enabled);
        EXPECT_EQ (items[(size_t) i].ticked, i == 0 || i == 2 || i == 15) << "channel " << i + 1;
    }
}

TEST (MasterKeyboard, ChoosingChannelsKeepsOneOnAndReportsEveryChoice)
{
    VelmarrFileMenuBar bar;
    std::vector<Channels> reported;
    bar.onPassthroughChannelsChanged = [&] (Channels c) { reported.push_back (c); };

    // A fresh bar starts with only channel 1 on.
    EXPECT_EQ (bar.noteChannelButton.getButtonText(), "Master Keyboard: 1");

    // 102 is channel 2: the first result turns it on and the second turns it off again.
    bar.handleNoteChannelMenuResult (102);
    EXPECT_EQ (bar.noteChannelButton.getButtonText(), "Master Keyboard: 1, 2");

    bar.handleNoteChannelMenuResult (102);
    EXPECT_EQ (bar.noteChannelButton.getButtonText(), "Master Keyboard: 1");

    // The only channel that is on stays on; the choice is still reported.
    bar.handleNoteChannelMenuResult (101);
    EXPECT_EQ (bar.noteChannelButton.getButtonText(), "Master Keyboard: 1");
    EXPECT_EQ (bar.getPassthroughChannels(), channelsOn ({ 1 }));

    // All three results are reported, including the one that changed nothing.
    ASSERT_EQ (reported.size(), 3u);
    EXPECT_EQ (reported[0], channelsOn ({ 1, 2 }));
    EXPECT_EQ (reported[1], channelsOn ({ 1 }));
    EXPECT_EQ (reported[2], channelsOn ({ 1 }));

    // Ids outside 101..116 are not channels.
    for (auto id : { 0, 100, 117, 5 })
        bar.handleNoteChannelMenuResult (id);

    EXPECT_EQ (reported.size(), 3u);
    EXPECT_EQ (bar.getPassthroughChannels(), channelsOn ({ 1 }));
}

// Channels are listed in ascending order whatever order they were set in. All sixteen are shown as
// All, and an empty set falls back to channel 1 alone.
TEST (MasterKeyboard, ButtonTextListsChannelsOrSaysAll)
{
    VelmarrFileMenuBar bar;

    Channels all;
    all.fill (true);
    bar.setPassthroughChannels (all);
    EXPECT_EQ (bar.noteChannelButton.getButtonText(), "Master Keyboard: All");

    // 110 is channel 10, so switching it off turns All into a list with 10 missing.
    bar.handleNoteChannelMenuResult (110);
    EXPECT_EQ (bar.noteChannelButton.getButtonText(),
               "Master Keyboard: 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16");

    bar.setPassthroughChannels (channelsOn ({ 10, 3, 1 }));
    EXPECT_EQ (bar.noteChannelButton.getButtonText(), "Master Keyboard: 1, 3, 10");

    bar.setPassthroughChannels ({});
    EXPECT_EQ (bar.noteChannelButton.getButtonText(), "Master Keyboard: 1");
    EXPECT_EQ (bar.getPassthroughChannels(), channelsOn ({ 1 }));

    // Copying only some inputs shows on the button: the one input's name, or how many.
    bar.setAvailableInputDevices ({ { "in-a", "Keys", true }, { "in-b", "Pads", true }, { "in-c", "Drums", true } });
    const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    bar.setPassthroughSources ({ { "in-a" }, false });
    EXPECT_EQ (bar.noteChannelButton.getButtonText(), "Master Keyboard: 1" + dot + "Keys");
    bar.setPassthroughSources ({ { "in-a", "in-c" }, true });
    EXPECT_EQ (bar.noteChannelButton.getButtonText(), "Master Keyboard: 1" + dot + "2 inputs");
    // An id that matches no available input cannot show a name, so it is counted instead.
    bar.setPassthroughSources ({ { "gone" }, false }); // chosen once, not plugged in now
    EXPECT_EQ (bar.noteChannelButton.getButtonText(), "Master Keyboard: 1" + dot + "1 input");
    bar.setPassthroughSources ({});
    EXPECT_EQ (bar.noteChannelButton.getButtonText(), "Master Keyboard: 1");
}

//==============================================================================
TEST (MenuBarSetters, NeverRaiseCallbacks)
{
    VelmarrFileMenuBar bar;
    int calls = 0;
    bar.onOpenPreset = bar.onNewPreset = bar.onSavePreset = bar.onSavePresetAs = [&] { ++calls; };
    bar.onInputDevicesChanged = bar.onOutputDevicesChanged = [&] (std::vector<juce::String>) { ++calls; };
    bar.onPassthroughChannelsChanged = [&] (Channels) { ++calls; };
    bar.onTempoToCcSettingsChanged = [&] (velmarr::TempoToCcSettings) { ++calls; };
    bar.onTempoTestRequested = bar.onRefreshDevicesRequested = [&] { ++calls; };
    bar.onSelectToSendChanged = [&] (bool) { ++calls; };

    bar.setPassthroughChannels ({});
    bar.setPassthroughChannels (channelsOn ({ 4, 5 }));
    bar.setTempoToCcSettings ({ 60, 187 });
    bar.setSelectToSend (true);
    bar.setDetectedTempo (128);
    bar.setAvailableInputDevices ({ { "in-a", "A", true }, { "in-b", "B", false } });
    bar.setAvailableOutputDevices ({ { "out-a", "Out", true } });

    // Every setter has taken effect, as the state checks below show, yet none of the callbacks has
    // run.
    EXPECT_EQ (calls, 0);
    EXPECT_TRUE (bar.selectToSendToggle.getToggleState());
    EXPECT_EQ (bar.noteChannelButton.getButtonText(), "Master Keyboard: 4, 5");
    EXPECT_EQ (bar.tempoDisplay.getTempo(), std::optional<int> (128));
    // Only the chosen input's name appears, because in-b's third field is false.
    EXPECT_EQ (bar.midiInButton.getButtonText(), "MIDI In: A");
    EXPECT_EQ (bar.midiOutButton.getButtonText(), "MIDI Out: Out");
}

TEST (MenuBarCallbacks, SelectToSendClickReportsTheNewState)
{
    VelmarrFileMenuBar bar;
    std::vector<bool> reported;
    bar.onSelectToSendChanged = [&] (bool on) { reported.push_back (on); };

    bar.setSize (1237, 40);
    velmarr::test::clickButton (bar.selectToSendToggle);
    velmarr::test::clickButton (bar.selectToSendToggle);

    // Each click flips the toggle and reports the new state: on first, then off.
    EXPECT_EQ (reported, (std::vector<bool> { true, false }));
}

TEST (MenuBarCallbacks, DeviceButtonsReportThroughTheBar)
{
    VelmarrFileMenuBar bar;
    std::vector<std::vector<juce::String>> inputs, outputs;
    int refreshes = 0;
    bar.onInputDevicesChanged = [&] (std::vector<juce::String> ids) { inputs.push_back (ids); };
    bar.onOutputDevicesChanged = [&] (std::vector<juce::String> ids) { outputs.push_back (ids); };
    bar.onRefreshDevicesRequested = [&] { ++refreshes; };

    bar.setAvailableInputDevices ({ { "in-a", "A", true }, { "in-b", "B", false } });
    bar.setAvailableOutputDevices ({ { "out-a", "X", false }, { "out-b", "Y", true } });

    // Device results are 100 plus the device's index, and 2 asks for a refresh. 101 adds in-b to
    // the chosen in-a, and 100 adds out-a to the chosen out-b.
    bar.midiInButton.handleMenuResult (101);
    bar.midiOutButton.handleMenuResult (100);
    bar.midiInButton.handleMenuResult (2);
    bar.midiOutButton.handleMenuResult (2);

    // The reported ids follow list order, not the order of choosing: out-a comes before out-b.
    EXPECT_EQ (inputs, (std::vector<std::vector<juce::String>> { { "in-a", "in-b" } }));
    // MIDI Out adds to its choice as MIDI In does.
    EXPECT_EQ (outputs, (std::vector<std::vector<juce::String>> { { "out-a", "out-b" } }));
    // One refresh from each button.
    EXPECT_EQ (refreshes, 2);
}

//==============================================================================
TEST (MenuBarTempoPopup, OpensWithTheBarsRangeAndTempoAndReportsChanges)
{
    VelmarrFileMenuBar bar;
    std::vector<velmarr::TempoToCcSettings> reported;
    int tests = 0;
    bar.onTempoToCcSettingsChanged = [&] (velmarr::TempoToCcSettings s) { reported.push_back (s); };
    bar.onTempoTestRequested = [&] { ++tests; };

    // The range is carried by the bar and handed to each pop-up it creates.
    bar.setTempoToCcSettings ({ 70, 197 });
    auto popup = bar.createTempoRangePopupContent();
    EXPECT_EQ (popup->getSettings(), (velmarr::TempoToCcSettings { 70, 197 }));
    // No tempo has been detected yet, so the Test button starts disabled.
    EXPECT_FALSE (popup->getTestButton().isEnabled()) << "no tempo detected yet";

    // The Test button does not follow a tempo detected while the pop-up is open.
    bar.setDetectedTempo (120);
    EXPECT_FALSE (popup->getTestButton().isEnabled());

    popup->getSlider().setValue (100, juce::sendNotificationSync);
    ASSERT_EQ (reported.size(), 1u);
    // Moving the minimum from 70 to 100 moves the maximum by the same 30, from 197 to 227, keeping
    // a 127-tempo span. The report arrives during setValue, and the bar's own copy is updated too.
    EXPECT_EQ (reported[0], (velmarr::TempoToCcSettings { 100, 227 }));
    EXPECT_EQ (bar.getTempoToCcSettings(), (velmarr::TempoToCcSettings { 100, 227 }));

    // The next pop-up starts from the new range, with the tempo detected now.
    auto next = bar.createTempoRangePopupContent();
    EXPECT_EQ (next->getSettings().minimumTempo, 100);
    // The new pop-up enables Test from the tempo of 120 detected before it was created, and
    // clicking it reaches onTempoTestRequested once.
    EXPECT_TRUE (next->getTestButton().isEnabled());
    next->getTestButton().onClick();
    EXPECT_EQ (tests, 1);
}

TEST (MenuBarTempoPopup, OutlivingTheBarDoesNothing)
{
    auto bar = std::make_unique<VelmarrFileMenuBar>();
    bar->setDetectedTempo (90);
    auto popup = bar->createTempoRangePopupContent();
    // The bar is destroyed while the pop-up lives on.
    bar.reset();

    popup->getSlider().setValue (120, juce::sendNotificationSync);
    popup->getTestButton().onClick();
    // Moving the slider and clicking Test after that must not fail, and the pop-up still keeps its
    // own range.
    EXPECT_EQ (popup->getSettings().minimumTempo, 120);
}

//==============================================================================
/** Records the repaints of the component it is attached to. */
struct RepaintRecorder final : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++repaints;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++repaints;
        return true;
    }
    void releaseResources() override {}

    int repaints = 0;
};

TEST (TempoDisplay, RepaintsOnlyWhenTheTempoChanges)
{
    VelmarrFileMenuBar bar;
    bar.setSize (1237, 40);
    // The component owns the cached image it is given; setting nullptr at the end deletes the
    // recorder.
    auto* recorder = new RepaintRecorder();
    bar.tempoDisplay.setCachedComponentImage (recorder);

    struct Step
    {
        std::optional<int> tempo;
        bool repaints;
    };
    // None, then 120, 120, 121, none, none and 0. Only a change repaints: repeating 120 or none
    // does not, while going from none to 0 does, so 0 counts as a tempo distinct from none.
    const Step steps[] = {
        { std::nullopt, false },
        { 120, true },
        { 120, false },
        { 121, true },
        { std::nullopt, true },
        { std::nullopt, false },
        { 0, true },
    };

    for (const auto& step : steps)
    {
        const auto before = recorder->repaints;
        bar.setDetectedTempo (step.tempo);
        // -1 stands for no tempo in the failure message.
        EXPECT_EQ (recorder->repaints > before, step.repaints) << step.tempo.value_or (-1);
        EXPECT_EQ (bar.tempoDisplay.getTempo(), step.tempo);
    }

    bar.tempoDisplay.setCachedComponentImage (nullptr);
}

} // namespace
