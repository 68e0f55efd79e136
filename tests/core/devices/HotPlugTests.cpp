/*
 * Tests for hot-plugging, using a virtual device folder in which each ".replay" file stands for an
 * input and a marker file marks the output as unplugged. A layer rescans the folder and reports
 * whether its device lists changed. The tests also cover findMovedDevice, which matches a chosen
 * device that has vanished by its name, and a session that opens, closes and releases notes as
 * devices come and go. Each test changes files in the fixture's temporary folder and then calls
 * rescan. After that it either calls deviceListChanged and fires the device timer, or calls
 * reconcileDevices, always in that order.
 */
#include "SessionTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velmarr;
using namespace velmarr::testing;
using ::testing::ElementsAre;

namespace
{
// Keeps the layer's listing order, so ElementsAre checks the order of the identifiers as well as
// which ones are present.
std::vector<juce::String> identifiersOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    std::vector<juce::String> identifiers;

    for (const auto& info : devices)
        identifiers.push_back (info.identifier);

    return identifiers;
}

/** Waits, without a fixed sleep, until what the output logged satisfies the condition. */
bool outputSoon (SessionFixture& f, const std::function<bool (const std::vector<Bytes>&)>& condition)
{
    // Replayed input plays on its own thread, so its output shows up at no fixed time. This polls
    // every 10 ms, 300 times, about 3 s in all, and returns false if the condition never holds.
    for (int attempt = 0; attempt < 300; ++attempt)
    {
        // Each attempt reads the log again through f.sent(), so messages that arrived since the
        // last attempt are seen.
        if (condition (f.sent()))
            return true;

        juce::Thread::sleep (10);
    }

    return false;
}
} // namespace

TEST (VirtualDeviceFolder, FilesPluggedInAndPulledOutAreSeenOnRescan)
{
    VirtualDeviceFolder devices;
    devices.addReplay ("Keys", "100000 90 3C 64\n");
    auto layer = devices.createLayer();
    juce::StringArray problems;
    layer->reportLiveInputProblem = [&problems] (const juce::String& problem) { problems.add (problem); };
    const auto keys = VirtualMidiDeviceLayer::inputIdentifier ("Keys");
    const auto pads = VirtualMidiDeviceLayer::inputIdentifier ("Pads");

    // The layer was created after Keys was added, so this first rescan finds no change and returns
    // false.
    EXPECT_FALSE (layer->rescan());

    devices.addReplay ("Pads", "0 99 24 64\n");
    EXPECT_TRUE (layer->rescan());
    EXPECT_THAT (identifiersOf (layer->getAvailableInputs()), ElementsAre (keys, pads));

    // Deleting a replay file is how a test pulls that input out.
    devices.temporary.file ("Keys.replay").deleteFile();
    EXPECT_TRUE (layer->rescan());
    EXPECT_THAT (identifiersOf (layer->getAvailableInputs()), ElementsAre (pads));

    // A malformed file is left out and told about once, until it is put right.
    devices.addReplay ("Bad", "zero 90 3C 64\n");
    // A malformed file changes no list, so both rescans return false.
    EXPECT_FALSE (layer->rescan());
    EXPECT_FALSE (layer->rescan());
    // Only the first rescan reports the problem. The second sees the same bad file and stays
    // silent.
    EXPECT_EQ (problems.size(), 1);
    EXPECT_TRUE (problems[0].contains ("Bad.replay")) << problems[0];

    // The output: pulled out, an open port drops what it is sent; plugged back, it logs again.
    auto output = layer->openOutput (VirtualMidiDeviceLayer::outputIdentifier);
    ASSERT_NE (output, nullptr);
    // Once this marker file exists, the output counts as unplugged.
    devices.temporary.file (VirtualMidiDeviceLayer::outputUnpluggedName).create();
    EXPECT_TRUE (layer->rescan());
    EXPECT_TRUE (layer->getAvailableOutputs().isEmpty());
    // New opens fail while the output is unplugged, but the port opened earlier is still an object
    // that can be sent to.
    EXPECT_EQ (layer->openOutput (VirtualMidiDeviceLayer::outputIdentifier), nullptr);
    // This message is dropped. The log checked below holds only the message sent after the marker
    // is removed.
    output->sendMessageNow (juce::MidiMessage (0x90, 1, 1));
    devices.temporary.file (VirtualMidiDeviceLayer::outputUnpluggedName).deleteFile();
    EXPECT_TRUE (layer->rescan());
    output->sendMessageNow (juce::MidiMessage (0x90, 2, 2));
    EXPECT_THAT (VirtualDeviceFolder::loggedMessages (*layer), ElementsAre ((Bytes { 0x90, 2, 2 })));

    // The folder gone: every input with it, told once.
    output.reset();
    // The port is released first, then the folder is removed. The first rescan reports the loss
    // and the second finds nothing new.
    devices.temporary.folder.deleteRecursively();
    EXPECT_TRUE (layer->rescan());
    EXPECT_FALSE (layer->rescan());
    EXPECT_TRUE (layer->getAvailableInputs().isEmpty());
    EXPECT_EQ (problems.size(), 2);
    EXPECT_TRUE (problems[1].contains ("folder is gone")) << problems[1];
}

