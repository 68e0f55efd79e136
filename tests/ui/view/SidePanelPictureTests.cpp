/*
 * Renders the channel filter panel and the incoming message preview panel in the app's look and
 * compares each image with a stored reference picture of the given name. Each test builds a
 * PanelPicture at a fixed size, feeds the panel its state through setters, then renders it and
 * checks the match. The last test sets no state, so it pictures the preview panel as constructed.
 */
#include "ReferenceImages.h"
#include "look/VelmarrLookAndFeel.h"
#include "preview/IncomingMessagePreviewPanel.h"
#include "view/MidiChannelFilterPanel.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace
{
using namespace velmarr;

// Turns a list of raw bytes into the event that the panels take, by going through the same
// classification as received input.
MidiMessageEvent received (std::initializer_list<int> bytes)
{
    std::vector<juce::uint8> data;
    for (auto b : bytes)
        data.push_back ((juce::uint8) b);

    // The result of classifyMidiMessage is dereferenced without a check, so each byte list passed
    // to received must be one it accepts.
    return *classifyMidiMessage (juce::MidiMessage (data.data(), (int) data.size()));
}

/** Draws its panel with the window's look, at the size the view gives it. */
template <typename Panel>
struct PanelPicture
{
    // The look is set before the size so that any layout done on resize already uses it.
    PanelPicture (int width, int height)
    {
        panel.setLookAndFeel (&lookAndFeel);
        panel.setSize (width, height);
    }

    // The look is declared before the panel, so the panel is destroyed first; the destructor still
    // detaches the look before either member goes.
    ~PanelPicture() { panel.setLookAndFeel (nullptr); }

    VelmarrLookAndFeel lookAndFeel;
    Panel panel;
};

TEST (SidePanelPictures, ChannelFilterWithSomeChannelsOff)
{
    PanelPicture<MidiChannelFilterPanel> picture (1237, 68);

    std::array<bool, 16> channels;
    channels.fill (true);
    // Four of the sixteen entries (indices 1, 4, 9 and 15) are false and the other twelve are
    // true.
    channels[1] = channels[4] = channels[9] = channels[15] = false;
    picture.panel.setListeningChannels (channels);

    EXPECT_TRUE (test::matchesReference (test::renderComponent (picture.panel), "channel-filter-some-off"));
}

TEST (SidePanelPictures, PreviewOfAMixedStrokeWithTheInputOn)
{
    PanelPicture<IncomingMessagePreviewPanel> picture (1237, 139);

    const std::vector<MidiMessageEvent> stroke {
        received ({ 0x90, 0x3C, 0x64 }),
        received ({ 0xB0, 0x07, 0x5A }),
        received ({ 0xFC }),
        received ({ 0xB1, 0x07, 0x32 }),
        received ({ 0xE2, 0x00, 0x40 }),
        received ({ 0xC0, 0x04 }),
        received ({ 0x91, 0x3C, 0x32 }),
        received ({ 0xB0, 0x07, 0x0A }),
        received ({ 0xD3, 0x50 }),
        received ({ 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7 }),
        received ({ 0x80, 0x3C, 0x00 }),
    };
    picture.panel.setMessages (stroke);
    picture.panel.setRowInput (3, stroke[1]);

    EXPECT_TRUE (test::matchesReference (test::renderComponent (picture.panel), "preview-mixed-stroke-input-on"));
}

TEST (SidePanelPictures, PreviewWithWhatALoadSkipped)
{
    // Quiet, at the right of the heading, beside a long input description.
    PanelPicture<IncomingMessagePreviewPanel> picture (1237, 139);
    const auto input = received ({ 0xB0, 0x07, 0x5A });
    picture.panel.setMessages ({ input });
    picture.panel.setRowInput (126, input);
    picture.panel.setSkippedUnderLoad (31240400, 12);

    EXPECT_TRUE (test::matchesReference (test::renderComponent (picture.panel), "preview-skipped-under-load"));
}

TEST (SidePanelPictures, PreviewWithoutMessages)
{
    PanelPicture<IncomingMessagePreviewPanel> picture (1237, 139);
    EXPECT_TRUE (test::matchesReference (test::renderComponent (picture.panel), "preview-empty"));
}

} // namespace
