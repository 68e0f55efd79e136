#include "ControllerLayer.h"
#include "ManualBatchTimer.h"
#include "SessionTestSupport.h"

#include <gtest/gtest.h>

namespace velmarr
{
namespace
{
    using testing::Bytes;
    using testing::ControllerLayer;

    juce::String hex (const Bytes& bytes) { return juce::String::toHexString (bytes.data(), (int) bytes.size()).toUpperCase(); }

    const Bytes padPress { 0x99, 0x24, 0x64 }, padRelease { 0x89, 0x24, 0x00 };
    const Bytes knobUp { 0xB0, 0x14, 0x7F }, knobDown { 0xB0, 0x14, 0x00 };

    /** A session on one controller, "Pads" (an input and an output), whose
        rows' feedback goes back to it; every clock is the test's.
    */
    struct FeedbackFixture
    {
        ~FeedbackFixture() { stop(); }

        void start (const PresetState& state, Preferences preferences = {})
        {
            presetFile = presets.file ("Pads.velmarr.xml");
            ASSERT_TRUE (writePresetFile (state, presetFile));

            AppSettings settings;
            settings.presetFile = presetFile;
            settings.currentState = state;
            settings.midiInputIdentifiers = std::vector<juce::String> { "in:Pads" };
            settings.preferences = preferences;
            ASSERT_TRUE (saveAppSettings (settings));
            startAgain();
        }

        void startAgain()
        {
            TranslatorSession::Options options;
            auto batch = std::make_unique<ManualBatchTimer>();
            batchTimer = batch.get();
            options.batchTimer = std::move (batch);
            options.clock = [this] { return now; };
            options.outputClock = [] { return 0.0; };
            options.feedbackClock = [this] { return feedbackNow; };
            options.devices = layer;
            options.deviceTimer = std::make_unique<ManualBatchTimer>();
            session = std::make_unique<TranslatorSession> (std::move (options));
        }

        void stop() { session.reset(); }

        /** The controller sends the bytes, a performer's pace after the last
            ones (well after any echo); the batch closes.
        */
        void play (const Bytes& bytes)
        {
            feedbackNow += 2 * FeedbackEchoGuard::echoWindowMilliseconds;
            layer->play ("Pads", bytes);
            session->getInputMonitor().deliverWaiting();
            now += 20;
            batchTimer->elapse (20);
        }

        void advanceFeedback (double milliseconds)
        {
            feedbackNow += milliseconds;
            session->getFeedback().serveDeadlines();
        }

        /** Feedback off for row 0 (its LED goes off), then undone (its state comes back). */
        void switchFeedbackOffAndUndo()
        {
            auto feedback = session->getModel().rows[0].feedback;
            feedback.enabled = false;
            session->setFeedback ({ 0 }, feedback);
            ASSERT_TRUE (session->undo());
        }

        void reconnect()
        {
            layer->setPresent ("Pads", false);
            session->reconcileDevices();
            layer->setPresent ("Pads", true);
            session->reconcileDevices();
        }

        /** What the controller received since the last look. */
        std::vector<juce::String> leds()
        {
            std::vector<juce::String> result;

            for (const auto& bytes : layer->takeReceived ("Pads"))
                result.push_back (hex (bytes));

            return result;
        }

        testing::TemporaryAppDataFolder appData;
        testing::TemporaryFolder presets;
        juce::File presetFile;
        std::shared_ptr<ControllerLayer> layer = std::make_shared<ControllerLayer> (juce::StringArray { "Pads" });
        juce::uint32 now = 100000;
        double feedbackNow = 1000.0;
        ManualBatchTimer* batchTimer = nullptr;
        std::unique_ptr<TranslatorSession> session;
    };

    /** Row 0 with its input learned from Pads and feedback on. */
    PresetState padRow (const MidiMessageKey& input, const MidiMessageKey& output, std::function<void (Mapping&)> more = {})
    {
        PresetState state;
        auto& row = state.rows[0];
        row.input = input;
        row.output = output;
        row.inputDevice = "Pads";
        row.feedback.enabled = true;

        if (more != nullptr)
            more (row);

        return state;
    }

