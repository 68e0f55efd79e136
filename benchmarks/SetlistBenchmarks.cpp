#include "devices/virtual/VirtualMidiDevices.h"
#include "persistence/AppDataFolder.h"
#include "persistence/PresetFile.h"
#include "session/TranslatorSession.h"

#include "AllocationCounter.h"

#include <benchmark/benchmark.h>

using namespace velmarr;

namespace
{
struct Folder
{
    explicit Folder (const char* name)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, {}, false))
    {
        folder.createDirectory();
    }

    ~Folder() { folder.deleteRecursively(); }

    juce::File folder;
};

/** Song s: 127 At once rows, row r taking Note r on channel 10; the pad (Note 36)
    holds its note while held in every song, on another note per song.
*/
PresetState song (int s)
{
    PresetState state;

    for (int r = 0; r < mappingRowCount; ++r)
    {
        auto& row = state.rows[(size_t) r];
        row.input = MidiMessageKey { MidiMessageType::Note, r, 10, {} };
        row.output = MidiMessageKey { MidiMessageType::Note, (r + s) % 128, 1 + s % 16, {} };
        row.response = ResponseMode::atOnce;
        row.noteLength = r == 36 ? NoteLength::held : NoteLength::automatic;
        row.stroke.push_back (*classifyMidiMessage (juce::MidiMessage::noteOn (10, r, (juce::uint8) 100)));
    }

    return state;
}

/** A session on an empty virtual device folder with a 12-song setlist of 127-row presets. */
struct SetSession
{
    static TranslatorSession::Options options (const juce::File& folder)
    {
        juce::String error;
        TranslatorSession::Options result;
        result.devices = VirtualMidiDeviceLayer::createFromFolder (folder, error);
        result.writeSettings = [] (const AppSettings&) { return juce::Result::ok(); };
        return result;
    }

    SetSession()
    {
        std::vector<juce::File> files;

        for (int s = 0; s < 12; ++s)
        {
            files.push_back (presets.folder.getChildFile ("Song " + juce::String (s + 1) + presetFileExtension));
            writePresetFile (song (s), files.back());
        }

        session.setSetlistFiles (files);
        session.switchToSong (0);
    }

    Folder settings { "velmarr-setlist-settings" };
    ScopedAppDataFolderOverride appData { settings.folder };
    Folder devices { "velmarr-setlist-devices" };
    Folder presets { "velmarr-setlist-presets" };
    TranslatorSession session { options (devices.folder) };
};
} // namespace

// The switch itself, on the message thread: the next song's 127 rows replace
// the current ones from memory (no file read), a pad's held note is carried
// over, latched notes end, the rows the MIDI thread answers with are
// published and the feedback told. Goal: at most 100 µs.
static void BM_SetlistSwitch (benchmark::State& state)
{
    SetSession set;
    auto& session = set.session;
    const auto press = *classifyMidiMessage (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100));
    int next = 1;

    for (auto _ : state)
    {
        session.getInputMonitor().answer (press); // a note held across the switch
        benchmark::DoNotOptimize (session.switchToSong (next));
        next = (next + 1) % 12;

        state.PauseTiming();
        session.handleIncomingEvent (*classifyMidiMessage (juce::MidiMessage::noteOff (10, 36, (juce::uint8) 0)), false);
        state.ResumeTiming();
    }
}

BENCHMARK (BM_SetlistSwitch)->Unit (benchmark::kMicrosecond);

// What the MIDI thread does right after a switch: the new song's pad answered
// At once, and the release that ends the old song's held note. Allocations
// per message must stay 0.
static void BM_AnswerAfterSwitch (benchmark::State& state)
{
    SetSession set;
    auto& session = set.session;
    const auto press = *classifyMidiMessage (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100));
    const auto release = *classifyMidiMessage (juce::MidiMessage::noteOff (10, 36, (juce::uint8) 0));
    std::int64_t allocations = 0, messages = 0;
    int next = 1;

    for (auto _ : state)
    {
        state.PauseTiming();
        session.getInputMonitor().answer (press);
        session.switchToSong (next);
        next = (next + 1) % 12;
        const auto before = bench::heapAllocationCount();
        state.ResumeTiming();

        benchmark::DoNotOptimize (session.getInputMonitor().answer (release)); // ends the carried note
        benchmark::DoNotOptimize (session.getInputMonitor().answer (press));   // the new song's row
        benchmark::DoNotOptimize (session.getInputMonitor().answer (release));

        state.PauseTiming();
        allocations += bench::heapAllocationCount() - before;
        messages += 3;
        state.ResumeTiming();
    }

    state.counters["allocations_per_message"] = (double) allocations / (double) std::max<std::int64_t> (messages, 1);
}

BENCHMARK (BM_AnswerAfterSwitch)->Unit (benchmark::kMicrosecond);
