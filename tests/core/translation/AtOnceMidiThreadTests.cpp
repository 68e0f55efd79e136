// At once rows answer on the MIDI thread that received the message: the engine's
// answer, the order an input's messages keep, and the whole session with inputs
// whose "driver threads" are the test's own.

#include "CallbackInputLayer.h"
#include "SessionTestSupport.h"

#include "devices/IncomingDeliveryQueue.h"
#include "devices/IncomingMidiInputMonitor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

using namespace velmarr;
using namespace velmarr::testing;
using ::testing::ElementsAre;
using Kind = AtOnceAnswer::Kind;

namespace
{
Mapping row (MidiMessageKey input, MidiMessageKey output, ResponseMode response)
{
    Mapping m;
    m.input = input;
    m.output = output;
    m.valueMode = OutputValueMode::Fixed;
    m.response = response;
    return m;
}

Mapping toggling (Mapping m)
{
    m.shaping.toggle = true;
    return m;
}

Mapping held (Mapping m)
{
    m.noteLength = NoteLength::held;
    return m;
}

/** An engine with manual timers, its sends recorded. */
struct EngineOnTwoThreads
{
    EngineOnTwoThreads()
    {
        engine.onOutputMessage = [this] (const juce::MidiMessage& m) { output.push_back (bytesOf (m)); };
    }

    /** As a MIDI thread of its own would. */
    AtOnceAnswer answerOnAnotherThread (const Bytes& bytes)
    {
        AtOnceAnswer answer;
        std::thread midiThread ([&] { answer = engine.answerAtOnce (classified (bytes)); });
        midiThread.join();
        return answer;
    }

    std::vector<Bytes> take() { return std::exchange (output, {}); }

    MidiTranslationEngine engine { std::make_unique<ManualBatchTimer>(), [] { return (juce::uint32) 1000; },
                                   std::make_unique<ManualBatchTimer>(), [] { return 1000.0; } };
    std::vector<Bytes> output;
};
} // namespace

//==============================================================================
TEST (AtOnceOnTheMidiThread, OnlyRowsThatAnswerBeforeTheStrokeEndsAreAnsweredThere)
{
    struct Case
    {
        const char* what;
        std::vector<Mapping> rows;
        Bytes incoming;
        Kind kind;
        std::vector<Bytes> sent;
    };

    const std::vector<Case> cases {
        { "an At once pad", { row (noteKey (36, 10), noteKey (60), ResponseMode::atOnce) }, { 0x99, 36, 100 }, Kind::answered, { { 0x90, 60, 100 } } },
        { "After the stroke waits for the batch", { row (noteKey (36, 10), noteKey (60), ResponseMode::afterStroke) }, { 0x99, 36, 100 }, Kind::none, {} },
        { "a message no row takes", { row (noteKey (36, 10), noteKey (60), ResponseMode::atOnce) }, { 0x99, 37, 100 }, Kind::none, {} },
        { "a Follow fader is paced on the message thread", { row (ccKey (7, 1), ccKey (7, 2), ResponseMode::follow) }, { 0xB0, 7, 64 }, Kind::none, {} },
        { "a Follow note responds at once", { row (noteKey (36, 10), ccKey (20), ResponseMode::follow) }, { 0x99, 36, 100 }, Kind::answered, { { 0xB0, 20, 20 } } },
        { "a held Follow control starts its note at once", { held (row (ccKey (64, 1), noteKey (72), ResponseMode::follow)) }, { 0xB0, 64, 127 }, Kind::answered, { { 0x90, 72, 127 } } },
        { "the lowest responding row decides: a Follow fader above an At once row",
          { row (ccKey (7, 1), ccKey (7, 2), ResponseMode::follow), row (ccKey (7, 1), ccKey (8, 2), ResponseMode::atOnce) },
          { 0xB0, 7, 64 },
          Kind::none,
          {} },
        { "an At once row below an After the stroke row of the same input",
          { row (noteKey (36, 10), noteKey (61), ResponseMode::afterStroke), row (noteKey (36, 10), noteKey (62), ResponseMode::atOnce) },
          { 0x99, 36, 100 },
          Kind::answered,
          { { 0x90, 62, 100 } } },
    };

    for (const auto& c : cases)
    {
        EngineOnTwoThreads f;

        for (size_t r = 0; r < c.rows.size(); ++r)
            f.engine.getModel().rows[r] = c.rows[r];

        f.engine.publishAnsweringRows();
        const auto answer = f.answerOnAnotherThread (c.incoming);

        EXPECT_EQ (answer.kind, c.kind) << c.what;
        EXPECT_EQ (f.take(), c.sent) << c.what;

        // The message thread then shows it, and never sends it a second time.
        f.engine.handleIncomingEvent (classified (c.incoming), true, answer.kind == Kind::answered ? answer.row : -1);
        f.engine.runBatch();

        if (answer.kind == Kind::answered)
        {
            EXPECT_TRUE (f.take().empty()) << c.what;
            EXPECT_EQ (f.engine.getModel().selectedRow, answer.row) << c.what;
        }
    }
}

