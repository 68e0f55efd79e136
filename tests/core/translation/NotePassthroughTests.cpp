/*
 * Tests the pass-through helpers: which MIDI messages qualify, how passthroughCopies makes one
 * copy per chosen channel, and how the NotePassthrough hook sends those copies through its send
 * callback. A final test reads PassthroughChannelFlags while another thread rewrites them.
 * channelsOn turns 1-based channel numbers into the 16 flags these functions take, and channelsOf
 * reads the channels back from the copies.
 */
#include "translation/NotePassthrough.h"

#include <gtest/gtest.h>

#include <thread>

using velmarr::NotePassthrough;

namespace
{
// Builds from raw bytes, so each test sets the status byte, and with it the channel nibble,
// directly.
juce::MidiMessage raw (std::vector<juce::uint8> bytes, double timeStamp = 0.0)
{
    return juce::MidiMessage (bytes.data(), (int) bytes.size(), timeStamp);
}

// Channel 1 maps to index 0 and channel 16 to index 15.
std::array<bool, 16> channelsOn (std::initializer_list<int> channels)
{
    std::array<bool, 16> flags {};

    for (auto c : channels)
        flags[(size_t) c - 1] = true;

    return flags;
}

std::vector<int> channelsOf (const std::vector<juce::MidiMessage>& messages)
{
    std::vector<int> channels;

    for (const auto& m : messages)
        channels.push_back (m.getChannel());

    return channels;
}
}

