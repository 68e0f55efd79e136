#include "session/EditHistory.h"

#include <gtest/gtest.h>

using namespace velmarr;

namespace
{
/** A history over one number held in the first row's output value. */
struct HistoryFixture
{
    EditState state (int value) const
    {
        EditState s;
        s.rows.resize (1);
        s.rows[0].output.value = value;
        return s;
    }

    /** Makes an edit to the value and records it. */
    void edit (int value, EditKind kind = EditKind::edit)
    {
        const auto before = state (current);
        current = value;
        history.record (before, state (current), kind, "Edit");
    }

    int current = 0;
    std::vector<EditKind> applied;
    EditHistory history { [this] (const EditState& s, EditKind kind) {
        current = s.rows[0].output.value;
        applied.push_back (kind);
    } };
};
}

TEST (EditHistory, StepsPutBackTheirStatesAndFollowTheSavedPoint)
{
    HistoryFixture f;
    f.history.markSaved ("a.xml");
    EXPECT_FALSE (f.history.isModified ("a.xml"));
    EXPECT_TRUE (f.history.isModified ("b.xml")); // never read or written

    f.edit (1);
    f.edit (2);
    EXPECT_TRUE (f.history.isModified ("a.xml"));

    ASSERT_TRUE (f.history.undo());
    EXPECT_EQ (f.current, 1);
    ASSERT_TRUE (f.history.undo());
    EXPECT_EQ (f.current, 0);
    EXPECT_FALSE (f.history.isModified ("a.xml")); // back where the file was
    EXPECT_FALSE (f.history.undo());

    ASSERT_TRUE (f.history.redo());
    EXPECT_EQ (f.current, 1);
    f.history.markSaved ("b.xml");
    EXPECT_FALSE (f.history.isModified ("b.xml"));
    EXPECT_TRUE (f.history.isModified ("a.xml"));

    // A new edit drops what was taken back.
    f.edit (5);
    EXPECT_FALSE (f.history.canRedo());
    EXPECT_EQ (f.applied, (std::vector<EditKind> { EditKind::edit, EditKind::edit, EditKind::edit }));
}

TEST (EditHistory, MasterKeyboardStepsLeaveThePresetUnmodified)
{
    HistoryFixture f;
    f.history.markSaved ("a.xml");

    f.edit (3, EditKind::masterKeyboard);
    EXPECT_FALSE (f.history.isModified ("a.xml"));
    EXPECT_TRUE (f.history.canUndo());

    f.edit (4);
    f.edit (7, EditKind::masterKeyboard);
    ASSERT_TRUE (f.history.undo());
    EXPECT_TRUE (f.history.isModified ("a.xml"));
    ASSERT_TRUE (f.history.undo());
    EXPECT_FALSE (f.history.isModified ("a.xml"));
}

TEST (EditHistory, AGesturesMessagesMakeOneStepUntilSomethingComesBetween)
{
    HistoryFixture f;
    const auto message = [&f] (juce::uint64 gesture, bool starts, int value) {
        const auto before = f.state (f.current);
        f.current = value;
        f.history.recordGesture (before, f.state (value), gesture, starts);
    };

    message (1, true, 1);
    message (1, false, 2);
    message (1, false, 3);
    EXPECT_EQ (f.history.getUndoManager().getNumActionsInCurrentTransaction(), 1);

    message (2, true, 4);
    f.history.endGesture();
    message (2, false, 5); // after the gesture was ended: a step of its own

    for (const auto expected : { 4, 3, 0 })
    {
        ASSERT_TRUE (f.history.undo());
        EXPECT_EQ (f.current, expected);
    }

    EXPECT_FALSE (f.history.canUndo());
    EXPECT_TRUE (std::all_of (f.applied.begin(), f.applied.end(), [] (EditKind k) { return k == EditKind::gesture; }));
}

TEST (EditHistory, AStepCostsWhatItsStatesHoldSourcesIncluded)
{
    EditState small, large;
    small.rows.resize (127);
    large.rows.resize (127);

    for (int i = 0; i < 20000; ++i)
        large.passthroughSources.identifiers.push_back ("usb-input-" + juce::String (i));

    // 20,000 identifiers of about 16 bytes each, kept in both states of a step.
    EXPECT_GE (EditHistory::approximateKilobytes (large) - EditHistory::approximateKilobytes (small), 20000 * 16 / 1024);

    // So the history keeps only as many such steps as its limit allows (the latest 30 at least).
    int value = 0;
    EditHistory history ([] (const EditState&, EditKind) {});

    for (int i = 0; i < 700; ++i)
    {
        auto after = large;
        after.rows[0].output.value = ++value % 128;
        history.record (large, after, EditKind::edit, "Edit");
    }

    EXPECT_LE (history.getUndoManager().getUndoDescriptions().size(), 31);
}
