/*
 * Runs one headless session. start checks the files, claims the per-user single instance where the
 * platform has one, and builds the session with settings writes optionally turned off. It then
 * opens any preset and setlist song and reports the devices. After that, the listener callbacks
 * report device changes, settings write problems and song changes, each compared with the last
 * reported state so that only changes produce lines. panic and nextSong do nothing until a session
 * exists.
 */
#include "runner/HeadlessRun.h"

#include "runner/HeadlessFiles.h"
#include "persistence/AppDataFolder.h"
#include "persistence/AppSettings.h"
#include "platform/UserSingleInstance.h"

namespace velmarr
{

HeadlessRun::HeadlessRun (HeadlessOptions optionsToUse, Report reportToUse)
    : options (std::move (optionsToUse)), report (std::move (reportToUse))
{
}

HeadlessRun::~HeadlessRun()
{
    // Detaching first stops the session from calling back into this object while it is being
    // destroyed.
    if (session != nullptr)
        session->removeListener (this);

    // The session goes first: it releases what sounds while the guard still holds.
    session = nullptr;
    singleInstance = nullptr;
}

std::optional<int> HeadlessRun::start (std::function<bool()> shouldStop)
{
    // A default-constructed File means no --settings was given, so the application's own settings
    // file is used.
    const auto settingsFile = options.settingsFile != juce::File() ? options.settingsFile : getAppSettingsFile();

    // The application's own file may not be there yet (no window ever ran);
    // a file named on the command line must be, unless it is to be written.
    if (const auto problem = checkSettingsFile (settingsFile, options.settingsFile == juce::File() || options.saveSettings))
    {
        report (*problem);
        return 1;
    }

    if (options.presetFile != juce::File())
    {
        if (const auto problem = checkPresetFile (options.presetFile))
        {
            report (*problem);
            return 1;
        }
    }

    if (const auto status = becomeTheOnlyInstance (std::move (shouldStop)))
        return status;

    TranslatorSession::Options sessionOptions;
    sessionOptions.settingsFile = settingsFile;

    // The replacement writer reports success without writing, so the file stays untouched while
    // the session behaves as if every save worked.
    if (! options.saveSettings)
        sessionOptions.writeSettings = [] (const AppSettings&) { return juce::Result::ok(); }; // only read

    // A preset opened below tells the controllers every LED's state: once is enough.
    sessionOptions.feedbackAtStart.tellControllers = options.presetFile == juce::File();
    session = std::make_unique<TranslatorSession> (std::move (sessionOptions));
    session->addListener (this);

    report ("settings " + settingsFile.getFullPathName()
            + (! settingsFile.existsAsFile() ? " (not there yet: the defaults)" : "")
            + (options.saveSettings ? ", saved when they change" : ", only read"));

    if (options.presetFile != juce::File())
    {
        if (const auto result = session->openPreset (options.presetFile); result.failed())
        {
            report ("the preset " + options.presetFile.getFullPathName() + " cannot be opened: " + result.getErrorMessage());
            return 1;
        }

        report ("preset " + options.presetFile.getFullPathName() + " opened");
    }

    if (options.setlist)
        startSetlist();

    // Called directly while lastDevices is still empty, so the first report states every device.
    sessionDevicesChanged();
    return std::nullopt;
}

void HeadlessRun::startSetlist()
{
    const auto& setlist = session->getSetlist();

    // Returning here leaves lastSong empty, so setlistChanged reports a song if one becomes
    // current later.
    if (setlist.isEmpty())
    {
        report ("the setlist is empty: the preset plays on, and SIGUSR2 does nothing");
        return;
    }

    for (int i = 0; i < setlist.size(); ++i)
        if (setlist[i].isMissing())
            report ("song " + juce::String (i + 1) + " of the setlist is missing: " + setlist[i].file.getFullPathName() + ": " + setlist[i].problem);

    // A preset named on the command line plays first; otherwise the song the setlist was left at.
    if (options.presetFile == juce::File())
    {
        const auto current = setlist.getCurrent();

        // When no song is current, or switching to it fails, the run falls back to nextSong.
        if (! current.has_value() || ! session->switchToSong (*current))
            session->nextSong();
    }

    // Recording the current song means a later setlistChanged reports only when the current song
    // differs from this one.
    lastSong = setlist.getCurrent();
    reportSong();
}

void HeadlessRun::nextSong()
{
    if (session == nullptr || ! options.setlist)
        return;

    if (! session->nextSong())
        report ("no song after this one in the setlist");
}

void HeadlessRun::reportSong()
{
    const auto& setlist = session->getSetlist();

    // Indices count from zero and the report counts from one, so index 2 of 5 prints "song 3/5: "
    // followed by the name.
    if (const auto current = setlist.getCurrent())
        report ("song " + juce::String (*current + 1) + "/" + juce::String (setlist.size()) + ": " + setlist[*current].getName());
}

void HeadlessRun::setlistChanged()
{
    const auto current = session->getSetlist().getCurrent();

    if (current != lastSong)
    {
        lastSong = current;
        reportSong();
    }
}

std::optional<int> HeadlessRun::becomeTheOnlyInstance (std::function<bool()> shouldStop)
{
#if JUCE_LINUX || JUCE_BSD || JUCE_WINDOWS
    // One Velmarr per user, window or headless: two would both open the
    // devices and send every translation twice.
    singleInstance = std::make_unique<UserSingleInstance> (UserSingleInstance::defaultFolder(),
                                                           UserSingleInstance::defaultBaseName (getAppDataFolder()));

    // shouldStop is passed on so that the wait for an instance that already runs can be cut short;
    // handOverTimeoutMs bounds how long that instance has to answer.
    switch (singleInstance->start ("velmarr-headless", handOverTimeoutMs, std::move (shouldStop)))
    {
        case UserSingleInstance::Outcome::running:
            // Later starts turned away by this instance only add a report line; this run carries
            // on.
            singleInstance->onAnotherInstanceStarted = [this] (const juce::String&) {
                report ("another start of Velmarr for this user was turned away: velmarr-headless runs");
            };
            return std::nullopt;

        case UserSingleInstance::Outcome::handedOver:
            report ("Velmarr already runs for this user, in a window (now brought forward) or headless; velmarr-headless does not run beside it");
            return 1;

        case UserSingleInstance::Outcome::noAnswer:
            report ("Velmarr already runs for this user but does not answer; velmarr-headless does not run beside it");
            return 1;

        case UserSingleInstance::Outcome::stopped:
            // Stopped by shouldStop while waiting: the run ends with status 0 and reports nothing.
            return 0;
    }
#else
    juce::ignoreUnused (shouldStop);
#endif

    // On platforms without the guard there is no check, and the run goes on.
    return std::nullopt;
}

void HeadlessRun::panic()
{
    if (session == nullptr)
        return;

    session->panic();
    report ("panic: every note released");
}

void HeadlessRun::sessionDevicesChanged()
{
    auto now = takeDeviceSnapshot (*session);

    for (const auto& line : describeDeviceChanges (lastDevices, now))
        report (line);

    // The snapshot is kept for the next comparison, so each later call reports only what differs
    // from it.
    lastDevices = std::move (now);
}

void HeadlessRun::settingsWriteProblemChanged()
{
    // A current problem is reported with its folder and reason; when there is none, the line says
    // writing works again.
    if (const auto problem = session->getSettingsWriteProblem())
        report ("cannot write the settings in " + problem->folder.getFullPathName() + ": " + problem->reason);
    else
        report ("the settings are written again");
}

} // namespace velmarr
