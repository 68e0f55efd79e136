/*
 * Parses the headless command line into options, or into the first error as a sentence, and
 * supplies the help text. Each argument must start with --, and its name, the part before any "=",
 * may appear only once. Three options take a value, either after "=" or as the next argument. The
 * others are flags that refuse a value, and parsing stops at the first problem.
 */
#include "runner/HeadlessOptions.h"

#include "devices/MidiDeviceLayer.h"

namespace velmarr
{

namespace
{
    /** The value of an option that takes one: after "=", or the next argument. */
    std::optional<juce::String> takeValue (const juce::StringArray& arguments, int& index, const juce::String& name)
    {
        const auto& argument = arguments[index];

        // With "=", the value is everything after the first "=", so "--settings=a=b" yields "a=b";
        // an empty value is returned and the caller rejects it.
        if (argument.startsWith (name + "="))
            return argument.fromFirstOccurrenceOf ("=", false, false);

        // Otherwise the next argument is taken unless it starts with --, and index moves past it
        // so the caller's loop skips it. For example, "--preset --help" leaves --preset without a
        // value.
        if (index + 1 < arguments.size() && ! arguments[index + 1].startsWith ("--"))
            return arguments[++index];

        return std::nullopt;
    }

    bool isOption (const juce::String& argument, const juce::String& name)
    {
        // Requiring the exact name or name plus "=" keeps a longer option that shares the prefix
        // from matching.
        return argument == name || argument.startsWith (name + "=");
    }

    juce::File fromCurrentDirectory (const juce::String& path)
    {
        // getChildFile keeps an absolute path as it is and resolves a relative one against the
        // current directory. For example, "a.xml" run from /home/x gives /home/x/a.xml.
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }
}

std::variant<HeadlessOptions, HeadlessOptionError> parseHeadlessOptions (const juce::StringArray& arguments)
{
    HeadlessOptions options;
    juce::StringArray seen;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        const auto name = argument.upToFirstOccurrenceOf ("=", false, false);

        if (! name.startsWith ("--"))
            return HeadlessOptionError { "unexpected argument \"" + argument + "\" (options start with --; see --help)" };

        // Duplicates are judged by name alone, so "--preset a" followed by "--preset=b" is
        // rejected as well.
        if (seen.contains (name))
            return HeadlessOptionError { name + " is given twice" };

        seen.add (name);

        const auto flag = [&] (bool& target) -> std::optional<HeadlessOptionError> {
            // A flag written with "=", such as "--help=yes", differs from its name and is refused.
            if (argument != name)
                return HeadlessOptionError { name + " takes no value" };

            target = true;
            return std::nullopt;
        };

        std::optional<HeadlessOptionError> error;

        if (isOption (argument, "--settings") || isOption (argument, "--preset") || isOption (argument, virtualMidiOption))
        {
            const auto value = takeValue (arguments, i, name);

            // A value made only of blanks counts as missing; a value that has other text is kept
            // untrimmed.
            if (! value.has_value() || value->trim().isEmpty())
            {
                // The message asks for a folder for the virtual MIDI option and a file for the
                // other two.
                const juce::String what = name == virtualMidiOption ? "folder" : "file";
                return HeadlessOptionError { name + " needs a " + what + ", e.g. " + name + "=/path/to/" + what };
            }

            if (name == "--settings")
                options.settingsFile = fromCurrentDirectory (*value);
            else if (name == "--preset")
                options.presetFile = fromCurrentDirectory (*value);
            else
                options.virtualMidiFolder = *value;
        }
        else if (name == "--list-devices")
            error = flag (options.listDevices);
        else if (name == "--save-settings")
            error = flag (options.saveSettings);
        else if (name == "--setlist")
            error = flag (options.setlist);
        else if (name == "--help")
            error = flag (options.help);
        else
            return HeadlessOptionError { "unknown option " + name + " (see --help)" };

        if (error.has_value())
            return *error;
    }

    return options;
}

juce::String headlessUsage()
{
    return "Usage: velmarr-headless [OPTION]...\n"
           "Runs Velmarr's translation without a window: the rows, devices, Master Keyboard\n"
           "and tempo of the settings file the window writes, until SIGTERM, SIGINT or SIGHUP.\n"
           "SIGUSR1 is Panic: every note is released. With --setlist, SIGUSR2 plays the next song.\n"
           "\n"
           "  --settings FILE      run with these settings instead of the application's\n"
           "  --preset FILE        open this preset (its rows and listening channels)\n"
           "  --virtual-midi=DIR   use the virtual MIDI devices of this folder\n"
           "  --list-devices       print the MIDI inputs and outputs (name and identifier) and end\n"
           "  --save-settings      write changes to the settings file, as the window does\n"
           "                       (without it the file is only read)\n"
           "  --setlist            play the saved setlist, from its current song (or its first)\n"
           "  --help               print this and end\n";
}

} // namespace velmarr
