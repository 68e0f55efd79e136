/*
 * Builds a MIDI device layer from a folder. Each replay file becomes an input that plays its
 * parsed entries, each live-pipe file becomes an input read from a named pipe, and there is one
 * logging output beside the named outputs. createFromFolder reads everything at once and fails on
 * the first problem. After that, a FolderWatch thread compares prepareFolder's description of the
 * folder, parsing new replay files as it goes, and posts scan() to the message thread. scan()
 * swaps the input list under inputsMutex, stops the readers of pipes that went away, and notifies
 * every watch. openInput and openOutput refuse any identifier in failingIdentifiers before doing
 * anything else.
 */
#include "devices/virtual/VirtualMidiDevices.h"

#include "devices/virtual/FolderChangeWaiter.h"
#include "devices/virtual/LiveVirtualInput.h"
#include "devices/virtual/ReplayVirtualInput.h"
#include "platform/StandardErrorReports.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace velmarr
{

/** The one output: every message goes into the layer's log. It holds on to the
    layer, so the log outlives every open output.
*/
class VirtualMidiDeviceLayer::LoggingOutput final : public MidiOutputPort
{
public:
    // Holding the owner through a shared pointer keeps the layer, and with it the log, alive for
    // as long as this port is open.
    explicit LoggingOutput (std::shared_ptr<VirtualMidiDeviceLayer> ownerToUse)
        : owner (std::move (ownerToUse))
    {
    }

    ~LoggingOutput() override
    {
        // Each port flushes as it closes, so everything sent through it is written out by the time
        // it is gone.
        owner->outputLog.flush();
    }

    juce::MidiDeviceInfo getDeviceInfo() const override
    {
        return { outputName, outputIdentifier };
    }

    void sendMessageNow (const juce::MidiMessage& message) override
    {
        // Pulled out: what is sent is lost, as on a cable with nothing at its end.
        if (owner->outputPresent.load (std::memory_order_relaxed))
            owner->outputLog.write (message);
    }

    // When a scan flips outputPresent because the unplugged marker file appeared, every open port
    // reports itself as vanished through this flag.
    bool hasVanished() const noexcept override { return ! owner->outputPresent.load (std::memory_order_relaxed); }

private:
    std::shared_ptr<VirtualMidiDeviceLayer> owner;
};

/** Watches the layer's folder on a thread of its own (see FolderChangeWaiter),
    which also parses replay files that appeared, so that neither the waiting nor
    the parsing happens on the message thread. When what the folder holds
    changed, the folder is scanned on the message thread, which then only lists
    it and picks up what was parsed. Nothing wakes while nothing changes.
*/
class VirtualMidiDeviceLayer::FolderWatch final : public DeviceListWatch
{
public:
    // waiter is initialised from owner->folder, which works because owner is declared before
    // waiter.
    FolderWatch (std::shared_ptr<VirtualMidiDeviceLayer> ownerToUse, std::function<void()> changedToUse)
        : owner (std::move (ownerToUse)), changed (std::move (changedToUse)), waiter (owner->folder)
    {
        owner->watches.push_back (this);
        token->watch = this;
        // The watch is registered and the token is filled in before the thread starts, so a scan
        // that the thread posts finds the watch.
        thread = std::thread ([this] { run(); });
    }

    ~FolderWatch() override
    {
        // Steps run in this order. A scan already posted but not yet run now finds no watch and
        // does nothing. Joining the thread then guarantees nothing more is posted before the watch
        // leaves the owner's list.
        token->watch = nullptr; // on the message thread, as the scans it posted run
        waiter.requestStop();
        thread.join();
        auto& watches = owner->watches;
        watches.erase (std::remove (watches.begin(), watches.end(), this), watches.end());
    }

    void notify()
    {
        if (changed != nullptr)
            changed();
    }

private:
    /** Shared with the scans posted to the message thread, which may outlive the watch. */
    struct Token
    {
        FolderWatch* watch = nullptr;       // read and cleared on the message thread only
        std::atomic<bool> posted { false }; // a scan is on its way
    };

    void run()
    {
        // Starts empty, so a folder whose description is also empty, such as an empty folder with
        // the output plugged in, posts no scan on its first wake.
        juce::String lastSeen;

        while (waiter.waitForChange())
        {
            // The description covers what a scan depends on, and building it also parses new
            // replay files on this thread.
            auto seen = owner->prepareFolder();

            if (seen == lastSeen)
                continue;

            lastSeen = std::move (seen);

            // exchange returns the previous value. If a scan is still pending, this change is
            // skipped, because that scan reads the folder only when it runs and so sees this
            // change too.
            if (token->posted.exchange (true))
                continue;

            juce::MessageManager::callAsync ([token = token] {
                // Cleared before scanning, so a change that happens during the scan posts another
                // one.
                token->posted = false;

                if (auto* watch = token->watch)
                    watch->owner->scan (false);
            });
        }
    }

    std::shared_ptr<VirtualMidiDeviceLayer> owner;
    std::function<void()> changed;
    FolderChangeWaiter waiter;
    // The token is shared with every posted lambda, so it outlives the watch if a lambda runs
    // late.
    std::shared_ptr<Token> token = std::make_shared<Token>();
    std::thread thread;
};

//==============================================================================
namespace
{
    juce::Array<juce::File> deviceFilesOf (const juce::File& folder)
    {
        // Folders too: a "*.replay" that is not a file is refused, not overlooked.
        auto files = folder.findChildFiles (juce::File::findFilesAndDirectories, false,
                                            juce::String ("*") + VirtualMidiDeviceLayer::replayExtension);
        files.addArray (folder.findChildFiles (juce::File::findFilesAndDirectories, false,
                                               juce::String ("*") + VirtualMidiDeviceLayer::livePipeExtension));
        // Sorting by file name gives createFromFolder and every scan the same order. That order
        // decides which of two files with the same name stands.
        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
            return a.getFileName() < b.getFileName();
        });
        return files;
    }

    /** The input a file of the folder stands for, or nothing with the reason.
        A replay file is taken from the cache when it was read as it is now;
        otherwise it is parsed here if parseHere, else it waits (nothing, no reason).
    */
    std::optional<VirtualMidiDeviceLayer::InputDefinition> readInputDefinition (const juce::File& file,
                                                                                juce::String& errorMessage,
                                                                                ReplayFileCache& cache,
                                                                                bool parseHere = true)
    {
        // Both kinds of file use the name without its extension, so a replay file and a pipe share
        // one set of input names.
        const auto name = file.getFileNameWithoutExtension();

        if (file.hasFileExtension (VirtualMidiDeviceLayer::livePipeExtension))
        {
            if (! liveVirtualInputsSupported())
            {
                errorMessage = "Live virtual inputs (" + file.getFileName() + ") need named pipes, which this system does not offer";
                return std::nullopt;
            }

            if (! isNamedPipe (file))
            {
                errorMessage = "Not a named pipe: " + file.getFullPathName() + " (create it with mkfifo)";
                return std::nullopt;
            }

            return VirtualMidiDeviceLayer::InputDefinition { name, {}, file };
        }

        auto cached = cache.take (file);

        // Without a cached parse, and with parseHere false, nothing is returned and errorMessage
        // is left untouched. scan() reads the resulting empty problem as "not read yet".
        if (! cached.has_value() && ! parseHere)
            return std::nullopt;

        auto parsed = cached.has_value() ? std::move (*cached) : cache.readNow (file);

        if (! parsed.ok())
        {
            errorMessage = (parsed.unreadable ? "Unreadable replay file " : "Malformed replay file ") + parsed.error;
            return std::nullopt;
        }

        return VirtualMidiDeviceLayer::InputDefinition { name, std::move (parsed.entries), {} };
    }
}

