/*
 * Builds large presets in memory or as XML text in a fresh temporary folder, then times writing,
 * reading and the settings save-and-load round trip. makeFullPreset supplies the 127-row data, and
 * TemporaryBenchmarkFolder gives each benchmark its own folder, deleted when the benchmark
 * returns. readPresetScaling times reading against the number of Mapping elements.
 */
#include "persistence/AppDataFolder.h"
#include "persistence/AppSettings.h"
#include "persistence/PresetFile.h"

#include <benchmark/benchmark.h>

namespace velmarr
{
namespace
{

    /** 127 fully learned rows, each with an input and a 16-message stroke. */
    PresetState makeFullPreset()
    {
        PresetState state;

        for (int r = 0; r < mappingRowCount; ++r)
        {
            auto& row = state.rows[(size_t) r];
            // Worked example, row 20: channel 5, every stroke message is CC 21 with data values 0,
            // 8, …, 120, the output is a Note (even row) and the value mode is Fixed (20 % 3 is
            // 2).
            const auto channel = r % 16 + 1;

            for (int m = 0; m < 16; ++m)
            {
                MidiMessageEvent event;
                event.type = MidiMessageType::CC;
                event.value = r % 127 + 1;
                event.channel = channel;
                event.dataValue = m * 8;
                event.hasDataValue = true;
                row.stroke.push_back (event);
            }

            // front() needs a non-empty stroke, which the 16 pushes above guarantee.
            row.input = row.stroke.front().key();
            row.output = { r % 2 == 0 ? MidiMessageType::Note : MidiMessageType::CC, r % 127 + 1, channel, {} };
            row.valueMode = r % 3 == 0 ? OutputValueMode::InputValue : OutputValueMode::Fixed;
        }

        return state;
    }

    // getNonexistentChildFile picks a name not yet taken, so runs never share or overwrite each
    // other's files.
    struct TemporaryBenchmarkFolder
    {
        TemporaryBenchmarkFolder()
            : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velmarr-bench", {}, false))
        {
            folder.createDirectory();
        }

        ~TemporaryBenchmarkFolder() { folder.deleteRecursively(); }

        juce::File folder;
    };

    void writePreset127Rows16Messages (benchmark::State& state)
    {
        TemporaryBenchmarkFolder temp;
        const auto preset = makeFullPreset();
        const auto file = temp.folder.getChildFile ("Full.velmarr.xml");

        for (auto _ : state)
            if (! writePresetFile (preset, file))
                state.SkipWithError ("write failed");

        // Read while temp is still alive; its destructor deletes the file only when the function
        // returns.
        state.counters["file_bytes"] = (double) file.getSize();
    }
    BENCHMARK (writePreset127Rows16Messages)->Unit (benchmark::kMillisecond);

    void readPreset127Rows16Messages (benchmark::State& state)
    {
        TemporaryBenchmarkFolder temp;
        const auto file = temp.folder.getChildFile ("Full.velmarr.xml");

        // Written once before the loop so that only reading is timed.
        if (! writePresetFile (makeFullPreset(), file))
            state.SkipWithError ("write failed");

        for (auto _ : state)
        {
            // A fresh PresetState each iteration, so every read starts from the default state
            // rather than the previous result.
            PresetState loaded;
            if (! readPresetFile (file, loaded))
                state.SkipWithError ("read failed");
            benchmark::DoNotOptimize (loaded.rows.data());
        }

        state.counters["file_bytes"] = (double) file.getSize();
    }
    BENCHMARK (readPreset127Rows16Messages)->Unit (benchmark::kMillisecond);

    // The settings file embeds the whole preset and is rewritten after every change.
    void saveAndLoadAppSettingsWithFullPreset (benchmark::State& state)
    {
        TemporaryBenchmarkFolder temp;
        // Declared after temp, so it is destroyed before the folder is deleted.
        ScopedAppDataFolderOverride appData (temp.folder);

        AppSettings settings;
        settings.presetFile = temp.folder.getChildFile ("Full.velmarr.xml");
        settings.currentState = makeFullPreset();
        settings.midiInputIdentifiers = std::vector<juce::String> { "hw:1,0,0" };
        settings.midiOutputIdentifier = "hw:2,0,0";

        for (auto _ : state)
        {
            // Each iteration times one save followed by one load.
            if (! saveAppSettings (settings))
                state.SkipWithError ("save failed");
            benchmark::DoNotOptimize (loadAppSettings());
        }
    }
    BENCHMARK (saveAndLoadAppSettingsWithFullPreset)->Unit (benchmark::kMillisecond);

    // Reading time against file size: n Mapping elements, each with a 4-message
    // stroke, most of them repeating rows, as a damaged or hostile file may.
    void readPresetScaling (benchmark::State& state)
    {
        const auto count = (int) state.range (0);
        juce::MemoryOutputStream text;
        text << "<VelmarrPreset version=\"1\"><Mappings>";

        // Row indices wrap at 127: with count 256, i = 130 targets row 3 again, so most rows
        // appear twice or more.
        for (int i = 0; i < count; ++i)
            text << "<Mapping row=\"" << (i % 127) << "\"><Input type=\"CC\" value=\"7\"/><Stroke>"
                 << juce::String::repeatedString ("<Message type=\"CC\" value=\"7\" dataValue=\"1\" hasDataValue=\"1\"/>", 4)
                 << "</Stroke><Output type=\"Note\" value=\"60\"/></Mapping>";

        text << "</Mappings></VelmarrPreset>";

        TemporaryBenchmarkFolder temp;
        const auto file = temp.folder.getChildFile ("Big.velmarr.xml");
        // Written once before timing, so only the read is measured.
        file.replaceWithData (text.getData(), text.getDataSize());

        for (auto _ : state)
        {
            PresetState loaded;
            if (! readPresetFile (file, loaded))
                state.SkipWithError ("read failed");
        }

        // Bytes per iteration times iterations lets the report show a read rate; SetComplexityN
        // feeds the oN fit.
        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getDataSize());
        state.SetComplexityN (count);
    }
    // Runs with 256, 1024, 4096, 16384 and 65536 elements.
    BENCHMARK (readPresetScaling)->RangeMultiplier (4)->Range (256, 65536)->Unit (benchmark::kMillisecond)->Complexity (benchmark::oN);

} // namespace
} // namespace velmarr
