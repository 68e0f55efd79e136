/*
 * Exercises a session that sends to several outputs at once. It checks which outputs a row, the
 * Master Keyboard passthrough and the tempo controller reach, and how sounding notes end when
 * outputs are unticked, pulled out, plugged back in or moved away. RigSessionFixture makes one
 * file per named virtual output in a temporary folder. The layer logs what each output sends into
 * its file, and sentTo flushes and parses that file back into messages. The last group checks that
 * settings and preset files keep output choices and row destinations.
 */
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
// The identifier a named virtual output gets; used when choosing outputs and in saved settings.
juce::String outputId (const juce::String& name) { return VirtualNamedOutputs::identifierFor (name); }

/** A session on three named virtual outputs (Synth, Drums, Lights) besides the usual devices. */
struct RigSessionFixture : SessionFixture
{
    // The output files are made before the layer, so Synth, Drums and Lights are in place when it
    // is built.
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
        // Synth comes first. The restart test shows it stored as the main output, with Drums among
        // the further ones.
        session->chooseOutputDevices ({ outputId ("Synth"), outputId ("Drums") });

        PresetState state;
        // Rows fill the preset from its first row, and the remaining rows keep their defaults.
        std::copy (rows.begin(), rows.end(), state.rows.begin());
        ASSERT_TRUE (session->openPreset (writePreset (state, "rig.velmarr.xml")));
    }

    std::vector<Bytes> sentTo (const juce::String& name)
    {
        // Flushed first so the file holds everything sent so far. Each call returns that output's
        // whole history, not just what is new since the last call.
        layer->flushOutputLog();
        const auto parsed = parseTimedMidiFile (outFile (name));
        EXPECT_TRUE (parsed.ok()) << parsed.error;
        std::vector<Bytes> result;

        for (const auto& entry : parsed.entries)
            result.push_back (entry.bytes);

        return result;
    }

    // If no rig output has this name, the test fails and the session's main connection is returned
    // so the caller still gets a reference.
    MidiOutputDeviceConnection& connectionOf (const juce::String& name)
    {
        for (const auto& output : session->getDeviceRig().getOutputs())
            if (output->name == name)
                return *output->connection;

        ADD_FAILURE() << "no output " << name;
        return session->getOutputConnection();
    }

    // Note On at velocity 100, then the clock advances by 20 so rows that wait for the stroke have
    // played.
    void tap (int note = 36)
    {
        receive ({ 0x90, (juce::uint8) note, 100 });
        advance (20);
    }

    /** The output's file goes: the folder is read again, as its watch would at
        once; the rig looks at the devices only when reconciled.
    */
    void pullOut (const juce::String& name, bool reconcile = true)
    {
        ASSERT_TRUE (outFile (name).deleteFile());
        ASSERT_TRUE (layer->rescan());

        // With reconcile false, the rig still treats the output as present, which lets a test send
        // a release in between.
        if (reconcile)
            session->reconcileDevices();
    }

    /** The output's file comes back, empty. */
    void plugIn (const juce::String& name)
    {
        ASSERT_TRUE (outFile (name).create());
        ASSERT_TRUE (layer->rescan());
        session->reconcileDevices();
    }
};

// A note row from pad note 36 to fixed note 60 on the given output. An empty device means every
// chosen output, as the first destinations case shows.
Mapping noteRow (const juce::String& device, OutputShaping shape = {})
{
    auto row = shapedRow (noteKey (36), noteKey (60), OutputValueMode::Fixed, shape);
    row.outputDevice = device;
    return row;
}

const Bytes noteOn60 { 0x90, 60, 100 }, noteOff60 { 0x80, 60, 0 };

/** A note that sounds until it is let go: a row's latched or held note, or a
    Master Keyboard note; what starts and ends it, and what an output hears.
*/
struct SoundingKind
{
    const char* what;
    std::optional<Mapping> row; // none: a Master Keyboard note
    Bytes press, release, on, off;

    std::vector<Mapping> rows() const { return row.has_value() ? std::vector<Mapping> { *row } : std::vector<Mapping> {}; }
};