//==============================================================================
juce::String VirtualMidiDeviceLayer::inputIdentifier (const juce::String& name)
{
    return "velmarr-virtual-in:" + name;
}

VirtualMidiDeviceLayer::VirtualMidiDeviceLayer (std::vector<InputDefinition> inputsToUse, juce::File outputLogFile)
    : epochMs (juce::Time::getMillisecondCounterHiRes()),
      outputLog (std::move (outputLogFile), outputName, epochMs)
{
    // Through the reports' own thread: a reader's thread never waits for whoever reads standard error.
    reportLiveInputProblem = [] (const juce::String& problem) { reportToStandardError (problem); };

    // Inputs with an empty name are dropped, and so is any input whose name is already taken, so
    // the first one wins. For example, the names "a", "", "a" leave one input named "a".
    juce::StringArray names;

    for (auto& input : inputsToUse)
        if (input.name.isNotEmpty() && names.addIfNotAlreadyThere (input.name))
            inputs.push_back (std::move (input));
}

VirtualMidiDeviceLayer::~VirtualMidiDeviceLayer() = default;

// Unlike scan(), which reports a bad file and goes on, this function fails as a whole on the first
// duplicate name or unreadable or malformed file, leaving the reason in errorMessage.
std::shared_ptr<VirtualMidiDeviceLayer> VirtualMidiDeviceLayer::createFromFolder (const juce::File& folder,
                                                                                  juce::String& errorMessage)
{
    if (! folder.isDirectory())
    {
        errorMessage = "Virtual MIDI folder not found: " + folder.getFullPathName();
        return {};
    }

    std::vector<InputDefinition> definitions;
    juce::StringArray names;

    // A local cache: with parseHere at its default, each replay file is parsed here as it comes.
    ReplayFileCache cache;

    for (const auto& file : deviceFilesOf (folder))
    {
        const auto name = file.getFileNameWithoutExtension();

        if (names.contains (name))
        {
            errorMessage = "Two virtual inputs are named " + name + " in " + folder.getFullPathName();
            return {};
        }

        names.add (name);
        auto definition = readInputDefinition (file, errorMessage, cache);

        if (! definition.has_value())
            return {};

        definitions.push_back (std::move (*definition));
    }

    auto layer = std::make_shared<VirtualMidiDeviceLayer> (std::move (definitions), folder.getChildFile (outputLogName));
    layer->folder = folder;
    // The output counts as plugged in unless the unplugged marker file exists.
    layer->outputPresent = ! folder.getChildFile (outputUnpluggedName).exists();
    layer->namedOutputs.rescan (folder);
    return layer;
}

