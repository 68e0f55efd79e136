#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <variant>

namespace velmarr
{

/** What velmarr-headless was asked to do, from its command line. */
struct HeadlessOptions
{
    /** --settings FILE: the settings to run with; empty: the application's. */
    juce::File settingsFile;

    /** --preset FILE: opened over the settings' rows. */
    juce::File presetFile;

    /** --virtual-midi=DIR: the virtual devices of that folder instead of the system's. */
    std::optional<juce::String> virtualMidiFolder;

    /** --list-devices: print the inputs and outputs and end. */
    bool listDevices = false;

    /** --save-settings: write the settings file as the window does; otherwise it is only read. */
    bool saveSettings = false;

    /** --setlist: play the saved setlist, from its current song (or its first);
        SIGUSR2 plays the next song.
    */
    bool setlist = false;

    /** --help: print the usage and end. */
    bool help = false;
};

/** A command line that cannot be run: what is wrong, in a sentence. */
struct HeadlessOptionError
{
    juce::String message;
};

/** Reads the arguments (without the program's name). A relative path counts
    from the current directory. Each option may be given once; a value may
    follow as the next argument or after "=".
*/
std::variant<HeadlessOptions, HeadlessOptionError> parseHeadlessOptions (const juce::StringArray& arguments);

/** The --help text. */
juce::String headlessUsage();

} // namespace velmarr
