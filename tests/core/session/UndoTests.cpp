/*
 * Checks TranslatorSession's undo history: which calls become steps, and how undo and redo bring
 * back rows, listening channels, pass-through settings, the preset path and the settings file. It
 * also checks how isModified follows the last opened or saved state. States are compared as preset
 * XML text, so two states count as equal when their serialised rows and listening channels match.
 * Most tests open twoRowPreset first, which makes the Open the earliest step, then edit, undo and
 * redo.
 */
#include "SessionTestSupport.h"

#include <gtest/gtest.h>

using namespace velmarr;
using namespace velmarr::testing;

namespace
{
/** The rows and listening channels as a preset file would hold them. */
juce::String presetText (const TranslatorSession& session)
{
    // Only the listening channels and rows go in, because pass-through channels and sources are
    // not part of a preset and are compared separately.
    PresetState state;
    state.listeningChannels = session.getListeningChannels();
    state.rows = session.getModel().rows;
    return createPresetXml (state)->toString();
}

// Serialises a state read from disk or built by hand, such as PresetState {}, which is what the
// rows equal before the Open.
juce::String presetText (const PresetState& state) { return createPresetXml (state)->toString(); }
}

//==============================================================================
TEST (Undo, EveryEditIsOneStepThatUndoAndRedoTakeBackAndRepeatWithTheSettingsFile)
{
    struct Case
    {
        const char* name;
        std::function<void (TranslatorSession&)> edit;
    };

    // Each case is a single call that must change the preset text or the pass-through channels or
    // sources. Several cases touch many rows in one call, and each must still be one step.
    const Case cases[] = {
        { "message type", [] (auto& s) { s.setOutputType ({ 0, 1, 5 }, MidiMessageType::PC); } },
        { "values, as Make sequential gives them", [] (auto& s) {
             s.applyOutputValueEdits ({ { 0, OutputValueMode::Fixed, 10 }, { 1, OutputValueMode::Fixed, 11 }, { 2, OutputValueMode::Fixed, 12 } });
         } },
        { "channels", [] (auto& s) { s.applyOutputChannelEdits ({ { 0, 5 }, { 1, 6 } }); } },
        { "remove stroke", [] (auto& s) { s.removeStrokes ({ 0, 1 }); } },
        { "input from the preview", [] (auto& s) { s.assignInputFromMessage ({ 0 }, classified ({ 0x90, 37, 1 })); } },
        { "listening channel", [] (auto& s) { s.setListeningChannel (3, false); } },
        { "Master Keyboard", [] (auto& s) { s.setPassthroughChannels ({ false, true, true }); } },
        { "Master Keyboard sources", [] (auto& s) { s.setPassthroughSources ({ { "pads" }, true }); } },
        { "response mode", [] (auto& s) { s.setResponseMode ({ 0, 1 }, ResponseMode::follow); } },
        { "output shaping", [] (auto& s) {
             OutputShaping shaping;
             shaping.fixedData = 127;
             shaping.toggle = true;
             s.applyOutputShapingEdits ({ { 0, shaping }, { 1, shaping } });
         } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SessionFixture f;
        f.start();

        // Row 0's stroke holds two notes, so that choosing an input has something to choose.
        auto preset = twoRowPreset();
        preset.rows[0].stroke = { classified ({ 0x90, 36, 90 }), classified ({ 0x90, 37, 80 }) };
        ASSERT_TRUE (f.session->openPreset (f.writePreset (preset, "two.velmarr.xml")));

        const auto before = presetText (*f.session);
        const auto masterBefore = f.session->getPassthroughChannels();
        const auto sourcesBefore = f.session->getPassthroughSources();
        c.edit (*f.session);
        const auto after = presetText (*f.session);
        const auto masterAfter = f.session->getPassthroughChannels();
        const auto sourcesAfter = f.session->getPassthroughSources();
        // Guards against a case that changes nothing, because undo would then have nothing to take
        // back.
        ASSERT_TRUE (before != after || masterBefore != masterAfter || sourcesBefore != sourcesAfter);

        const auto changes = f.listener.stateChanges;
        ASSERT_TRUE (f.session->undo());
        // One undo gives exactly one change notification.
        EXPECT_EQ (f.listener.stateChanges, changes + 1);
        EXPECT_EQ (presetText (*f.session), before);
        EXPECT_EQ (f.session->getPassthroughChannels(), masterBefore);
        EXPECT_EQ (f.session->getPassthroughSources(), sourcesBefore);

        // The settings file is rewritten as after any edit.
        const auto onDisk = f.settingsOnDisk();
        ASSERT_TRUE (onDisk.currentState.has_value());
        // The rows and channels on disk match the text from before the edit.
        EXPECT_EQ (presetText (*onDisk.currentState), before);
        EXPECT_EQ (onDisk.passthroughChannels, masterBefore);
        EXPECT_EQ (onDisk.passthroughSources, sourcesBefore);

        // The step before is the Open: it goes too, then nothing is left.
        ASSERT_TRUE (f.session->undo());
        // Before the Open the rows match a default PresetState.
        EXPECT_EQ (presetText (*f.session), presetText (PresetState {}));
        EXPECT_FALSE (f.session->undo());

        // Two redos replay the Open and then the edit, ending at the state after the edit.
        ASSERT_TRUE (f.session->redo());
        ASSERT_TRUE (f.session->redo());
        EXPECT_EQ (presetText (*f.session), after);
        EXPECT_EQ (f.session->getPassthroughChannels(), masterAfter);
        EXPECT_EQ (f.session->getPassthroughSources(), sourcesAfter);
        EXPECT_FALSE (f.session->redo());
    }
}

TEST (Undo, ANewEditDropsWhatWasUndoneAndNothingElseIsAStep)
{
    SessionFixture f;
    f.start();
    // Two edits on row 0; undoing one leaves channel 2 and makes redo available.
    f.session->applyOutputChannelEdits ({ { 0, 2 } });
    f.session->applyOutputChannelEdits ({ { 0, 3 } });
    ASSERT_TRUE (f.session->undo());
    EXPECT_TRUE (f.session->canRedo());

    f.session->applyOutputChannelEdits ({ { 0, 9 } });
    // A new edit drops the undone channel 3 edit from the redo history.
    EXPECT_FALSE (f.session->canRedo());

    // Selecting, learning on and off, tempo, Select to Send and devices are no steps,
    // and neither is switching a listening channel to what it already is: the
    // next undo takes back the channel edit.
    f.session->selectRow (4);
    f.session->learnClicked (4);
    f.session->learnClicked (4);
    f.session->setTempoToCcSettings ({ 60, 187 });
    f.session->setSelectToSend (true);
    f.session->chooseOutputDevice (virtualOutput);
    f.session->setListeningChannel (1, true);

    // The undo skips every call above and takes back the channel 9 edit; tempo and Select to Send
    // stay as they were set.
    ASSERT_TRUE (f.session->undo());
    EXPECT_EQ (f.rows()[0].output.channel, 2);
    EXPECT_EQ (f.session->getTempoToCcSettings(), (TempoToCcSettings { 60, 187 }));
    EXPECT_TRUE (f.session->isSelectToSendOn());
}

TEST (Undo, ALearnedGestureIsOneStepAndLearningResumesOnItsRow)
{
    SessionFixture f;
    f.start();
    f.session->learnClicked (0);

    // Row 0: a pad's press, its pressure and its release, one gesture.
    f.receive ({ 0x99, 38, 100 });
    f.advance (5);
    f.receive ({ 0xA9, 38, 40 });
    f.advance (5);
    f.receive ({ 0x89, 38, 0 });
    // Three messages 5 ms apart form one stroke on row 0.
    ASSERT_EQ (f.rows()[0].stroke.size(), 3u);

    // Row 1: the next gesture, after a pause.
    f.advance (1000);
    f.receive ({ 0xB0, 7, 1 });
    f.advance (5);
    f.receive ({ 0xB0, 7, 2 });
    // After the 1000 ms pause, the CC messages form row 1's stroke, and learning moves on to row
    // 2.
    ASSERT_EQ (f.rows()[1].stroke.size(), 2u);
    EXPECT_EQ (f.session->getModel().learningRow, 2);

    // Undoing a gesture clears its row and puts learning and selection back on that row.
    ASSERT_TRUE (f.session->undo());
    EXPECT_TRUE (f.rows()[1].stroke.empty());
    EXPECT_EQ (f.rows()[0].stroke.size(), 3u);
    EXPECT_EQ (f.session->getModel().learningRow, 1);
    EXPECT_EQ (f.session->getModel().selectedRow, 1);

    // No preset was opened, so undoing the first gesture empties the history and row 0 is learning
    // again.
    ASSERT_TRUE (f.session->undo());
    EXPECT_TRUE (f.rows()[0].stroke.empty());
    EXPECT_EQ (f.session->getModel().learningRow, 0);
    EXPECT_TRUE (f.rows()[0].learning);
    EXPECT_FALSE (f.session->canUndo());

    // Learning goes on where it was undone: the next message is a new gesture on row 0.
    f.receive ({ 0x90, 50, 90 });
    EXPECT_EQ (f.rows()[0].stroke.size(), 1u);
    // The new gesture is a new step, so the redo history is gone.
    EXPECT_FALSE (f.session->canRedo());

    // Learning that was stopped stays stopped, whatever is undone or redone.
    f.session->stopLearning();
    // After stopLearning, undo and redo change the stroke but leave learningRow empty.
    ASSERT_TRUE (f.session->undo());
    EXPECT_TRUE (f.rows()[0].stroke.empty());
    EXPECT_FALSE (f.session->getModel().learningRow.has_value());
    ASSERT_TRUE (f.session->redo());
    EXPECT_EQ (f.rows()[0].stroke.size(), 1u);
    EXPECT_FALSE (f.session->getModel().learningRow.has_value());
}

TEST (Undo, AnEditDuringAGestureEndsItsStep)
{
    SessionFixture f;
    f.start();
    f.session->learnClicked (0);
    f.receive ({ 0x90, 36, 100 });
    // The edit falls between the Note On and its Note Off.
    f.session->applyOutputChannelEdits ({ { 5, 7 } });
    f.advance (5);
    f.receive ({ 0x80, 36, 0 }); // still the gesture of row 0, but after the edit

    // The Note Off after the edit is a step of its own, so the first undo removes only it and
    // leaves the Note On and the edit.
    ASSERT_TRUE (f.session->undo());
    EXPECT_EQ (f.rows()[0].stroke.size(), 1u);
    EXPECT_EQ (f.rows()[5].output.channel, 7);
    ASSERT_TRUE (f.session->undo());
    // Row 5 goes back to channel 1, its value before the edit.
    EXPECT_EQ (f.rows()[5].output.channel, 1);
    ASSERT_TRUE (f.session->undo());
    EXPECT_TRUE (f.rows()[0].stroke.empty());
}

TEST (Undo, NewAndOpenComeBackWithTheirPresetFile)
{
    SessionFixture f;
    f.start();
    const auto first = f.writePreset (twoRowPreset(), "first.velmarr.xml");
    auto otherState = twoRowPreset();
    // The second preset differs in channel 10 and row 5's input, so the redo below can be
    // recognised.
    otherState.listeningChannels[9] = false;
    otherState.rows[5].input = noteKey (40);
    const auto other = f.writePreset (otherState, "other.velmarr.xml");

    ASSERT_TRUE (f.session->openPreset (first));
    f.session->applyOutputChannelEdits ({ { 0, 4 } });
    const auto edited = presetText (*f.session);

    f.session->newPreset();
    EXPECT_EQ (presetText (*f.session), presetText (PresetState {}));
    EXPECT_TRUE (f.session->getCurrentPresetPath().isEmpty());

    // Undoing New brings back the edited rows and the first preset's path.
    ASSERT_TRUE (f.session->undo());
    EXPECT_EQ (presetText (*f.session), edited);
    EXPECT_EQ (f.session->getCurrentPresetPath(), first.getFullPathName());

    ASSERT_TRUE (f.session->openPreset (other));
    EXPECT_EQ (presetText (*f.session), presetText (otherState));
    // Undoing Open returns to the edited state of the first preset, and the settings file points
    // at the first preset again.
    ASSERT_TRUE (f.session->undo());
    EXPECT_EQ (presetText (*f.session), edited);
    EXPECT_EQ (f.session->getCurrentPresetPath(), first.getFullPathName());
    EXPECT_EQ (f.settingsOnDisk().presetFile, first);

    // Redo restores the other preset's path and its channel 10 setting.
    ASSERT_TRUE (f.session->redo());
    EXPECT_EQ (f.session->getCurrentPresetPath(), other.getFullPathName());
    EXPECT_FALSE (f.session->getListeningChannels()[9]);
}

TEST (Undo, ModifiedFollowsTheSavedPointThroughUndoSaveAndRestart)
{
    SessionFixture f;
    f.start();
    EXPECT_FALSE (f.session->isModified()); // a first start: what New leaves
    EXPECT_TRUE (f.session->getPresetName().isEmpty());

    ASSERT_TRUE (f.session->openPreset (f.writePreset (twoRowPreset(), "Pads.velmarr.xml")));
    // The name is the file name without its extension: .velmarr.xml here, .xml for the Save As
    // below.
    EXPECT_EQ (f.session->getPresetName(), "Pads");
    EXPECT_FALSE (f.session->isModified());

    f.session->applyOutputChannelEdits ({ { 0, 4 } });
    EXPECT_TRUE (f.session->isModified());
    ASSERT_TRUE (f.session->undo());
    // Undo back to the opened state clears modified, and redo sets it again.
    EXPECT_FALSE (f.session->isModified());
    ASSERT_TRUE (f.session->redo());
    EXPECT_TRUE (f.session->isModified());

    // Saving to the current path makes this state the saved point.
    ASSERT_TRUE (f.session->savePreset (juce::File (f.session->getCurrentPresetPath())));
    EXPECT_FALSE (f.session->isModified());

    // The Master Keyboard channels are no part of a preset file.
    f.session->setPassthroughChannels ({ true, true });
    EXPECT_FALSE (f.session->isModified());

    // Back before the save: the file now holds the later state.
    ASSERT_TRUE (f.session->undo());
    // The pass-through change is a step, so the first undo takes it back and the second undoes the
    // channel edit, which makes the state differ from the file.
    ASSERT_TRUE (f.session->undo());
    EXPECT_TRUE (f.session->isModified());

    // A restart compares the restored state with its file.
    f.restart();
    // The restored rows still differ from the file, so modified survives the restart.
    EXPECT_TRUE (f.session->isModified());
    // Reapplying channel 4 on row 0 makes the rows match the saved file again.
    f.session->applyOutputChannelEdits ({ { 0, 4 } });
    f.restart();
    EXPECT_FALSE (f.session->isModified());
    EXPECT_FALSE (f.session->canUndo()); // the history does not outlive the session

    f.session->newPreset();
    EXPECT_FALSE (f.session->isModified());
    // Listening channels are part of a preset, so changing one marks the state modified.
    f.session->setListeningChannel (2, false);
    EXPECT_TRUE (f.session->isModified());

    // Save As: the new file holds the state; the old one is no longer the document.
    ASSERT_TRUE (f.session->savePreset (f.presets.file ("Live set.xml")));
    EXPECT_EQ (f.session->getPresetName(), "Live set");
    EXPECT_FALSE (f.session->isModified());
}

TEST (Undo, AnEditThatChangesNothingIsNoStepAndLeavesModifiedAsItWas)
{
    struct Case
    {
        const char* name;
        std::function<void (TranslatorSession&)> edit;
    };

    // Row 1 of the preset: CC 7 in, CC 20 out from the input value, channel 1, no shaping.
    const Case cases[] = {
        { "the same message type", [] (auto& s) { s.setOutputType ({ 1 }, MidiMessageType::CC); } },
        { "the same value", [] (auto& s) { s.applyOutputValueEdits ({ { 1, OutputValueMode::InputValue, 0 } }); } },
        { "the same channel", [] (auto& s) { s.applyOutputChannelEdits ({ { 1, 1 } }); } },
        { "shaping applied unchanged", [] (auto& s) { s.applyOutputShapingEdits ({ { 1, OutputShaping {} } }); } },
        { "the same response", [] (auto& s) { s.setResponseMode ({ 1 }, ResponseMode::afterStroke); } },
        { "removing the stroke of an empty row", [] (auto& s) { s.removeStrokes ({ 50 }); } },
        { "the same Master Keyboard channels", [] (auto& s) { s.setPassthroughChannels (s.getPassthroughChannels()); } },
    };

    for (const auto& c : cases)
    {
        SessionFixture f;
        f.start();
        ASSERT_TRUE (f.session->openPreset (f.writePreset (twoRowPreset(), "two.velmarr.xml"))) << c.name;
        // getUndoDescriptions has one entry per step, so its size counts the steps.
        const auto stepsBefore = f.session->getUndoManager().getUndoDescriptions().size();

        c.edit (*f.session);
        EXPECT_EQ (f.session->getUndoManager().getUndoDescriptions().size(), stepsBefore) << c.name;
        // Opening left the state unmodified, and a call that changes nothing must keep it so.
        EXPECT_FALSE (f.session->isModified()) << c.name;
    }
}