std::vector<std::pair<juce::String, juce::File>> VirtualMidiDeviceLayer::getInputNames() const
{
    std::vector<std::pair<juce::String, juce::File>> names;
    // The lock is needed because scan() replaces inputs under the same mutex, and the watch's
    // thread reads it through prepareFolder.
    const std::lock_guard<std::mutex> guard (inputsMutex);

    for (const auto& input : inputs)
        names.emplace_back (input.name, input.livePipe);

    return names;
}

juce::Array<juce::MidiDeviceInfo> VirtualMidiDeviceLayer::getAvailableInputs()
{
    juce::Array<juce::MidiDeviceInfo> result;
    const std::lock_guard<std::mutex> guard (inputsMutex);

    for (const auto& input : inputs)
        result.add ({ input.name, inputIdentifier (input.name) });

    return result;
}

juce::Array<juce::MidiDeviceInfo> VirtualMidiDeviceLayer::getAvailableOutputs()
{
    juce::Array<juce::MidiDeviceInfo> result;

    if (outputPresent.load())
        result.add (juce::MidiDeviceInfo (outputName, outputIdentifier));

    namedOutputs.addAvailable (result);
    return result;
}

std::unique_ptr<MidiDeviceLayer::DeviceListWatch> VirtualMidiDeviceLayer::watchDeviceLists (std::function<void()> changed)
{
    // A layer built from a list of definitions has no folder, so there is nothing to watch. For
    // the same reason scan() returns false for it.
    if (folder == juce::File())
        return {};

    // shared_from_this requires the layer to be owned by a shared pointer, as createFromFolder
    // arranges.
    return std::make_unique<FolderWatch> (shared_from_this(), std::move (changed));
}