    const MidiMessageKey padKey { MidiMessageType::Note, 36, 10, {} };
    const MidiMessageKey knobKey { MidiMessageType::CC, 20, 1, {} };
    const MidiMessageKey noteOut { MidiMessageType::Note, 60, 1, {} };

    TEST (ControllerFeedback, EachKindOfRowShowsItsStateThroughEveryEvent)
    {
        struct Step
        {
            const char* event;
            std::vector<juce::String> leds;
        };

        struct Case
        {
            const char* kind;
            PresetState state;
            Bytes press, release;
            std::vector<Step> steps;
        };

        const juce::String padOn ("99 24 7F"), padOff ("99 24 00"), knobOn ("B0 14 7F"), knobOff ("B0 14 00");

        const std::vector<Case> cases {
            { "toggle", padRow (padKey, noteOut, [] (Mapping& r) { r.shaping.toggle = true; }), padPress, padRelease, { { "start", { padOff } }, { "press", { padOn } }, { "release", {} }, { "press", { padOff } }, { "press", { padOn } }, { "automatic off", {} }, { "panic", { padOff } }, { "press", { padOn } }, { "reconnect", { padOn } }, { "open", { padOff } }, { "press", { padOn } }, { "undo", { padOff, padOn } }, { "quit", { padOff } } } },
            { "toggle answered At once on the input's thread",
              padRow (padKey, noteOut,
                      [] (Mapping& r) {
                          r.shaping.toggle = true;
                          r.response = ResponseMode::atOnce;
                      }),
              padPress,
              padRelease,
              { { "start", { padOff } }, { "press", { padOn } }, { "release", {} }, { "press", { padOff } }, { "press", { padOn } }, { "panic", { padOff } }, { "press", { padOn } }, { "quit", { padOff } } } },
            { "momentary note", padRow (padKey, noteOut), padPress, padRelease, { { "start", { padOff } }, { "press", { padOn } }, { "release", {} }, { "automatic off", { padOff } }, { "press", { padOn } }, { "panic", { padOff } }, { "automatic off", {} }, { "press", { padOn } }, { "reconnect", { padOn } }, { "open", { padOn } }, { "undo", { padOff, padOn } }, { "automatic off", { padOff } }, { "press", { padOn } }, { "quit", { padOff } } } },
            { "held note", padRow (padKey, noteOut, [] (Mapping& r) { r.noteLength = NoteLength::held; }), padPress, padRelease, { { "start", { padOff } }, { "press", { padOn } }, { "automatic off", {} }, { "release", { padOff } }, { "press", { padOn } }, { "panic", { padOff } }, { "press", { padOn } }, { "reconnect", { padOff, padOff } }, { "open", { padOff } }, { "press", { padOn } }, { "undo", { padOff, padOn } }, { "release", { padOff } }, { "press", { padOn } }, { "quit", { padOff } } } },
            { "controller", padRow (knobKey, { MidiMessageType::CC, 7, 1, {} }), knobUp, knobDown, { { "start", { knobOff } }, { "press", { knobOn } }, { "release", {} }, { "automatic off", { knobOff } }, { "press", { knobOn } }, { "panic", { knobOff } }, { "reconnect", { knobOff } }, { "open", { knobOff } }, { "undo", { knobOff } }, { "press", { knobOn } }, { "quit", { knobOff } } } },
            { "program change", padRow (padKey, { MidiMessageType::PC, 5, 1, {} }), padPress, padRelease, { { "start", { padOff } }, { "press", { padOn } }, { "release", {} }, { "automatic off", { padOff } }, { "press", { padOn } }, { "quit", { padOff } } } },
        };

        for (const auto& c : cases)
        {
            FeedbackFixture f;

            for (const auto& step : c.steps)
            {
                SCOPED_TRACE (juce::String (c.kind) + ", " + step.event);
                const juce::String event (step.event);

                if (event == "start")
                    f.start (c.state);
                else if (event == "press")
                    f.play (c.press);
                else if (event == "release")
                    f.play (c.release);
                else if (event == "automatic off")
                    f.advanceFeedback (ControllerFeedback::momentaryMilliseconds);
                else if (event == "panic")
                    f.session->panic();
                else if (event == "reconnect")
                    f.reconnect();
                else if (event == "open")
                    ASSERT_TRUE (f.session->openPreset (f.presetFile).wasOk());
                else if (event == "undo")
                    f.switchFeedbackOffAndUndo();
                else if (event == "quit")
                    f.stop();

                EXPECT_EQ (f.leds(), step.leds);
            }
        }
    }

