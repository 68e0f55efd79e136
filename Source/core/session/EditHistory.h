#pragma once

#include "midi/MidiMapping.h"
#include "translation/NotePassthrough.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace velmarr
{

/** What an undo step puts back, as whole values. */
struct EditState
{
    std::vector<Mapping> rows;
    std::array<bool, 16> listeningChannels {};
    std::array<bool, 16> passthroughChannels {};
    PassthroughSources passthroughSources;

    /** Put back by the steps of New and Open only. */
    juce::String presetPath;

    /** Put back by the steps of learned gestures only, and only while
        learning goes on, so that it resumes on the row whose gesture was undone.
    */
    std::optional<int> learningRow;
};

/** How much of an EditState a step puts back. */
enum class EditKind
{
    edit,          // rows and channels
    gesture,       // rows and channels, and where learning was
    document,      // rows, channels and the preset file (New, Open)
    masterKeyboard // the Master Keyboard settings; the preset file is not concerned
};

/** The undo history of the working state, and which of its points each
    preset file holds.

    A step keeps the state before and after it, whole; taking it back or doing
    it again hands one of them to the owner's apply function. Every step but a
    Master Keyboard one names a new point of the preset-relevant state (the
    document step), and a preset path is unmodified exactly while the history
    stands on the point its file was last read or written at.

    The messages of one learned gesture make one step, from before its first
    message to after its last, unless another step comes between them.
*/
class EditHistory final
{
public:
    /** Puts the state back, as much of it as the kind of step concerns. */
    using Apply = std::function<void (const EditState&, EditKind)>;

    explicit EditHistory (Apply);

    /** Records an edit just made, from before to after, as one named step; an
        edit that changed nothing is no step (false), and leaves the saved points
        as they were.
    */
    bool record (EditState before, EditState after, EditKind, const juce::String& name);

    /** Whether two states differ in anything a step puts back: the rows as a
        preset file holds them, the channels, the Master Keyboard's inputs and
        the preset path. Where learning stands is not compared.
    */
    static bool differ (const EditState&, const EditState&);

    /** Records a learned message of the given gesture: a new gesture starts a
        step, a further message joins its gesture's step.
    */
    void recordGesture (EditState before, EditState after, juce::uint64 gesture, bool startsGesture);

    /** The gesture under way is over: its next message, if any, starts a step of its own. */
    void endGesture() noexcept { openGesture = 0; }

    /** Takes back the latest step, or does again the latest one taken back;
        false when there is none.
    */
    bool undo();
    bool redo();
    bool canUndo() const { return undoManager.canUndo(); }
    bool canRedo() const { return undoManager.canRedo(); }

    /** Forgets every step: the state as it is now is a new point, which no
        preset file is known to hold until markSaved() says so.
    */
    void clear();

    /** The file at this path (empty: no preset file) holds the state as it is now. */
    void markSaved (const juce::String& presetPath);

    /** Whether the state differs from what the file at this path was last known to hold. */
    bool isModified (const juce::String& presetPath) const;

    /** The steps, for tests and diagnostics. */
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

    /** About how many kilobytes a state takes: what it costs a step in the history. */
    static int approximateKilobytes (const EditState&);

private:
    class Step;

    void put (const EditState&, EditKind, juce::uint64 documentStepToUse);

    Apply apply;

    // The limit counts kilobytes of the states kept (see approximateKilobytes):
    // 16 MB, which holds about 512 steps of a full table; the latest 30 are kept whatever they cost.
    juce::UndoManager undoManager { 16 * 1024, 30 };
    juce::uint64 documentStep = 0, nextDocumentStep = 1;
    std::map<juce::String, juce::uint64> savedSteps;
    juce::uint64 openGesture = 0; // the gesture whose step is still open, or 0

    JUCE_DECLARE_NON_COPYABLE (EditHistory)
};

} // namespace velmarr
