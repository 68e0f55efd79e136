#include "MainComponentFixture.h"
#include "MouseClicks.h"
#include "QuietXErrors.h"
#include "persistence/AppSettings.h"
#include "view/MainComponent.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velmarr;
using velmarr::testing::Bytes;
using velmarr::testing::MainFixture;
using velmarr::testing::runMessageLoopUntil;
using velmarr::testing::selectedIdentifiers;
using velmarr::testing::VirtualDeviceFolder;
using velmarr::testing::virtualOutput;

TEST (MainComponentLayout, ViewScaledUniformlyAndCentred)
{
    struct Case
    {
        int width, height;
        float scale, x, y;
    };
    for (const auto c : { Case { 2506, 834, 1.0f, 626.5f, 0.0f }, Case { 1253, 417, 0.5f, 313.25f, 0.0f },
                          Case { 1253, 834, 1.0f, 0.0f, 0.0f }, Case { 1253, 1000, 1.0f, 0.0f, 83.0f } })
    {
        const auto transform = computeTranslatorViewTransform (c.width, c.height);
        ASSERT_TRUE (transform.has_value());
        EXPECT_FLOAT_EQ (transform->mat00, c.scale) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ (transform->mat11, c.scale);
        EXPECT_FLOAT_EQ (transform->mat02, c.x);
        EXPECT_FLOAT_EQ (transform->mat12, c.y);
    }

    EXPECT_FALSE (computeTranslatorViewTransform (0, 834).has_value());
    EXPECT_FALSE (computeTranslatorViewTransform (1253, 0).has_value());

    MainFixture f;
    f.start();
    auto& view = f.main->getTranslatorView();

    f.main->setSize (2506, 834);
    EXPECT_EQ (view.getBounds(), juce::Rectangle<int> (0, 0, 1253, 834));
    EXPECT_EQ (view.getBoundsInParent(), juce::Rectangle<int> (626, 0, 1254, 834)); // 626.5 .. 1879.5
    EXPECT_EQ (f.main->getUpdatePanel().getBounds(), juce::Rectangle<int> (0, 0, 2506, 834));

    f.main->setSize (1253, 417);
    EXPECT_EQ (view.getBoundsInParent(), juce::Rectangle<int> (313, 0, 627, 417));

    // An empty window leaves the view as it was and the notice empty.
    const auto before = view.getTransform();
    f.main->setSize (0, 417);
    EXPECT_TRUE (view.getTransform() == before);
    EXPECT_TRUE (f.main->getUpdatePanel().getBounds().isEmpty());
}

TEST (MainComponentDevices, WithoutSettingsEveryInputOpensAndNoOutput)
{
    MainFixture f;
    f.start();

    const auto keys = VirtualMidiDeviceLayer::inputIdentifier ("Keys");
    const auto pads = VirtualMidiDeviceLayer::inputIdentifier ("Pads");
    EXPECT_THAT (f.main->getSession().getInputMonitor().getOpenedIdentifiers(), ::testing::UnorderedElementsAre (keys, pads));
    EXPECT_FALSE (f.main->getSession().getOutputConnection().isDeviceOpen());

    auto& menuBar = f.main->getTranslatorView().getMenuBar();
    EXPECT_THAT (selectedIdentifiers (menuBar.midiInButton.getDevices()), ::testing::UnorderedElementsAre (keys, pads));
    EXPECT_EQ (menuBar.midiOutButton.getDevices().size(), 1u);
    EXPECT_TRUE (selectedIdentifiers (menuBar.midiOutButton.getDevices()).empty());
}

TEST (MainComponentShutdown, NothingIsSentOrHandledAfterShutdownWhileClockRuns)
{
    MainFixture f;

    // 120 BPM clock for ten seconds, and notes that pass through.
    juce::String clock;
    for (int i = 0; i < 480; ++i)
        clock << juce::String (i * 20.833, 3) << " F8\n";

    f.devices.addReplay ("Clock", clock);
    f.devices.addReplay ("Notes", "0 90 40 64\n5 80 40 00\n");

    AppSettings settings;
    settings.midiOutputIdentifier = virtualOutput;
    ASSERT_TRUE (saveAppSettings (settings));
    f.start();

    // The tempo is detected and sent as controller 127 on channel 10.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.main->getSession().getTempoEstimator().getCurrentTempo().has_value(); }));
    EXPECT_EQ (f.main->getTranslatorView().getMenuBar().getDetectedTempo(), f.main->getSession().getTempoEstimator().getCurrentTempo());

    // The tempo test sends the current tempo now and twice more.
    f.main->getTranslatorView().getMenuBar().onTempoTestRequested();
    EXPECT_EQ (f.main->getSession().getOutputConnection().getScheduledMessages().size(), 2u);

    // Let the MIDI thread queue calls that the message thread has not run yet, then quit.
    juce::Thread::sleep (100);
    f.main.reset();

    const auto sentAtShutdown = f.sent().size();
    EXPECT_GT (sentAtShutdown, 2u);

    // The queued calls run now and must find nothing to reach.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (f.sent().size(), sentAtShutdown);
}

