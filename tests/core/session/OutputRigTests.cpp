#include "SessionTestSupport.h"
#include "ShapingTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velmarr;
using namespace velmarr::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

namespace
{
juce::String outputId (const juce::String& name) { return VirtualNamedOutputs::identifierFor (name); }

/** A session on three named virtual outputs (Synth, Drums, Lights) besides the usual devices. */
struct RigSessionFixture : SessionFixture
{
    RigSessionFixture()
    {
        for (const auto* name : { "Synth", "Drums", "Lights" })
            outFile (name).create();

        layer = devices.createLayer();
    }

    juce::File outFile (const juce::String& name) const { return devices.temporary.file (name + VirtualNamedOutputs::extension); }

    /** Starts with Synth and Drums chosen and a preset of these rows. */
    void startWithRows (const std::vector<Mapping>& rows)
    {
        start();
        session->chooseOutputDevices ({ outputId ("Synth"), outputId ("Drums") });

        PresetState state;
        std::copy (rows.begin(), rows.end(), state.rows.begin());
        ASSERT_TRUE (session->openPreset (writePreset (state, "rig.velmarr.xml")));
    }

    std::vector<Bytes> sentTo (const juce::String& name)
    {
        layer->flushOutputLog();
        const auto parsed = parseTimedMidiFile (outFile (name));
        EXPECT_TRUE (parsed.ok()) << parsed.error;
        std::vector<Bytes> result;

        for (const auto& entry : parsed.entries)
            result.push_back (entry.bytes);

        return result;
    }

    MidiOutputDeviceConnection& connectionOf (const juce::String& name)
    {
        for (const auto& output : session->getDeviceRig().getOutputs())
            if (output->name == name)
                return *output->connection;

        ADD_FAILURE() << "no output " << name;
        return session->getOutputConnection();
    }

    void tap (int note = 36)
    {
        receive ({ 0x90, (juce::uint8) note, 100 });
        advance (20);
    }
};

Mapping noteRow (const juce::String& device, OutputShaping shape = {})
{
    auto row = shapedRow (noteKey (36), noteKey (60), OutputValueMode::Fixed, shape);
    row.outputDevice = device;
    return row;
}

const Bytes noteOn60 { 0x90, 60, 100 }, noteOff60 { 0x80, 60, 0 };
} // namespace

TEST (OutputRig, RowDestinationsAgainstTheChosenOutputs)
{
    struct Case
    {
        const char* device;
        bool toSynth, toDrums, present;
    };

    // Synth and Drums are chosen; Lights is plugged in but not chosen; Gone is nowhere.
    for (const auto& c : { Case { "", true, true, true }, Case { "Drums", false, true, true },
                           Case { "Lights", false, false, false }, Case { "Gone", false, false, false } })
    {
        SCOPED_TRACE (c.device);
        RigSessionFixture f;
        f.startWithRows ({ noteRow (c.device) });
        f.tap();

        EXPECT_EQ (f.session->isOutputPresent (c.device), c.present);
        EXPECT_EQ (! f.sentTo ("Synth").empty(), c.toSynth);
        EXPECT_EQ (! f.sentTo ("Drums").empty(), c.toDrums);
        EXPECT_THAT (f.sentTo ("Lights"), IsEmpty());

        if (c.toDrums)
            EXPECT_THAT (f.sentTo ("Drums"), ElementsAre (noteOn60));
    }
}

TEST (OutputRig, EachOutputEndsItsOwnNotesAndOneThatGoesIsReleasedAtOnce)
{
    RigSessionFixture f;
    f.startWithRows ({ noteRow ({}) });
    f.tap();

    ASSERT_EQ (f.connectionOf ("Synth").getPendingNoteOffs().size(), 1u);
    ASSERT_EQ (f.connectionOf ("Drums").getPendingNoteOffs().size(), 1u);

    // Drums leaves the choice: its Note Off goes there now; Synth's stays due.
    f.session->chooseOutputDevices ({ outputId ("Synth") });
    EXPECT_THAT (f.sentTo ("Drums"), ElementsAre (noteOn60, noteOff60));
    EXPECT_THAT (f.sentTo ("Synth"), ElementsAre (noteOn60));

    f.outputNow = 1000.0;
    f.session->getOutputConnection().sendDueMessages();
    EXPECT_THAT (f.sentTo ("Synth"), ElementsAre (noteOn60, noteOff60));
    EXPECT_THAT (f.sentTo ("Drums"), ElementsAre (noteOn60, noteOff60));
}

