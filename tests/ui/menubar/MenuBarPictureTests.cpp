/*
 * Golden-image tests that draw the menu bar, its pop-up menus, the tempo call-out and the help
 * dialogs, and compare each drawing with a stored reference through test::matchesReference.
 * MenuBarPicture wraps a VelmarrFileMenuBar with the window's look at a fixed size. MenuPicture
 * lays a PopupMenu out as a plain component, so menus can be drawn without opening real pop-up
 * windows. The two row-menu tests put a submenu picture beside its parent menu's picture, at the
 * row of the item that opens it. Each look pointer is set back to nullptr before the look it
 * points to is destroyed.
 */
#include "ReferenceImages.h"
#include "dialogs/HelpDialogs.h"
#include "look/VelmarrLookAndFeel.h"
#include "menubar/FeedbackMenu.h"
#include "menubar/MidiDeviceSelectorButton.h"
#include "menubar/VelmarrFileMenuBar.h"
#include "table/InputModeMenu.h"
#include "table/NoteLengthMenu.h"
#include "table/TableCellMenus.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace velmarr;

/** The menu bar with the window's look, at its size in the view. */
struct MenuBarPicture
{
    MenuBarPicture()
    {
        bar.setLookAndFeel (&lookAndFeel);
        // The same 1237 by 40 design size that the layout test in MenuBarTests checks control by
        // control, so the pictures show that layout.
        bar.setSize (1237, 40);
    }

    // Detaches the look so the bar keeps no pointer to it while the members are torn down.
    ~MenuBarPicture() { bar.setLookAndFeel (nullptr); }

    // Declared before bar, so it is built before the bar and destroyed after it; the bar points at
    // it during its whole life.
    VelmarrLookAndFeel lookAndFeel;
    VelmarrFileMenuBar bar;
};

/** A pop-up menu drawn as the framework lays it out with the window's look:
    a 2-pixel border, items at their ideal heights, the width of the widest item
    but at least the menu's minimum width. Items of their own (custom components)
    are placed as children at their rows.
*/
class MenuPicture final : public juce::Component
{
public:
    MenuPicture (const juce::PopupMenu& menuToDraw, int minimumWidth) : menu (menuToDraw)
    {
        setLookAndFeel (&lookAndFeel);

        // The running width starts at the minimum less both borders, so that adding the borders
        // back gives at least minimumWidth. For example, with 230 the inner width starts at 226: a
        // widest item of 180 gives 230 in all, and one of 250 gives 254.
        int width = minimumWidth - 2 * border, height = 0;

        // The first pass only measures. Custom components become children here and report their
        // own size. Plain items are measured by the look, with 30 passed as the standard item
        // height.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            int w = 0, h = 0;

            if (auto* custom = it.getItem().customComponent.get())
            {
                addAndMakeVisible (custom);
                custom->getIdealSize (w, h);
            }
            else
            {
                lookAndFeel.getIdealPopupMenuItemSize (it.getItem().text, it.getItem().isSeparator, 30, w, h);
            }

            width = juce::jmax (width, w);
            height += h;
        }

        setSize (width + 2 * border, height + 2 * border);
        auto y = border;

        // The second pass runs once the width is known. It repeats the measuring because the first
        // pass kept no heights, and it sets each custom component to the full inner width at the
        // running y.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            int w = 0, h = 0;

            if (auto* custom = it.getItem().customComponent.get())
            {
                custom->getIdealSize (w, h);
                custom->setBounds (border, y, width, h);
            }
            else
            {
                lookAndFeel.getIdealPopupMenuItemSize (it.getItem().text, it.getItem().isSeparator, 30, w, h);
            }

