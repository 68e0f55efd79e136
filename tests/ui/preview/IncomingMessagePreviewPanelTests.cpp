/*
 * Tests the preview panel that lists the distinct messages of a learned stroke as toggle buttons.
 * The static helpers distinctMessagesInOrder, headingText, skippedText and computeLayout are
 * checked on their own first. A fixture then drives a sized panel through setMessages, setRowInput
 * and showLatestValue and clicks its buttons. Events come either from raw bytes run through
 * classifyMidiMessage, or are built by hand with no raw bytes, as a preset would make them.
 */
#include "MouseClicks.h"
#include "preview/IncomingMessagePreviewPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace
{
using velmarr::IncomingMessagePreviewPanel;
using velmarr::MidiMessageEvent;
using velmarr::MidiMessageType;
using velmarr::test::clickButton;

// The bytes must form a message that classifyMidiMessage accepts, because the result is
// dereferenced after the assertion.
MidiMessageEvent received (std::initializer_list<int> bytes, double timeStamp = 0.0)
{
    std::vector<juce::uint8> data;
    for (auto b : bytes)
        data.push_back ((juce::uint8) b);

    auto event = velmarr::classifyMidiMessage (juce::MidiMessage (data.data(), (int) data.size(), timeStamp));
    jassert (event.has_value());
    return *event;
}

/** An event as a preset or the model builds it: no raw bytes of its own. */
MidiMessageEvent built (MidiMessageType type, int value, int channel, std::optional<int> data = {})
{
    MidiMessageEvent event;
    event.type = type;
    event.value = value;
    event.channel = channel;
    // With no data value, dataValue is 0 and hasDataValue is false. A later case sets dataValue by
    // hand to show it is ignored when the flag is false.
    event.dataValue = data.value_or (0);
    event.hasDataValue = data.has_value();
    return event;
}

MidiMessageEvent sysEx (std::initializer_list<int> bytes)
{
    // Only forwards to received. The bytes include the F0 and F7 framing, which the shown text
    // leaves out.
    return received (bytes);
}

std::vector<juce::String> texts (const std::vector<MidiMessageEvent>& messages)
{
    // Turns each event into the text its button would show, so results compare as plain strings.
    std::vector<juce::String> result;
    for (const auto& m : messages)
        result.push_back (velmarr::describeMessageDetails (m));
    return result;
}

/** The texts of the shown buttons, in order, with the state of each. */
struct ShownButton
{
    // Only visible buttons are listed, because the panel keeps hidden buttons after a shorter
    // list.
    juce::String text;
    bool on;
    bool operator== (const ShownButton& other) const { return text == other.text && on == other.on; }
};

std::ostream& operator<< (std::ostream& os, const ShownButton& b)
{
    // Lets gtest print a readable mark and text when a comparison of button lists fails.
    return os << (b.on ? "[x] " : "[ ] ") << b.text;
}

std::vector<ShownButton> shownButtons (const IncomingMessagePreviewPanel& panel)
{
    std::vector<ShownButton> result;

    // Skips hidden buttons, because getNumMessageButtons also counts buttons kept from longer
    // lists.
    for (int i = 0; i < panel.getNumMessageButtons(); ++i)
        if (auto* button = panel.getMessageButton (i); button->isVisible())
            result.push_back ({ button->getButtonText(), button->getToggleState() });

    return result;
}

// A pad's worth of everything the panel can be given, in arrival order.
const std::vector<MidiMessageEvent>& mixedStroke()
{
    // A function-local static, so it is built on first use and shared by every test that calls it.
    // CC 7 on channel 1 appears twice (90, then 10), and C3 on channel 1 appears pressed,
    // released, under pressure and without a data value.
    static const std::vector<MidiMessageEvent> stroke {
        received ({ 0x90, 0x3C, 0x64 }), // Note On C3 velocity 100, channel 1
        received ({ 0xB0, 0x07, 0x5A }), // CC 7 value 90, channel 1
        received ({ 0xFC }),             // Clock Stop
        received ({ 0xB1, 0x07, 0x32 }), // CC 7 value 50, channel 2
        received ({ 0xE2, 0x00, 0x40 }), // Pitch Bend centred, channel 3
        received ({ 0xC0, 0x04 }),       // Program Change 5, channel 1
        received ({ 0x91, 0x3C, 0x32 }), // Note On C3 velocity 50, channel 2
        received ({ 0xB0, 0x07, 0x0A }), // CC 7 value 10, channel 1
        received ({ 0xD3, 0x50 }),       // Aftertouch 80, channel 4
        received ({ 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7 }),
        received ({ 0x80, 0x3C, 0x00 }),      // Note Off C3 velocity 0, channel 1
        received ({ 0xA0, 0x3C, 0x20 }),      // Poly Aftertouch C3 32, channel 1
        built (MidiMessageType::Note, 60, 1), // C3 without a data value
        received ({ 0xFA }),                  // Clock Start
        received ({ 0x90, 0x3E, 0x01 }),      // Note On D3 velocity 1, channel 1
        received ({ 0xB0, 0x01, 0x40 }),      // CC 1 value 64, channel 1
    };
    return stroke;
}

// Entries group by type in this order: program change, controllers, pitch bend, notes, key
// pressure, channel pressure, SysEx and clock. Within a group they sort by number. Each control
// shows its lowest value, which is why CC 7 on channel 1 reads 10 and not 90.
const std::vector<juce::String> mixedStrokeOrder {
    "Program Change 5 Ch 1",
    "CC 1 Value 64 Ch 1",
    "CC 7 Value 10 Ch 1", // the CC 7 values on channel 1 are one control
    "CC 7 Value 50 Ch 2",
    "Pitch Bend 8192 Ch 3",
    "Note C3 Ch 2 Velocity 50", // value, then data value, then channel
    "Note C3 Ch 1 Velocity 100",
    "Note C3 Ch 1",         // without a data value after those with one
    "Note C3 Ch 1 Release", // a key's release after its presses
    "Note D3 Ch 1 Velocity 1",
    "Poly Aftertouch C3 Value 32 Ch 1", // a key's pressure after the notes
    "Aftertouch 80 Ch 4",
    "SysEx 43 10 4C 00 00 7E 00",
    "Clock Start",
    "Clock Stop",
};

TEST (PreviewMessages, DisplayOrderDoesNotDependOnArrivalOrder)
{
    auto stroke = mixedStroke();

    // Checks four arrival orders: the original, the reverse, then reverse-and-rotate-by-five
    // combinations. Every one must give the same list.
    for (int permutation = 0; permutation < 4; ++permutation)
    {
        SCOPED_TRACE (permutation);
        EXPECT_EQ (texts (IncomingMessagePreviewPanel::distinctMessagesInOrder (stroke)), mixedStrokeOrder);

        std::reverse (stroke.begin(), stroke.end());
        if (permutation % 2 == 1)
            std::rotate (stroke.begin(), stroke.begin() + 5, stroke.end());
    }
}

TEST (PreviewMessages, OneButtonForEachRunOfTheSame)
{
    struct Case
    {
        const char* what;
        std::vector<MidiMessageEvent> stroke;
        std::vector<juce::String> shown;
    };

    // Controls (CC, channel and key pressure) merge all their values and keep the lowest: 32 and
    // 16 show as 16. Notes keep one entry per velocity, in ascending order, so 101 and 100 show
    // 100 first. Every release of a key on a channel is one entry, whether it comes as Note Off or
    // as Note On with velocity 0.
    const std::vector<Case> cases {
        { "a controller's values are one control",
          { received ({ 0xB0, 0x07, 0x0A }), received ({ 0xB0, 0x07, 0x5A }) },
          { "CC 7 Value 10 Ch 1" } },
        { "a controller on another channel between its values",
          { received ({ 0xB0, 0x07, 0x5A }), received ({ 0xB1, 0x07, 0x32 }), received ({ 0xB0, 0x07, 0x0A }) },
          { "CC 7 Value 10 Ch 1", "CC 7 Value 50 Ch 2" } },
        { "a controller without a data value is the same control",
          { built (MidiMessageType::CC, 7, 1), received ({ 0xB0, 0x07, 0x0A }) },
          { "CC 7 Value 10 Ch 1" } },
        { "a note with and without a data value",
          { built (MidiMessageType::Note, 60, 1), received ({ 0x90, 0x3C, 0x64 }) },
          { "Note C3 Ch 1 Velocity 100", "Note C3 Ch 1" } },
        { "the same note twice, at different times",
          { received ({ 0x90, 0x3C, 0x64 }, 1.0), received ({ 0x90, 0x3C, 0x64 }, 2.0) },
          { "Note C3 Ch 1 Velocity 100" } },
        { "two velocities of one note",
          { received ({ 0x90, 0x3C, 0x65 }), received ({ 0x90, 0x3C, 0x64 }) },
          { "Note C3 Ch 1 Velocity 100", "Note C3 Ch 1 Velocity 101" } },
        { "a channel's aftertouch values are one control",
          { received ({ 0xD0, 0x20 }), received ({ 0xD0, 0x10 }), received ({ 0xD1, 0x10 }) },
          { "Aftertouch 16 Ch 1", "Aftertouch 16 Ch 2" } },
        { "a pad's stroke: its note first, then one entry per key for its pressure",
          { received ({ 0x99, 0x24, 0x64 }), received ({ 0xA9, 0x24, 0x1E }), received ({ 0xA9, 0x24, 0x0A }),
            received ({ 0xA9, 0x26, 0x05 }), received ({ 0xA9, 0x24, 0x14 }), received ({ 0x89, 0x24, 0x00 }) },
          { "Note C1 Ch 10 Velocity 100", "Note C1 Ch 10 Release", "Poly Aftertouch C1 Value 10 Ch 10",
            "Poly Aftertouch D1 Value 5 Ch 10" } },
        { "every release of a key is one, whatever its velocity",
          { received ({ 0x80, 0x3C, 0x00 }), received ({ 0x90, 0x3C, 0x00 }), received ({ 0x80, 0x3C, 0x40 }),
            received ({ 0x81, 0x3C, 0x00 }) },
          { "Note C3 Ch 1 Release", "Note C3 Ch 2 Release" } },
        { "notes without a data value, whatever their stored data",
          { built (MidiMessageType::Note, 61, 1), built (MidiMessageType::Note, 61, 2),
            [] { auto e = built (MidiMessageType::Note, 61, 1); e.dataValue = 5; return e; }() },
          { "Note C#3 Ch 1", "Note C#3 Ch 2" } },
        { "equal and different SysEx",
          { sysEx ({ 0xF0, 0x01, 0x02, 0xF7 }), sysEx ({ 0xF0, 0x01, 0x03, 0xF7 }), sysEx ({ 0xF0, 0x01, 0x02, 0xF7 }) },
          { "SysEx 01 02", "SysEx 01 03" } },
        { "nothing", {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Only applied when SysEx comes first, which among these cases is just the SysEx one.
        // Sorting makes that comparison independent of the hash.
        auto shown = texts (IncomingMessagePreviewPanel::distinctMessagesInOrder (c.stroke));
        // Which SysEx sorts first depends on the hash of its bytes.
        if (! shown.empty() && shown.front().startsWith ("SysEx"))
            std::sort (shown.begin(), shown.end());
        EXPECT_EQ (shown, c.shown);
    }
}

TEST (PreviewMessages, HeadingNamesTheRowOneBasedAndItsInput)
{
    // The zero-based row shows one-based and padded to two digits: 0 gives 01, 8 gives 09, 126
    // gives 127. No input shows a dash.
    EXPECT_EQ (IncomingMessagePreviewPanel::headingText (0, std::nullopt), "Row 01 input: -");
    EXPECT_EQ (IncomingMessagePreviewPanel::headingText (8, received ({ 0x90, 0x3C, 0x64 })),
               "Row 09 input: Note C3 Ch 1 Velocity 100");
    // A control without the value it had when learned, which goes stale as it moves.
    EXPECT_EQ (IncomingMessagePreviewPanel::headingText (126, received ({ 0xB0, 0x07, 0x0A })),
               juce::String (juce::CharPointer_UTF8 ("Row 127 input: CC 7 \xc2\xb7 ch 1")));
    EXPECT_EQ (IncomingMessagePreviewPanel::headingText (1, received ({ 0xD2, 0x30 })),
               juce::String (juce::CharPointer_UTF8 ("Row 02 input: Aftertouch \xc2\xb7 ch 3")));
}

TEST (PreviewMessages, SkippedTextNamesOnlyWhatWasSkipped)
{
    struct Case
    {
        juce::uint64 superseded, lost;
        const char* text;
    };

    // An empty text when both counts are zero. Each part is singular for 1 and plural otherwise,
    // with comma thousands separators. The parts are joined with a comma when both counts are
    // nonzero, and the lost part stands alone when nothing was superseded.
    for (const auto& c : std::initializer_list<Case> {
             { 0, 0, "" },
             { 1, 0, "Skipped under load: 1 superseded value" },
             { 999, 0, "Skipped under load: 999 superseded values" },
             { 31240400, 2, "Skipped under load: 31,240,400 superseded values, 2 messages lost" },
             { 0, 1000, "Skipped under load: 1,000 messages lost" },
             { 0, 1, "Skipped under load: 1 message lost" } })
    {
        EXPECT_EQ (IncomingMessagePreviewPanel::skippedText (c.superseded, c.lost), juce::String (c.text));
    }
}

TEST (PreviewLayout, TwoColumnsBelowAHolderOf980ThreeFromThere)
{
    // The holder is the panel width less 32.
    EXPECT_EQ (IncomingMessagePreviewPanel::computeLayout (1011, 139, 5).columns, 2);
    EXPECT_EQ (IncomingMessagePreviewPanel::computeLayout (1012, 139, 5).columns, 3);
    EXPECT_EQ (IncomingMessagePreviewPanel::computeLayout (1011, 139, 5).buttonWidth, 486);
    EXPECT_EQ (IncomingMessagePreviewPanel::computeLayout (1012, 139, 5).buttonWidth, 322);
    // A panel of 20 leaves a negative holder, and the button width is held at 1.
    EXPECT_EQ (IncomingMessagePreviewPanel::computeLayout (20, 139, 5).buttonWidth, 1);
}

TEST (PreviewLayout, AtTheViewsSize)
{
    struct Case
    {
        int numMessages;
        int holderHeight;
    };

    // 1237 × 139: inner height 119, heading 36, holder 1205 wide, (1205 - 12) / 3 = 397 a button.
    for (const auto& c : { Case { 0, 83 }, Case { 3, 83 }, Case { 7, 90 }, Case { 15, 154 } })
    {
        SCOPED_TRACE (c.numMessages);
        const auto layout = IncomingMessagePreviewPanel::computeLayout (1237, 139, c.numMessages);
        EXPECT_EQ (layout.viewportBounds, juce::Rectangle<int> (10, 46, 1217, 83));
        EXPECT_EQ (layout.holderBounds, juce::Rectangle<int> (0, 0, 1205, c.holderHeight));
        EXPECT_EQ (layout.columns, 3);
        EXPECT_EQ (layout.buttonBounds (0), juce::Rectangle<int> (0, 0, 397, 26));
        EXPECT_EQ (layout.buttonBounds (5), juce::Rectangle<int> (806, 32, 397, 26));
        EXPECT_EQ (layout.buttonBounds (6), juce::Rectangle<int> (0, 64, 397, 26));
    }

    // Lower than the heading: the viewport gets no height at all.
    const auto flat = IncomingMessagePreviewPanel::computeLayout (600, 40, 1);
    EXPECT_EQ (flat.viewportBounds, juce::Rectangle<int> (10, 30, 580, 0));
    EXPECT_EQ (flat.holderBounds, juce::Rectangle<int> (0, 0, 568, 26));
}

// Sized as in the layout test, so button bounds match computeLayout (1237, 139, n). The log
// records callbacks in the order they fire.
struct PreviewPanel : ::testing::Test
{
    PreviewPanel()
    {
        panel.setSize (1237, 139);
        panel.onMessageButtonClicked = [this] { log.push_back ("clicked"); };
        panel.onMessageChosen = [this] (MidiMessageEvent e) { log.push_back ("chosen " + velmarr::describeMessageDetails (e)); };
    }

    /** Refreshes the panel as the owner does after every change: the stroke, then the input. */
    void refresh (const std::vector<MidiMessageEvent>& stroke, int row, std::optional<MidiMessageEvent> input)
    {
        panel.setMessages (stroke);
        panel.setRowInput (row, std::move (input));
    }

    juce::ToggleButton& buttonShowing (const juce::String& text)
    {
        for (int i = 0; i < panel.getNumMessageButtons(); ++i)
            if (auto* b = panel.getMessageButton (i); b->isVisible() && b->getButtonText() == text)
                return *b;

        // The test is already marked failed here. Returning button 0 only lets it continue, which
        // needs at least one button.
        ADD_FAILURE() << "no button shows " << text;
        return *panel.getMessageButton (0);
    }

    IncomingMessagePreviewPanel panel;
    std::vector<juce::String> log;
};

TEST_F (PreviewPanel, StartsEmptyWithoutButtons)
{
    EXPECT_EQ (panel.getNumMessageButtons(), 0);
    EXPECT_TRUE (panel.getMessages().empty());
}

TEST_F (PreviewPanel, ShowsTheStrokeWithTheInputsButtonOn)
{
    // A CC input at another value than the one shown still switches its control on.
    refresh (mixedStroke(), 3, received ({ 0xB0, 0x07, 0x5A }));

    const auto shown = shownButtons (panel);
    ASSERT_EQ (shown.size(), mixedStrokeOrder.size());

    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ (shown[i], (ShownButton { mixedStrokeOrder[i], mixedStrokeOrder[i] == "CC 7 Value 10 Ch 1" }));

    // A note input switches on its own velocity only.
    panel.setRowInput (3, received ({ 0x90, 0x3C, 0x64 }));
    for (const auto& b : shownButtons (panel))
        EXPECT_EQ (b.on, b.text == "Note C3 Ch 1 Velocity 100") << b.text;

    panel.setRowInput (3, std::nullopt);
    for (const auto& b : shownButtons (panel))
        EXPECT_FALSE (b.on) << b.text;

    // Setting or clearing the row input fires neither callback.
    EXPECT_TRUE (log.empty());
}

TEST_F (PreviewPanel, ButtonsAreCreatedOnDemandAndHiddenNotDeleted)
{
    const auto& stroke = mixedStroke();
    const std::vector<MidiMessageEvent> five (stroke.begin(), stroke.begin() + 5);
    const std::vector<MidiMessageEvent> two (stroke.begin(), stroke.begin() + 2);

    panel.setMessages (five);
    ASSERT_EQ (panel.getNumMessageButtons(), 5);
    std::vector<juce::ToggleButton*> firstButtons;
    for (int i = 0; i < 5; ++i)
        firstButtons.push_back (panel.getMessageButton (i));

    panel.setMessages (two);
    // Three buttons were hidden, not deleted, so the count stays at five. The pointer check below
    // proves the same objects are reused when the list grows again.
    EXPECT_EQ (panel.getNumMessageButtons(), 5);
    EXPECT_EQ (shownButtons (panel).size(), 2u);
    for (int i = 2; i < 5; ++i)
    {
        EXPECT_FALSE (panel.getMessageButton (i)->isVisible());
        // Hidden buttons also get empty bounds.
        EXPECT_TRUE (panel.getMessageButton (i)->getBounds().isEmpty());
    }

    panel.setMessages (stroke);
    EXPECT_EQ (panel.getNumMessageButtons(), (int) mixedStrokeOrder.size());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (panel.getMessageButton (i), firstButtons[(size_t) i]);

    const auto layout = IncomingMessagePreviewPanel::computeLayout (1237, 139, (int) mixedStrokeOrder.size());
    for (int i = 0; i < panel.getNumMessageButtons(); ++i)
    {
        auto* button = panel.getMessageButton (i);
        EXPECT_TRUE (button->isVisible());
        EXPECT_FALSE (button->getWantsKeyboardFocus());
        EXPECT_EQ (button->getBounds(), layout.buttonBounds (i));
    }

    panel.setMessages ({});
    EXPECT_TRUE (shownButtons (panel).empty());
    EXPECT_EQ (panel.getNumMessageButtons(), (int) mixedStrokeOrder.size());
}

TEST_F (PreviewPanel, AControlShowsItsLastValueAlsoWhenItsRowIsSelectedAgain)
{
    // Row 2 learned a sweep of CC 21 that began at 0; row 5 has a note.
    const std::vector<MidiMessageEvent> sweep { received ({ 0xB0, 21, 0 }), received ({ 0xB0, 21, 64 }) };
    const std::vector<MidiMessageEvent> note { received ({ 0x90, 0x3C, 0x64 }) };
    refresh (sweep, 1, sweep.front());

    for (const juce::uint8 value : { 90, 127 })
        panel.showLatestValue (received ({ 0xB0, 21, value }));

    EXPECT_EQ (shownButtons (panel).front().text, "CC 21 Value 127 Ch 1");

    // Another row, a last move while it is not shown, then row 2 again.
    refresh (note, 4, note.front());
    // The value 120 arrives while row 5 is shown. The panel keeps it, so when row 2 returns it
    // reads 120 instead of the learned 0 or 64. Its button is on, since the input is the same
    // control.
    panel.showLatestValue (received ({ 0xB0, 21, 120 }));
    refresh (sweep, 1, sweep.front());
    ASSERT_EQ (shownButtons (panel).size(), 1u);
    EXPECT_EQ (shownButtons (panel).front(), (ShownButton { "CC 21 Value 120 Ch 1", true }));
}

TEST_F (PreviewPanel, ClickingAnOffButtonChoosesItsMessage)
{
    refresh (mixedStroke(), 0, std::nullopt);

    clickButton (buttonShowing ("Note C3 Ch 2 Velocity 50"));

    // The click is reported before the choice, and the choice carries the button's message.
    const std::vector<juce::String> expected { "clicked", "chosen Note C3 Ch 2 Velocity 50" };
    EXPECT_EQ (log, expected);
}

TEST_F (PreviewPanel, ChoosingLetsTheOwnerPushTheNewInputBack)
{
    const auto& stroke = mixedStroke();
    refresh (stroke, 4, received ({ 0xB0, 0x07, 0x0A }));

    // Five rows of buttons, scrolled to the last ones.
    auto* viewport = dynamic_cast<juce::Viewport*> (panel.getChildComponent (0));
    ASSERT_NE (viewport, nullptr);
    viewport->setViewPosition (0, 60);
    ASSERT_EQ (viewport->getViewPositionY(), 60);

    // The owner applies the choice and refreshes from inside the callback.
    panel.onMessageChosen = [this, &stroke] (MidiMessageEvent chosen) { refresh (stroke, 4, chosen); };
    clickButton (buttonShowing ("Note C3 Ch 1"));

    for (const auto& b : shownButtons (panel))
        EXPECT_EQ (b.on, b.text == "Note C3 Ch 1") << b.text;

    // The list did not change, so it stays where the user scrolled it.
    EXPECT_EQ (viewport->getViewPositionY(), 60);
}

TEST_F (PreviewPanel, ClickingTheOnButtonReportsOnlyTheClickUntilTheNextRefresh)
{
    const auto& stroke = mixedStroke();
    const auto input = received ({ 0xB0, 0x01, 0x40 });
    refresh (stroke, 2, input);

    auto& button = buttonShowing ("CC 1 Value 64 Ch 1");
    ASSERT_TRUE (button.getToggleState());

    // Clicking the on button turns it off and reports only the click. No choice is made, so the
    // row keeps its input.
    clickButton (button);
    EXPECT_EQ (log, std::vector<juce::String> { "clicked" });
    EXPECT_FALSE (button.getToggleState());

    // Nothing changed, yet the refresh must give the input's button back its state.
    refresh (stroke, 2, input);
    EXPECT_TRUE (button.getToggleState());
}

TEST_F (PreviewPanel, ClickOnAButtonBeyondTheMessagesReportsOnlyTheClick)
{
    panel.setMessages (mixedStroke());
    auto* last = panel.getMessageButton (panel.getNumMessageButtons() - 1);
    panel.setMessages ({ received ({ 0xB0, 0x01, 0x40 }) });

    // Hidden buttons cannot be clicked with the mouse; a stale click still arrives through onClick.
    last->setToggleState (true, juce::dontSendNotification);
    last->onClick();

    EXPECT_EQ (log, std::vector<juce::String> { "clicked" });
}

TEST_F (PreviewPanel, RefreshShowsEveryVisibleChange)
{
    // Each step changes only what one refresh must pick up although the keys stay the same.
    auto stroke = std::vector<MidiMessageEvent> { received ({ 0xE0, 0x00, 0x40 }), received ({ 0xB0, 0x07, 0x32 }) };
    refresh (stroke, 0, std::nullopt);
    EXPECT_EQ (shownButtons (panel), (std::vector<ShownButton> { { "CC 7 Value 50 Ch 1", false },
                                                                 { "Pitch Bend 8192 Ch 1", false } }));

    // The pitch bend entry keeps its key but now shows 16383. Its button turns on because the
    // input, bent to 8192, is the same control.
    stroke[0] = received ({ 0xE0, 0x7F, 0x7F }); // the wheel moved: same key, other bytes
    refresh (stroke, 0, received ({ 0xE0, 0x00, 0x40 }));
    EXPECT_EQ (shownButtons (panel), (std::vector<ShownButton> { { "CC 7 Value 50 Ch 1", false },
                                                                 { "Pitch Bend 16383 Ch 1", true } }));

    // CC 7 goes from 50 to 5, the lowest value now, so its text must update even though its key is
    // unchanged.
    stroke.push_back (received ({ 0xB0, 0x07, 0x05 })); // a lower value of the shown controller
    refresh (stroke, 0, received ({ 0xE0, 0x00, 0x40 }));
    EXPECT_EQ (shownButtons (panel), (std::vector<ShownButton> { { "CC 7 Value 5 Ch 1", false },
                                                                 { "Pitch Bend 16383 Ch 1", true } }));

    // A higher value adds nothing to see.
    stroke.push_back (received ({ 0xB0, 0x07, 0x7F }));
    // 127 is above 5, so the text stays the same. Only the input moves, switching CC 7 on and
    // pitch bend off.
    refresh (stroke, 0, received ({ 0xB0, 0x07, 0x7F }));
    EXPECT_EQ (shownButtons (panel), (std::vector<ShownButton> { { "CC 7 Value 5 Ch 1", true },
                                                                 { "Pitch Bend 16383 Ch 1", false } }));
}

} // namespace