    TEST (ControllerFeedback, ResetOffLeavesTheLedsAtQuitAndPanicEndsOnlyWhatItEnds)
    {
        FeedbackFixture f;
        Preferences preferences;
        preferences.resetFeedback = false;
        auto state = padRow (padKey, noteOut, [] (Mapping& r) { r.shaping.toggle = true; });
        state.rows[1] = state.rows[0];
        state.rows[1].input = knobKey;
        state.rows[1].shaping.toggle = false;
        f.start (state, preferences);
        EXPECT_EQ (f.leds(), (std::vector<juce::String> { "99 24 00", "B0 14 00" }));

        f.play (padPress);
        f.play (knobUp);
        EXPECT_EQ (f.leds(), (std::vector<juce::String> { "99 24 7F", "B0 14 7F" }));

        // The toggle ends; the flash goes out on its own time.
        f.session->panic();
        EXPECT_EQ (f.leds(), std::vector<juce::String> { "99 24 00" });
        f.advanceFeedback (ControllerFeedback::momentaryMilliseconds);
        EXPECT_EQ (f.leds(), std::vector<juce::String> { "B0 14 00" });

        f.play (padPress);
        EXPECT_EQ (f.leds(), std::vector<juce::String> { "99 24 7F" });
        f.stop();
        EXPECT_TRUE (f.leds().empty());
    }

    TEST (ControllerFeedback, SendsTheStateAgainAfterTheReleaseWhenAsked)
    {
        FeedbackFixture f;
        f.start (padRow (padKey, noteOut, [] (Mapping& r) {
            r.shaping.toggle = true;
            r.feedback.sendAfterRelease = true;
            r.feedback.onValue = 5; // a colour
            r.feedback.offValue = 1;
        }));
        EXPECT_EQ (f.leds(), std::vector<juce::String> { "99 24 01" });

        for (const auto& led : { "99 24 05", "99 24 01" })
        {
            f.play (padPress);
            f.play (padRelease);
            EXPECT_EQ (f.leds(), (std::vector<juce::String> { led, led }));
        }
    }

    TEST (ControllerFeedback, AnEchoOfTheFeedbackIsNoInputButALaterPressIs)
    {
        FeedbackFixture f;
        f.start (padRow (padKey, noteOut, [] (Mapping& r) {
            r.shaping.toggle = true;
            r.feedback.onValue = 100; // what the pad sends itself: an echo looks like a press
        }));
        f.leds();

        f.play (padPress);
        EXPECT_EQ (f.leds(), std::vector<juce::String> { "99 24 64" });

        // Echoed within 50 ms: neither classified nor queued, so the row stays on.
        f.advanceFeedback (FeedbackEchoGuard::echoWindowMilliseconds - 1.0);
        f.layer->play ("Pads", padPress);
        EXPECT_EQ (f.session->getInputMonitor().getWaitingCount(), 0);
        f.play (padRelease);
        EXPECT_TRUE (f.session->getEngine().isToggledOn (0));
        EXPECT_TRUE (f.leds().empty());

        // The same bytes once the window is over are the performer's press.
        f.advanceFeedback (FeedbackEchoGuard::echoWindowMilliseconds + 1.0);
        f.play (padPress);
        EXPECT_FALSE (f.session->getEngine().isToggledOn (0));
        EXPECT_EQ (f.leds(), std::vector<juce::String> { "99 24 00" });
    }

