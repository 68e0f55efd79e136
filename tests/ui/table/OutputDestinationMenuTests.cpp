/*
 * Tests the output-destination menu helpers: how items and their ids are built, how a chosen id
 * maps back to a name, and how names are shortened for display. It also checks that the table's
 * row menu and the master keyboard and tempo controls use these helpers. Those controls call their
 * callbacks with the chosen name, where an empty name means every chosen output.
 */
#include "MenuItems.h"
#include "TableFixture.h"
#include "look/DisplayName.h"
#include "menubar/VelmarrFileMenuBar.h"
#include "table/OutputDestinationMenu.h"

#include <gtest/gtest.h>

using namespace velmarr;
using namespace velmarr::testing;
using velmarr::test::itemsOf;
using velmarr::test::MenuItemInfo;

namespace
{
// Drums is not connected, so it is listed with " (missing)".
const std::vector<OutputDestination> synthAndDrums { { "Synth", true }, { "Drums", false } };

/** The items of the submenu of that name. */
std::vector<MenuItemInfo> subMenuItems (const juce::PopupMenu& menu, const juce::String& name)
{
    // Returns the items of the first submenu with that name; otherwise it records a failure and
    // returns nothing.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == name && it.getItem().subMenu != nullptr)
            return itemsOf (*it.getItem().subMenu);

    ADD_FAILURE() << "no submenu " << name;
    return {};
}
} // namespace

TEST (OutputDestinationMenu, ItemsTicksMarksAndChoices)
{
    struct Case
    {
        const char* current;
        std::vector<MenuItemInfo> items;
    };

    const auto every = juce::String ("Every chosen output");

    // The first id given, 10, is always "Every chosen output", and the listed destinations follow
    // at 11 and 12. An empty current name marks the every-output item.
    for (const auto& c : { Case { "", { { 10, every, true, true, false }, { 11, "Synth", true, false, false }, { 12, "Drums (missing)", true, false, false } } },
                           Case { "Drums", { { 10, every, true, false, false }, { 11, "Synth", true, false, false }, { 12, "Drums (missing)", true, true, false } } },
                           // A name no longer chosen (a preset from another rig) stays offered, marked.
                           Case { "Lights", { { 10, every, true, false, false }, { 11, "Synth", true, false, false }, { 12, "Drums (missing)", true, false, false }, { 13, "Lights (missing)", true, true, false } } } })
    {
        SCOPED_TRACE (c.current);
        EXPECT_EQ (itemsOf (destinationMenu::make (synthAndDrums, c.current, 10)), c.items);

        for (const auto& item : c.items)
        {
            const auto chosen = destinationMenu::choiceFor (item.id, synthAndDrums, c.current, 10);
            ASSERT_TRUE (chosen.has_value());
            // For id 10 only the presence of a choice is checked; every other id must give the
            // name without its " (missing)" suffix.
            EXPECT_EQ (item.id == 10 ? every : *chosen, item.text.upToFirstOccurrenceOf (" (missing)", false, false));
        }

        // Ids before the first item or past the last one give no choice.
        EXPECT_FALSE (destinationMenu::choiceFor (9, synthAndDrums, c.current, 10).has_value());
        EXPECT_FALSE (destinationMenu::choiceFor (14, synthAndDrums, c.current, 10).has_value());
    }

    // An empty name reaches every output; a name reaches only if it is listed and connected.
    EXPECT_TRUE (destinationMenu::reaches (synthAndDrums, {}));
    EXPECT_TRUE (destinationMenu::reaches (synthAndDrums, "Synth"));
    EXPECT_FALSE (destinationMenu::reaches (synthAndDrums, "Drums"));
    EXPECT_FALSE (destinationMenu::reaches (synthAndDrums, "Lights"));
}

