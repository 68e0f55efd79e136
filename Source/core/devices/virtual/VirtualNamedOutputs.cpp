/*
 * Keeps one virtual output for each "*.out" file of a folder, each appending what it is sent to
 * that file through its own VirtualOutputLog. rescan() rebuilds the list under the mutex, reusing
 * the Output of a name already known, and marks outputs whose file went as absent. Ports share
 * ownership of their Output, so a log outlives its removal from the list and only stops taking
 * messages through the present flag.
 */
#include "devices/virtual/VirtualNamedOutputs.h"

#include <algorithm>

namespace velmarr
{

// Shared by the list and every Port opened on it; present only ever goes from true to false, since
// a file made again gets a new Output.
struct VirtualNamedOutputs::Output
{
    Output (juce::String nameToUse, const juce::File& file, double epochMs)
        : name (std::move (nameToUse)), log (file, name, epochMs, true)
    {
    }

    const juce::String name;
    VirtualOutputLog log;
    std::atomic<bool> present { true };
};

/** An open output; it holds on to its log, so the log outlives it. */
class VirtualNamedOutputs::Port final : public MidiOutputPort
{
public:
    explicit Port (std::shared_ptr<Output> outputToUse) : output (std::move (outputToUse)) {}

    // Writes this output's lines out as soon as the port closes, without waiting for the log's
    // flushing thread.
    ~Port() override { output->log.flush(); }

    juce::MidiDeviceInfo getDeviceInfo() const override { return { output->name, identifierFor (output->name) }; }

    void sendMessageNow (const juce::MidiMessage& message) override
    {
        // Pulled out: what is sent is lost, as on a cable with nothing at its end.
        if (output->present.load (std::memory_order_relaxed))
            output->log.write (message);
    }

    bool hasVanished() const noexcept override { return ! output->present.load (std::memory_order_relaxed); }

private:
    std::shared_ptr<Output> output;
};

juce::String VirtualNamedOutputs::identifierFor (const juce::String& name)
{
    return "velmarr-virtual-out:" + name;
}

VirtualNamedOutputs::VirtualNamedOutputs (double epochMsToUse) : epochMs (epochMsToUse) {}

VirtualNamedOutputs::~VirtualNamedOutputs() = default;

bool VirtualNamedOutputs::rescan (const juce::File& folder)
{
    juce::Array<juce::File> files;

    if (folder.isDirectory())
        files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + extension);

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });

    const std::lock_guard<std::mutex> guard (mutex);
    std::vector<std::shared_ptr<Output>> next;

    for (const auto& file : files)
    {
        const auto name = file.getFileNameWithoutExtension();

        // A file named only ".out" has no name to list, so it is skipped.
        if (name.isEmpty())
            continue;

        const auto known = std::find_if (outputs.begin(), outputs.end(), [&name] (const std::shared_ptr<Output>& o) {
            return o->name == name;
        });

        // Reusing the known Output keeps its log, and any port open on it, across rescans.
        next.push_back (known != outputs.end() ? *known : std::make_shared<Output> (name, file, epochMs));
    }

    // A differing count is a change at once; with equal counts a name that was swapped is still
    // caught by the loop below.
    bool changed = next.size() != outputs.size();

    // One that went is pulled out: its open port, if any, drops what it is sent.
    for (auto& output : outputs)
    {
        if (std::find (next.begin(), next.end(), output) == next.end())
        {
            output->present = false;
            changed = true;
        }
    }

    outputs = std::move (next);
    return changed;
}

void VirtualNamedOutputs::addAvailable (juce::Array<juce::MidiDeviceInfo>& list) const
{
    const std::lock_guard<std::mutex> guard (mutex);

    for (const auto& output : outputs)
        list.add ({ output->name, identifierFor (output->name) });
}

std::unique_ptr<MidiOutputPort> VirtualNamedOutputs::open (const juce::String& identifier)
{
    const std::lock_guard<std::mutex> guard (mutex);

    for (const auto& output : outputs)
        if (identifierFor (output->name) == identifier)
            return output->log.open() ? std::make_unique<Port> (output) : nullptr;

    return {};
}

void VirtualNamedOutputs::flush()
{
    const std::lock_guard<std::mutex> guard (mutex);

    for (const auto& output : outputs)
        output->log.flush();
}

} // namespace velmarr
