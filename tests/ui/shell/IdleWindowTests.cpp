#include "QuietXErrors.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
 #include <sys/syscall.h>
 #include <unistd.h>

namespace
{
/** Wake-ups so far (context switches) of every thread of this process but the
    calling one, whose dispatch loop naps a millisecond at a time in tests.
*/
long otherThreadsWakeUps()
{
    const auto self = juce::String ((int) ::syscall (SYS_gettid));
    long total = 0;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        if (task.getFileName() == self)
            continue;

        juce::StringArray lines;
        lines.addLines (task.getChildFile ("status").loadFileAsString());

        for (const auto& line : lines)
            if (line.contains ("ctxt_switches:"))
                total += line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    }

    return total;
}

struct PaintCounter final : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::darkgrey);
    }

    int paints = 0;
};

struct VBlankCounter final : juce::ComponentPeer::VBlankListener
{
    void onVBlank (double) override { ++count; }
    int count = 0;
};

bool runUntil (const std::function<bool()>& condition, int timeoutMs = 2000)
{
    for (int waited = 0; waited < timeoutMs && ! condition(); waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return condition();
}
} // namespace

// The Linux window peer's vblank timer runs only while a frame has work or a
// vblank listener is attached (patches/juce-linux-idle-vblank.patch). Without
// the patch it ticks at the display's rate (100 Hz under Xvfb) for as long as
// the window exists, and each tick wakes the framework's timer thread.
TEST (IdleWindow, AShownPeerFiresNoVBlankCallbacksOnceItSettles)
{
    velmarr::testing::ignoreXErrorsLikeTheApplication();
    PaintCounter window;
    window.setBounds (100, 100, 320, 200);
    window.setOpaque (true);
    window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    window.setVisible (true);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    ASSERT_TRUE (runUntil ([&] { return window.paints > 0; }));

    // A listener gets a callback every frame while it is attached.
    VBlankCounter listener;
    peer->addVBlankListener (&listener);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    peer->removeVBlankListener (&listener);
    EXPECT_GE (listener.count, 5);

    // Settled (the backing image is let go about 3 s after the last paint):
    // nothing of the window wakes any more. The framework's timer thread still
    // wakes ten times a second to keep its coarse clock current; with the
    // window's timer it would wake at least a hundred times.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (3500);
    const auto before = otherThreadsWakeUps();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
    EXPECT_LE (otherThreadsWakeUps() - before, 30) << "the idle window's timer still runs";

    // A repaint starts the frames again, and the window paints.
    const auto paintsBefore = window.paints;
    window.repaint();
    EXPECT_TRUE (runUntil ([&] { return window.paints > paintsBefore; }, 1000));
}
#endif