bool VirtualMidiDeviceLayer::rescan()
{
    return scan (true);
}

// Runs on the watch's thread. Two equal strings mean nothing a scan looks at has changed, and
// "gone" stands for a missing folder.
juce::String VirtualMidiDeviceLayer::prepareFolder()
{
    if (! folder.isDirectory())
        return "gone";

    // What a scan looks at: the device files, their kinds, the replay files'
    // sizes and times (a pipe's time changes with every write, so not theirs),
    // and whether the output is pulled out.
    juce::String seen;
    juce::StringArray present;
    const auto known = getInputNames();

    for (const auto& file : deviceFilesOf (folder))
    {
        const auto isPipe = file.hasFileExtension (livePipeExtension);
        // A "/" marks a folder and a "|" marks a real named pipe. A pipe file replaced by another
        // kind of file of the same name therefore changes the description.
        seen << file.getFileName() << (file.isDirectory() ? "/" : "") << (isPipe && isNamedPipe (file) ? "|" : "");

        if (isPipe)
        {
            seen << '\n';
            continue;
        }

        // A replay line reads as "<name> <size> <modification ms>", so rewriting the file changes
        // it.
        seen << ' ' << file.getSize() << ' ' << file.getLastModificationTime().toMilliseconds() << '\n';
        present.add (file.getFileName());
        const auto name = file.getFileNameWithoutExtension();
        // Only a replay file that is not already a known replay input is parsed into the cache. A
        // known input keeps what was read of it, even if its file is rewritten.
        const auto isKnown = std::any_of (known.begin(), known.end(), [&] (const auto& input) {
            return input.first == name && input.second == juce::File();
        });

        if (! isKnown && ! replayCache.has (file))
            replayCache.read (file);
    }

    replayCache.keepOnly (present);

    // Named outputs come and go by their files too (their contents grow with every message sent, so only names count).
    auto outputFiles = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + VirtualNamedOutputs::extension);
    outputFiles.sort();

    for (const auto& file : outputFiles)
        seen << file.getFileName() << " output\n";

    seen << (folder.getChildFile (outputUnpluggedName).exists() ? "unplugged" : "");
    return seen;
}

