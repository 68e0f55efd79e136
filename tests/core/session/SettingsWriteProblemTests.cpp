#include "ChildProcessSupport.h"
#include "DeviceTestSupport.h"
#include "ManualBatchTimer.h"
#include "persistence/WindowPlacement.h"
#include "session/TranslatorSession.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

using namespace velmarr;
using namespace velmarr::testing;

namespace
{
struct ProblemListener final : TranslatorSession::Listener
{
    void settingsWriteProblemChanged() override { ++told; }
    int told = 0;
};

/** A session on a settings folder of its own, whose settings writes the test starts. */
struct SettingsFixture
{
    SettingsFixture()
    {
        TranslatorSession::Options options;
        options.devices = devices.createLayer();
        auto timer = std::make_unique<ManualBatchTimer>();
        settingsTimer = timer.get();
        options.settingsTimer = std::move (timer);
        session = std::make_unique<TranslatorSession> (std::move (options));
        session->addListener (&listener);
    }

    ~SettingsFixture() { session->removeListener (&listener); }

    /** A change, written at once, its result delivered to the message thread. */
    void changeAndWrite()
    {
        session->setSelectToSend (! session->isSelectToSendOn());
        settingsTimer->fire();
        session->getSettingsWriter().waitUntilWritten();
        runMessageLoopUntil ([] { return false; }, 30);
    }

    juce::String problem() const
    {
        const auto p = session->getSettingsWriteProblem();
        return p.has_value() ? p->folder.getFullPathName() + ": " + p->reason : juce::String ("none");
    }

    TemporaryAppDataFolder appData;
    VirtualDeviceFolder devices;
    ManualBatchTimer* settingsTimer = nullptr;
    ProblemListener listener;
    std::unique_ptr<TranslatorSession> session;
};
} // namespace

TEST (SettingsWriteProblem, ToldOnceWhileWritesFailAndAgainWhenTheyWork)
{
    SettingsFixture f;
    const auto folder = f.appData.temporary.folder.getFullPathName();
    const auto placement = getWindowPlacementFile();

    // A folder where the settings file belongs: no write can replace it, not even as root.
    ASSERT_TRUE (f.appData.file ("app-settings.xml").createDirectory());

    f.changeAndWrite();
    EXPECT_EQ (f.listener.told, 1);
    EXPECT_EQ (f.problem(), folder + ": A folder has that name");

    // Every change is tried again, but the user is not told again, nor about the
    // window placement failing in the same folder.
    f.changeAndWrite();
    f.session->noteSettingsWrite (placement, juce::Result::fail ("Permission denied"));
    EXPECT_EQ (f.listener.told, 1);

    // Working again once every file that failed has been written.
    ASSERT_TRUE (f.appData.file ("app-settings.xml").deleteRecursively());
    f.changeAndWrite();
    EXPECT_EQ (f.session->getSettingsWriter().getWriteCount(), 3);
    EXPECT_EQ (f.problem(), folder + ": Permission denied");
    f.session->noteSettingsWrite (placement, juce::Result::ok());
    EXPECT_EQ (f.listener.told, 2);
    EXPECT_EQ (f.problem(), "none");
    EXPECT_TRUE (loadAppSettings().selectToSend.value_or (false));

    // A later failure is news again.
    f.session->noteSettingsWrite (placement, juce::Result::fail ("No space left on device"));
    EXPECT_EQ (f.listener.told, 3);
    EXPECT_EQ (f.problem(), folder + ": No space left on device");
}

/** What an unprivileged user meets in a read-only settings folder: the reason
    the notice gives.
*/
TEST (SettingsWriteProblem, ReadOnlyFolderFailsWithItsReason)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "a folder's POSIX permission bits, and a child process as another user";
#else
    if (const auto why = ChildProcess::whyNoUnprivilegedUser(); why.isNotEmpty())
        GTEST_SKIP() << "cannot run as an unprivileged user: " << why;

    TemporaryAppDataFolder appData;
    ASSERT_TRUE (appData.file ("app-settings.xml").replaceWithText ("<VelmarrSettings/>"));
    ChildProcess::giveToUnprivilegedUser (appData.temporary.folder);
    ASSERT_EQ (::chmod (appData.temporary.folder.getFullPathName().toRawUTF8(), 0555), 0);

    const auto outcome = ChildProcess::run ([] {
        return saveAppSettings (AppSettings {}).getErrorMessage() + ", " + saveWindowPlacement ({ 0, 0, 300, 200 }).getErrorMessage();
    },
                                            true);

    EXPECT_EQ (outcome, "Permission denied, Permission denied");
    EXPECT_EQ (readText (appData.file ("app-settings.xml")), "<VelmarrSettings/>");
#endif
}
