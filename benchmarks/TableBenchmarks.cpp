#include "AllocationCounter.h"

#include "look/VelmarrLookAndFeel.h"
#include "table/MidiTranslatorTable.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace
{
using velmarr::Mapping;
using velmarr::MidiMessageType;

constexpr int tableWidth = 1237;
constexpr int tableHeight = 547;

velmarr::MidiMessageEvent controllerEvent (int controller, int value)
{
    auto event = velmarr::classifyMidiMessage (juce::MidiMessage::controllerEvent (1, controller, value));
    return *event;
}

/** 127 learned rows: row n listens to CC n + 1 (a fader stroke of four values) and
    sends a note, a CC or a PC in turn.
*/
std::vector<Mapping> learnedRows()
{
    std::vector<Mapping> rows ((size_t) velmarr::mappingRowCount);

    for (int n = 0; n < velmarr::mappingRowCount; ++n)
    {
        auto& row = rows[(size_t) n];

        for (int v : { 10, 20, 30, 40 })
            row.stroke.push_back (controllerEvent (n + 1, v));

        row.input = row.stroke.front().key();
        row.output = { (MidiMessageType) (n % 3), n + 1, n % 16 + 1, {} };
    }

    return rows;
}

/** Runs setMappings alternating between two row sets, as the view's refresh does
    after every incoming message.
*/
void alternate (benchmark::State& state, const std::vector<Mapping>& a, const std::vector<Mapping>& b)
{
    velmarr::VelmarrLookAndFeel lookAndFeel;
    velmarr::MidiTranslatorTable table;
    table.setLookAndFeel (&lookAndFeel);
    table.setSize (tableWidth, tableHeight);
    table.setMappings (a, 5);
    table.setMappings (b, 5);

    const auto allocationsBefore = velmarr::bench::heapAllocationCount();
    bool useA = true;

    for (auto _ : state)
    {
        table.setMappings (useA ? a : b, 5);
        useA = ! useA;
    }

    state.counters["allocations"] = benchmark::Counter ((double) (velmarr::bench::heapAllocationCount() - allocationsBefore),
                                                        benchmark::Counter::kAvgIterations);
    table.setLookAndFeel (nullptr);
}

void BM_TableSetMappings_127LearnedRowsUnchanged (benchmark::State& state)
{
    const auto rows = learnedRows();
    alternate (state, rows, rows);
}

// Row 5 learns one more fader value and its output value moves: its input text and
// its value box change, nothing else.
void BM_TableSetMappings_OneRowChanged (benchmark::State& state)
{
    const auto a = learnedRows();
    auto b = a;
    b[5].stroke.push_back (controllerEvent (6, 50));
    b[5].output.value += 1;
    alternate (state, a, b);
}

// 127 rows taking their values from the input, each shaped (number from the row,
// a range, a toggle or a fixed value in turn), refreshed unchanged: what every
// incoming message costs a bank whose value cells all describe what they send.
void BM_TableSetMappings_127ShapedRowsUnchanged (benchmark::State& state)
{
    auto rows = learnedRows();

    for (int n = 0; n < velmarr::mappingRowCount; ++n)
    {
        auto& row = rows[(size_t) n];
        row.output.type = MidiMessageType::CC;
        row.valueMode = velmarr::OutputValueMode::InputValue;
        row.shaping.numberFromRow = n % 4 == 0;
        row.shaping.rangeLow = n % 4 == 1 ? 127 : 0;
        row.shaping.rangeHigh = n % 4 == 1 ? 0 : 127;
        row.shaping.toggle = n % 4 == 2;

        if (n % 4 == 3)
            row.shaping.fixedData = 100;
    }

    alternate (state, rows, rows);
}

// A preset was opened: every row's input, output type, value and channel differ, so
// every value box is refilled with another list.
void BM_TableSetMappings_AllRowsChanged (benchmark::State& state)
{
    const auto a = learnedRows();
    auto b = a;

    for (auto& row : b)
    {
        row.stroke.front() = controllerEvent (row.input->value, 99);
        row.output.type = (MidiMessageType) (((int) row.output.type + 1) % 3);
        row.output.channel = row.output.channel % 16 + 1;
    }

    alternate (state, a, b);
}

// Paints the table with 127 learned rows into an image, clipped to the area
// (the whole table, or what a refresh repaints).
void paintTable (benchmark::State& state, std::function<juce::Rectangle<int> (const velmarr::MidiTranslatorTable&)> areaOf)
{
    velmarr::VelmarrLookAndFeel lookAndFeel;
    velmarr::MidiTranslatorTable table;
    table.setLookAndFeel (&lookAndFeel);
    table.setSize (tableWidth, tableHeight);
    table.setMappings (learnedRows(), 5);

    juce::Image image (juce::Image::ARGB, tableWidth, tableHeight, true, juce::SoftwareImageType());
    const auto area = areaOf (table);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (area);
        table.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (600, area.getCentreY()));
    }

    table.setLookAndFeel (nullptr);
}

// Everything the user sees of the table: background, header, the 16 rows in view
// with their controls, the divider and the scroll bar.
void BM_TablePaint_1237x547 (benchmark::State& state)
{
    paintTable (state, [] (const velmarr::MidiTranslatorTable& table) { return table.getLocalBounds(); });
}

// One row repainted, as after a one-row change: the clip holds that row only.
void BM_TablePaint_OneRow (benchmark::State& state)
{
    paintTable (state, [] (const velmarr::MidiTranslatorTable& table) {
        const auto rows = table.getLayout().rows;
        return juce::Rectangle<int> (rows.getX(), rows.getY() + 5 * 30, rows.getWidth(), 30);
    });
}
}

BENCHMARK (BM_TableSetMappings_127LearnedRowsUnchanged)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TableSetMappings_127ShapedRowsUnchanged)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TableSetMappings_OneRowChanged)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TableSetMappings_AllRowsChanged)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TablePaint_1237x547)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TablePaint_OneRow)->Unit (benchmark::kMicrosecond);
