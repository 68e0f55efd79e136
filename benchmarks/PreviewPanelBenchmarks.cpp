#include "preview/IncomingMessagePreviewPanel.h"

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <vector>

using namespace velmarr;

// The view refreshes the preview after every incoming message, up to a thousand a
// second from a fader: the stroke of the current row (copied), then the row's input.

namespace
{
MidiMessageEvent received (std::initializer_list<int> bytes)
{
    std::vector<juce::uint8> data;
    for (auto b : bytes)
        data.push_back ((juce::uint8) b);

    return *classifyMidiMessage (juce::MidiMessage (data.data(), (int) data.size()));
}

/** A pad that sends a bit of everything: 16 messages, 15 buttons. */
std::vector<MidiMessageEvent> mixedStroke()
{
    return { received ({ 0x90, 0x3C, 0x64 }), received ({ 0xB0, 0x07, 0x5A }), received ({ 0xFC }),
             received ({ 0xB1, 0x07, 0x32 }), received ({ 0xE2, 0x00, 0x40 }), received ({ 0xC0, 0x04 }),
             received ({ 0x91, 0x3C, 0x32 }), received ({ 0xB0, 0x07, 0x0A }), received ({ 0xD3, 0x50 }),
             received ({ 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7 }),
             received ({ 0x80, 0x3C, 0x00 }), received ({ 0xA0, 0x3C, 0x20 }), received ({ 0xFA }),
             received ({ 0x90, 0x3E, 0x01 }), received ({ 0xB0, 0x01, 0x40 }), received ({ 0x90, 0x40, 0x7F }) };
}

/** A fader swept during learning: one stroke message per value, one button. */
std::vector<MidiMessageEvent> faderStroke (int values)
{
    std::vector<MidiMessageEvent> stroke;
    for (int v = 0; v < values; ++v)
        stroke.push_back (received ({ 0xB0, 0x07, v }));
    return stroke;
}

struct Refresh
{
    std::vector<MidiMessageEvent> stroke;
    std::optional<MidiMessageEvent> input;
};

void runRefreshes (benchmark::State& state, const std::vector<Refresh>& refreshes)
{
    IncomingMessagePreviewPanel panel;
    panel.setSize (1237, 139);

    size_t next = 0;
    for (auto _ : state)
    {
        const auto& r = refreshes[next];
        panel.setMessages (r.stroke);
        panel.setRowInput (7, r.input);
        next = (next + 1) % refreshes.size();
    }

    benchmark::DoNotOptimize (panel.getMessages().data());
}
}

/** Nothing changed: the common case while a mapped control is played. */
static void BM_PreviewRefreshUnchanged (benchmark::State& state)
{
    const auto stroke = mixedStroke();
    runRefreshes (state, { { stroke, stroke[1] } });
}
BENCHMARK (BM_PreviewRefreshUnchanged);

/** Every refresh shows something else (two strokes of 15 and 14 buttons in turn, other inputs). */
static void BM_PreviewRefreshChanged (benchmark::State& state)
{
    const auto stroke = mixedStroke();
    auto shorter = stroke;
    shorter.pop_back();
    runRefreshes (state, { { stroke, stroke[1] }, { shorter, stroke[0] } });
}
BENCHMARK (BM_PreviewRefreshChanged);

/** The stroke changes but shows the same: a fader's values while it is learned. */
static void BM_PreviewRefreshFaderStrokeGrows (benchmark::State& state)
{
    runRefreshes (state, { { faderStroke (127), std::nullopt }, { faderStroke (128), std::nullopt } });
}
BENCHMARK (BM_PreviewRefreshFaderStrokeGrows);