TEST (OutputRig, MasterKeyboardOnANamedOutputReleasesThereWhenItMovesAndAtQuit)
{
    RigSessionFixture f;
    f.startWithRows ({});

    PassthroughSources toDrums;
    toDrums.outputDevice = "Drums";
    f.session->setPassthroughSources (toDrums);
    f.receive ({ 0x90, 50, 90 });
    EXPECT_THAT (f.sentTo ("Drums"), ElementsAre ((Bytes { 0x90, 50, 90 })));
    EXPECT_THAT (f.sentTo ("Synth"), IsEmpty());

    // To Synth: the held note ends on Drums, where it started; nothing reaches Synth.
    auto toSynth = toDrums;
    toSynth.outputDevice = "Synth";
    f.session->setPassthroughSources (toSynth);
    EXPECT_THAT (f.sentTo ("Drums"), ElementsAre ((Bytes { 0x90, 50, 90 }), (Bytes { 0x80, 50, 0 })));
    EXPECT_THAT (f.sentTo ("Synth"), IsEmpty());

    f.receive ({ 0x90, 52, 90 });
    ASSERT_TRUE (f.session->undo()); // back to Drums: the note held on Synth ends there
    EXPECT_THAT (f.sentTo ("Synth"), ElementsAre ((Bytes { 0x90, 52, 90 }), (Bytes { 0x80, 52, 0 })));

    // Every chosen output by default; quitting ends what sounds on each.
    ASSERT_TRUE (f.session->undo());
    f.receive ({ 0x90, 55, 90 });
    f.stop();
    EXPECT_EQ (f.sentTo ("Synth").back(), (Bytes { 0x80, 55, 0 }));
    EXPECT_EQ (f.sentTo ("Drums").back(), (Bytes { 0x80, 55, 0 }));
}

TEST (OutputRig, ALatchedOrHeldNoteSoundsOnItsRowsOutputAndEndsThereWhenTheRowMoves)
{
    auto held = noteRow ("Drums");
    held.noteLength = NoteLength::held;

    struct Case
    {
        const char* what;
        Mapping row;
    };

    for (const auto& c : { Case { "latched", noteRow ("Drums", shaping (false, std::nullopt, 0, 127, true)) },
                           Case { "held", held } })
    {
        RigSessionFixture f;
        f.startWithRows ({ c.row });
        f.tap(); // the held row's key stays down
        ASSERT_THAT (f.sentTo ("Drums"), ElementsAre (noteOn60)) << c.what;
        EXPECT_THAT (f.sentTo ("Synth"), IsEmpty()) << c.what;

        f.session->setOutputDevice ({ 0 }, "Synth");
        EXPECT_EQ (f.rows()[0].outputDevice, "Synth");
        EXPECT_THAT (f.sentTo ("Drums"), ElementsAre (noteOn60, noteOff60)) << c.what;
        EXPECT_THAT (f.sentTo ("Synth"), IsEmpty()) << c.what;

        ASSERT_TRUE (f.session->undo());
        EXPECT_EQ (f.rows()[0].outputDevice, "Drums");
    }
}

TEST (OutputRig, UntickingAnOutputWhileANoteSoundsReleasesItThere)
{
    auto held = noteRow ({});
    held.noteLength = NoteLength::held;

    struct Kind
    {
        const char* what;
        std::optional<Mapping> row; // none: a Master Keyboard note
    };

    const Kind kinds[] { { "latched", noteRow ({}, shaping (false, std::nullopt, 0, 127, true)) },
                         { "held", held },
                         { "passed through", std::nullopt } };

    for (const auto& kind : kinds)
    {
        for (const auto* leaving : { "Synth", "Drums", "Lights" })
        {
            RigSessionFixture f;
            f.startWithRows (kind.row.has_value() ? std::vector<Mapping> { *kind.row } : std::vector<Mapping> {});
            f.session->chooseOutputDevices ({ outputId ("Synth"), outputId ("Drums"), outputId ("Lights") });

            const Bytes on = kind.row.has_value() ? noteOn60 : Bytes { 0x90, 50, 90 };
            f.receive (kind.row.has_value() ? Bytes { 0x90, 36, 100 } : on);
            f.advance (20);
            ASSERT_THAT (f.sentTo (leaving), ElementsAre (on)) << kind.what << " on " << leaving;

            std::vector<juce::String> staying;
            for (const auto* name : { "Synth", "Drums", "Lights" })
                if (juce::String (name) != leaving)
                    staying.push_back (outputId (name));

            f.session->chooseOutputDevices (staying);
            EXPECT_THAT (f.sentTo (leaving), ElementsAre (on, (Bytes { 0x80, on[1], 0 }))) << kind.what << " on " << leaving;
        }
    }
}

