// File > Setlist…, the title and readout of where the set stands, and the
// table's Setlist message type.

#include "ManualBatchTimer.h"
#include "QuietXErrors.h"
#include "ReferenceImages.h"
#include "SessionTestSupport.h"
#include "dialogs/SetlistPanel.h"
#include "table/OutputComboBox.h"
#include "view/MidiTranslatorView.h"

#include <gtest/gtest.h>

using namespace velmarr;
using namespace velmarr::testing;

namespace
{
PresetState songPlaying (int note)
{
    PresetState state;
    state.rows[0].input = noteKey (36);
    state.rows[0].output = noteKey (note);
    return state;
}

/** A view on a session with songs A, B and C written, none in the setlist yet. */
struct SetlistViewFixture
{
    SetlistViewFixture()
    {
        ignoreXErrorsLikeTheApplication();
        devices.addReplay ("Keys", "100000 90 3C 64\n");
        layer = devices.createLayer();
        TranslatorSession::Options options;
        options.batchTimer = std::make_unique<ManualBatchTimer>();
        options.devices = layer;
        session = std::make_unique<TranslatorSession> (std::move (options));
        view = std::make_unique<MidiTranslatorView> (*session);

        for (const auto* name : { "A", "B", "C" })
        {
            const auto file = presets.file (juce::String (name) + presetFileExtension);
            EXPECT_TRUE (writePresetFile (songPlaying (60 + (int) songs.size()), file));
            songs.push_back (file);
        }
    }

    ~SetlistViewFixture()
    {
        view.reset();
        session.reset();
    }

    TemporaryAppDataFolder appData;
    TemporaryFolder presets;
    VirtualDeviceFolder devices;
    std::shared_ptr<VirtualMidiDeviceLayer> layer;
    std::unique_ptr<TranslatorSession> session;
    std::unique_ptr<MidiTranslatorView> view;
    std::vector<juce::File> songs;
};

bool press (juce::Component& target, const juce::KeyPress& key)
{
    return target.keyPressed (key);
}
} // namespace

