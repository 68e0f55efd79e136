/*
 * Exercises the LED feedback that a translator session sends back to a controller, and the guard
 * that tells an echo of that feedback from a performer's input. FeedbackFixture builds a session
 * on one fake device, "Pads", with manual batch and device timers and clocks the test owns, so
 * each test drives time by hand. play feeds bytes in and closes a batch, advanceFeedback fires
 * feedback deadlines, and leds drains what the device received. Loopback wires the device's output
 * back to its input with a delay, to look for feedback loops. The FeedbackEchoGuard tests drive
 * the guard alone, with a captured clock variable.
 */
#include "ControllerLayer.h"
#include "ManualBatchTimer.h"
#include "SessionTestSupport.h"

#include <gtest/gtest.h>

#include <deque>

namespace velmarr
{
namespace
{
    using testing::Bytes;
    using testing::ControllerLayer;

    // juce's toHexString separates bytes with spaces by default, so {0x99, 0x24, 0x7F} becomes "99
    // 24 7F", the form every expected LED list uses.
    juce::String hex (const Bytes& bytes) { return juce::String::toHexString (bytes.data(), (int) bytes.size()).toUpperCase(); }

    // A note-on on channel 10, note 36, velocity 100, and its note-off; these match padKey below.
    const Bytes padPress { 0x99, 0x24, 0x64 }, padRelease { 0x89, 0x24, 0x00 };
    // Controller 20 on channel 1 at full and at zero, matching knobKey.
    const Bytes knobUp { 0xB0, 0x14, 0x7F }, knobDown { 0xB0, 0x14, 0x00 };

    /** A session on one controller, "Pads" (an input and an output), whose
        rows' feedback goes back to it; every clock is the test's.
    */
    struct FeedbackFixture
    {
        // Ends the session before the folders and the device layer go. After an earlier stop this
        // does nothing more, since resetting an empty unique_ptr has no effect.
        ~FeedbackFixture() { stop(); }

        // The preset file and the settings are both written before startAgain builds the session.
        // The settings name that file, the state, the "in:Pads" input and the preferences. If
        // either write fails, the assertion returns from start before any session exists.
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

        // Builds a fresh session with every timer manual and every clock read from the fixture.
        // batchTimer keeps a raw view of the batch timer that the session now owns, so it is valid
        // only while session is set.
        void startAgain()
        {
            TranslatorSession::Options options;
            auto batch = std::make_unique<ManualBatchTimer>();
            batchTimer = batch.get();
            options.batchTimer = std::move (batch);
            options.clock = [this] { return now; };
            // The output clock stands still at zero; only now and feedbackNow move in these tests.
            options.outputClock = [] { return 0.0; };
            options.feedbackClock = [this] { return feedbackNow; };
            options.devices = layer;
            // This timer is never elapsed here, so devices are checked only when a test calls
            // reconcileDevices.
            options.deviceTimer = std::make_unique<ManualBatchTimer>();
            session = std::make_unique<TranslatorSession> (std::move (options));
        }

        // leds still works after stop, because layer outlives the session and keeps what it
        // received; this is how "quit" steps see the LEDs sent at shutdown.
        void stop() { session.reset(); }

        /** The controller sends the bytes, a performer's pace after the last
            ones (well after any echo); the batch closes.
        */
        void play (const Bytes& bytes)
        {
            // Moving the feedback clock on by two windows puts these bytes outside the echo window
            // of any earlier feedback, so they are classified as input.
            feedbackNow += 2 * FeedbackEchoGuard::echoWindowMilliseconds;
            layer->play ("Pads", bytes);
            // The monitor holds arrivals until told to deliver them. The 20 ms on both the session
            // clock and the batch timer then close the batch that holds them.
            session->getInputMonitor().deliverWaiting();
            now += 20;
            batchTimer->elapse (20);
        }

        void advanceFeedback (double milliseconds)
        {
            feedbackNow += milliseconds;
            // Deadlines are served only when asked. For example, advancing by
            // momentaryMilliseconds makes a momentary row's flash go out.
            session->getFeedback().serveDeadlines();
        }