TEST (OutputRig, PanicReachesEveryChosenOutput)
{
    RigSessionFixture f;
    f.startWithRows ({ noteRow ({}) });
    f.tap();
    f.session->panic();

    for (const auto* name : { "Synth", "Drums" })
    {
        const auto sent = f.sentTo (name);
        ASSERT_EQ (sent.size(), 2u + 32u) << name;
        EXPECT_EQ (sent[1], noteOff60);
        EXPECT_EQ (sent.back(), (Bytes { 0xBF, 64, 0 }));
    }

    EXPECT_THAT (f.sentTo ("Lights"), IsEmpty());
}

TEST (OutputRig, APulledOutputIsMarkedAndWhatItPlayedIsReleasedWhenItReturns)
{
    RigSessionFixture f;
    f.startWithRows ({ noteRow ({}) });
    f.tap();

    ASSERT_TRUE (f.outFile ("Drums").deleteFile());
    ASSERT_TRUE (f.layer->rescan());
    f.session->reconcileDevices();

    EXPECT_FALSE (f.session->isOutputPresent ("Drums"));
    EXPECT_TRUE (f.connectionOf ("Synth").isDeviceOpen());
    const auto outputs = f.session->getOutputDevices();
    EXPECT_TRUE (std::any_of (outputs.begin(), outputs.end(), [] (const MidiDeviceEntry& e) {
        return e.identifier == outputId ("Drums") && e.name == "Drums" && e.selected && e.missing;
    }));

    // Back (a fresh, empty file): the Note Off it missed comes first.
    ASSERT_TRUE (f.outFile ("Drums").create());
    ASSERT_TRUE (f.layer->rescan());
    f.session->reconcileDevices();
    EXPECT_TRUE (f.session->isOutputPresent ("Drums"));
    EXPECT_THAT (f.sentTo ("Drums"), ElementsAre (noteOff60));

    f.tap();
    EXPECT_THAT (f.sentTo ("Drums"), ElementsAre (noteOff60, noteOn60));
}

TEST (OutputRig, ChoicesAndDestinationsSurviveARestart)
{
    RigSessionFixture f;
    f.startWithRows ({ noteRow ("Drums") });

    PassthroughSources sources;
    sources.outputDevice = "Synth";
    f.session->setPassthroughSources (sources);
    f.session->setTempoOutputDevice ("Drums");

    const auto onDisk = f.settingsOnDisk();
    EXPECT_EQ (onDisk.midiOutputIdentifier, outputId ("Synth"));
    EXPECT_THAT (onDisk.moreMidiOutputIdentifiers, ElementsAre (outputId ("Drums")));

    f.restart();
    ASSERT_TRUE (f.session->getDeviceRig().getChosenOutputs().has_value());
    EXPECT_THAT (*f.session->getDeviceRig().getChosenOutputs(), ElementsAre (outputId ("Synth"), outputId ("Drums")));
    EXPECT_EQ (f.rows()[0].outputDevice, "Drums");
    EXPECT_EQ (f.session->getPassthroughSources().outputDevice, "Synth");
    EXPECT_EQ (f.session->getTempoOutputDevice(), "Drums");
    EXPECT_THAT (f.session->getChosenOutputNames(), ElementsAre ("Synth", "Drums"));
    EXPECT_EQ (f.session->getOutputRouting().getPassthroughRouteSize(), 1u);
}