TEST (SetlistTitle, SaysTheSongsPlaceAndTheReadoutTheNextSong)
{
    struct Case
    {
        const char* name;
        bool modified;
        std::optional<int> index;
        int count;
        const char* title;
    };

    const Case cases[] = {
        { "Ballad", false, 2, 12, "Velmarr - Ballad (3/12)" },
        { "Ballad", true, 0, 1, "Velmarr - Ballad (1/1) (modified)" },
        { "Pads", false, std::nullopt, 12, "Velmarr - Pads" }, // a preset outside the list
        { "", false, std::nullopt, 0, "Velmarr" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (makeWindowTitle (c.name, c.modified, c.index, c.count), c.title);

    SetlistViewFixture f;
    EXPECT_TRUE (makeSetlistReadout (f.session->getSetlist()).isEmpty());
    f.session->setSetlistFiles ({ f.songs[0], f.presets.file ("gone.velmarr.xml"), f.songs[2] });

    // The readout names the next song that can be played, over a missing one.
    const juce::String next { juce::CharPointer_UTF8 ("  \xe2\x96\xb8  ") };
    EXPECT_EQ (makeSetlistReadout (f.session->getSetlist()), "-/3" + next + "A");
    ASSERT_TRUE (f.session->switchToSong (0));
    EXPECT_EQ (makeSetlistReadout (f.session->getSetlist()), "1/3 A" + next + "C");
    EXPECT_EQ (f.view->getWindowTitle(), "Velmarr - A (1/3)");
    EXPECT_TRUE (f.view->getMenuBar().setlistReadout.isVisible());
    ASSERT_TRUE (f.session->switchToSong (2));
    EXPECT_EQ (makeSetlistReadout (f.session->getSetlist()), "3/3 C" + next + "end of the set");

    const auto missing = describeSetlistRow (f.session->getSetlist(), 1, false);
    EXPECT_TRUE (missing.missing);
    EXPECT_EQ (missing.text, "2. gone (missing)");
    EXPECT_TRUE (missing.tooltip.contains (Setlist::fileNotFoundProblem));
}

TEST (SetlistPanel, BuildsTheListWithTheMouseAndKeysAndPlaysSongs)
{
    SetlistViewFixture f;
    std::unique_ptr<juce::DialogWindow> window (f.view->showSetlist());
    ASSERT_NE (window, nullptr);
    auto* panel = dynamic_cast<SetlistPanel*> (window->getContentComponent());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (f.view->showSetlist(), window.get()); // one window, brought forward

    // Add… answered with two files, then one more after the first.
    std::vector<juce::File> answer { f.songs[0], f.songs[2] };
    panel->setFileChooserLauncher ([&answer] (auto done) { done (answer); });
    panel->addButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    panel->list.selectRow (0);
    answer = { f.songs[1] };
    panel->addFiles();
    EXPECT_EQ (f.session->getSetlist().getFiles(), f.songs);
    EXPECT_EQ (panel->list.getSelectedRow(), 1);

    // Ctrl+Down and Ctrl+Up move the selected song; a drop puts it where it lands.
    EXPECT_TRUE (press (*panel, juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (f.session->getSetlist()[2].getName(), "B");
    EXPECT_EQ (panel->list.getSelectedRow(), 2);
    panel->dropSongAt (2, 0);
    EXPECT_EQ (f.session->getSetlist()[0].getName(), "B");

    // Return plays the selected song: the title and the list follow.
    panel->list.selectRow (1);
    EXPECT_TRUE (press (*panel, juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (f.session->getPresetName(), "A");
    EXPECT_EQ (f.view->getWindowTitle(), "Velmarr - A (2/3)");
    EXPECT_TRUE (describeSetlistRow (f.session->getSetlist(), 1, false).current);

    // Ctrl+Page Down in the window plays the next song.
    EXPECT_TRUE (f.view->keyPressed (juce::KeyPress (juce::KeyPress::pageDownKey, juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (f.view->getWindowTitle(), "Velmarr - C (3/3)");

    panel->setSize (SetlistPanel::panelWidth, SetlistPanel::panelHeight);
    panel->setLookAndFeel (&f.view->getLookAndFeel());
    EXPECT_TRUE (test::matchesReference (test::renderComponent (*panel), "dialog-setlist"));
    panel->setLookAndFeel (nullptr);

    // Delete removes the selected song; the one playing is no longer in the list.
    panel->list.selectRow (2);
    EXPECT_TRUE (press (*panel, juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (f.session->getSetlist().size(), 2);
    EXPECT_FALSE (f.session->getSetlist().getCurrent().has_value());
    EXPECT_EQ (f.view->getWindowTitle(), "Velmarr - C");
}

TEST (SetlistMessageType, TheTypeBoxMakesARowSwitchSongsAndItsValueBoxSaysWhich)
{
    SetlistViewFixture f;
    ASSERT_TRUE (f.session->openPreset (f.songs[0]));
    auto& table = f.view->getTable();
    auto& controls = table.getRowControls (0);

    controls.messageTypeBox.setSelectedId (outputItems::setlistTypeId, juce::sendNotificationSync);
    EXPECT_EQ (f.session->getModel().rows[0].setlistAction, std::optional<SetlistAction> (SetlistAction { SetlistStep::next }));
    EXPECT_EQ (controls.valueBox.getText(), "Next preset");

    controls.valueBox.setSelectedId (outputItems::setlistValueId ({ SetlistStep::entry, 3 }), juce::sendNotificationSync);
    EXPECT_EQ (f.session->getModel().rows[0].setlistAction, std::optional<SetlistAction> ({ SetlistStep::entry, 3 }));
    EXPECT_EQ (controls.valueBox.getText(), "Preset 3 of the setlist");

    // Back to a message: the row sends its note again, and the boxes say so.
    controls.messageTypeBox.setSelectedId (outputItems::typeId (MidiMessageType::CC), juce::sendNotificationSync);
    EXPECT_FALSE (f.session->getModel().rows[0].setlistAction.has_value());
    EXPECT_EQ (controls.messageTypeBox.getText(), "CC");
    EXPECT_EQ (controls.valueBox.getText(), outputItems::itemText (MidiMessageType::CC, controls.valueBox.getSelectedId()));

    // One undo step each way.
    EXPECT_TRUE (f.session->undo());
    EXPECT_EQ (controls.valueBox.getText(), "Preset 3 of the setlist");
}
