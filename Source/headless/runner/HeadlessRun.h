#pragma once

#include "runner/DeviceReport.h"
#include "runner/HeadlessOptions.h"
#include "session/TranslatorSession.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmarr
{

class UserSingleInstance;

/** One run of velmarr-headless: the translator session with the settings and
    preset it was given, and a line on its report for each event that matters
    (devices opened, missing, back; the settings failing to be written).

    Made and used on the message thread. The virtual devices, if asked for,
    are set up before (see chooseMidiDeviceLayer). Destroying it ends the
    session: the inputs close, whatever sounds is released, and the settings
    are written if the run may write them.
*/
class HeadlessRun final : private TranslatorSession::Listener
{
public:
    /** Takes one line, without its end. */
    using Report = std::function<void (const juce::String&)>;

    HeadlessRun (HeadlessOptions, Report);
    ~HeadlessRun() override;

    /** Checks the files, becomes the user's one Velmarr (where the platform
        has the guard), starts the session and opens the preset. Returns the exit
        status when the run must end at once (1: a file cannot be used, or
        another Velmarr runs; 0: shouldStop said so while it waited for that
        other one), or nothing when the session runs.
    */
    std::optional<int> start (std::function<bool()> shouldStop = {});

    /** Releases everything at once, as File > Panic does. */
    void panic();

    /** SIGUSR2 with --setlist: the setlist's next song. */
    void nextSong();

    /** Null before start() succeeded. */
    TranslatorSession* getSession() noexcept { return session.get(); }

    /** How long a start waits for a Velmarr that holds the guard to answer. */
    static constexpr int handOverTimeoutMs = 5000;

private:
    std::optional<int> becomeTheOnlyInstance (std::function<bool()> shouldStop);
    void sessionDevicesChanged() override;
    void settingsWriteProblemChanged() override;
    void setlistChanged() override;
    void startSetlist();
    void reportSong();

    HeadlessOptions options;
    Report report;
    std::unique_ptr<UserSingleInstance> singleInstance;
    std::unique_ptr<TranslatorSession> session;
    std::optional<std::vector<UsedDevice>> lastDevices;
    std::optional<int> lastSong; // the setlist's song last reported
};

} // namespace velmarr