TEST (OutputDestinationMenu, LongNamesAreShortenedForDisplayButChosenWhole)
{
    // A name as long as a file may hold: the menu and the tempo button show its
    // start only, and choosing it keeps the whole name.
    const auto huge = juce::String::repeatedString ("Lights", 170);
    // The current name is not listed, so it is added as a missing item at id 12.
    const auto items = itemsOf (destinationMenu::make ({ { huge, true } }, huge + "2", 10));

    ASSERT_EQ (items.size(), 3u);
    // The suffix is added after the name is shortened.
    EXPECT_EQ (items[1].text.length(), maximumDisplayNameLength);
    EXPECT_TRUE (items[1].text.startsWith ("LightsLights"));
    EXPECT_EQ (items[2].text, items[1].text + " (missing)");
    // Choosing keeps the full, unshortened name.
    EXPECT_EQ (destinationMenu::choiceFor (12, { { huge, true } }, huge + "2", 10), std::optional<juce::String> (huge + "2"));
    EXPECT_EQ (destinationMenu::describe (huge).length(), maximumDisplayNameLength);
    EXPECT_EQ (destinationMenu::describe ("Synth"), "Synth");
}

TEST_F (TableTest, RowMenuSendsTheRowsForEditToOneOutput)
{
    auto rows = makeRows (4);
    rows[2].outputDevice = "Drums";
    table.setMappings (rows, 0);
    table.setOutputDestinations (synthAndDrums);

    // Row 2 sends to Drums, the second destination, so its item is ticked.
    const auto items = subMenuItems (table.makeInputMenu (2), "Send to");
    ASSERT_EQ (items.size(), 3u);
    EXPECT_TRUE (items[2].ticked);

    std::vector<int> changedRows;
    juce::String changedTo = "unset";
    table.onOutputDeviceChanged = [&] (std::vector<int> r, juce::String device) {
        changedRows = std::move (r);
        changedTo = device;
    };

    selectRange (1, 2);
    // firstDestinationItemId + 1 is the first listed destination, Synth, and it applies to both
    // selected rows, 1 and 2.
    table.handleInputMenuResult (2, MidiTranslatorTable::firstDestinationItemId + 1);
    EXPECT_EQ (changedRows, (std::vector<int> { 1, 2 }));
    EXPECT_EQ (changedTo, "Synth");

    // Row 0 is outside the selection, so it changes alone; the every-output item gives an empty
    // name.
    table.handleInputMenuResult (0, MidiTranslatorTable::firstDestinationItemId);
    EXPECT_EQ (changedRows, (std::vector<int> { 0 }));
    EXPECT_EQ (changedTo, "");
}

TEST (OutputDestinationMenu, MasterKeyboardAndTempoOfferItOnlyWithSeveralOutputs)
{
    VelmarrFileMenuBar bar;
    // With a single destination, the menu offers no "Send to" and the tempo destination button
    // stays hidden.
    bar.setOutputDestinations ({ { "Synth", true } });

    // One output: the menu and the pop-up are as they always were.
    const auto menu = bar.makeMasterKeyboardMenu();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        EXPECT_NE (it.getItem().text, "Send to");

    EXPECT_FALSE (bar.createTempoRangePopupContent()->getDestinationButton().isVisible());

    bar.setOutputDestinations (synthAndDrums);
    ASSERT_EQ (subMenuItems (bar.makeMasterKeyboardMenu(), "Send to").size(), 3u);

    const auto channels = bar.getPassthroughChannels();
    std::optional<PassthroughSources> sources;
    bar.onPassthroughSourcesChanged = [&] (PassthroughSources s) { sources = s; };
    // firstPassthroughDestinationItemId + 2 is the second destination, Drums.
    bar.handleNoteChannelMenuResult (firstPassthroughDestinationItemId + 2);
    ASSERT_TRUE (sources.has_value());
    EXPECT_EQ (sources->outputDevice, "Drums");
    EXPECT_EQ (bar.getPassthroughChannels(), channels); // the channels stay

    juce::String tempoTo = "unset";
    bar.onTempoOutputDeviceChanged = [&] (juce::String device) { tempoTo = device; };
    auto popup = bar.createTempoRangePopupContent();
    ASSERT_TRUE (popup->getDestinationButton().isVisible());
    EXPECT_EQ (popup->getDestinationButton().getButtonText(), "Send to: Every chosen output");
    // + 1 picks Synth, and the button text follows the choice.
    popup->handleDestinationMenuResult (TempoRangeSliderComponent::firstDestinationItemId + 1);
    EXPECT_EQ (tempoTo, "Synth");
    EXPECT_EQ (popup->getDestinationButton().getButtonText(), "Send to: Synth");
}