TEST (AtOnceOnTheMidiThread, RowsAreAnsweredAsLastPublishedAndNotWhileLearning)
{
    EngineOnTwoThreads f;
    f.engine.getModel().rows[0] = row (noteKey (36, 10), noteKey (60), ResponseMode::atOnce);

    // Until the rows are published, the MIDI thread knows no At once row.
    EXPECT_EQ (f.answerOnAnotherThread ({ 0x99, 36, 100 }).kind, Kind::none);
    f.engine.publishAnsweringRows();
    EXPECT_EQ (f.answerOnAnotherThread ({ 0x99, 36, 100 }).kind, Kind::answered);
    f.take();

    // What is learned belongs to the message thread, in order.
    f.engine.learnClicked (1);
    EXPECT_EQ (f.answerOnAnotherThread ({ 0x99, 36, 100 }).kind, Kind::keepOrder);
    EXPECT_TRUE (f.take().empty());
    f.engine.stopLearning();
    EXPECT_EQ (f.answerOnAnotherThread ({ 0x99, 36, 100 }).kind, Kind::answered);
}

TEST (AtOnceOnTheMidiThread, TogglesAndHeldNotesAreOneStateForBothThreads)
{
    EngineOnTwoThreads f;
    auto& rows = f.engine.getModel().rows;
    rows[0] = toggling (row (noteKey (36, 10), noteKey (60), ResponseMode::atOnce));
    rows[1] = held (row (noteKey (38, 10), noteKey (62), ResponseMode::atOnce));
    f.engine.publishAnsweringRows();

    // Latched on the MIDI thread, seen and ended by the message thread.
    f.answerOnAnotherThread ({ 0x99, 36, 100 });
    f.answerOnAnotherThread ({ 0x89, 36, 0 });
    f.answerOnAnotherThread ({ 0x99, 38, 90 });
    EXPECT_TRUE (f.engine.isToggledOn (0));
    EXPECT_TRUE (f.engine.isHolding (1));
    EXPECT_THAT (f.take(), ElementsAre ((Bytes { 0x90, 60, 100 }), (Bytes { 0x90, 62, 90 })));

    EXPECT_EQ (f.engine.releaseLatchedNotes(), 2);
    EXPECT_THAT (f.take(), ElementsAre ((Bytes { 0x80, 60, 0 }), (Bytes { 0x80, 62, 0 })));

    // Latched by the message thread (Select to Send), ended by the next press on the MIDI thread.
    f.engine.setSelectToSend (true);
    f.engine.selectedRowChanged (0);
    f.answerOnAnotherThread ({ 0x99, 36, 100 });
    EXPECT_THAT (f.take(), ElementsAre ((Bytes { 0x90, 60, 60 }), (Bytes { 0x80, 60, 0 })));
    EXPECT_FALSE (f.engine.isToggledOn (0));
}

