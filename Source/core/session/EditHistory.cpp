/*
 * Keeps the undo history as whole before-and-after states on a juce::UndoManager, one Step per
 * edit, and numbers points of the preset-relevant state so that saved files can be compared with
 * it. UndoManager::perform runs a new Step at once. That first run only moves documentStep, since
 * the owner has already made the edit. Later undos and redos go through put, which hands a state
 * to apply and then sets documentStep. openGesture names the gesture whose step may still take
 * further messages.
 */
#include "session/EditHistory.h"

#include "persistence/PresetFile.h"

#include <utility>

namespace velmarr
{

/** One step of the history: the state before and after it, whole. */
class EditHistory::Step final : public juce::UndoableAction
{
public:
    Step (EditHistory& h, EditState b, juce::uint64 bStep, EditState a, juce::uint64 aStep, EditKind k, juce::uint64 g)
        : history (h), before (std::move (b)), after (std::move (a)), beforeStep (bStep), afterStep (aStep), kind (k),
          gesture (g)
    {
    }

    // std::exchange clears the flag on the first run, so any later perform, which is a redo,
    // applies the after state.
    bool perform() override
    {
        // The first time, the edit has just been made: the state is already there.
        if (std::exchange (alreadyApplied, false))
            history.documentStep = afterStep;
        else
            history.put (after, kind, afterStep);

        return true;
    }

    bool undo() override
    {
        history.put (before, kind, beforeStep);
        return true;
    }

    int getSizeInUnits() override { return approximateKilobytes (before) + approximateKilobytes (after); }

    /** Messages of one gesture make one step: from before its first to after its last. */
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override
    {
        auto* step = dynamic_cast<Step*> (next);

        // Only gesture steps of the same gesture join: two messages of gesture 7 going A to B and
        // B to C make one step from A to C that undoes to A's point.
        if (step == nullptr || kind != EditKind::gesture || step->kind != EditKind::gesture || step->gesture != gesture)
            return nullptr;

        auto joined = std::make_unique<Step> (history, before, beforeStep, step->after, step->afterStep, kind, gesture);
        // The undo manager has already performed the next step and does not perform the step that
        // replaces it, so a later redo must apply the after state.
        joined->alreadyApplied = false;
        return joined.release();
    }

private:
    EditHistory& history;
    const EditState before, after;
    const juce::uint64 beforeStep, afterStep;
    const EditKind kind;
    const juce::uint64 gesture;
    bool alreadyApplied = true;
};

//==============================================================================
EditHistory::EditHistory (Apply applyToUse) : apply (std::move (applyToUse))
{
    jassert (apply != nullptr);
}

bool EditHistory::differ (const EditState& a, const EditState& b)
{
    if (a.listeningChannels != b.listeningChannels || a.passthroughChannels != b.passthroughChannels
        || a.passthroughSources != b.passthroughSources || a.presetPath != b.presetPath || a.rows.size() != b.rows.size())
        return true;

    // Compared as the preset file would hold them, so that whatever a row
    // keeps in a file counts, and what is only derived (learning) does not.
    PresetState first, second;
    first.rows = a.rows;
    second.rows = b.rows;
    const auto firstXml = createPresetXml (first);
    const auto secondXml = createPresetXml (second);
    // A state that cannot be made into preset XML counts as different, so its edit is still
    // recorded.
    return firstXml == nullptr || secondXml == nullptr || ! firstXml->isEquivalentTo (secondXml.get(), false);
}

bool EditHistory::record (EditState before, EditState after, EditKind kind, const juce::String& name)
{
    if (! differ (before, after))
        return false;

    // A Master Keyboard step stays on the current point, so it never changes whether a preset
    // reads as modified. Any other step takes a fresh point: from point 3 with nextDocumentStep 5,
    // the step goes from 3 to 5 and the next number is 6.
    const auto afterStep = kind == EditKind::masterKeyboard ? documentStep : nextDocumentStep++;
    // Any step closes an open gesture, so that gesture's next message starts a step of its own
    // rather than joining across this one.
    openGesture = 0;
    undoManager.beginNewTransaction (name);
    undoManager.perform (new Step (*this, std::move (before), documentStep, std::move (after), afterStep, kind, 0));
    return true;
}

void EditHistory::recordGesture (EditState before, EditState after, juce::uint64 gesture, bool startsGesture)
{
    // A further message joins its gesture's step, unless another step came between.
    if (startsGesture || openGesture != gesture)
        undoManager.beginNewTransaction ("Learn");

    openGesture = gesture;
    // Every message takes a fresh point, even one joined to its gesture's step, and the joined
    // step keeps only the last one.
    undoManager.perform (new Step (*this, std::move (before), documentStep, std::move (after), nextDocumentStep++,
                                   EditKind::gesture, gesture));
}

bool EditHistory::undo()
{
    openGesture = 0;
    return undoManager.canUndo() && undoManager.undo();
}

bool EditHistory::redo()
{
    openGesture = 0;
    return undoManager.canRedo() && undoManager.redo();
}

void EditHistory::put (const EditState& state, EditKind kind, juce::uint64 documentStepToUse)
{
    apply (state, kind);
    documentStep = documentStepToUse;
}

void EditHistory::clear()
{
    undoManager.clearUndoHistory();
    openGesture = 0;
    // A fresh number matches no saved entry, so every path reads as modified until markSaved.
    documentStep = nextDocumentStep++;
}

void EditHistory::markSaved (const juce::String& presetPath)
{
    savedSteps[presetPath] = documentStep;
}

bool EditHistory::isModified (const juce::String& presetPath) const
{
    const auto saved = savedSteps.find (presetPath);
    return saved == savedSteps.end() || saved->second != documentStep;
}

int EditHistory::approximateKilobytes (const EditState& state)
{
    size_t bytes = state.rows.size() * sizeof (Mapping);

    for (const auto& row : state.rows)
        for (const auto& message : row.stroke)
            bytes += sizeof (MidiMessageEvent) + (size_t) message.message.getRawDataSize()
                     + (size_t) message.signature.getNumBytesAsUTF8();

    // The Master Keyboard's inputs are copied into every step too.
    for (const auto& identifier : state.passthroughSources.identifiers)
        bytes += sizeof (juce::String) + identifier.getNumBytesAsUTF8();

    // The +1 makes every state cost at least one unit: 3000 bytes gives 2 + 1 = 3.
    return (int) (bytes / 1024) + 1;
}

} // namespace velmarr
