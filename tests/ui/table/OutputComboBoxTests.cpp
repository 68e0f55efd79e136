/*
 * Fills OutputComboBox value and channel boxes and checks what they read back, including clamping,
 * the input-value item and parsing of typed channel text.
 */
#include "table/OutputComboBox.h"

#include <gtest/gtest.h>

using velmarr::MidiMessageType;
using velmarr::OutputComboBox;
using velmarr::OutputValueMode;

namespace items = velmarr::outputItems;

TEST (OutputComboBox, Readings)
{
    int changes = 0;
    OutputComboBox valueBox;
    valueBox.onChange = [&changes] { ++changes; };

    // 200 is past the CC range, so the selection lands on id 127; the same selection reads
    // differently for each type asked for.
    items::fillValueBox (valueBox, MidiMessageType::CC, 200, OutputValueMode::Fixed);
    EXPECT_EQ (valueBox.getSelectedId(), 127);
    EXPECT_EQ (valueBox.getValueForType (MidiMessageType::CC), 127);
    EXPECT_EQ (valueBox.getValueForType (MidiMessageType::Note), 126);

    items::fillValueBox (valueBox, MidiMessageType::Note, 0, OutputValueMode::InputValue);
    // 129 items: the "Input value" entry plus the values.
    EXPECT_EQ (valueBox.getNumItems(), 129);
    EXPECT_EQ (valueBox.getText(), "Input value");
    EXPECT_EQ (valueBox.getValueForType (MidiMessageType::PC), 1);
    EXPECT_EQ (valueBox.getValueForType (MidiMessageType::Note), 60);

    OutputComboBox channelBox;
    channelBox.onChange = [&changes] { ++changes; };
    // Channel 40 is clamped to 16.
    items::fillChannelBox (channelBox, 40);
    EXPECT_EQ (channelBox.getChannel(), 16);

    // Filling never reports a change.
    EXPECT_EQ (changes, 0);

    // With nothing selected the channel is read from the text.
    channelBox.clear (juce::dontSendNotification);
    // Typed text above 16 clamps to 16; a non-number or a negative gives channel 1.
    for (const auto& [text, channel] : { std::pair<const char*, int> { "12", 12 }, { "40", 16 }, { "x", 1 }, { "-3", 1 } })
    {
        channelBox.setText (text, juce::dontSendNotification);
        EXPECT_EQ (channelBox.getChannel(), channel) << text;
    }
}