TEST (AtOnceOnTheMidiThread, AnsweringWhileTheRowsChangeOnTheMessageThread)
{
    // A MIDI thread hammers a toggle row while the message thread edits, publishes
    // and reconciles: every latched note ends exactly once, and (under a thread
    // sanitizer) nothing is touched by both threads without the lock.
    EngineOnTwoThreads f;
    std::mutex sentMutex;
    int noteOns = 0, noteOffs = 0;
    f.engine.onOutputMessage = [&] (const juce::MidiMessage& m) {
        const std::lock_guard<std::mutex> guard (sentMutex);
        noteOns += m.isNoteOn() ? 1 : 0;
        noteOffs += m.isNoteOff() ? 1 : 0;
    };

    auto& rows = f.engine.getModel().rows;
    rows[0] = toggling (row (noteKey (36, 10), noteKey (60), ResponseMode::atOnce));
    f.engine.publishAnsweringRows();

    std::atomic<bool> stop { false };
    std::atomic<int> answered { 0 };
    std::thread midiThread ([&] {
        const auto press = classified ({ 0x99, 36, 100 });

        while (! stop.load())
        {
            f.engine.answerAtOnce (press);
            ++answered;
        }
    });

    for (int i = 0; i < 2000 || answered.load() < 2000; ++i)
    {
        rows[0].output.value = 60 + i % 2; // a latched note of the old value is ended by reconciling
        f.engine.reconcileToggles();
        f.engine.publishAnsweringRows();
        f.engine.isToggledOn (0);
    }

    stop = true;
    midiThread.join();
    f.engine.releaseLatchedNotes();

    EXPECT_GT (noteOns, 0);
    EXPECT_EQ (noteOns, noteOffs);
}

//==============================================================================
TEST (AtOnceOnTheMidiThread, AnInputsMessagesKeepTheirOrderBehindOneLeftForTheMessageThread)
{
    auto layer = std::make_shared<CallbackInputLayer> (2);
    IncomingMidiInputMonitor monitor (layer);
    std::vector<std::pair<int, int>> delivered; // note and the row that answered it
    monitor.onMessage = [&] (MidiMessageEvent event, bool, int answeredRow) { delivered.push_back ({ event.value, answeredRow }); };

    bool learning = true;
    monitor.answer = [&] (const MidiMessageEvent& event) {
        return learning ? AtOnceAnswer { Kind::keepOrder } : AtOnceAnswer { Kind::answered, event.value };
    };
    monitor.start();

    // Pressed while learning, released after: the release must not overtake the press.
    layer->send (0, juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100));
    learning = false;
    layer->send (0, juce::MidiMessage::noteOff (10, 36));
    layer->send (1, juce::MidiMessage::noteOn (10, 40, (juce::uint8) 100)); // another input answers at once

    while (monitor.deliverWaiting())
    {}

    EXPECT_THAT (delivered, ElementsAre (std::pair { 36, -1 }, std::pair { 40, 40 }, std::pair { 36, -1 }));

    // Once what kept the order is handled, the input is answered at once again.
    delivered.clear();
    layer->send (0, juce::MidiMessage::noteOn (10, 38, (juce::uint8) 100));
    monitor.deliverWaiting();
    EXPECT_THAT (delivered, ElementsAre (std::pair { 38, 38 }));
    monitor.stop();
}

