#pragma once

// Devices: the layer over the system's MIDI ports (or the virtual ones, in
// devices/virtual), the input monitor that hands each message from the MIDI thread
// to the message thread, and the output connection with its note-off scheduler.

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>
#include <optional>

namespace velmarr
{

/** An open MIDI input. Once started, its messages go to the callback it was
    opened with, on the layer's own thread(s), never on the message thread.
    After stop() returns (or the port is destroyed) no further callback is made.
*/
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;

    virtual juce::MidiDeviceInfo getDeviceInfo() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
};

/** An open MIDI output. sendMessageNow may be called from any thread, but
    never from two threads at once (the output connection serialises it).
*/
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;

    virtual juce::MidiDeviceInfo getDeviceInfo() const = 0;
    virtual void sendMessageNow (const juce::MidiMessage&) = 0;

    /** True once the port knows that its device has gone: what it is sent
        from then on is lost. A system port that cannot tell says false, and
        sends into the void without a word. Any thread; never waits.
    */
    virtual bool hasVanished() const noexcept { return false; }
};

/** Where MIDI devices come from: the operating system's drivers through JUCE
    (the default), or the virtual devices of VirtualMidiDevices.h.

    The input monitor and the output connection reach devices only through
    this interface.
*/
class MidiDeviceLayer
{
public:
    virtual ~MidiDeviceLayer() = default;

    virtual juce::Array<juce::MidiDeviceInfo> getAvailableInputs() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() = 0;

    /** Opens an input that will deliver to the given callback once started;
        null if no such device exists or it cannot be opened. The callback must
        outlive the port.
    */
    virtual std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier,
                                                      juce::MidiInputCallback& callback) = 0;

    /** Opens an output; null if no such device exists or it cannot be opened. */
    virtual std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) = 0;

    /** Keeps a device-list watch alive; destroying it ends the calls. */
    class DeviceListWatch
    {
    public:
        virtual ~DeviceListWatch() = default;
    };

    /** Calls back on the message thread whenever the lists of inputs or outputs
        may have changed (a device plugged in or pulled out), for as long as the
        returned watch lives. Null where the layer cannot tell.
    */
    virtual std::unique_ptr<DeviceListWatch> watchDeviceLists (std::function<void()> /*changed*/) { return {}; }
};

/** The layer over juce::MidiInput and juce::MidiOutput. */
std::shared_ptr<MidiDeviceLayer> makeJuceMidiDeviceLayer();

/** The layer the application uses; the JUCE layer unless another was set. */
std::shared_ptr<MidiDeviceLayer> getMidiDeviceLayer();
void setMidiDeviceLayer (std::shared_ptr<MidiDeviceLayer>);

/** The command-line option and the environment variable that select the
    virtual devices; see docs/virtual-midi.md.
*/
inline constexpr const char* virtualMidiOption = "--virtual-midi";
inline constexpr const char* virtualMidiVariable = "VELMARR_VIRTUAL_MIDI";

/** Reads the folder of virtual devices from a command line ("--virtual-midi=DIR"
    or "--virtual-midi DIR", which wins) or else from the environment variable.
    Nothing when neither is given; an empty text when the option has no folder.
*/
std::optional<juce::String> findVirtualMidiFolder (const juce::String& commandLine);

/** The same from the program's arguments one by one, as the shell handed them
    over: a folder name is taken as it is, with any quotes or spaces in it.
*/
std::optional<juce::String> findVirtualMidiFolder (const juce::StringArray& arguments);

} // namespace velmarr