            y += h;
        }
    }

    // Removes the custom components first, since the menu copy still refers to them, then drops
    // the look before the lookAndFeel member is destroyed.
    ~MenuPicture() override
    {
        removeAllChildren();
        setLookAndFeel (nullptr);
    }

    // Walks the items in the same order and with the same heights as the constructor, so plain
    // rows line up with the child components placed there. Custom rows only advance y, because
    // they paint themselves as children.
    void paint (juce::Graphics& g) override
    {
        lookAndFeel.drawPopupMenuBackground (g, getWidth(), getHeight());
        auto y = border;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            int w = 0, h = 0;

            if (auto* custom = item.customComponent.get())
            {
                custom->getIdealSize (w, h);
                y += h;
                continue;
            }

            lookAndFeel.getIdealPopupMenuItemSize (item.text, item.isSeparator, 30, w, h);
            // Items are drawn with highlighting off and with no icon and no text colour, so no row
            // looks hovered. A submenu arrow appears wherever the item has a subMenu.
            lookAndFeel.drawPopupMenuItem (g, { border, y, getWidth() - 2 * border, h }, item.isSeparator,
                                           item.isEnabled, false, item.isTicked, item.subMenu != nullptr,
                                           item.text, item.shortcutKeyDescription, nullptr, nullptr);
            y += h;
        }
    }

private:
    static constexpr int border = 2;
    VelmarrLookAndFeel lookAndFeel;
    // Kept by value, so the picture does not depend on the caller's menu outliving it.
    juce::PopupMenu menu;
};

// Two of the four inputs have their third field set and one has an empty name. The third field is
// read as chosen, matching the traffic test below and the device-button test in MenuBarTests.
std::vector<MidiDeviceEntry> someInputs()
{
    return { { "in-1", "Keystation 88", true }, { "in-2", "Pad Controller", false }, { "in-3", "Drum Brain", true }, { "in-4", "", false } };
}

std::vector<MidiDeviceEntry> someOutputs()
{
    return { { "out-1", "Synth Module", false }, { "out-2", "Velmarr Loopback", true } };
}

//==============================================================================
TEST (MenuBarPictures, Default)
{
    MenuBarPicture picture;
    EXPECT_TRUE (test::matchesReference (test::renderComponent (picture.bar), "menu-bar-default"));
}

TEST (MenuBarPictures, WithTempoDevicesAndChannels)
{
    MenuBarPicture picture;
    auto& bar = picture.bar;
    bar.setDetectedTempo (95);
    bar.setAvailableInputDevices (someInputs());
    bar.setAvailableOutputDevices (someOutputs());
    // Sixteen flags, one per channel: channels 1, 3 and 10 are on.
    bar.setPassthroughChannels ({ true, false, true, false, false, false, false, false,
                                  false, true, false, false, false, false, false, false });
    bar.setSelectToSend (true);

    EXPECT_TRUE (test::matchesReference (test::renderComponent (bar), "menu-bar-tempo-devices"));
}

TEST (MenuBarPictures, MasterKeyboardLimitedToOneInput)
{
    MenuBarPicture picture;
    auto& bar = picture.bar;
    bar.setAvailableInputDevices (someInputs());
    // Brace-initialising the array sets only the first flag, so only channel 1 is on.
    bar.setPassthroughChannels ({ true });
    bar.setPassthroughSources ({ { "in-3" }, false });

    EXPECT_TRUE (test::matchesReference (test::renderComponent (bar), "menu-bar-master-keyboard-limited"));
}

TEST (MenuBarPictures, ChosenDevicesMissing)
{
    MenuBarPicture picture;
    auto& bar = picture.bar;
    auto inputs = someInputs();
    // The fourth field marks this chosen input as one that is not present. The bar picture and the
    // MIDI In menu picture below both draw it.
    inputs.push_back ({ "in-gone", "Drum Pads", true, true });
    bar.setAvailableInputDevices (inputs);
    bar.setAvailableOutputDevices ({ { "out-1", "Synth Module", false }, { "out-gone", "Stage Piano", true, true } });

    EXPECT_TRUE (test::matchesReference (test::renderComponent (bar), "menu-bar-devices-missing"));

    // The menu is built straight from the same input list in multiple-selection mode, not taken
    // from the bar.
    MenuPicture menu (makeDeviceMenu (MidiDeviceSelectorButton::SelectionMode::multiple, inputs), 230);
    EXPECT_TRUE (test::matchesReference (test::renderComponent (menu), "menu-midi-in-missing"));
}