TEST (PassthroughEligibility, NotesAndPerformanceMessagesOnly)
{
    struct Case
    {
        std::vector<juce::uint8> bytes;
        bool eligible;
    };
    // Notes, including a velocity-0 Note On, qualify, as do poly aftertouch, channel pressure,
    // pitch bend and CC 1, 11 and 64. CC 7, CC 0, program change, SysEx, clock and start are
    // turned away.
    const Case cases[] = {
        { { 0x90, 0x3C, 0x64 }, true },
        { { 0x80, 0x3C, 0x40 }, true },
        { { 0x90, 0x3C, 0x00 }, true },
        { { 0xA0, 0x3C, 0x10 }, true },
        { { 0xD0, 0x10 }, true },
        { { 0xE0, 0x00, 0x40 }, true },
        { { 0xB0, 0x01, 0x10 }, true },
        { { 0xB0, 0x0B, 0x10 }, true },
        { { 0xB0, 0x40, 0x7F }, true },
        { { 0xB0, 0x07, 0x10 }, false },
        { { 0xB0, 0x00, 0x10 }, false },
        { { 0xC0, 0x05 }, false },
        { { 0xF0, 0x01, 0xF7 }, false },
        { { 0xF8 }, false },
        { { 0xFA }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (velmarr::isPassthroughEligible (raw (c.bytes)), c.eligible)
            << juce::String::toHexString (c.bytes.data(), (int) c.bytes.size());
}

TEST (PassthroughEligibility, EventTestAgreesWithRawTestForEveryClassifiedMessage)
{
    // Tries every channel status from 0x80 to 0xEF with sample first data bytes. Two-byte types
    // such as program change get a single data byte.
    for (int status = 0x80; status <= 0xEF; ++status)
    {
        for (int d1 : { 0, 1, 7, 11, 63, 64, 65, 127 })
        {
            const auto message = juce::MidiMessage::getMessageLengthFromFirstByte ((juce::uint8) status) == 2
                                     ? juce::MidiMessage (status, d1)
                                     : juce::MidiMessage (status, d1, 64);

            // Only messages classifyMidiMessage recognises are compared, and for those the event
            // test and the raw test must give the same answer.
            if (const auto event = velmarr::classifyMidiMessage (message))
            {
                EXPECT_EQ (velmarr::isPassthroughEligible (*event), velmarr::isPassthroughEligible (message))
                    << std::hex << status << " " << d1;
            }
        }
    }

    // A SysEx event built by hand, with no raw bytes behind it, must still be refused.
    velmarr::MidiMessageEvent sysEx;
    sysEx.type = velmarr::MidiMessageType::SysEx;
    EXPECT_FALSE (velmarr::isPassthroughEligible (sysEx));
}

TEST (PassthroughCopies, OneCopyPerChosenChannelInChannelOrder)
{
    const auto noteOn = raw ({ 0x94, 0x3C, 0x64 }, 42.0);
    // The channels are given as 3, 1, 16, but the copies come out in ascending order.
    const auto copies = velmarr::passthroughCopies (noteOn, channelsOn ({ 3, 1, 16 }));

    ASSERT_EQ (channelsOf (copies), (std::vector<int> { 1, 3, 16 }));

    for (const auto& copy : copies)
    {
        EXPECT_TRUE (copy.isNoteOn());
        EXPECT_EQ (copy.getNoteNumber(), 60);
        EXPECT_EQ (copy.getVelocity(), 100);
        EXPECT_DOUBLE_EQ (copy.getTimeStamp(), 42.0);
    }

    // The original's channel plays no part: channel 10 in, channel 1 out.
    EXPECT_EQ (channelsOf (velmarr::passthroughCopies (raw ({ 0x89, 0x24, 0x00 }), channelsOn ({ 1 }))),
               std::vector<int> { 1 });

    // With no channel chosen, there are no copies.
    EXPECT_TRUE (velmarr::passthroughCopies (noteOn, {}).empty());

    // passthroughCopies does not check eligibility itself, so a start message is still copied once
    // per chosen channel with its status byte unchanged.
    const auto start = velmarr::passthroughCopies (raw ({ 0xFA }), channelsOn ({ 2, 5 }));
    ASSERT_EQ (start.size(), 2u);
    EXPECT_EQ (start[1].getRawData()[0], 0xFA);
}

TEST (PassthroughHook, ForwardsEligibleMessagesToTheChosenChannels)
{
    NotePassthrough hook;
    std::vector<juce::MidiMessage> sent;
    hook.send = [&sent] (const juce::MidiMessage& m) { sent.push_back (m); };
    hook.setChannels (channelsOn ({ 1, 3 }));

    // The result is true when at least one copy was made.
    EXPECT_TRUE (hook.forwardToPassthroughChannels (raw ({ 0x94, 0x3C, 0x64 })));
    EXPECT_EQ (channelsOf (sent), (std::vector<int> { 1, 3 }));

    sent.clear();
    // A sustain pedal on channel 8 is copied to channels 1 and 3 and stays a sustain pedal
    // message.
    EXPECT_TRUE (hook.forwardToPassthroughChannels (raw ({ 0xB7, 0x40, 0x7F })));
    ASSERT_EQ (channelsOf (sent), (std::vector<int> { 1, 3 }));
    EXPECT_TRUE (sent[0].isSustainPedalOn());

    sent.clear();
    // Ineligible messages return false and send nothing.
    EXPECT_FALSE (hook.forwardToPassthroughChannels (raw ({ 0xB0, 0x07, 0x64 })));
    EXPECT_FALSE (hook.forwardToPassthroughChannels (raw ({ 0xC0, 0x01 })));
    EXPECT_FALSE (hook.forwardToPassthroughChannels (raw ({ 0xF0, 0x01, 0xF7 })));
    EXPECT_TRUE (sent.empty());

    // Without a channel nothing is copied; without a send function copies still count.
    hook.setChannels ({});
    EXPECT_FALSE (hook.forwardToPassthroughChannels (raw ({ 0x90, 0x3C, 0x64 })));
    hook.setChannels (channelsOn ({ 2 }));
    hook.send = nullptr;
    EXPECT_TRUE (hook.forwardToPassthroughChannels (raw ({ 0x90, 0x3C, 0x64 })));
    EXPECT_EQ (hook.getChannels(), channelsOn ({ 2 }));
}

// A writer thread switches between two channel sets 20000 times while this thread keeps
// forwarding. Each forward must land wholly on one set, never mixing them, as in { 1, 16 }.
TEST (PassthroughHook, ChannelChangesOnAnotherThreadApplyPerMessageAsAWhole)
{
    const auto low = channelsOn ({ 1, 2 });
    const auto high = channelsOn ({ 15, 16 });

    velmarr::PassthroughChannelFlags flags (low);
    std::atomic<bool> done { false };

    std::thread writer ([&] {
        for (int i = 0; i < 20000; ++i)
            flags.set ((i & 1) != 0 ? high : low);

        done = true;
    });

    std::vector<int> channels;
    std::function<void (const juce::MidiMessage&)> collect = [&channels] (const juce::MidiMessage& m) {
        channels.push_back (m.getChannel());
    };

    int mixed = 0;

    while (! done)
    {
        channels.clear();
        // Every call reads the flags once for the whole message, so one note cannot be split
        // across two sets.
        velmarr::forwardToPassthroughChannels (raw ({ 0x90, 0x3C, 0x64 }), flags, collect);

        if (channels != std::vector<int> { 1, 2 } && channels != std::vector<int> { 15, 16 })
            ++mixed;
    }

    writer.join();
    EXPECT_EQ (mixed, 0);
}