    TEST (ControllerFeedback, ALearnedRowRemembersItsDeviceAndFeedbackIsAnUndoableEdit)
    {
        FeedbackFixture f;
        f.start (PresetState {});
        f.leds();

        f.session->learnClicked (0);
        f.play (padPress);
        f.session->stopLearning();
        ASSERT_EQ (f.session->getModel().rows[0].stroke.size(), 1u);
        EXPECT_EQ (f.session->getModel().rows[0].inputDevice, "Pads");

        f.session->assignInputFromMessage ({ 0 }, f.session->getModel().rows[0].stroke[0]);
        ASSERT_TRUE (f.session->getModel().rows[0].input.has_value());

        FeedbackSettings feedback;
        feedback.enabled = true;
        f.session->setFeedback ({ 0 }, feedback);
        EXPECT_EQ (f.session->getFeedback().getDestinationOf (0), "Pads");
        EXPECT_EQ (f.leds(), std::vector<juce::String> { "99 24 00" });

        // Opened for feedback alone: not one of the chosen outputs.
        EXPECT_TRUE (f.session->getChosenOutputNames().empty());

        // Another destination: the old LED was not lit, the new one has no device.
        feedback.device = "Elsewhere";
        f.session->setFeedback ({ 0 }, feedback);
        EXPECT_EQ (f.session->getFeedback().getDestinationOf (0), "Elsewhere");
        EXPECT_FALSE (f.session->getFeedback().isDestinationOpen ("Elsewhere"));

        ASSERT_TRUE (f.session->undo());
        EXPECT_EQ (f.session->getFeedback().getDestinationOf (0), "Pads");
        EXPECT_EQ (f.leds(), std::vector<juce::String> { "99 24 00" });

        ASSERT_TRUE (f.session->undo());
        EXPECT_FALSE (f.session->getModel().rows[0].feedback.enabled);
        EXPECT_TRUE (f.session->getFeedback().getDestinationOf (0).isEmpty());
    }

    TEST (FeedbackEchoGuard, RecognisesOnlyTheSameBytesFromTheSameDeviceOnceWithinTheWindow)
    {
        double now = 0.0;
        FeedbackEchoGuard guard ([&now] { return now; });
        const auto pads = FeedbackEchoGuard::deviceTag ("Pads"), keys = FeedbackEchoGuard::deviceTag ("Keys");
        const auto on = juce::MidiMessage (0x99, 0x24, 0x7F), off = juce::MidiMessage (0x99, 0x24, 0x00);

        struct Case
        {
            const char* what;
            double sentAt, arrivesAt;
            juce::uint64 from;
            juce::MidiMessage message;
            bool echo;
        };

        const Case cases[] {
            { "the same bytes from the same device at once", 0.0, 0.0, pads, on, true },
            { "just within the window", 0.0, 50.0, pads, on, true },
            { "after the window", 0.0, 50.5, pads, on, false },
            { "from another device", 0.0, 1.0, keys, on, false },
            { "other bytes", 0.0, 1.0, pads, off, false },
            { "from no device", 0.0, 1.0, 0, on, false },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            FeedbackEchoGuard fresh ([&now] { return now; });
            now = c.sentAt;
            fresh.noteSent (pads, on);
            now = c.arrivesAt;
            EXPECT_EQ (fresh.isEcho (c.from, c.message), c.echo);
        }

        // Each send is echoed once; two sends, two echoes.
        now = 0.0;
        guard.noteSent (pads, on);
        guard.noteSent (pads, on);
        EXPECT_TRUE (guard.isEcho (pads, on));
        EXPECT_TRUE (guard.isEcho (pads, on));
        EXPECT_FALSE (guard.isEcho (pads, on));
    }

    TEST (FeedbackEchoGuard, EveryRowsStateSentAtOnceIsRecognisedWhenItComesBack)
    {
        // Opening a preset sends the state of every feedback row together (and
        // a flash's end may follow): an echo of the first must not be forgotten
        // by the time the last has gone out, or an echoing controller plays rows.
        double now = 0.0;
        FeedbackEchoGuard guard ([&now] { return now; });
        const auto pads = FeedbackEchoGuard::deviceTag ("Pads");
        const auto state = [] (int row) { return juce::MidiMessage (0xB0 | (row / 128), row % 128, 127); };
        const auto sends = 2 * mappingRowCount;

        for (int row = 0; row < sends; ++row)
            guard.noteSent (pads, state (row));

        now = 5.0;
        int echoes = 0;

        for (int row = 0; row < sends; ++row)
            echoes += guard.isEcho (pads, state (row)) ? 1 : 0;

        EXPECT_EQ (echoes, sends);
    }

} // namespace
} // namespace velmarr