TEST (OutputRig, TempoControllerGoesToItsOutputOnly)
{
    RigSessionFixture f;
    f.startWithRows ({});
    f.session->setTempoOutputDevice ("Drums");

    for (int tick = 0; tick < 200; ++tick)
        f.session->handleClockTick (tick * 20.833);

    ASSERT_TRUE (f.session->getDetectedTempo().has_value());
    EXPECT_THAT (f.sentTo ("Drums"), Not (IsEmpty()));
    EXPECT_THAT (f.sentTo ("Synth"), IsEmpty());
}

//==============================================================================
TEST (OutputRigFiles, TodaysSettingsFileIsWrittenBackByteForByte)
{
    TemporaryFolder folder;
    const auto file = folder.file ("app-settings.xml");

    AppSettings today;
    today.midiInputIdentifiers = std::vector<juce::String> { "in-1" };
    today.midiOutputIdentifier = "out-1";
    today.tempoToCc = TempoToCcSettings {};
    ASSERT_TRUE (saveAppSettings (today, file));
    const auto written = file.loadFileAsString();

    EXPECT_THAT (written.toStdString(), Not (::testing::HasSubstr ("MidiOutputDevices")));
    EXPECT_THAT (written.toStdString(), Not (::testing::HasSubstr ("device=")));

    pugi::xml_document document;
    ASSERT_TRUE (document.load_file (file.getFullPathName().toRawUTF8()));
    const auto read = readAppSettingsXml (document.document_element());
    EXPECT_THAT (read.moreMidiOutputIdentifiers, IsEmpty());

    ASSERT_TRUE (saveAppSettings (read, file));
    EXPECT_EQ (file.loadFileAsString(), written);
}

TEST (OutputRigFiles, SeveralOutputsAndNamedDestinationsRoundTrip)
{
    TemporaryFolder folder;
    const auto file = folder.file ("app-settings.xml");

    AppSettings settings;
    settings.midiOutputIdentifier = "out-1";
    settings.moreMidiOutputIdentifiers = { "out-2", "out-3" };
    settings.passthroughSources.outputDevice = "Synth";
    settings.tempoOutputDevice = "Lights";
    ASSERT_TRUE (saveAppSettings (settings, file));

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("<MidiOutputDevice identifier=\"out-1\"/>"));
    EXPECT_TRUE (text.contains ("<MidiOutputDevices>"));
    EXPECT_TRUE (text.contains ("<NotePassthrough device=\"Synth\">"));

    pugi::xml_document document;
    ASSERT_TRUE (document.load_file (file.getFullPathName().toRawUTF8()));
    const auto read = readAppSettingsXml (document.document_element());
    EXPECT_EQ (read.midiOutputIdentifier, juce::String ("out-1"));
    EXPECT_THAT (read.moreMidiOutputIdentifiers, ElementsAre ("out-2", "out-3"));
    EXPECT_EQ (read.passthroughSources.outputDevice, "Synth");
    EXPECT_EQ (read.tempoOutputDevice, "Lights");

    // Further outputs without a first one, or repeating it, count for nothing.
    pugi::xml_document odd;
    ASSERT_TRUE (odd.load_string (R"(<VelmarrSettings><MidiOutputDevice identifier=""/>
        <MidiOutputDevices><Device identifier="out-2"/></MidiOutputDevices></VelmarrSettings>)"));
    EXPECT_THAT (readAppSettingsXml (odd.document_element()).moreMidiOutputIdentifiers, IsEmpty());
}

TEST (OutputRigFiles, ARowsOutputIsWrittenByNameOnlyWhenSet)
{
    PresetState state;
    state.rows[0] = noteRow ("Drum Module");
    state.rows[1] = noteRow ({});

    const auto xml = createPresetXml (state);
    const auto text = xml->toString();
    EXPECT_EQ (text.indexOf ("device="), text.lastIndexOf ("device=")); // one row only
    EXPECT_TRUE (text.contains ("device=\"Drum Module\""));

    TemporaryFolder folder;
    const auto file = folder.file ("p.velmarr.xml");
    ASSERT_TRUE (writePresetFile (state, file));
    PresetState read;
    ASSERT_TRUE (readPresetFile (file, read));
    EXPECT_EQ (read.rows[0].outputDevice, "Drum Module");
    EXPECT_TRUE (read.rows[1].outputDevice.isEmpty());
}