TEST (MenuBarPictures, Menus)
{
    // Indices 0, 2 and 9 are channels 1, 3 and 10.
    std::array<bool, 16> channels {};
    channels[0] = channels[2] = channels[9] = true;

    struct Case
    {
        const char* name;
        juce::PopupMenu menu;
        int minimumWidth;
    };
    // Each menu gets the minimum width it is shown with. 205 matches the Master Keyboard button's
    // width in the MenuBarTests layout test.
    const Case cases[] = {
        { "menu-file", makeFileMenu(), fileMenuWidth },
        { "menu-help", makeHelpMenu(), 132 },
        { "menu-master-keyboard", makeNoteChannelMenu (channels), 205 },
        { "menu-master-keyboard-sources",
          makeMasterKeyboardMenu (channels, masterKeyboardInputs (someInputs(), { { "in-3" }, true }), { { "in-3" }, true }), 205 },
        { "menu-midi-out", makeDeviceMenu (MidiDeviceSelectorButton::SelectionMode::single, someOutputs()), 230 },
        { "menu-midi-out-empty", makeDeviceMenu (MidiDeviceSelectorButton::SelectionMode::single, {}), 230 },
    };

    for (const auto& c : cases)
    {
        MenuPicture picture (c.menu, c.minimumWidth);
        EXPECT_TRUE (test::matchesReference (test::renderComponent (picture), c.name));
    }
}

TEST (MenuBarPictures, TheInputMenuTicksInPlaceWithALightPerInput)
{
    // As it opens: each input an item that ticks without closing the menu, with
    // its own light (Keystation 88 just played, Drum Brain a moment before).
    MidiDeviceSelectorButton button (MidiDeviceSelectorButton::SelectionMode::multiple, "MIDI In");
    button.setDevices (someInputs());
    // The empty report between the two busy reports puts one step between Drum Brain's traffic and
    // Keystation 88's, so the two lights differ in the picture.
    button.noteBusyDevices ({ "in-3" });
    button.noteBusyDevices ({});
    button.noteBusyDevices ({ "in-1" });

    MenuPicture picture (button.makeMenuToShow(), 230);
    EXPECT_TRUE (test::matchesReference (test::renderComponent (picture), "menu-midi-in"));
}

TEST (MenuBarPictures, TrafficAndAChoiceThatNeedsTheUser)
{
    // A first start: inputs present and listened to, no output chosen; a message
    // just came in.
    MenuBarPicture picture;
    auto& bar = picture.bar;
    bar.setAvailableInputDevices ({ { "in-1", "Keystation 88", true }, { "in-2", "Pad Controller", true } });
    bar.setAvailableOutputDevices ({ { "out-1", "Synth Module", false }, { "out-2", "Velmarr Loopback", false } });
    bar.midiInButton.setTrafficLevel (MidiDeviceSelectorButton::trafficLit);
    // Checked before drawing, so the reference is known to show the attention state that comes
    // from no output being chosen.
    EXPECT_TRUE (bar.midiOutButton.needsAttention());

    EXPECT_TRUE (test::matchesReference (test::renderComponent (bar), "menu-bar-traffic-no-output"));
}