TEST (VirtualDeviceFolder, ANamedOutputFileReplacedIsWrittenIntoTheNewFile)
{
    // A NAME.out removed and made again quickly, whether or not a scan saw the gap: what is
    // sent afterwards lands in the new file, not in the deleted one still held open.
    for (const bool rescanBetween : { false, true })
    {
        // Labels any failure with the loop pass it came from.
        SCOPED_TRACE (rescanBetween ? "rescanned after the replacement" : "no scan saw it");
        VirtualDeviceFolder devices;
        const auto file = devices.temporary.file ("Synth.out");
        file.create();
        auto layer = devices.createLayer();
        auto output = layer->openOutput (VirtualNamedOutputs::identifierFor ("Synth"));
        ASSERT_NE (output, nullptr);

        output->sendMessageNow (juce::MidiMessage (0x90, 60, 1));
        // Flushing here puts note 60 into the original file before it is deleted, so the new file
        // should hold only the three later notes.
        layer->flushOutputLog();
        ASSERT_TRUE (file.deleteFile());
        ASSERT_TRUE (file.create());

        // In one pass a scan sees the replacement. In the other, no scan runs before the next
        // sends.
        if (rescanBetween)
            layer->rescan();

        for (int i = 0; i < 3; ++i)
            output->sendMessageNow (juce::MidiMessage (0x90, 61 + i, 1));

        layer->flushOutputLog();
        const auto parsed = parseTimedMidiFile (file);
        ASSERT_TRUE (parsed.ok()) << parsed.error;
        std::vector<Bytes> logged;

        for (const auto& entry : parsed.entries)
            logged.push_back (entry.bytes);

        // Note 60 went to the deleted file, so seeing it here, or missing any of 61–63, means the
        // output kept writing to the old file.
        EXPECT_THAT (logged, ElementsAre ((Bytes { 0x90, 61, 1 }), (Bytes { 0x90, 62, 1 }), (Bytes { 0x90, 63, 1 })));
    }
}

TEST (VirtualDeviceFolder, AMalformedReplayFileIsReadAgainOnlyWhenItChanges)
{
    VirtualDeviceFolder devices;
    auto layer = devices.createLayer();
    juce::StringArray problems;
    layer->reportLiveInputProblem = [&problems] (const juce::String& problem) { problems.add (problem); };

    const auto bad = devices.temporary.file ("Big.replay");
    // The second line, "1 zz", makes the file fail to parse.
    ASSERT_TRUE (bad.replaceWithText ("0 90 3C 64\n1 zz\n"));
    // Saved so it can be restored after the contents are corrected.
    const auto modified = bad.getLastModificationTime();
    EXPECT_FALSE (layer->rescan());
    ASSERT_EQ (problems.size(), 1);

    // Put right behind the layer's back, with the same size and time: the file
    // is taken to be the one that failed, and is not parsed again.
    ASSERT_TRUE (bad.replaceWithText ("0 90 3C 64\n1 80\n"));
    // The new text is the same length as the old, and the time is restored. Size and modification
    // time therefore both match the failed version, and the layer skips it.
    ASSERT_TRUE (bad.setLastModificationTime (modified));
    EXPECT_FALSE (layer->rescan());
    EXPECT_TRUE (layer->getAvailableInputs().isEmpty());

    // Any change of its time (or size) has it read again.
    ASSERT_TRUE (bad.setLastModificationTime (modified + juce::RelativeTime::seconds (2)));
    // A 2 s change to the modification time alone is enough for the file to be parsed again, this
    // time without error.
    EXPECT_TRUE (layer->rescan());
    EXPECT_THAT (identifiersOf (layer->getAvailableInputs()), ElementsAre (VirtualMidiDeviceLayer::inputIdentifier ("Big")));
    // A parse that succeeds adds no second problem report.
    EXPECT_EQ (problems.size(), 1);
}

