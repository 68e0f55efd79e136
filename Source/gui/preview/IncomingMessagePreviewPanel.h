#pragma once

#include "midi/MidiMessageEvent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmarr
{

/** The "Incoming messages" panel: one toggle button per distinct message of the
    current row's stroke, the row's input switched on, and a heading naming the
    row and its input.

    The owner refreshes it after every incoming message, so setMessages and
    setRowInput do nothing when what they are given shows the same as before.
*/
class IncomingMessagePreviewPanel final : public juce::Component
{
public:
    /** Where the viewport, the button holder and the buttons go. */
    struct Layout
    {
        juce::Rectangle<int> viewportBounds;
        juce::Rectangle<int> holderBounds;
        int columns = 2;
        int buttonWidth = 1;

        /** The bounds of button `index` inside the holder. */
        juce::Rectangle<int> buttonBounds (int index) const;
    };

    static Layout computeLayout (int width, int height, int numMessages);

    /** Whether two messages get one button: the same key and, except for
        controllers and pressure (poly or channel aftertouch), the same data value:
        a controller's value or a key's pressure does not make it another control.
        All releases of a note are one button.
    */
    static bool areSameMessages (const MidiMessageEvent&, const MidiMessageEvent&);

    /** The display order: by type (PC, CC, Pitch Bend, Note, Poly Aftertouch,
        Aftertouch, SysEx, Clock Start, Clock Stop), then value, messages with a data
        value before those without, data value, channel. Controllers and pressure are
        ordered by channel before their data value, so that all values of one control
        sit next to each other; a note's presses come before its releases.
    */
    static bool comesBefore (const MidiMessageEvent&, const MidiMessageEvent&);

    /** The list as the panel shows it: sorted, and one message of each run of the same. */
    static std::vector<MidiMessageEvent> distinctMessagesInOrder (std::vector<MidiMessageEvent>);

    /** "Row 01 input: -", "Row 127 input: CC 7 · ch 1", "Row 09 input: Note C3 Ch 1 Velocity 100". */
    static juce::String headingText (int row, const std::optional<MidiMessageEvent>& input);

    /** A message as an input names it: a controller or pressure without its value
        ("CC 21 · ch 1"), which changes as the control moves; any other message
        with its details.
    */
    static juce::String describeControl (const MidiMessageEvent&);

    /** How many moving controls keep their last value while not shown. */
    static constexpr size_t maximumRememberedControls = 256;

    IncomingMessagePreviewPanel();
    ~IncomingMessagePreviewPanel() override;

    /** Called with a copy of the message whose button the user switched on. */
    std::function<void (MidiMessageEvent)> onMessageChosen;

    /** Called first on every click of a message button. */
    std::function<void()> onMessageButtonClicked;

    /** Shows the distinct messages of this list (the current row's stroke). */
    void setMessages (std::vector<MidiMessageEvent> newMessages);

    /** A message just came in: the entry of the same controller or pressure, if
        one is shown, takes its value, so that the entries follow a moving control.
        Only that entry's text changes. The value is remembered for when the
        control is shown again.
    */
    void showLatestValue (const MidiMessageEvent&);

    /** Names the row and its input in the heading and switches the input's button on. */
    void setRowInput (int row, std::optional<MidiMessageEvent> input);

    /** "Skipped under load: 1,024 superseded values, 3 messages lost", each part
        only when not 0; empty when nothing was skipped.
    */
    static juce::String skippedText (juce::uint64 superseded, juce::uint64 lost);

    /** Shows, quietly at the right of the heading, what the input monitor
        dropped because the message thread fell behind.
    */
    void setSkippedUnderLoad (juce::uint64 superseded, juce::uint64 lost);
    const juce::String& getSkippedText() const noexcept { return skipped; }

    /** Shows, at the right of the heading, what the user should know about the
        row (that it translates nothing yet, say); empty hides it. What was
        skipped under load takes the place first.
    */
    void setHint (const juce::String& text);
    const juce::String& getHint() const noexcept { return hint; }

    /** Brings every button's visibility, text and state in line with the messages and the input. */
    void syncButtons();

    const std::vector<MidiMessageEvent>& getMessages() const noexcept { return messages; }
    int getNumMessageButtons() const noexcept { return (int) messageButtons.size(); }

    /** Button `index` (shown or not), or nullptr if it was never created. */
    juce::ToggleButton* getMessageButton (int index) const noexcept;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void handleButtonClick (int index);
    void syncButtonsIfClicked();
    juce::Rectangle<int> headingBounds() const;
    juce::Rectangle<int> emptyTextBounds() const;
    juce::Rectangle<int> skippedBounds() const;

    std::vector<MidiMessageEvent> messages;
    std::vector<std::unique_ptr<juce::ToggleButton>> messageButtons;
    juce::Viewport viewport;
    juce::Component buttonHolder;
    int shownRow = 0;
    std::optional<MidiMessageEvent> rowInput;
    bool updatingButtons = false;
    juce::String skipped;
    juce::String hint;

    /** The list last given to setMessages, before sorting: an unchanged refresh is
        recognised with one pass over it, without sorting.
    */
    std::vector<MidiMessageEvent> receivedMessages;

    /** Set when a click flipped a button away from what syncButtons gave it; the
        next refresh then syncs even if nothing else changed.
    */
    bool buttonsNeedSync = false;

    /** The latest value of each shown control that moved since it was learned;
        a refresh of the list shows these instead of the stroke's values.
    */
    std::vector<MidiMessageEvent> latestValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IncomingMessagePreviewPanel)
};

} // namespace velmarr
