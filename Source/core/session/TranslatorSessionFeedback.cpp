// The session's feedback to the controllers: wiring it to the translation and
// the inputs, its edits, and what happens to the LEDs at quit.

#include "session/TranslatorSession.h"

namespace velmarr
{

void TranslatorSession::startFeedback (bool tellControllers)
{
    // Whatever thread translates tells the feedback what the row did.
    engine.onRowActivity = [this] (int row, RowActivity activity) { feedback.rowActivity (row, activity); };

    // A controller that echoes its feedback must not play a row with it.
    inputMonitor.isEcho = [this] (const juce::MidiMessage& message, juce::uint64 nameTag) {
        return echoGuard.isEcho (nameTag, message);
    };

    // The controllers learn every feedback row's state at start.
    if (tellControllers)
        feedback.publish (engine.getModel().rows);
}

void TranslatorSession::releaseLatchedNotesAtQuit()
{
    // Without the reset the LEDs stay as they are: what ends now is not told.
    if (! preferences.resetFeedback)
        engine.onRowActivity = nullptr;

    engine.releaseLatchedNotes();

    if (preferences.resetFeedback)
        feedback.switchEverythingOff();

    engine.onRowActivity = nullptr;
}

void TranslatorSession::setFeedback (const std::vector<int>& rows, const FeedbackSettings& settings)
{
    auto before = captureEditState();

    if (engine.getModel().setFeedback (rows, settings))
    {
        recordStep (std::move (before), EditKind::edit, "Feedback");
        stateChanged();
    }
}

void TranslatorSession::rememberInputDevice (int row, juce::uint64 inputTag)
{
    const auto name = inputMonitor.getInputName (inputTag);
    auto& model = engine.getModel();

    if (name.isNotEmpty() && model.isValidRow (row))
        model.rows[(size_t) row].inputDevice = name;
}

} // namespace velmarr