// The three kinds the tests loop over. Latched starts and ends on repeated presses of the same
// pad, held ends on the pad's Note Off, and passthrough forwards note 50 as it comes.
std::vector<SoundingKind> soundingKinds()
{
    auto held = noteRow ({});
    held.noteLength = NoteLength::held;
    const Bytes pad { 0x90, 36, 100 };

    return { { "latched", noteRow ({}, shaping (false, std::nullopt, 0, 127, true)), pad, pad, noteOn60, noteOff60 },
             { "held", held, pad, { 0x80, 36, 0 }, noteOn60, noteOff60 },
             { "passed through", std::nullopt, { 0x90, 50, 90 }, { 0x80, 50, 0 }, { 0x90, 50, 90 }, { 0x80, 50, 0 } } };
}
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

    // Moving the output clock past the note length makes Synth's pending Note Off due; Drums gets
    // nothing more.
    f.outputNow = 1000.0;
    f.session->getOutputConnection().sendDueMessages();
    EXPECT_THAT (f.sentTo ("Synth"), ElementsAre (noteOn60, noteOff60));
    EXPECT_THAT (f.sentTo ("Drums"), ElementsAre (noteOn60, noteOff60));
}

TEST (OutputRig, MasterKeyboardOnANamedOutputReleasesThereWhenItMovesAndAtQuit)
{
    RigSessionFixture f;
    f.startWithRows ({});

    // Passthrough is sent only to Drums.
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
    // Only the last message on each output, the release of note 55, is checked.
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

        // Moving the row ends its note on Drums at once, and nothing is started on Synth.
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
    for (const auto& kind : soundingKinds())
    {
        for (const auto* leaving : { "Synth", "Drums", "Lights" })
        {
            SCOPED_TRACE (std::string (kind.what) + ", " + leaving + " unticked");
            RigSessionFixture f;
            f.startWithRows (kind.rows());
            // All three outputs are chosen, so each one hears the note.
            f.session->chooseOutputDevices ({ outputId ("Synth"), outputId ("Drums"), outputId ("Lights") });
            f.receive (kind.press);
            f.advance (20);
            ASSERT_THAT (f.sentTo (leaving), ElementsAre (kind.on));

            std::vector<juce::String> staying;
            for (const auto* name : { "Synth", "Drums", "Lights" })
                if (juce::String (name) != leaving)
                    staying.push_back (name);

            // The two outputs that stay, in their original order.
            f.session->chooseOutputDevices ({ outputId (staying[0]), outputId (staying[1]) });
            EXPECT_THAT (f.sentTo (leaving), ElementsAre (kind.on, kind.off));

            // The others play on: the note sounds there until it is let go, and the row's LED stays lit.
            for (const auto& name : staying)
                EXPECT_THAT (f.sentTo (name), ElementsAre (kind.on)) << name;

            const auto& engine = f.session->getEngine();
            // For the row kinds, the engine still counts row 0 as toggled on or holding.
            // Passthrough has no row to check.
            EXPECT_TRUE (! kind.row.has_value() || engine.isToggledOn (0) || engine.isHolding (0));

            // Letting go now ends the note on the staying outputs. The output that left already
            // had its Note Off and gets no second one.
            f.receive (kind.release);
            f.advance (20);

            for (const auto& name : staying)
                EXPECT_THAT (f.sentTo (name), ElementsAre (kind.on, kind.off)) << name;

            EXPECT_THAT (f.sentTo (leaving), ElementsAre (kind.on, kind.off));
        }
    }
}

TEST (OutputRig, AnOutputTickedWhileANoteSoundsDisturbsNoOtherAndHearsNoReleaseOfIt)
{
    const auto kinds = soundingKinds();

    for (const auto& kind : kinds)
    {
        RigSessionFixture f;
        f.startWithRows (kind.rows());
        f.receive (kind.press);
        f.advance (20);

        // Lights joins, and Drums is swapped for it: what Synth plays goes on.
        f.session->chooseOutputDevices ({ outputId ("Synth"), outputId ("Lights") });
        EXPECT_THAT (f.sentTo ("Drums"), ElementsAre (kind.on, kind.off)) << kind.what;
        EXPECT_THAT (f.sentTo ("Synth"), ElementsAre (kind.on)) << kind.what;

        f.receive (kind.release);
        f.advance (20);
        EXPECT_THAT (f.sentTo ("Synth"), ElementsAre (kind.on, kind.off)) << kind.what;
        // Lights never heard the note, so it gets no Note Off either.
        EXPECT_THAT (f.sentTo ("Lights"), IsEmpty()) << kind.what;
        EXPECT_THAT (f.sentTo ("Drums"), ElementsAre (kind.on, kind.off)) << kind.what;
    }
}