//==============================================================================
namespace
{
/** Answers every request on 127.0.0.1 with one status and body, on a thread of its own. */
class OneAnswerHttpServer : private juce::Thread
{
public:
    OneAnswerHttpServer (int statusToUse, juce::String bodyToUse)
        : juce::Thread ("update server"), status (statusToUse), body (std::move (bodyToUse))
    {
        EXPECT_TRUE (socket.createListener (0, "127.0.0.1"));
        startThread();
    }

    ~OneAnswerHttpServer() override
    {
        signalThreadShouldExit();
        socket.close();
        stopThread (2000);
    }

    juce::String getBaseUrl() const { return "http://127.0.0.1:" + juce::String (socket.getBoundPort()); }
    int getRequestCount() const { return requests; }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> client (socket.waitForNextConnection());

            if (client == nullptr)
                continue;

            char request[4096];
            client->read (request, (int) sizeof (request) - 1, false); // a GET fits in one read
            const auto answer = "HTTP/1.1 " + juce::String (status) + " X\r\nContent-Length: "
                                + juce::String (body.getNumBytesAsUTF8()) + "\r\nConnection: close\r\n\r\n" + body;
            client->write (answer.toRawUTF8(), (int) answer.getNumBytesAsUTF8());
            ++requests;
        }
    }

    int status;
    juce::String body;
    juce::StreamingSocket socket;
    std::atomic<int> requests { 0 };
};

/** Points the update check at an address while it exists. */
struct ScopedUpdateAddress
{
    explicit ScopedUpdateAddress (const juce::String& address)
    {
        if (const auto* old = std::getenv (name))
            previous = juce::String (old);

        ::setenv (name, address.toRawUTF8(), 1);
    }

    ~ScopedUpdateAddress()
    {
        if (previous.has_value())
            ::setenv (name, previous->toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

    static constexpr const char* name = "VELMARR_UPDATE_BASE_URL";
    std::optional<juce::String> previous;
};
}

TEST (MainComponentUpdateCheck, NewerVersionShowsTheNoticeAndAMissingFileNothing)
{
    struct Case
    {
        int status;
        const char* body;
        bool shown;
    };
    for (const auto c : { Case { 200, "1.2.0\n", true }, Case { 404, "9.9.9", false }, Case { 200, "1.1.0", false } })
    {
        OneAnswerHttpServer server (c.status, c.body);
        ScopedUpdateAddress address (server.getBaseUrl());
        MainFixture f;
        f.start();

        auto& panel = f.main->getUpdatePanel();
        f.main->startVersionCheck();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return server.getRequestCount() > 0; })) << c.body;

        // The answer comes back through a posted call: give it time to arrive.
        runMessageLoopUntil ([&] { return panel.isVisible(); }, 1000);
        EXPECT_EQ (panel.isVisible(), c.shown) << c.status << " " << c.body;

        if (c.shown)
        {
            EXPECT_EQ (panel.newVersionLabel.getText(), "Version 1.2.0 is ready.");
            EXPECT_EQ (panel.currentVersionLabel.getText(), "You are currently using 1.1.0.");
        }
    }
}

TEST (MainComponentWindow, TitleNamesThePresetAndTooltipsLiveOnlyWhileThePointerIsOverTheShownWindow)
{
    velmarr::testing::ignoreXErrorsLikeTheApplication();
    MainFixture f;
    f.start();
    auto* main = f.main.get();
    EXPECT_EQ (main->getTooltipWindow(), nullptr); // not on the screen yet

    juce::DocumentWindow window ("Velmarr", juce::Colours::black, juce::DocumentWindow::allButtons, true);
    window.setContentNonOwned (main, true);
    window.setVisible (true);
    EXPECT_EQ (main->getTooltipWindow(), nullptr); // the pointer is elsewhere
    EXPECT_EQ (window.getName(), "Velmarr");

    // The pointer comes over the content (any part of it tells the content): tooltips may show.
    main->mouseEnter (velmarr::test::makeMouseEvent (main->getTranslatorView(), { 10.0f, 10.0f }, {}));
    EXPECT_NE (main->getTooltipWindow(), nullptr);

    auto& session = main->getSession();
    session.setListeningChannel (5, false);
    EXPECT_EQ (window.getName(), "Velmarr - Untitled (modified)");
    session.undo();
    EXPECT_EQ (window.getName(), "Velmarr");

    // Hidden as in the tray: no tooltip window, so its timer does not run.
    window.setVisible (false);
    EXPECT_EQ (main->getTooltipWindow(), nullptr);
    window.setVisible (true);
    EXPECT_NE (main->getTooltipWindow(), nullptr);

    // The pointer leaves (no pointer event put it over the window): the tooltip window goes.
    main->mouseExit (velmarr::test::makeMouseEvent (main->getTranslatorView(), { 10.0f, 10.0f }, {}));
    EXPECT_NE (main->getTooltipWindow(), nullptr); // known once the framework moved the pointer on
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (main->getTooltipWindow(), nullptr);

    window.clearContentComponent();
    EXPECT_EQ (main->getTooltipWindow(), nullptr);
}
