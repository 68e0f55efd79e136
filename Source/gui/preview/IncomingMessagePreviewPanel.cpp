/*
 * Shows the current row's stroke as a sorted, de-duplicated grid of toggle buttons in a vertically
 * scrolling viewport, switches on the button that matches the row's input, and paints a heading
 * with an optional load or hint note. setMessages sorts with comesBefore, collapses runs with
 * areSameMessages, swaps in controller and pressure values remembered by showLatestValue, and then
 * compares the result with what is already shown. syncButtons then brings the buttons, whose
 * indices match messages, in line with it, and resized places them through computeLayout. In the
 * code here buttons are only ever added; extra ones are hidden. A click sets buttonsNeedSync so
 * that the next unchanged refresh still restores the button's state.
 */
#include "IncomingMessagePreviewPanel.h"

#include "look/AppTheme.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace velmarr
{

namespace
{
    const auto& titleColour = colours::panelTitle;
    const auto& headingColour = colours::previewHeading;
    const auto& emptyTextColour = colours::previewEmptyText;
    constexpr float cornerSize = 6.0f;
    constexpr int buttonHeight = 26;
    constexpr int buttonGap = 6;
    // The vertical step from one button row to the next: 26 + 6 = 32.
    constexpr int rowPitch = buttonHeight + buttonGap;

    // Sort rank by type, lowest first; a value outside the listed enumerators ranks last with 9.
    int typeRank (MidiMessageType type)
    {
        switch (type)
        {
            case MidiMessageType::PC: return 0;
            case MidiMessageType::CC: return 1;
            case MidiMessageType::PitchBend: return 2;
            case MidiMessageType::Note: return 3; // a pad's note before the pressure it sends
            case MidiMessageType::PolyAftertouch: return 4;
            case MidiMessageType::Aftertouch: return 5;
            case MidiMessageType::SysEx: return 6;
            case MidiMessageType::ClockStart: return 7;
            case MidiMessageType::ClockStop: return 8;
        }

        return 9;
    }

    /** Controllers and pressure send streams of values: one entry stands for them all. */
    bool isValueStream (MidiMessageType type)
    {
        return type == MidiMessageType::CC || type == MidiMessageType::PolyAftertouch
               || type == MidiMessageType::Aftertouch;
    }

    /** Whether two messages would show the same button text and state. The raw
        bytes count because the pitch-bend text is read from them.
    */
    bool showSame (const MidiMessageEvent& a, const MidiMessageEvent& b)
    {
        // Raw bytes are compared only after sameMessage agrees, and sizes are checked first so
        // memcmp never reads past the shorter buffer.
        if (! sameMessage (a, b))
            return false;

        const auto size = a.message.getRawDataSize();
        return size == b.message.getRawDataSize()
               && std::memcmp (a.message.getRawData(), b.message.getRawData(), (size_t) size) == 0;
    }

    bool showSame (const std::vector<MidiMessageEvent>& a, const std::vector<MidiMessageEvent>& b)
    {
        // The four-iterator std::equal returns false when the lengths differ, so a list that grew
        // or shrank always counts as changed.
        return std::equal (a.begin(), a.end(), b.begin(), b.end(),
                           [] (const auto& x, const auto& y) { return showSame (x, y); });
    }

    bool showSame (const std::optional<MidiMessageEvent>& a, const std::optional<MidiMessageEvent>& b)
    {
        // Two empty optionals show the same; an empty one and a full one never do.
        if (a.has_value() != b.has_value())
            return false;

        return ! a.has_value() || showSame (*a, *b);
    }
}

//==============================================================================
juce::Rectangle<int> IncomingMessagePreviewPanel::Layout::buttonBounds (int index) const
{
    // Fills rows left to right: with 2 columns and buttonWidth 481, index 3 lands at x = 1 * 487 =
    // 487, y = 1 * 32 = 32.
    return { (index % columns) * (buttonWidth + buttonGap), (index / columns) * rowPitch,
             buttonWidth, buttonHeight };
}

IncomingMessagePreviewPanel::Layout IncomingMessagePreviewPanel::computeLayout (int width, int height,
                                                                                int numMessages)
{
    Layout layout;

    // 10 px margin on each side; the heading takes up to 36 px of what is left and the viewport
    // gets the rest. For 1000 x 300 that gives innerHeight 280 and viewport {10, 46, 980, 244}.
    const auto innerHeight = juce::jmax (height - 20, 0);
    const auto headingHeight = juce::jmin (innerHeight, 36);
    layout.viewportBounds = { 10, 10 + headingHeight, juce::jmax (width - 20, 0), innerHeight - headingHeight };

    // The holder leaves room for the vertical scroll bar.
    const auto holderWidth = juce::jmax (width - 32, 1);
    // Width 1000 gives holderWidth 968, so 2 columns of (968 - 6) / 2 = 481 px; 3 columns start at
    // a window width of 1012.
    layout.columns = holderWidth >= 980 ? 3 : 2;
    layout.buttonWidth = juce::jmax ((holderWidth - buttonGap * (layout.columns - 1)) / layout.columns, 1);

    // Rows round up, and a negative count counts as 0. Two or more rows leave no trailing gap (5
    // messages in 2 columns give 3 rows, 3 * 32 - 6 = 90). The holder is never shorter than the
    // viewport.
    const auto buttonRows = (juce::jmax (numMessages, 0) + layout.columns - 1) / layout.columns;
    const auto holderHeight = buttonRows >= 2 ? buttonRows * rowPitch - buttonGap : buttonRows * buttonHeight;
    layout.holderBounds = { 0, 0, holderWidth, juce::jmax (layout.viewportBounds.getHeight(), holderHeight) };

    return layout;
}

bool IncomingMessagePreviewPanel::areSameMessages (const MidiMessageEvent& a, const MidiMessageEvent& b)
{
    // Different keys never share a button.
    if (! sameKey (a, b))
        return false;

    if (isValueStream (a.type))
        return true;

    // However fast it was let go, a release is a release.
    if (isNoteRelease (a) || isNoteRelease (b))
        return isNoteRelease (a) && isNoteRelease (b);

    // The data value decides only when both messages carry one.
    return a.hasDataValue == b.hasDataValue && (! a.hasDataValue || a.dataValue == b.dataValue);
}

bool IncomingMessagePreviewPanel::comesBefore (const MidiMessageEvent& a, const MidiMessageEvent& b)
{
    // Messages that areSameMessages must end up next to each other, so whatever
    // that comparison ignores (a CC's value, the data value of a message without
    // one) is compared only after everything it looks at.
    const auto sortKey = [] (const MidiMessageEvent& e) {
        // Channel sits third for streams and releases, so every value of CC 7 on channel 1 sorts
        // ahead of any on channel 2, whatever their data values; for other messages it is 0 there
        // and only breaks ties at the end.
        const auto stream = isValueStream (e.type);
        const auto release = isNoteRelease (e);
        return std::make_tuple (typeRank (e.type), e.value, stream || release ? e.channel : 0, release ? 1 : 0,
                                e.hasDataValue ? 0 : 1, e.hasDataValue ? e.dataValue : 0, e.channel);
    };

    const auto keyA = sortKey (a);
    const auto keyB = sortKey (b);

    if (keyA != keyB)
        return keyA < keyB;

    // Two SysEx signatures may share a hash value.
    return a.signature.compare (b.signature) < 0;
}

std::vector<MidiMessageEvent> IncomingMessagePreviewPanel::distinctMessagesInOrder (std::vector<MidiMessageEvent> list)
{
    // std::unique removes only adjacent duplicates, so it depends on comesBefore keeping equal
    // messages together; the first of each run is kept.
    std::sort (list.begin(), list.end(), comesBefore);
    list.erase (std::unique (list.begin(), list.end(), areSameMessages), list.end());
    return list;
}

juce::String IncomingMessagePreviewPanel::describeControl (const MidiMessageEvent& event)
{
    if (! isValueStream (event.type))
        return describeMessageDetails (event);

    // The control without a value, which would be stale as soon as it moved.
    static const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 ch "));
    const auto channel = juce::String (juce::jlimit (1, 16, event.channel));

    // Only CC, poly and channel aftertouch get past the check above, so the cases that break leave
    // channel aftertouch for the final return.
    switch (event.type)
    {
        case MidiMessageType::CC: return "CC " + juce::String (juce::jlimit (1, 127, event.value)) + dot + channel;
        case MidiMessageType::PolyAftertouch: return "Poly Aftertouch " + noteName (event.value) + dot + channel;
        case MidiMessageType::Aftertouch:
        case MidiMessageType::Note:
        case MidiMessageType::PC:
        case MidiMessageType::SysEx:
        case MidiMessageType::PitchBend:
        case MidiMessageType::ClockStart:
        case MidiMessageType::ClockStop:
            break;
    }

    return "Aftertouch" + dot + channel;
}

juce::String IncomingMessagePreviewPanel::headingText (int row, const std::optional<MidiMessageEvent>& input)
{
    // The row is zero-based and padded to two digits: row 0 gives "Row 01", row 126 gives "Row
    // 127".
    return "Row " + juce::String (row + 1).paddedLeft ('0', 2) + " input: "
           + (input.has_value() ? describeControl (*input) : juce::String ("-"));
}

//==============================================================================
IncomingMessagePreviewPanel::IncomingMessagePreviewPanel()
{
    // The viewport does not own the holder; the destructor detaches it again.
    viewport.setViewedComponent (&buttonHolder, false);
    // Vertical scroll bar only; the layout fits the columns to the width.
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
    // With no messages yet this creates no buttons and only clears both flags.
    syncButtons();
}

IncomingMessagePreviewPanel::~IncomingMessagePreviewPanel()
{
    // Detaches the holder from the viewport and the buttons from the holder, because neither owns
    // them; messageButtons does.
    viewport.setViewedComponent (nullptr, false);
    buttonHolder.removeAllChildren();
}

void IncomingMessagePreviewPanel::setMessages (std::vector<MidiMessageEvent> newMessages)
{
    // The owner refreshes after every incoming message, up to a thousand a second
    // from a fader; an unchanged list costs one comparison pass. Only a changed
    // list lays the buttons out again, which also scrolls back to the top.
    if (showSame (newMessages, receivedMessages))
    {
        syncButtonsIfClicked();
        return;
    }

    // The copy is de-duplicated; the raw list is kept so that the next identical refresh is caught
    // by the cheap comparison above.
    auto distinct = distinctMessagesInOrder (newMessages);
    receivedMessages = std::move (newMessages);

    // A control that moved since keeps showing its latest value (showLatestValue),
    // also when its row is shown again after another.
    for (auto& entry : distinct)
    {
        if (! isValueStream (entry.type))
            continue;

        // A linear search over at most maximumRememberedControls entries.
        const auto latest = std::find_if (latestValues.begin(), latestValues.end(),
                                          [&entry] (const auto& m) { return areSameMessages (m, entry); });

        if (latest != latestValues.end())
            entry = *latest;
    }

    // A stroke that only grew by values of a controller already shown still shows the same.
    if (showSame (distinct, messages))
    {
        syncButtonsIfClicked();
        return;
    }

    const auto wasEmpty = messages.empty();
    messages = std::move (distinct);
    // resized() must follow, so that buttons syncButtons just created get their bounds and the
    // holder its new height.
    syncButtons();
    resized();

    // The buttons repaint themselves; the panel itself only draws the empty-list note.
    if (wasEmpty != messages.empty())
        repaint (emptyTextBounds());
}

void IncomingMessagePreviewPanel::showLatestValue (const MidiMessageEvent& event)
{
    if (! isValueStream (event.type))
        return;

    // Every control that moves is remembered, shown or not, so that its row shows
    // the last value seen when it is selected again; the oldest go first.
    auto latest = event;
    // Normalised before it is compared and stored, so that remembered entries match the entries of
    // the shown list.
    normalizeEvent (latest);
    const auto known = std::find_if (latestValues.begin(), latestValues.end(),
                                     [&latest] (const auto& m) { return areSameMessages (m, latest); });

    // An update keeps the entry in place, so eviction goes by when a control was first remembered,
    // not by when it last moved.
    if (known != latestValues.end())
        *known = latest;
    else if (latestValues.size() < maximumRememberedControls)
        latestValues.push_back (latest);
    else
    {
        latestValues.erase (latestValues.begin());
        latestValues.push_back (latest);
    }

    for (size_t i = 0; i < messages.size(); ++i)
    {
        auto& shown = messages[i];

        // Only the first shown entry with the same type, channel and value follows the event; the
        // loop then returns.
        if (shown.type != event.type || shown.channel != event.channel || shown.value != event.value)
            continue;

        // The text is set only when it would change, which avoids needless repaints.
        if (! showSame (shown, latest))
        {
            shown = latest;

            if (i < messageButtons.size())
                messageButtons[i]->setButtonText (describeMessageDetails (shown));
        }

        return;
    }
}

void IncomingMessagePreviewPanel::setRowInput (int row, std::optional<MidiMessageEvent> input)
{
    // The same row and input change nothing, except restoring a button a click flipped.
    if (row == shownRow && showSame (input, rowInput))
    {
        syncButtonsIfClicked();
        return;
    }

    shownRow = row;
    rowInput = std::move (input);
    syncButtons();

    repaint (headingBounds());
}

void IncomingMessagePreviewPanel::syncButtons()
{
    // While this is set, handleButtonClick reports no choice.
    updatingButtons = true;

    while (messageButtons.size() < messages.size())
    {
        const auto index = (int) messageButtons.size();
        auto button = std::make_unique<juce::ToggleButton>();
        button->setWantsKeyboardFocus (false);
        // The captured index stays valid because buttons are never removed or reordered.
        button->onClick = [this, index] { handleButtonClick (index); };
        buttonHolder.addAndMakeVisible (*button);
        messageButtons.push_back (std::move (button));
    }

    for (size_t i = 0; i < messageButtons.size(); ++i)
    {
        auto& button = *messageButtons[i];
        const auto shown = i < messages.size();
        button.setVisible (shown);

        if (shown)
        {
            button.setButtonText (describeMessageDetails (messages[i]));
            // Only the message that counts as the same as the row's input is switched on;
            // dontSendNotification keeps onClick from firing.
            button.setToggleState (rowInput.has_value() && areSameMessages (messages[i], *rowInput),
                                   juce::dontSendNotification);
        }
    }

    updatingButtons = false;
    // Every button now shows what syncButtons gave it, so a pending resync is no longer needed.
    buttonsNeedSync = false;
}

void IncomingMessagePreviewPanel::syncButtonsIfClicked()
{
    if (buttonsNeedSync)
        syncButtons();
}

juce::ToggleButton* IncomingMessagePreviewPanel::getMessageButton (int index) const noexcept
{
    // Covers negative indices and buttons not created yet.
    if (index < 0 || index >= (int) messageButtons.size())
        return nullptr;

    return messageButtons[(size_t) index].get();
}

void IncomingMessagePreviewPanel::handleButtonClick (int index)
{
    // The button has flipped itself; whatever happens next, the following refresh
    // must give it back the state the messages and the input call for.
    buttonsNeedSync = true;

    if (onMessageButtonClicked)
        onMessageButtonClicked();

    // A choice is reported only when the click switched a shown message's button on. A click that
    // switches one off reports nothing, and the next refresh switches it back on.
    if (updatingButtons || index >= (int) messages.size() || ! messageButtons[(size_t) index]->getToggleState())
        return;

    if (onMessageChosen)
        onMessageChosen (messages[(size_t) index]);
}

//==============================================================================
juce::Rectangle<int> IncomingMessagePreviewPanel::headingBounds() const
{
    // The heading shares the title's 30 px row, to the right of a title up to 190 px wide: width
    // 600 gives {200, 10, 390, 30}.
    const auto innerWidth = juce::jmax (getWidth() - 20, 0);
    const auto titleHeight = juce::jmin (juce::jmax (getHeight() - 20, 0), 30);
    const auto titleWidth = juce::jmin (innerWidth, 190);
    return { titleWidth + 10, 10, innerWidth - titleWidth, titleHeight };
}

juce::Rectangle<int> IncomingMessagePreviewPanel::skippedBounds() const
{
    // The right part of the heading's row: the heading itself rarely reaches it.
    const auto heading = headingBounds();
    // The right half of the heading, at most 420 px: a 390 px heading ending at 590 gives a note
    // area from 395 to 590.
    return heading.withLeft (heading.getRight() - juce::jmin (420, heading.getWidth() / 2));
}

juce::String IncomingMessagePreviewPanel::skippedText (juce::uint64 superseded, juce::uint64 lost)
{
    const auto count = [] (juce::uint64 n, const char* one, const char* many) {
        auto digits = juce::String (n);

        // Inserts separators every three digits from the right: "1024" gives i = 1 and "1,024",
        // and three digits or fewer are left as they are.
        for (auto i = digits.length() - 3; i > 0; i -= 3)
            digits = digits.substring (0, i) + "," + digits.substring (i);

        return digits + " " + (n == 1 ? one : many);
    };

    juce::StringArray parts;

    if (superseded > 0)
        parts.add (count (superseded, "superseded value", "superseded values"));

    if (lost > 0)
        parts.add (count (lost, "message lost", "messages lost"));

    // Empty when both counts are 0, which hides the note.
    return parts.isEmpty() ? juce::String() : "Skipped under load: " + parts.joinIntoString (", ");
}

void IncomingMessagePreviewPanel::setSkippedUnderLoad (juce::uint64 superseded, juce::uint64 lost)
{
    auto text = skippedText (superseded, lost);

    // Unchanged text costs nothing; a change repaints only the heading row.
    if (text == skipped)
        return;

    skipped = std::move (text);
    repaint (headingBounds());
}

void IncomingMessagePreviewPanel::setHint (const juce::String& text)
{
    if (text == hint)
        return;

    hint = text;
    repaint (headingBounds());
}

juce::Rectangle<int> IncomingMessagePreviewPanel::emptyTextBounds() const
{
    const auto innerWidth = juce::jmax (getWidth() - 20, 0);
    const auto innerHeight = juce::jmax (getHeight() - 20, 0);
    const auto titleHeight = juce::jmin (innerHeight, 30);
    return { 10, titleHeight + 10, innerWidth, innerHeight - titleHeight };
}

void IncomingMessagePreviewPanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (colours::panelFill);
    g.fillRoundedRectangle (bounds, cornerSize);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (bounds.reduced (0.5f), cornerSize, 1.0f);

    // The same title sizes headingBounds uses, so the title and the heading meet exactly.
    const auto innerWidth = juce::jmax (getWidth() - 20, 0);
    const auto titleHeight = juce::jmin (juce::jmax (getHeight() - 20, 0), 30);
    const auto titleWidth = juce::jmin (innerWidth, 190);

    g.setFont (makeAppFont (juce::Font::bold));
    g.setColour (titleColour);
    g.drawText ("Incoming messages", 10, 10, titleWidth, titleHeight, juce::Justification::centredLeft, true);

    auto heading = headingBounds();

    // What was skipped under load takes the place of the hint, in the empty-text colour instead of
    // the accent. The heading then stops 8 px before the note, which may wrap to two lines.
    if (const auto& note = skipped.isNotEmpty() ? skipped : hint; note.isNotEmpty())
    {
        const auto skippedArea = skippedBounds();
        g.setFont (makeAppFont (juce::Font::plain).withHeight (12.0f));
        g.setColour (skipped.isNotEmpty() ? emptyTextColour : colours::accent.brighter (0.6f));
        g.drawFittedText (note, skippedArea, juce::Justification::centredRight, 2);
        heading.setRight (skippedArea.getX() - 8);
    }

    g.setFont (makeAppFont (juce::Font::plain));
    g.setColour (headingColour);
    g.drawText (headingText (shownRow, rowInput), heading, juce::Justification::centredLeft, true);

    if (messages.empty())
    {
        g.setColour (emptyTextColour);
        g.drawText ("No MIDI messages yet", emptyTextBounds(), juce::Justification::centred, true);
    }
}

void IncomingMessagePreviewPanel::resized()
{
    // Hidden buttons get empty bounds, so they take up no room in the holder.
    const auto layout = computeLayout (getWidth(), getHeight(), (int) messages.size());
    viewport.setBounds (layout.viewportBounds);
    buttonHolder.setBounds (layout.holderBounds);

    for (size_t i = 0; i < messageButtons.size(); ++i)
        messageButtons[i]->setBounds (i < messages.size() ? layout.buttonBounds ((int) i)
                                                          : juce::Rectangle<int>());
}

} // namespace velmarr