TEST (MenuBarPictures, TempoPopupInItsCallOutBox)
{
    // The call-out box inside a plain parent, so that nothing goes on the desktop.
    VelmarrLookAndFeel lookAndFeel;
    juce::Component parent;
    parent.setLookAndFeel (&lookAndFeel);
    parent.setSize (420, 160);

    // The range 53 to 180 keeps the 127-tempo span that moving the slider preserves in the tempo
    // pop-up test of MenuBarTests. 95 is the tempo shown.
    auto content = std::make_unique<TempoRangeSliderComponent> (TempoToCcSettings { 53, 180 }, 95, nullptr, nullptr);
    {
        // The inner block ends the box before the unique_ptr that holds its content.
        juce::CallOutBox box (*content, { 150, 4, 90, 30 }, &parent);
        box.setLookAndFeel (&lookAndFeel);

        // The image is filled with an opaque colour first, so the call-out's translucent parts are
        // compared against a fixed background.
        juce::Image image (juce::Image::ARGB, parent.getWidth(), parent.getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xFF141414u));
            parent.paintEntireComponent (g, true);
        }

        EXPECT_TRUE (test::matchesReference (image, "tempo-popup"));
        // Detached while the local lookAndFeel still exists; the parent is detached the same way
        // after the block.
        box.setLookAndFeel (nullptr);
    }

    parent.setLookAndFeel (nullptr);
}

TEST (MenuBarPictures, HelpDialogContents)
{
    struct Case
    {
        const char* name;
        void (*setUp) (juce::DialogWindow::LaunchOptions&);
    };

    for (const auto& c : { Case { "dialog-about", setUpAboutDialog },
                           Case { "dialog-licence", setUpLicenseAgreementDialog } })
    {
        juce::DialogWindow::LaunchOptions options;
        c.setUp (options);
        // Each set-up function fills the launch options; only the content component they hold is
        // drawn, not a window.
        EXPECT_TRUE (test::matchesReference (test::renderComponent (*options.content), c.name));
    }
}

TEST (MenuBarPictures, SeveralOutputs)
{
    MenuBarPicture picture;
    auto& bar = picture.bar;
    const std::vector<MidiDeviceEntry> outputs { { "out-1", "Synth Module", true },
                                                 { "out-2", "Drum Module", true },
                                                 { "out-3", "DAW", false } };
    bar.setAvailableOutputDevices (outputs);
    // The destinations name the first two outputs, which are also the two chosen in the list.
    bar.setOutputDestinations ({ { "Synth Module", true }, { "Drum Module", true } });

    MenuPicture menu (makeDeviceMenu (MidiDeviceSelectorButton::SelectionMode::multiple, outputs), 230);
    EXPECT_TRUE (test::matchesReference (test::renderComponent (menu), "menu-midi-out-several"));

    // The Master Keyboard's "Send to" submenu, the Drum Module chosen.
    PassthroughSources sources;
    sources.outputDevice = "Drum Module";
    bar.setPassthroughSources (sources);

    const auto masterKeyboard = bar.makeMasterKeyboardMenu();

    // Every item with a submenu is checked against the one reference image; a menu with no submenu
    // item checks nothing.
    for (juce::PopupMenu::MenuItemIterator it (masterKeyboard); it.next();)
    {
        if (it.getItem().subMenu != nullptr)
        {
            MenuPicture sendTo (*it.getItem().subMenu, 200);
            EXPECT_TRUE (test::matchesReference (test::renderComponent (sendTo), "menu-master-keyboard-send-to"));
        }
    }
}

} // namespace