TEST (AtOnceOnTheMidiThread, ALaneKeepsItsOrderOnlyWhileSuchADeliveryWaits)
{
    // Superseded and lost deliveries count too: a lane never stays blocked.
    IncomingDeliveryQueue queue;
    const auto cc = [] (int value) { return juce::MidiMessage::controllerEvent (1, 7, value); };
    const auto post = [&queue] (const juce::MidiMessage& m, int lane, bool keepsOrder) {
        IncomingDelivery delivery;
        delivery.event = *classifyMidiMessage (m);
        delivery.keepsOrder = keepsOrder;
        queue.post (std::move (delivery), IncomingDeliveryQueue::continuousControlOf (m), lane);
    };
    const auto drain = [&queue] {
        while (auto delivery = queue.take())
            queue.finished (*delivery);
    };

    // Behind: values of one control replace each other.
    for (int i = 0; i < IncomingDeliveryQueue::coalescingBacklog + 50; ++i)
        post (cc (i % 128), 1, true);

    EXPECT_TRUE (queue.isKeepingOrder (1));
    drain();
    EXPECT_FALSE (queue.isKeepingOrder (1));

    // Full: a quiet lane's message takes the place of the flood's oldest.
    for (int i = 0; i < IncomingDeliveryQueue::maximumWaitingDiscrete; ++i)
        post (juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 100), 2, true);

    post (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3, false);
    EXPECT_FALSE (queue.isKeepingOrder (3));
    drain();
    EXPECT_FALSE (queue.isKeepingOrder (2));
}

//==============================================================================
namespace
{
/** A session whose inputs deliver on the test's threads and whose one output records. */
struct SessionOnCallbackInputs
{
    SessionOnCallbackInputs()
    {
        TranslatorSession::Options options;
        auto batch = std::make_unique<ManualBatchTimer>();
        batchTimer = batch.get();
        options.batchTimer = std::move (batch);
        options.clock = [] { return (juce::uint32) 1000; };
        options.devices = layer;
        options.deviceTimer = std::make_unique<ManualBatchTimer>();
        session = std::make_unique<TranslatorSession> (std::move (options));
        session->chooseOutputDevice ("out");
    }

    /** Delivers from a driver thread of its own, and returns what the output got meanwhile. */
    std::vector<Bytes> playOnDriverThread (const Bytes& bytes)
    {
        const auto before = layer->sent().size();
        std::thread driver ([&] { layer->send (0, juce::MidiMessage (bytes.data(), (int) bytes.size(), 0.0)); });
        driver.join();

        std::vector<Bytes> fresh;
        const auto sent = layer->sent();

        for (auto i = before; i < sent.size(); ++i)
            fresh.push_back (bytesOf (sent[i]));

        return fresh;
    }

    TemporaryAppDataFolder appData;
    std::shared_ptr<CallbackInputLayer> layer = std::make_shared<CallbackInputLayer> (1);
    ManualBatchTimer* batchTimer = nullptr;
    std::unique_ptr<TranslatorSession> session;
};
} // namespace

TEST (AtOnceOnTheMidiThread, ThePadSoundsBeforeTheMessageThreadHearsOfIt)
{
    SessionOnCallbackInputs f;
    PresetState state;
    state.rows.resize ((size_t) mappingRowCount);
    state.rows[0] = toggling (row (noteKey (36, 10), noteKey (60), ResponseMode::atOnce));
    state.rows[1] = row (noteKey (38, 10), noteKey (62), ResponseMode::afterStroke);
    TemporaryFolder presets;
    const auto file = presets.file ("Pads.xml");
    ASSERT_TRUE (writePresetFile (state, file));
    ASSERT_TRUE (f.session->openPreset (file).wasOk());

    // No message loop runs here: what comes out came from the driver's thread,
    // after the pad's own copy on the Master Keyboard channel.
    EXPECT_THAT (f.playOnDriverThread ({ 0x99, 36, 100 }), ElementsAre ((Bytes { 0x90, 36, 100 }), (Bytes { 0x90, 60, 100 })));
    EXPECT_THAT (f.playOnDriverThread ({ 0x99, 38, 100 }), ElementsAre ((Bytes { 0x90, 38, 100 }))); // waits for its stroke
    EXPECT_TRUE (f.session->getEngine().isToggledOn (0));

    // The latch started there ends with Panic, exactly once.
    f.session->panic();
    const auto sent = f.layer->sent();
    EXPECT_EQ (std::count_if (sent.begin(), sent.end(), [] (const juce::MidiMessage& m) { return m.isNoteOff() && m.getNoteNumber() == 60; }), 1);
    EXPECT_FALSE (f.session->getEngine().isToggledOn (0));
}