        /** Feedback off for row 0 (its LED goes off), then undone (its state comes back). */
        void switchFeedbackOffAndUndo()
        {
            // A copy of the row's settings, so the edit changes only enabled. The off sent by the
            // edit and the restore sent by the undo both wait in the layer, which is why undo
            // steps expect two messages.
            auto feedback = session->getModel().rows[0].feedback;
            feedback.enabled = false;
            session->setFeedback ({ 0 }, feedback);
            ASSERT_TRUE (session->undo());
        }

        void reconnect()
        {
            // Each reconcile sees one change of presence: the first drops Pads, the second brings
            // it back.
            layer->setPresent ("Pads", false);
            session->reconcileDevices();
            layer->setPresent ("Pads", true);
            session->reconcileDevices();
        }

        /** What the controller received since the last look. */
        std::vector<juce::String> leds()
        {
            std::vector<juce::String> result;

            // takeReceived empties the device's record, so each call returns only what arrived
            // since the previous call.
            for (const auto& bytes : layer->takeReceived ("Pads"))
                result.push_back (hex (bytes));

            return result;
        }

        testing::TemporaryAppDataFolder appData;
        testing::TemporaryFolder presets;
        juce::File presetFile;
        std::shared_ptr<ControllerLayer> layer = std::make_shared<ControllerLayer> (juce::StringArray { "Pads" });
        // The session's clock, in whole milliseconds.
        juce::uint32 now = 100000;
        // The clock read by the echo guard and by feedback deadlines; play, advanceFeedback and
        // Loopback move it.
        double feedbackNow = 1000.0;
        ManualBatchTimer* batchTimer = nullptr;
        // Declared last, so it is destroyed before the layer and the folders.
        std::unique_ptr<TranslatorSession> session;
    };

