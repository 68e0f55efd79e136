/*
 * Renders the main component through the fixture and compares the picture with a stored reference
 * image, for three states: a first start with nothing loaded, a preset with learned rows opened
 * from a file and row 2 selected with a tempo shown, and an update notice. The learned preset is
 * built in code from classified raw MIDI bytes. It is written to a temporary folder with
 * writePresetFile and then opened through the translator view, so the picture shows what loading a
 * file produces.
 */
#include "MainComponentFixture.h"
#include "ReferenceImages.h"
#include "persistence/PresetFile.h"

#include <gtest/gtest.h>

using namespace velmarr;
using velmarr::testing::MainFixture;

namespace
{
// Wraps the bytes in a MidiMessage with timestamp 0 and dereferences the classification without a
// check, so every byte list passed here must be one that classifyMidiMessage accepts.
MidiMessageEvent received (std::vector<int> bytes)
{
    std::vector<juce::uint8> data (bytes.begin(), bytes.end());
    return *classifyMidiMessage (juce::MidiMessage (data.data(), (int) data.size(), 0.0));
}

/** Rows a drummer might have learned: pads to notes, a fader to a controller,
    a button to a program change; row 2's pad also sent a controller.
*/
PresetState learnedPreset()
{
    PresetState state;
    // Entries 11 and 12 are switched off; every other entry of listeningChannels keeps the default
    // of a fresh PresetState.
    state.listeningChannels[11] = state.listeningChannels[12] = false;

    // Fills one row: the stroke is the whole recorded sequence, and the input key is taken from
    // the stroke's message at inputIndex. Row 2 passes index 1, so it keys on the first controller
    // message (0xB9, controller 16) rather than on the note that starts the stroke.
    const auto learn = [&] (int row, std::vector<MidiMessageEvent> stroke, int inputIndex,
                            MidiMessageKey output, OutputValueMode mode = OutputValueMode::Fixed) {
        auto& mapping = state.rows[(size_t) row];
        mapping.stroke = std::move (stroke);
        mapping.input = mapping.stroke[(size_t) inputIndex].key();
        mapping.output = output;
        mapping.valueMode = mode;
    };

    learn (0, { received ({ 0x99, 36, 100 }) }, 0, { MidiMessageType::Note, 60, 1, {} });
    learn (1, { received ({ 0x99, 38, 90 }) }, 0, { MidiMessageType::Note, 62, 1, {} });
    learn (2, { received ({ 0x99, 42, 110 }), received ({ 0xB9, 16, 127 }), received ({ 0xB9, 16, 64 }) }, 1,
           { MidiMessageType::CC, 20, 2, {} }, OutputValueMode::InputValue);
    learn (3, { received ({ 0xB0, 7, 10 }), received ({ 0xB0, 7, 30 }) }, 0, { MidiMessageType::CC, 7, 1, {} },
           OutputValueMode::InputValue);
    learn (4, { received ({ 0xC0, 4 }) }, 0, { MidiMessageType::PC, 5, 3, {} });
    return state;
}
}

TEST (MainWindowPictures, EmptyFirstStart)
{
    MainFixture f;
    f.start();
    EXPECT_TRUE (test::matchesReference (test::renderComponent (*f.main), "main-window-first-start"));
}

TEST (MainWindowPictures, LearnedPresetWithASelectedRowAndItsPreview)
{
    MainFixture f;
    velmarr::testing::TemporaryFolder presets;
    const auto file = presets.file ("Drums.velmarr.xml");
    ASSERT_TRUE (writePresetFile (learnedPreset(), file));

    f.start();
    auto& view = f.main->getTranslatorView();
    view.openPresetChosen (file);
    view.getTable().selectRow (2, {});
    view.getMenuBar().setDetectedTempo (120);

    EXPECT_TRUE (test::matchesReference (test::renderComponent (*f.main), "main-window-learned-preset"));
}

TEST (MainWindowPictures, UpdateNotice)
{
    MainFixture f;
    f.start();
    f.main->getUpdatePanel().showUpdate ("1.1.0", "1.2.0");
    EXPECT_TRUE (test::matchesReference (test::renderComponent (*f.main), "main-window-update-notice"));
}