// parseHere is true when called from rescan(), which parses on the caller's thread. It is false
// for the watch's posted scans, which rely on prepareFolder having parsed already.
bool VirtualMidiDeviceLayer::scan (bool parseHere)
{
    if (folder == juce::File())
        return false;

    // Serialises scans, so rescan() and posted scans never interleave.
    const std::lock_guard<std::mutex> scanning (scanMutex);

    // Tells a problem only when it differs from the last one told for the same file name. The
    // folder's own problem uses the empty name.
    const auto report = [this] (const juce::String& file, const juce::String& problem) {
        auto& told = reportedProblems[file];

        if (told != problem && reportLiveInputProblem != nullptr)
            reportLiveInputProblem (problem);

        told = problem;
    };

    // What the folder holds now: inputs already known keep what was read of
    // them (their replay is not read again), new ones are read here.
    struct Found
    {
        juce::String name;
        juce::File livePipe;
        std::optional<InputDefinition> fresh;
    };

    std::vector<Found> found;
    juce::StringArray stillWrong;

    if (folder.isDirectory())
    {
        const auto current = getInputNames();

        for (const auto& file : deviceFilesOf (folder))
        {
            const auto name = file.getFileNameWithoutExtension();

            if (std::any_of (found.begin(), found.end(), [&] (const Found& f) { return f.name == name; }))
                continue; // a second file of the same name: the first one stands

            const auto isPipe = file.hasFileExtension (livePipeExtension);
            // The match needs the same name and the same kind. A replay file replaced by a pipe of
            // the same name is therefore read anew.
            const auto known = std::find_if (current.begin(), current.end(), [&] (const auto& input) {
                return input.first == name && (input.second != juce::File()) == isPipe;
            });

            // An input already known stays as it was read, unless its pipe stopped being one.
            if (known != current.end() && (! isPipe || isNamedPipe (file)))
            {
                found.push_back ({ name, known->second, std::nullopt });
                continue;
            }

            juce::String problem;

            if (auto definition = readInputDefinition (file, problem, replayCache, parseHere))
            {
                found.push_back ({ name, definition->livePipe, std::move (definition) });
                continue;
            }

            // An empty problem means the replay file was not parsed yet, so it is neither reported
            // nor counted as wrong.
            if (problem.isEmpty())
                continue; // not read yet: the watch's thread reads it and scans again

            report (file.getFileName(), problem);
            stillWrong.add (file.getFileName());
        }
    }
    else
    {
        report ({}, "Virtual MIDI folder is gone: " + folder.getFullPathName());
        stillWrong.add ({});
    }

    // A problem put right may come back, and is then told again.
    for (auto it = reportedProblems.begin(); it != reportedProblems.end();)
        it = stillWrong.contains (it->first) ? std::next (it) : reportedProblems.erase (it);

    const auto outputNow = folder.isDirectory() && ! folder.getChildFile (outputUnpluggedName).exists();
    bool changed = outputPresent.exchange (outputNow) != outputNow;
    // rescan() sits on the left of ||, so named outputs are rescanned even when the output's
    // presence already changed.
    changed = namedOutputs.rescan (folder) || changed;

    {
        const std::lock_guard<std::mutex> guard (inputsMutex);
        // The list counts as the same only when nothing was read fresh and the names and pipes
        // match in the same order. Any fresh input rebuilds the list.
        const auto sameInputs = found.size() == inputs.size()
                                && std::equal (found.begin(), found.end(), inputs.begin(), [] (const Found& f, const InputDefinition& d) {
                                       return ! f.fresh.has_value() && f.name == d.name && f.livePipe == d.livePipe;
                                   });

        if (! sameInputs)
        {
            std::vector<InputDefinition> next;
            std::vector<juce::File> pipesThatWent;

            // A live input is missing from the kept entries either when its pipe is gone or when a
            // file of its name was read fresh. Either way, its readers are stopped.
            for (const auto& input : inputs)
                if (input.livePipe != juce::File()
                    && std::none_of (found.begin(), found.end(), [&] (const Found& f) {
                           return ! f.fresh.has_value() && f.name == input.name && f.livePipe == input.livePipe;
                       }))
                    pipesThatWent.push_back (input.livePipe);

            // Their readers end now, all together, so that closing the inputs
            // afterwards only collects them.
            stopReadersOf (pipesThatWent);

            for (auto& f : found)
            {
                if (f.fresh.has_value())
                {
                    next.push_back (std::move (*f.fresh));
                    continue;
                }

                // Kept inputs are moved out of the old list, which is replaced right after, so
                // their parsed replay is never copied here.
                for (auto& input : inputs)
                    if (input.name == f.name && input.livePipe == f.livePipe)
                        next.push_back (std::move (input));
            }

            inputs = std::move (next);
            changed = true;
        }
    }

    if (changed)
        for (auto* watch : std::vector<FolderWatch*> (watches))
            watch->notify();

    return changed;
}