    /** Row 0 with its input learned from Pads and feedback on. */
    PresetState padRow (const MidiMessageKey& input, const MidiMessageKey& output, std::function<void (Mapping&)> more = {})
    {
        // Only row 0 is set. The callback runs last, so it can override anything set here,
        // including the feedback switch.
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

    // Channel 10 note 36, as in padPress, and channel 1 controller 20, as in knobUp. noteOut is
    // what the rows translate to.
    const MidiMessageKey padKey { MidiMessageType::Note, 36, 10, {} };
    const MidiMessageKey knobKey { MidiMessageType::CC, 20, 1, {} };
    const MidiMessageKey noteOut { MidiMessageType::Note, 60, 1, {} };

    // Each case runs its own fixture through a scripted list of events. After every event it
    // compares what the controller got against the expected list, where an empty list means
    // nothing was sent. For example, a toggle's second press sends padOff, while a momentary
    // note's release sends nothing and its off waits for "automatic off".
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

        // LED messages for feedback on (127) and off (0), on the same note or controller as the
        // input.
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

                // Step names are matched as strings. A name not listed here runs no event but
                // still checks the LEDs.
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

                // leds drains, so each step sees only its own output.
                EXPECT_EQ (f.leds(), step.leds);
            }
        }
    }

    // With resetFeedback off, start still sends both rows' off states and stop sends nothing. Row
    // 1 is a copy of row 0, made momentary and moved to the knob, so the two LEDs end differently.
    // Panic clears the toggle at once; the knob's flash ends only when its deadline passes.
    TEST (ControllerFeedback, ResetOffLeavesTheLedsAtQuitAndPanicEndsOnlyWhatItEnds)
    {
        FeedbackFixture f;
        Preferences preferences;
        preferences.resetFeedback = false;
        auto state = padRow (padKey, noteOut, [] (Mapping& r) { r.shaping.toggle = true; });
        // Copying after padRow keeps feedback on and the Pads device for row 1.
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

    // With sendAfterRelease the state goes out on the press and again after the release, so each
    // press/release pair yields the same message twice. That message is 05 when the toggle turns
    // on and 01 when it turns off; onValue and offValue replace the third byte.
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

    // onValue 100 makes the LED-on message byte for byte the pad's press, so an echoing controller
    // looks as if it were pressed again.
    TEST (ControllerFeedback, AnEchoOfTheFeedbackIsNoInputButALaterPressIs)
    {
        FeedbackFixture f;
        f.start (padRow (padKey, noteOut, [] (Mapping& r) {
            r.shaping.toggle = true;
            r.feedback.onValue = 100; // what the pad sends itself: an echo looks like a press
        }));
        // Drains the off sent at start.
        f.leds();

        f.play (padPress);
        EXPECT_EQ (f.leds(), std::vector<juce::String> { "99 24 64" });

        // Echoed within 50 ms: neither classified nor queued, so the row stays on.
        f.advanceFeedback (FeedbackEchoGuard::echoWindowMilliseconds - 1.0);
        // Played straight into the layer with no deliverWaiting, so a waiting count of zero shows
        // the echo was dropped on arrival.
        f.layer->play ("Pads", padPress);
        EXPECT_EQ (f.session->getInputMonitor().getWaitingCount(), 0);
        // play moves the clock two windows first, so this release counts as input. A toggle
        // ignores releases, so it stays on and nothing is sent.
        f.play (padRelease);
        EXPECT_TRUE (f.session->getEngine().isToggledOn (0));
        EXPECT_TRUE (f.leds().empty());

        // The same bytes once the window is over are the performer's press.
        f.advanceFeedback (FeedbackEchoGuard::echoWindowMilliseconds + 1.0);
        // play adds two more windows on top, so this press lands well past any echo and turns the
        // toggle off.
        f.play (padPress);
        EXPECT_FALSE (f.session->getEngine().isToggledOn (0));
        EXPECT_EQ (f.leds(), std::vector<juce::String> { "99 24 00" });
    }

    /** The controller's output wired back to its input through a loopback that takes `delay` ms
        (a slow software loopback, a controller that echoes late): runs the session for `duration`
        ms in steps of 5, the performer's messages at their times (from the start), and returns
        how many messages reached the controller in each half of the run.
    */
    struct Loopback
    {
        // Each 5 ms step does four things in order: it serves feedback deadlines at the step's
        // time, plays the performer's messages due in (t - 5, t], plays any echoes whose arrival
        // time has come, then delivers and closes the batch. Whatever the controller received in
        // that step is queued to come back delay ms later. With a duration of 10000, a send at t =
        // 4995 counts in the first half and one at t = 5000 counts in the second.
        std::pair<int, int> run (FeedbackFixture& f, double duration, const std::vector<std::pair<double, Bytes>>& performer = {})
        {
            std::pair<int, int> sends;
            // Times are relative to the feedback clock at the call, so a second run carries on
            // where the first ended.
            const auto start = f.feedbackNow;

            for (double t = 0.0; t <= duration; t += 5.0)
            {
                f.feedbackNow = start + t;
                f.now += 5;
                f.session->getFeedback().serveDeadlines();

                for (const auto& [at, bytes] : performer)
                    if (at > t - 5.0 && at <= t)
                        f.layer->play ("Pads", bytes);

                // Echoes still in flight when one run ends stay in inFlight and arrive during the
                // next run.
                for (; ! inFlight.empty() && inFlight.front().first <= f.feedbackNow; inFlight.pop_front())
                    f.layer->play ("Pads", inFlight.front().second);

                f.session->getInputMonitor().deliverWaiting();
                f.batchTimer->elapse (5);

                for (auto& bytes : f.layer->takeReceived ("Pads"))
                {
                    inFlight.emplace_back (f.feedbackNow + delay, std::move (bytes));
                    ++(t < duration / 2 ? sends.first : sends.second);
                }
            }

            return sends;
        }

        double delay;
        // Arrival time on the feedback clock, with the bytes. delay is fixed and the clock never
        // goes back, so arrivals stay in time order and the front is always the next one due.
        std::deque<std::pair<double, Bytes>> inFlight;
    };

    // Every row kind, on a pad whose LED-on matches its press, is run with echoes returning after
    // 60, 300 and 800 ms. Each is tried both as a short tap and as a press still held when the
    // echo returns. A loop would keep sending into the second half of the 10 s run; the first half
    // may hold a few sends for the press, the release and whatever the echo sets off.
    TEST (ControllerFeedback, FeedbackEchoedLateSetsOffNoLoopAndAPressHeldOverTheEchoKeepsItsToggle)
    {
        struct Case
        {
            const char* kind;
            PresetState state;
            Bytes press, release;
        };

        const auto toggle = [] (Mapping& r) { r.shaping.toggle = true; };
        const std::vector<Case> cases {
            { "toggle", padRow (padKey, noteOut, toggle), padPress, padRelease },
            { "momentary note", padRow (padKey, noteOut), padPress, padRelease },
            { "held note", padRow (padKey, noteOut, [] (Mapping& r) { r.noteLength = NoteLength::held; }), padPress, padRelease },
            { "controller", padRow (knobKey, { MidiMessageType::CC, 7, 1, {} }), knobUp, knobDown },
            { "toggle sending again after the release",
              padRow (padKey, noteOut, [] (Mapping& r) {
                  r.shaping.toggle = true;
                  r.feedback.sendAfterRelease = true;
              }),
              padPress, padRelease },
        };

        // What the LED shows is what the pad sends (on 127, off 0, as most pads): an echo is a press.
        for (const bool heldOverTheEcho : { false, true })
        {
            for (const auto& c : cases)
            {
                for (const double delay : { 60.0, 300.0, 800.0 })
                {
                    SCOPED_TRACE (juce::String (c.kind) + (heldOverTheEcho ? ", held over the echo" : ", a short tap")
                                  + ", echoed after " + juce::String (delay) + " ms");
                    FeedbackFixture f;
                    auto state = c.state;
                    // The press's third byte becomes the on value, so LED-on equals padPress or
                    // knobUp exactly. With offValue 0, the knob's LED-off also equals knobDown.
                    state.rows[0].feedback.onValue = c.press[2];
                    state.rows[0].feedback.offValue = 0;
                    f.start (state);
                    Loopback loopback { delay, {} };
                    // A held press is released 200 ms after the echo arrives, e.g. at 500 ms for a
                    // 300 ms echo. A tap releases at 40 ms, before even the 60 ms echo.
                    const auto releaseAt = heldOverTheEcho ? delay + 200.0 : 40.0;
                    const auto [first, second] = loopback.run (f, 10000.0, { { 0.0, c.press }, { releaseAt, c.release } });

                    EXPECT_LE (first, 8);
                    EXPECT_EQ (second, 0) << "the loop goes on";

                    // Only toggles are checked. With no release since the send, the echo is
                    // recognized, so it does not turn off the toggle that the press turned on.
                    if (juce::String (c.kind).startsWith ("toggle") && heldOverTheEcho)
                    {
                        EXPECT_TRUE (f.session->getEngine().isToggledOn (0));
                    }
                }
            }
        }
    }

    // A momentary note echoed 200 ms after the window closes, and after the release, is taken as a
    // new press, so the flash repeats on its own; the first run asserts that this loop exists.
    // After panic, the second run still receives the echoes in flight, yet may see only a few
    // sends early and none in its second half.
    TEST (ControllerFeedback, PanicStopsALoopSlowerThanTheEchoWindow)
    {
        FeedbackFixture f;
        auto state = padRow (padKey, noteOut);
        state.rows[0].feedback.onValue = padPress[2];
        state.rows[0].feedback.offValue = 0;
        f.start (state);
        Loopback loopback { FeedbackEchoGuard::echoWindowMilliseconds + 200.0, {} };

        const auto before = loopback.run (f, 12000.0, { { 0.0, padPress }, { 40.0, padRelease } });
        ASSERT_GT (before.second, 0) << "no loop to stop";

        f.session->panic();
        const auto after = loopback.run (f, 12000.0);
        EXPECT_LE (after.first, 4) << "the LED's off at the Panic, and no more";
        EXPECT_EQ (after.second, 0);
    }

    // Learning on an empty preset records the pad's press and its device. Enabling feedback then
    // sends the off state there, and each setFeedback is one undo step.
    TEST (ControllerFeedback, ALearnedRowRemembersItsDeviceAndFeedbackIsAnUndoableEdit)
    {
        FeedbackFixture f;
        f.start (PresetState {});
        // Drains whatever start sent.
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
        // No device is named in the settings, and the destination here is the row's learned input
        // device.
        EXPECT_EQ (f.session->getFeedback().getDestinationOf (0), "Pads");
        EXPECT_EQ (f.leds(), std::vector<juce::String> { "99 24 00" });

        // Opened for feedback alone: not one of the chosen outputs.
        EXPECT_TRUE (f.session->getChosenOutputNames().empty());

        // Another destination: the old LED was not lit, the new one has no device.
        feedback.device = "Elsewhere";
        f.session->setFeedback ({ 0 }, feedback);
        EXPECT_EQ (f.session->getFeedback().getDestinationOf (0), "Elsewhere");
        EXPECT_FALSE (f.session->getFeedback().isDestinationOpen ("Elsewhere"));

        // The first undo returns the destination to Pads and resends its off state; the second
        // undo reverts the enabling.
        ASSERT_TRUE (f.session->undo());
        EXPECT_EQ (f.session->getFeedback().getDestinationOf (0), "Pads");
        EXPECT_EQ (f.leds(), std::vector<juce::String> { "99 24 00" });

        ASSERT_TRUE (f.session->undo());
        EXPECT_FALSE (f.session->getModel().rows[0].feedback.enabled);
        EXPECT_TRUE (f.session->getFeedback().getDestinationOf (0).isEmpty());
    }

    // Each case uses a fresh guard that saw one LED-on sent to Pads at sentAt, then asks about a
    // message arriving at arrivesAt. The window includes exactly echoWindowMilliseconds and has
    // closed half a millisecond later. A different device, different bytes or the zero tag never
    // match.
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
            { "late, but within the window", 0.0, FeedbackEchoGuard::echoWindowMilliseconds, pads, on, true },
            { "after the window", 0.0, FeedbackEchoGuard::echoWindowMilliseconds + 0.5, pads, on, false },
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
        // On the shared guard, each isEcho that matches uses up one noted send.
        guard.noteSent (pads, on);
        guard.noteSent (pads, on);
        EXPECT_TRUE (guard.isEcho (pads, on));
        EXPECT_TRUE (guard.isEcho (pads, on));
        EXPECT_FALSE (guard.isEcho (pads, on));
    }

    // Sends and arrivals are merged by time. A copy of a send counts as the performer's only when
    // the same control was worked after that send. For example, after a send at 0 and a note-off
    // at 80, the copy at 600 is a press.
    TEST (FeedbackEchoGuard, ACopyOfASendIsThePerformersOnlyWhenTheControlWasWorkedSinceTheSend)
    {
        const auto pads = FeedbackEchoGuard::deviceTag ("Pads");
        const auto ledOn = juce::MidiMessage (0x99, 0x24, 0x7F), ledOff = juce::MidiMessage (0x99, 0x24, 0x00);
        const auto noteOff = juce::MidiMessage (0x89, 0x24, 0x00), otherKeyOff = juce::MidiMessage (0x89, 0x25, 0x00);

        struct Arrival
        {
            double at;
            juce::MidiMessage message;
            bool echo;
        };

        struct Case
        {
            const char* what;
            std::vector<std::pair<double, juce::MidiMessage>> sent;
            std::vector<Arrival> arrivals;
        };

        const std::vector<Case> cases {
            { "held over a late echo: no release since the send", { { 0, ledOn } }, { { 400, ledOn, true } } },
            { "a real press 600 ms after the LED, released in between", { { 0, ledOn } }, { { 80, noteOff, false }, { 600, ledOn, false } } },
            { "another key's release vouches for nothing", { { 0, ledOn } }, { { 80, otherKeyOff, false }, { 600, ledOn, true } } },
            { "a release before the send vouches for nothing", { { 10, ledOn } }, { { 5, noteOff, false }, { 600, ledOn, true } } },
            { "the LED's off echoed before any press", { { 0, ledOff } }, { { 300, ledOff, true } } },
            { "a release after a press of its own", { { 0, ledOff } }, { { 200, ledOn, false }, { 300, ledOff, false } } },
            { "a slow echo after a short tap plays once; its release vouches for no press, so the next round is an echo",
              { { 0, ledOn }, { 100, ledOff }, { 301, ledOn } },
              { { 80, noteOff, false }, { 300, ledOn, false }, { 350, ledOff, false }, { 600, ledOn, true } } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            double now = 0.0;
            FeedbackEchoGuard guard ([&now] { return now; });
            size_t nextSend = 0;

            for (const auto& arrival : c.arrivals)
            {
                // Before each arrival, every send timed at or before it is noted at its own time,
                // so a send at the same instant comes first.
                for (; nextSend < c.sent.size() && c.sent[nextSend].first <= arrival.at; ++nextSend)
                {
                    now = c.sent[nextSend].first;
                    guard.noteSent (pads, c.sent[nextSend].second);
                }

                now = arrival.at;
                EXPECT_EQ (guard.isEcho (pads, arrival.message), arrival.echo) << "at " << arrival.at;
            }
        }
    }

    // holdOff treats anything from a device that was sent feedback as an echo for
    // holdOffMilliseconds, even bytes never sent, here a press at velocity 64. Once that time has
    // passed the press plays, while the LED-on sent long before still matches as an echo.
    TEST (FeedbackEchoGuard, PanicHoldsOffTheControllersThatWereSentFeedbackForAMoment)
    {
        double now = 0.0;
        FeedbackEchoGuard guard ([&now] { return now; });
        const auto pads = FeedbackEchoGuard::deviceTag ("Pads"), keys = FeedbackEchoGuard::deviceTag ("Keys");
        const auto ledOn = juce::MidiMessage (0x99, 0x24, 0x7F), press = juce::MidiMessage (0x99, 0x24, 0x40);
        guard.noteSent (pads, ledOn);

        now = 1500.0; // the send long forgotten
        guard.holdOff();
        now += FeedbackEchoGuard::holdOffMilliseconds - 1.0;
        EXPECT_TRUE (guard.isEcho (pads, press)) << "anything from the controller is held off";
        EXPECT_FALSE (guard.isEcho (keys, press)) << "a device that was sent no feedback plays on";
        now += 2.0;
        EXPECT_FALSE (guard.isEcho (pads, press));
        EXPECT_TRUE (guard.isEcho (pads, ledOn)) << "what was sent before the Panic counts as sent at the Panic";
    }

    TEST (FeedbackEchoGuard, EveryRowsStateSentAtOnceIsRecognisedWhenItComesBack)
    {
        // Opening a preset sends the state of every feedback row together (and
        // a flash's end may follow): an echo of the first must not be forgotten
        // by the time the last has gone out, or an echoing controller plays rows.
        double now = 0.0;
        FeedbackEchoGuard guard ([&now] { return now; });
        const auto pads = FeedbackEchoGuard::deviceTag ("Pads");
        // Distinct bytes for each row: the status carries row / 128 in its channel and the first
        // data byte is row % 128. Row 130, for example, gives B1 02 7F.
        const auto state = [] (int row) { return juce::MidiMessage (0xB0 | (row / 128), row % 128, 127); };
        // All of these are noted at time 0 and checked 5 ms later, so the guard must keep every
        // one of them pending at once.
        const auto sends = 2 * mappingRowCount;

        for (int row = 0; row < sends; ++row)
            guard.noteSent (pads, state (row));

        now = 5.0;
        int echoes = 0;

        for (int row = 0; row < sends; ++row)
            echoes += guard.isEcho (pads, state (row)) ? 1 : 0;

        // Each distinct message matches its own send once, so a count equal to sends means no send
        // was forgotten.
        EXPECT_EQ (echoes, sends);
    }

} // namespace
} // namespace velmarr