TEST (OutputRig, AnOutputThatComesOrGoesDisturbsNoOtherAndGetsEachReleaseOnce)
{
    const auto kinds = soundingKinds();

    enum class When
    {
        pulledWhileSounding,        // Drums owes the release when it comes back
        pulledBeforeThePress,       // Drums never heard the note: nothing to release there
        releasedBeforeTheRigNoticed // the release went while Drums was gone unnoticed
    };

    for (const auto& kind : kinds)
    {
        for (const auto when : { When::pulledWhileSounding, When::pulledBeforeThePress, When::releasedBeforeTheRigNoticed })
        {
            SCOPED_TRACE (std::string (kind.what) + ", case " + std::to_string ((int) when));
            RigSessionFixture f;
            f.startWithRows (kind.rows());
            f.session->chooseOutputDevices ({ outputId ("Synth"), outputId ("Drums"), outputId ("Lights") });
            const auto lit = [&f, &kind] {
                return ! kind.row.has_value() || f.session->getEngine().isToggledOn (0) || f.session->getEngine().isHolding (0);
            };

            // Drums is gone before the press, so only Synth and Lights hear it.
            if (when == When::pulledBeforeThePress)
                f.pullOut ("Drums");

            f.receive (kind.press);
            f.advance (20);

            if (when == When::releasedBeforeTheRigNoticed)
            {
                // The file is gone but the session is not told, so the release is sent while Drums
                // still looks present. Reconcile comes afterwards.
                f.pullOut ("Drums", false);
                f.receive (kind.release);
                f.advance (20);
                f.session->reconcileDevices();
            }
            else
            {
                if (when == When::pulledWhileSounding)
                    f.pullOut ("Drums");

                EXPECT_THAT (f.sentTo ("Synth"), ElementsAre (kind.on));
                EXPECT_TRUE (lit());
            }

            // On its return, Drums gets a Note Off only if it heard the Note On.
            f.plugIn ("Drums");
            const auto owed = when == When::pulledBeforeThePress ? std::vector<Bytes> {} : std::vector<Bytes> { kind.off };
            EXPECT_EQ (f.sentTo ("Drums"), owed);

            if (when != When::releasedBeforeTheRigNoticed)
            {
                for (const auto* name : { "Synth", "Lights" })
                    EXPECT_THAT (f.sentTo (name), ElementsAre (kind.on)) << name << " after Drums came back";

                EXPECT_TRUE (lit());
                f.receive (kind.release);
                f.advance (20);
            }

            for (const auto* name : { "Synth", "Lights" })
                EXPECT_THAT (f.sentTo (name), ElementsAre (kind.on, kind.off)) << name;

            // Later releases, and stopping, send Drums nothing beyond what it was owed.
            EXPECT_EQ (f.sentTo ("Drums"), owed) << "a second release";
            f.stop();
            EXPECT_EQ (f.sentTo ("Drums"), owed) << "at quit";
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
        // Per output: the Note On, the panic's Note Off for it, then 32 more messages, ending with
        // controller 64 at zero on channel 16.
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

    // Done by hand, as pullOut does, so the listing can be inspected between the steps.
    ASSERT_TRUE (f.outFile ("Drums").deleteFile());
    ASSERT_TRUE (f.layer->rescan());
    f.session->reconcileDevices();

    EXPECT_FALSE (f.session->isOutputPresent ("Drums"));
    EXPECT_TRUE (f.connectionOf ("Synth").isDeviceOpen());
    const auto outputs = f.session->getOutputDevices();
    // Still listed under its own name, selected, and marked missing.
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

    // Synth, chosen first, is stored as the main output, and Drums is stored among the further
    // ones.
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
    // The restored passthrough destination gives exactly one route.
    EXPECT_EQ (f.session->getOutputRouting().getPassthroughRouteSize(), 1u);
}

TEST (OutputRig, TempoControllerGoesToItsOutputOnly)
{
    RigSessionFixture f;
    f.startWithRows ({});
    f.session->setTempoOutputDevice ("Drums");

    // 200 clock ticks at a steady spacing, enough for a tempo to be detected.
    for (int tick = 0; tick < 200; ++tick)
        f.session->handleClockTick (tick * 20.833);

    ASSERT_TRUE (f.session->getDetectedTempo().has_value());
    // Only Drums hears the tempo controller.
    EXPECT_THAT (f.sentTo ("Drums"), Not (IsEmpty()));
    EXPECT_THAT (f.sentTo ("Synth"), IsEmpty());
}

//==============================================================================
TEST (OutputRigFiles, TodaysSettingsFileIsWrittenBackByteForByte)
{
    TemporaryFolder folder;
    const auto file = folder.file ("app-settings.xml");

    // One input and one output, so neither the further-outputs list nor any device attribute
    // should be written.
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

    // Reading the file and saving it again must give the same text, byte for byte.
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
    // indexOf equals lastIndexOf only when device= appears at most once; the next line checks that
    // it appears.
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

TEST (OutputRig, AnInputPulledOutEndsTheHeldNotesOfItsKeysOnEveryOutput)
{
    const Bytes on62 { 0x90, 62, 100 }, on64 { 0x90, 64, 100 }, off64 { 0x80, 64, 0 };

    // Both response modes run the same steps. The order of the last Note On and the releases
    // differs between them.
    for (const auto response : { ResponseMode::atOnce, ResponseMode::afterStroke })
    {
        SCOPED_TRACE (response == ResponseMode::atOnce ? "At once" : "After the stroke");
        std::vector<Mapping> rows { noteRow ({}),                                                         // from Keys
                                    shapedRow (noteKey (38), noteKey (62), OutputValueMode::Fixed, {}),   // from Pads
                                    shapedRow (noteKey (40), noteKey (64), OutputValueMode::Fixed, {}) }; // from Keys, just before it goes

        for (auto& row : rows)
        {
            row.noteLength = NoteLength::held;
            row.response = response;
        }

        RigSessionFixture f;
        f.startWithRows (rows);

        // Sends a Note On tagged as coming from the named virtual input, straight into the session
        // without going through the monitor.
        const auto press = [&f] (const char* input, juce::uint8 note) {
            auto event = classified ({ 0x90, note, 100 });
            event.inputTag = passthroughInputTag (VirtualMidiDeviceLayer::inputIdentifier (input));
            f.session->handleIncomingEvent (event, false);
        };

        press ("Keys", 36);
        f.advance (20);
        press ("Pads", 38);
        f.advance (20);
        press ("Keys", 40);
        ASSERT_TRUE (f.session->getEngine().isHolding (0) && f.session->getEngine().isHolding (1));

        // Deleting the Keys replay file pulls that input out.
        ASSERT_TRUE (f.devices.temporary.file ("Keys.replay").deleteFile());
        ASSERT_TRUE (f.layer->rescan());
        f.session->reconcileDevices();
        f.advance (20); // the After the stroke press plays once its input has gone: for the automatic length

        EXPECT_FALSE (f.session->getEngine().isHolding (0) || f.session->getEngine().isHolding (2));
        EXPECT_TRUE (f.session->getEngine().isHolding (1)); // the other input's key is still down

        // Past the automatic length, so the pending Note Offs on each output fall due.
        f.outputNow = 1000.0;

        for (const auto* name : { "Synth", "Drums" })
        {
            f.connectionOf (name).sendDueMessages();
            // At once, note 64 has already sounded, so both Keys notes end together when Keys
            // goes. After the stroke, 64 is sent only after Keys has gone and 60 is released, and
            // its own release comes when due. Note 62 from Pads keeps sounding.
            EXPECT_EQ (f.sentTo (name), response == ResponseMode::atOnce
                                            ? (std::vector<Bytes> { noteOn60, on62, on64, noteOff60, off64 })
                                            : (std::vector<Bytes> { noteOn60, on62, noteOff60, on64, off64 }))
                << name;
        }
    }
}