TEST (MenuBarPictures, RowMenuWithItsFeedbackSubmenu)
{
    // A pad's toggle row whose feedback goes to the pad's own device.
    Mapping row;
    // A note on channel 10, and the stroke is classified from a matching note-on. Dereferencing
    // the optional assumes the classifier accepts that message.
    row.input = MidiMessageKey { MidiMessageType::Note, 36, 10, {} };
    row.stroke = { *classifyMidiMessage (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100)) };
    row.output = { MidiMessageType::Note, 60, 1, {} };
    row.shaping.toggle = true;
    row.inputDevice = "Pad Controller";
    row.feedback.enabled = true;
    row.feedback.onValue = 5;
    // The pad's own device is one of the outputs, so the feedback menu can offer it.
    const std::vector<juce::String> outputs { "Pad Controller", "Synth Module", "Velmarr Loopback" };

    // The callback appends the note-length items and the Feedback item to the row menu.
    const auto menu = cellMenus::makeRowMenu (row, {}, [&] (juce::PopupMenu& m) {
        cellMenus::addNoteLengthItems (m, { &row });
        cellMenus::addFeedbackMenu (m, row, outputs);
    });

    // The submenu opens beside its item, as the framework places it.
    MenuPicture rowMenu (menu, 200), submenu (cellMenus::makeFeedbackMenu (row, outputs), 200);
    // The sum starts at the 2-pixel top border and adds each item's height above Feedback. Three
    // 30-pixel items before it give 92. If no item is titled Feedback, the sum runs past the last
    // item.
    int submenuTop = 2;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        if (it.getItem().text == "Feedback")
            break;

        int w = 0, h = 0;
        VelmarrLookAndFeel().getIdealPopupMenuItemSize (it.getItem().text, it.getItem().isSeparator, 30, w, h);
        submenuTop += h;
    }

    juce::Component both;
    both.addAndMakeVisible (rowMenu);
    both.addAndMakeVisible (submenu);
    // Moving the submenu up by its border lines its first row up with Feedback's row. In the
    // example, its top is at 90 and its first item at 92.
    submenu.setTopLeftPosition (rowMenu.getRight(), submenuTop - 2);
    // Sized to hold both pictures: the submenu ends furthest right, and the taller of the two sets
    // the height.
    both.setSize (submenu.getRight(), juce::jmax (rowMenu.getBottom(), submenu.getBottom()));

    EXPECT_TRUE (test::matchesReference (test::renderComponent (both), "menu-row-feedback"));
}

TEST (MenuBarPictures, RowMenuWithItsInputSubmenu)
{
    // An encoder's row, learned turning it both ways, read as two's complement at speed x2.
    Mapping row;
    // A relative encoder on CC 16 mapped to CC 74, with its values read as two's complement and
    // doubled by relativeSpeed.
    row.input = MidiMessageKey { MidiMessageType::CC, 16, 1, {} };
    row.output = { MidiMessageType::CC, 74, 1, {} };
    row.valueMode = OutputValueMode::InputValue;
    row.inputMode = InputMode::relativeTwosComplement;
    row.relativeSpeed = 2;

    const auto addMore = [&] (juce::PopupMenu& m) {
        cellMenus::addNoteLengthItems (m, { &row });
        m.addSeparator();
        cellMenus::addInputModeMenu (m, { &row }, InputMode::relativeTwosComplement);
    };
    const auto menu = cellMenus::makeRowMenu (row, {}, addMore);

    juce::PopupMenu inputMenu;

    // Takes the last Input item that has a submenu. If there is none, inputMenu stays empty and
    // its picture is only a border.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Input" && it.getItem().subMenu != nullptr)
            inputMenu = *it.getItem().subMenu;

    MenuPicture rowMenu (menu, 200), submenu (inputMenu, 260);
    // Found the same way as the Feedback offset: the top border plus every item height above
    // Input, less 2 when the submenu is placed.
    int submenuTop = 2;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        if (it.getItem().text == "Input")
            break;

        int w = 0, h = 0;
        VelmarrLookAndFeel().getIdealPopupMenuItemSize (it.getItem().text, it.getItem().isSeparator, 30, w, h);
        submenuTop += h;
    }

    juce::Component both;
    both.addAndMakeVisible (rowMenu);
    both.addAndMakeVisible (submenu);
    submenu.setTopLeftPosition (rowMenu.getRight(), submenuTop - 2);
    both.setSize (submenu.getRight(), juce::jmax (rowMenu.getBottom(), submenu.getBottom()));

    EXPECT_TRUE (test::matchesReference (test::renderComponent (both), "menu-row-input"));
}
