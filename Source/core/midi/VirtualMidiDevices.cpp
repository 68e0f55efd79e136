#include "midi/VirtualMidiDevices.h"

#include "midi/LiveVirtualInput.h"
#include "midi/ReplayVirtualInput.h"

#include <algorithm>
#include <cstdio>

namespace velmarr
{

/** The one output: every message goes into the layer's log. It holds on to the
    layer, so the log outlives every open output.
*/
class VirtualMidiDeviceLayer::LoggingOutput final : public MidiOutputPort
{
public:
    explicit LoggingOutput (std::shared_ptr<VirtualMidiDeviceLayer> ownerToUse)
        : owner (std::move (ownerToUse))
    {
    }

    ~LoggingOutput() override
    {
        // Flushing on close means what an output sent is in the file once the port is gone, even
        // if the layer lives on.
        owner->outputLog.flush();
    }

    juce::MidiDeviceInfo getDeviceInfo() const override
    {
        return { outputName, outputIdentifier };
    }

    void sendMessageNow (const juce::MidiMessage& message) override
    {
        owner->outputLog.write (message);
    }

private:
    std::shared_ptr<VirtualMidiDeviceLayer> owner;
};

//==============================================================================
juce::String VirtualMidiDeviceLayer::inputIdentifier (const juce::String& name)
{
    return "velmarr-virtual-in:" + name;
}

VirtualMidiDeviceLayer::VirtualMidiDeviceLayer (std::vector<InputDefinition> inputsToUse, juce::File outputLogFile)
    : epochMs (juce::Time::getMillisecondCounterHiRes()),
      outputLog (std::move (outputLogFile), outputName, epochMs)
{
    // Live input problems go to standard error unless the owner replaces this function.
    reportLiveInputProblem = [] (const juce::String& problem) { std::fprintf (stderr, "%s\n", problem.toRawUTF8()); };

    juce::StringArray names;

    // Inputs with empty names are dropped, and so is any later input whose name repeats an earlier
    // one; the first keeps its place.
    for (auto& input : inputsToUse)
        if (input.name.isNotEmpty() && names.addIfNotAlreadyThere (input.name))
            inputs.push_back (std::move (input));
}

VirtualMidiDeviceLayer::~VirtualMidiDeviceLayer() = default;

std::shared_ptr<VirtualMidiDeviceLayer> VirtualMidiDeviceLayer::createFromFolder (const juce::File& folder,
                                                                                  juce::String& errorMessage)
{
    if (! folder.isDirectory())
    {
        errorMessage = "Virtual MIDI folder not found: " + folder.getFullPathName();
        return {};
    }

    // Folders too: a "*.replay" that is not a file is refused, not overlooked.
    auto files = folder.findChildFiles (juce::File::findFilesAndDirectories, false, juce::String ("*") + replayExtension);
    files.addArray (folder.findChildFiles (juce::File::findFilesAndDirectories, false, juce::String ("*") + livePipeExtension));
    // Sorting by file name makes the input order, and which file a duplicate name is reported on,
    // the same on every run.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFileName() < b.getFileName();
    });

    std::vector<InputDefinition> definitions;
    juce::StringArray names;

    for (const auto& file : files)
    {
        const auto name = file.getFileNameWithoutExtension();

        // Names are compared without extensions, so a replay file and a live pipe with the same
        // base name clash.
        if (names.contains (name))
        {
            errorMessage = "Two virtual inputs are named " + name + " in " + folder.getFullPathName();
            return {};
        }

        names.add (name);

        if (file.hasFileExtension (livePipeExtension))
        {
            if (! liveVirtualInputsSupported())
            {
                errorMessage = "Live virtual inputs (" + file.getFileName() + ") need named pipes, which this system does not offer";
                return {};
            }

            if (! isNamedPipe (file))
            {
                errorMessage = "Not a named pipe: " + file.getFullPathName() + " (create it with mkfifo)";
                return {};
            }

            definitions.push_back ({ name, {}, file });
            continue;
        }

        // A replay file is parsed in full now, so a malformed one stops the layer before any
        // device is listed.
        auto parsed = parseTimedMidiFile (file);

        if (! parsed.ok())
        {
            errorMessage = (parsed.unreadable ? "Unreadable replay file " : "Malformed replay file ") + parsed.error;
            return {};
        }

        definitions.push_back ({ name, std::move (parsed.entries), {} });
    }

    // Built with make_shared so that shared_from_this works in openOutput. The log file lies
    // inside the same folder.
    return std::make_shared<VirtualMidiDeviceLayer> (std::move (definitions), folder.getChildFile (outputLogName));
}