TEST (VirtualDeviceFolder, TheWatchTellsOfDevicesAndReadsNewReplayFilesBeforeTheScan)
{
    VirtualDeviceFolder devices;
    auto layer = devices.createLayer();
    juce::StringArray problems;
    layer->reportLiveInputProblem = [&problems] (const juce::String& problem) { problems.add (problem); };

    int changes = 0;
    // Each notification from the watch increments changes. The returned watch is kept for the
    // whole test.
    auto watch = layer->watchDeviceLists ([&changes] { ++changes; });
    ASSERT_NE (watch, nullptr);

    // The message loop runs until the watch tells (or 3 s pass).
    const auto runUntilChanged = [&changes] (int expected) {
        // Runs the message loop in 10 ms slices, at most 300 times, and stops as soon as the count
        // reaches expected. It returns the count itself, so an extra notification fails the
        // ASSERT_EQ just as a missing one does.
        for (int i = 0; i < 300 && changes < expected; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        return changes;
    };

    devices.addReplay ("Pads", "0 99 24 64\n");
    // Adding Pads gives exactly one notification, and the input list already includes it.
    ASSERT_EQ (runUntilChanged (1), 1);
    EXPECT_THAT (identifiersOf (layer->getAvailableInputs()), ElementsAre (VirtualMidiDeviceLayer::inputIdentifier ("Pads")));

    // A malformed file reported once, however often the folder changes afterwards.
    devices.addReplay ("Bad", "x\n");
    devices.temporary.file (VirtualMidiDeviceLayer::outputUnpluggedName).create();
    // Creating Bad.replay and the unplugged marker together raise the count by exactly one.
    ASSERT_EQ (runUntilChanged (2), 2);
    EXPECT_TRUE (layer->getAvailableOutputs().isEmpty());
    devices.temporary.file (VirtualMidiDeviceLayer::outputUnpluggedName).deleteFile();
    ASSERT_EQ (runUntilChanged (3), 3);
    // Removing the marker changed the folder again, but Bad.replay was still reported only once.
    EXPECT_EQ (problems.size(), 1);

    // A replay file that the message thread would have to read is read before
    // the scan there: rescanning on the message thread finds nothing left to do.
    devices.addReplay ("Keys", "0 90 3C 64\n");
    ASSERT_EQ (runUntilChanged (4), 4);
    // The watch already read Keys.replay, so a rescan on this thread finds nothing to change.
    EXPECT_FALSE (layer->rescan());
    // Pads and Keys are listed. Bad stays out.
    EXPECT_EQ (layer->getAvailableInputs().size(), 2);

    devices.temporary.file ("Pads.replay").deleteFile();
    ASSERT_EQ (runUntilChanged (5), 5);
    EXPECT_THAT (identifiersOf (layer->getAvailableInputs()), ElementsAre (VirtualMidiDeviceLayer::inputIdentifier ("Keys")));
}

TEST (MovedDevice, OnlyTheOneUnchosenDeviceOfTheSameName)
{
    juce::Array<juce::MidiDeviceInfo> present;

    // "Launch-1" and "Launch-2": two devices of one name, numbered as JUCE numbers
    // them on Windows, in the order the system lists them; "MPK-2" stands alone.
    for (const auto& [name, identifier] : { std::pair { "Pads", "usb-2" }, { "Keys", "usb-3" }, { "Twin", "usb-4" }, { "Twin", "usb-5" }, { "Launch-1", "usb-6" }, { "Launch-2", "usb-7" }, { "MPK-2", "usb-8" } })
        present.add (juce::MidiDeviceInfo (name, identifier));

    // Each case gives the chosen identifier that is no longer listed, the name it had, identifiers
    // already chosen elsewhere, and the identifier expected back (nullopt where no single device
    // qualifies).
    struct Case
    {
        const char* what;
        juce::String chosen, name;
        std::vector<juce::String> otherChosen;
        std::optional<juce::String> expected;
    };

    // A match needs exactly one present device with that name that is not already chosen. A name
    // ending in "-N" that has a sibling ("Launch-1" next to "Launch-2") gives no match, but
    // "MPK-2" has no sibling and matches like any plain name.
    const Case cases[] = {
        { "moved", "usb-1", "Pads", {}, juce::String ("usb-2") },
        { "still there", "usb-2", "Pads", {}, std::nullopt },
        { "the other is chosen already", "usb-1", "Pads", { "usb-2" }, std::nullopt },
        { "two of that name", "usb-1", "Twin", {}, std::nullopt },
        { "no name known", "usb-1", "", {}, std::nullopt },
        { "nothing of that name", "usb-1", "Drums", {}, std::nullopt },
        { "one of two numbered alike: the numbers may have changed places", "usb-1", "Launch-1", {}, std::nullopt },
        { "a name that only looks numbered", "usb-1", "MPK-2", {}, juce::String ("usb-8") },
    };

    // Streaming c.what labels each failed case.
    for (const auto& c : cases)
        EXPECT_EQ (findMovedDevice (c.chosen, c.name, present, c.otherChosen), c.expected) << c.what;
}

//==============================================================================
TEST (SessionHotPlug, ChosenInputComesBackAndWhatItHeldIsReleasedWhenItGoes)
{
    SessionFixture f;
    AppSettings settings;
    settings.midiOutputIdentifier = virtualOutput;
    // The chosen input has no replay file yet, so it starts out missing.
    settings.midiInputIdentifiers = std::vector<juce::String> { VirtualMidiDeviceLayer::inputIdentifier ("Late") };
    ASSERT_TRUE (saveAppSettings (settings));
    f.start();

    const auto late = VirtualMidiDeviceLayer::inputIdentifier ("Late");
    EXPECT_TRUE (f.session->getInputMonitor().getOpenedIdentifiers().empty());
    ASSERT_FALSE (f.session->getInputDevices().empty());
    // The missing chosen device appears last in the session's list, flagged as missing.
    EXPECT_TRUE (f.session->getInputDevices().back().missing);

    // A second round checks that the input can be plugged in again after being pulled out.
    for (int round = 0; round < 2; ++round)
    {
        // Plugged in: a key that goes down at once and stays down.
        f.devices.addReplay ("Late", "0 90 3C 64\n");
        // The layer must rescan before the session hears of the change. deviceListChanged only
        // starts the timer, and firing the timer makes the session act.
        ASSERT_TRUE (f.layer->rescan());
        f.session->deviceListChanged();
        f.deviceTimer->fire();
        EXPECT_THAT (f.session->getInputMonitor().getOpenedIdentifiers(), ElementsAre (late)) << round;
        EXPECT_FALSE (f.session->getInputDevices().back().missing);
        // The replayed Note On reaches the output from the input's thread, so the test waits for
        // it.
        ASSERT_TRUE (outputSoon (f, [] (const auto& sent) { return ! sent.empty() && sent.back() == Bytes { 0x90, 0x3C, 0x64 }; }));

        // Pulled out: closed, and its key released on the output.
        f.devices.temporary.file ("Late.replay").deleteFile();
        ASSERT_TRUE (f.layer->rescan());
        f.session->deviceListChanged();
        f.deviceTimer->fire();
        EXPECT_TRUE (f.session->getInputMonitor().getOpenedIdentifiers().empty());
        // Closing the input releases the key it left down: a Note Off with velocity 0 for key
        // 0x3C.
        EXPECT_EQ (f.sent().back(), (Bytes { 0x80, 0x3C, 0 }));
        EXPECT_TRUE (f.session->getInputDevices().back().missing);
    }
}

TEST (SessionHotPlug, OutputPulledOutIsClosedAndOpenedWhenItComesBack)
{
    SessionFixture f;
    f.startWithOutput();
    ASSERT_TRUE (f.session->getOutputConnection().isDeviceOpen());

    f.devices.temporary.file (VirtualMidiDeviceLayer::outputUnpluggedName).create();
    f.layer->rescan();
    // reconcileDevices is called directly, without deviceListChanged and the timer.
    f.session->reconcileDevices();
    EXPECT_FALSE (f.session->getOutputConnection().isDeviceOpen());
    EXPECT_TRUE (f.session->getOutputDevices().back().missing);
    f.receive ({ 0x90, 60, 1 }); // nowhere to go: dropped

    f.devices.temporary.file (VirtualMidiDeviceLayer::outputUnpluggedName).deleteFile();
    f.layer->rescan();
    f.session->reconcileDevices();
    EXPECT_TRUE (f.session->getOutputConnection().isDeviceOpen());
    f.receive ({ 0x90, 61, 2 });
    EXPECT_EQ (f.sent().back(), (Bytes { 0x90, 61, 2 }));
    // The message received while the output was gone was dropped, not held back and sent later.
    EXPECT_FALSE (contains (f.sent(), { 0x90, 60, 1 }));
}

TEST (SessionHotPlug, ManyChangesAtOnceAreLookedAtOnce)
{
    SessionFixture f;
    f.start();
    // Starting the session may already have counted device changes, so this counts from here.
    const auto changesBefore = f.listener.deviceChanges;

    for (int i = 0; i < 100; ++i)
        f.session->deviceListChanged();

    // A hundred notifications start the timer only once, with the session's delay as its interval.
    EXPECT_EQ (f.deviceTimer->getStartCount(), 1);
    EXPECT_EQ (f.deviceTimer->getInterval(), TranslatorSession::deviceChangeDelayMs);
    f.deviceTimer->fire();
    // Firing it makes one pass, which notifies the listener once.
    EXPECT_EQ (f.listener.deviceChanges, changesBefore + 1);
}

TEST (SessionHotPlug, WhatTheOutputPlayedWhenPulledOutIsReleasedWhenItComesBack)
{
    SessionFixture f;
    f.startWithOutput();
    ASSERT_TRUE (f.session->openPreset (f.writePreset (twoRowPreset(), "two.velmarr.xml")));

    f.receive ({ 0x90, 36, 100 }); // row 0: Note 60, its Note Off pending
    f.advance (20);
    f.receive ({ 0x90, 50, 90 }); // passed through, sounding
    // One note comes from the preset and one is passed through. Both are sounding when the output
    // is pulled out.
    ASSERT_TRUE (contains (f.sent(), { 0x90, 60, 100 }) && contains (f.sent(), { 0x90, 50, 90 }));

    const auto unplugged = f.devices.temporary.file (VirtualMidiDeviceLayer::outputUnpluggedName);

    for (int round = 0; round < 2; ++round)
    {
        unplugged.create();
        f.layer->rescan();
        f.session->reconcileDevices();
        ASSERT_FALSE (f.session->getOutputConnection().isDeviceOpen());
        // Anything sent after this mark was sent once the output came back.
        const auto whileGone = f.sent().size();

        unplugged.deleteFile();
        f.layer->rescan();
        f.session->reconcileDevices();
        const auto sent = f.sent();
        // The cast to long gives the iterator arithmetic a signed offset.
        const std::vector<Bytes> released (sent.begin() + (long) whileGone, sent.end());

        // The first return releases both sounding notes, in either order. The second owes nothing,
        // so it sends nothing.
        if (round == 0)
            EXPECT_THAT (released, ::testing::UnorderedElementsAre (Bytes { 0x80, 60, 0 }, Bytes { 0x80, 50, 0 }));
        else
            EXPECT_TRUE (released.empty()); // owed once, paid once
    }
}
