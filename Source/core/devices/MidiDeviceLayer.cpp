/*
 * Wraps JUCE's MIDI input and output devices behind the MidiDeviceLayer interfaces and keeps one
 * process-wide current layer, which getMidiDeviceLayer creates as the JUCE layer on first use
 * unless setMidiDeviceLayer supplied another. Each port owns its opened JUCE device and forwards
 * calls to it. Opening returns null when JUCE cannot open the identifier. The file also finds the
 * virtual MIDI folder, first among the program's arguments and then in an environment variable.
 */
#include "devices/MidiDeviceLayer.h"

#include <mutex>

namespace velmarr
{

namespace
{
    class JuceInputPort final : public MidiInputPort
    {
    public:
        explicit JuceInputPort (std::unique_ptr<juce::MidiInput> d) : device (std::move (d)) {}

        juce::MidiDeviceInfo getDeviceInfo() const override { return device->getDeviceInfo(); }
        void start() override { device->start(); }
        void stop() override { device->stop(); }

    private:
        std::unique_ptr<juce::MidiInput> device;
    };

    class JuceOutputPort final : public MidiOutputPort
    {
    public:
        explicit JuceOutputPort (std::unique_ptr<juce::MidiOutput> d) : device (std::move (d)) {}

        juce::MidiDeviceInfo getDeviceInfo() const override { return device->getDeviceInfo(); }
        void sendMessageNow (const juce::MidiMessage& message) override { device->sendMessageNow (message); }

    private:
        std::unique_ptr<juce::MidiOutput> device;
    };

    class JuceMidiDeviceLayer final : public MidiDeviceLayer
    {
    public:
        juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override { return juce::MidiInput::getAvailableDevices(); }
        juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override { return juce::MidiOutput::getAvailableDevices(); }

        std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier,
                                                  juce::MidiInputCallback& callback) override
        {
            // JUCE keeps a pointer to the callback, so the callback must outlive the returned
            // port.
            if (auto device = juce::MidiInput::openDevice (identifier, &callback))
                return std::make_unique<JuceInputPort> (std::move (device));

            return {};
        }

        std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
        {
            if (auto device = juce::MidiOutput::openDevice (identifier))
                return std::make_unique<JuceOutputPort> (std::move (device));

            return {};
        }

        // The framework's own notification of device changes, no polling.
        struct ListConnection final : DeviceListWatch
        {
            // Notifications last as long as this object: destroying the returned watch ends them.
            explicit ListConnection (std::function<void()> changed)
                : connection (juce::MidiDeviceListConnection::make (std::move (changed)))
            {
            }

            juce::MidiDeviceListConnection connection;
        };

        std::unique_ptr<DeviceListWatch> watchDeviceLists (std::function<void()> changed) override
        {
            return std::make_unique<ListConnection> (std::move (changed));
        }
    };

    // Guards currentLayer, so getting and replacing the layer may happen on different threads.
    std::mutex currentLayerMutex;
    std::shared_ptr<MidiDeviceLayer> currentLayer;

    // Strips surrounding whitespace and then one pair of enclosing quotes.
    juce::String unquoted (const juce::String& token)
    {
        return token.trim().unquoted();
    }
}

std::shared_ptr<MidiDeviceLayer> makeJuceMidiDeviceLayer()
{
    return std::make_shared<JuceMidiDeviceLayer>();
}

// Returns a shared pointer, so a holder of the previous layer keeps it alive after
// setMidiDeviceLayer replaces it; after setting null, the next call makes a fresh JUCE layer.
std::shared_ptr<MidiDeviceLayer> getMidiDeviceLayer()
{
    const std::lock_guard<std::mutex> guard (currentLayerMutex);

    if (currentLayer == nullptr)
        currentLayer = makeJuceMidiDeviceLayer();

    return currentLayer;
}

void setMidiDeviceLayer (std::shared_ptr<MidiDeviceLayer> layer)
{
    const std::lock_guard<std::mutex> guard (currentLayerMutex);
    currentLayer = std::move (layer);
}

namespace
{
    /** The option's value among the arguments, each made a name by takeValue;
        then the environment variable.
    */
    template <typename TakeValue>
    std::optional<juce::String> findFolderIn (const juce::StringArray& arguments, TakeValue takeValue)
    {
        const juce::String option (virtualMidiOption);

        // The first argument naming the option decides. With "=", the value is the text after the
        // first "=". On its own, the option takes the next argument unless that starts with "--".
        // Otherwise the result is an empty string rather than nullopt, so the environment variable
        // is then never consulted.
        for (int i = 0; i < arguments.size(); ++i)
        {
            const auto& argument = arguments[i];

            if (argument.startsWith (option + "="))
                return takeValue (argument.fromFirstOccurrenceOf ("=", false, false));

            if (argument == option)
                return (i + 1 < arguments.size() && ! arguments[i + 1].startsWith ("--")) ? takeValue (arguments[i + 1])
                                                                                          : juce::String();
        }

        // Reached only when no argument names the option; the trimmed variable is returned as is,
        // and a blank one means no folder.
        const auto variable = juce::SystemStats::getEnvironmentVariable (virtualMidiVariable, {}).trim();

        if (variable.isEmpty())
            return std::nullopt;

        return variable;
    }
} // namespace

std::optional<juce::String> findVirtualMidiFolder (const juce::String& commandLine)
{
    // Tokenising with quoted strings preserved keeps a quoted path with spaces as one token;
    // unquoted then removes those quotes.
    return findFolderIn (juce::StringArray::fromTokens (commandLine, true), unquoted);
}

std::optional<juce::String> findVirtualMidiFolder (const juce::StringArray& arguments)
{
    // Only an empty name is no folder: "--virtual-midi= " names none either.
    return findFolderIn (arguments, [] (const juce::String& value) { return value.trim().isEmpty() ? juce::String() : value; });
}

} // namespace velmarr