juce::Array<juce::MidiDeviceInfo> VirtualMidiDeviceLayer::getAvailableInputs()
{
    juce::Array<juce::MidiDeviceInfo> result;

    for (const auto& input : inputs)
        result.add ({ input.name, inputIdentifier (input.name) });

    return result;
}

juce::Array<juce::MidiDeviceInfo> VirtualMidiDeviceLayer::getAvailableOutputs()
{
    return { juce::MidiDeviceInfo (outputName, outputIdentifier) };
}

std::unique_ptr<MidiInputPort> VirtualMidiDeviceLayer::openInput (const juce::String& identifier,
                                                                  juce::MidiInputCallback& callback)
{
    {
        const std::lock_guard<std::mutex> guard (failingMutex);

        // The lock covers only the check; it is released before the port is opened.
        if (failingIdentifiers.contains (identifier))
            return {};
    }

    for (const auto& input : inputs)
    {
        if (inputIdentifier (input.name) != identifier)
            continue;

        // A non-empty pipe file marks a live input; otherwise the input replays its parsed
        // entries.
        if (input.livePipe != juce::File())
            return openLiveVirtualInput (juce::MidiDeviceInfo (input.name, identifier), input.livePipe, callback,
                                         [this] (const juce::String& problem) {
                                             // reportLiveInputProblem is looked up when a problem
                                             // arrives, not when the input opens, so a later
                                             // replacement still takes effect. The lambda holds
                                             // the layer by raw pointer.
                                             if (reportLiveInputProblem != nullptr)
                                                 reportLiveInputProblem (problem);
                                         });

        return openReplayVirtualInput (juce::MidiDeviceInfo (input.name, identifier),
                                       std::make_shared<const std::vector<TimedMidiBytes>> (input.replay),
                                       callback);
    }

    return {};
}

std::unique_ptr<MidiOutputPort> VirtualMidiDeviceLayer::openOutput (const juce::String& identifier)
{
    if (identifier != outputIdentifier)
        return {};

    {
        const std::lock_guard<std::mutex> guard (failingMutex);

        if (failingIdentifiers.contains (identifier))
            return {};
    }

    // A log that cannot be opened means no output port, and callers see an empty pointer as with
    // an unknown identifier.
    if (! outputLog.open())
        return {};

    return std::make_unique<LoggingOutput> (shared_from_this());
}

void VirtualMidiDeviceLayer::flushOutputLog()
{
    outputLog.flush();
}

void VirtualMidiDeviceLayer::setDeviceFailsToOpen (const juce::String& identifier, bool shouldFail)
{
    const std::lock_guard<std::mutex> guard (failingMutex);

    // Adding is idempotent, so one call with false undoes any number of calls with true.
    if (shouldFail)
        failingIdentifiers.addIfNotAlreadyThere (identifier);
    else
        failingIdentifiers.removeString (identifier);
}

//==============================================================================
std::optional<juce::String> chooseMidiDeviceLayer (const juce::String& commandLine)
{
    const auto folderName = findVirtualMidiFolder (commandLine);

    // No option means the normal device layer stays, with no error.
    if (! folderName.has_value())
        return std::nullopt;

    if (folderName->isEmpty())
        return juce::String (virtualMidiOption) + " needs a folder, e.g. " + virtualMidiOption + "=/path/to/folder";

    // A relative folder is resolved against the working directory; an absolute one is used as
    // given.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (*folderName);
    juce::String error;

    if (auto layer = VirtualMidiDeviceLayer::createFromFolder (folder, error))
    {
        setMidiDeviceLayer (std::move (layer));
        // Success and absence both return nullopt; only a returned string signals failure.
        return std::nullopt;
    }

    return error;
}

} // namespace velmarr