std::unique_ptr<MidiInputPort> VirtualMidiDeviceLayer::openInput (const juce::String& identifier,
                                                                  juce::MidiInputCallback& callback)
{
    {
        const std::lock_guard<std::mutex> guard (failingMutex);

        if (failingIdentifiers.contains (identifier))
            return {};
    }

    const std::lock_guard<std::mutex> guard (inputsMutex);

    for (const auto& input : inputs)
    {
        if (inputIdentifier (input.name) != identifier)
            continue;

        if (input.livePipe != juce::File())
        {
            // The layer keeps only a weak reference to this signal. Once every owner lets go, the
            // entry expires and is pruned on the next open.
            auto stopSignal = std::make_shared<StopSignal>();
            {
                const std::lock_guard<std::mutex> readersGuard (readersMutex);
                liveReaders.erase (std::remove_if (liveReaders.begin(), liveReaders.end(),
                                                   [] (const auto& reader) { return reader.second.expired(); }),
                                   liveReaders.end());
                liveReaders.emplace_back (input.livePipe, stopSignal);
            }

            return openLiveVirtualInput (
                juce::MidiDeviceInfo (input.name, identifier), input.livePipe, callback,
                [this] (const juce::String& problem) {
                    if (reportLiveInputProblem != nullptr)
                        reportLiveInputProblem (problem);
                },
                std::move (stopSignal));
        }

        return openReplayVirtualInput (juce::MidiDeviceInfo (input.name, identifier),
                                       std::make_shared<const std::vector<TimedMidiBytes>> (input.replay),
                                       callback);
    }

    return {};
}

std::unique_ptr<MidiOutputPort> VirtualMidiDeviceLayer::openOutput (const juce::String& identifier)
{
    {
        const std::lock_guard<std::mutex> guard (failingMutex);

        if (failingIdentifiers.contains (identifier))
            return {};
    }

    // Any identifier other than the logging output's goes to the named outputs.
    if (identifier != outputIdentifier)
        return namedOutputs.open (identifier);

    if (! outputPresent.load())
        return {};

    // If the log cannot be opened, no port is created.
    if (! outputLog.open())
        return {};

    return std::make_unique<LoggingOutput> (shared_from_this());
}

void VirtualMidiDeviceLayer::stopReadersOf (const std::vector<juce::File>& pipes)
{
    if (pipes.empty())
        return;

    const std::lock_guard<std::mutex> guard (readersMutex);

    // Every open reader of a listed pipe is told to stop. Readers whose signal has expired are
    // skipped.
    for (const auto& [pipe, reader] : liveReaders)
        if (std::find (pipes.begin(), pipes.end(), pipe) != pipes.end())
            if (auto signal = reader.lock())
                signal->request();
}

void VirtualMidiDeviceLayer::flushOutputLog()
{
    outputLog.flush();
    namedOutputs.flush();
}

void VirtualMidiDeviceLayer::setDeviceFailsToOpen (const juce::String& identifier, bool shouldFail)
{
    const std::lock_guard<std::mutex> guard (failingMutex);

    // Adding only when the identifier is absent means a single removal clears it. Until then,
    // openInput and openOutput return nothing for it.
    if (shouldFail)
        failingIdentifiers.addIfNotAlreadyThere (identifier);
    else
        failingIdentifiers.removeString (identifier);
}

//==============================================================================
namespace
{
    // Returns nothing when no folder option was given or when the layer was installed, and returns
    // the error text otherwise. A relative folder name is resolved against the current working
    // directory.
    std::optional<juce::String> chooseVirtualMidiFolder (const std::optional<juce::String>& folderName)
    {
        if (! folderName.has_value())
            return std::nullopt;

        if (folderName->isEmpty())
            return juce::String (virtualMidiOption) + " needs a folder, e.g. " + virtualMidiOption + "=/path/to/folder";

        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (*folderName);
        juce::String error;

        if (auto layer = VirtualMidiDeviceLayer::createFromFolder (folder, error))
        {
            // The layer is installed only when the folder was read without error.
            setMidiDeviceLayer (std::move (layer));
            return std::nullopt;
        }

        return error;
    }
} // namespace

std::optional<juce::String> chooseMidiDeviceLayer (const juce::String& commandLine)
{
    return chooseVirtualMidiFolder (findVirtualMidiFolder (commandLine));
}

std::optional<juce::String> chooseMidiDeviceLayer (const juce::StringArray& arguments)
{
    return chooseVirtualMidiFolder (findVirtualMidiFolder (arguments));
}

} // namespace velmarr
