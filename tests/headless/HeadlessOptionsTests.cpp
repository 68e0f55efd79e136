/*
 * Checks parseHeadlessOptions, which turns command-line arguments into either HeadlessOptions or a
 * HeadlessOptionError carrying a message. The first table reads each option in both its --name
 * value and --name=value forms, with relative paths resolved against the working directory. The
 * second gives the exact message for each kind of bad line, from an unknown option to one given
 * twice.
 */
#include "runner/HeadlessOptions.h"

#include <gtest/gtest.h>

namespace velmarr::testing
{

namespace
{
    // Splits on single spaces with no quote characters, so test lines cannot hold paths with
    // spaces.
    juce::StringArray argumentsOf (const juce::String& line)
    {
        return juce::StringArray::fromTokens (line, " ", "");
    }

    // Relative file arguments are expected to resolve against the current working directory.
    juce::File here (const juce::String& path) { return juce::File::getCurrentWorkingDirectory().getChildFile (path); }
}

TEST (HeadlessOptions, ReadsEachOptionInBothForms)
{
    struct Case
    {
        const char* line;
        juce::File settings, preset;
        std::optional<juce::String> folder;
        bool list, save, help;
        // Given a default so the rows before the last can leave it out.
        bool setlist = false;
    };

    // The --preset=/p/a=b.velmarr case shows that the value is everything after the first equals
    // sign. An empty line gives all defaults.
    const Case cases[] = {
        { "", {}, {}, {}, false, false, false },
        { "--settings /etc/velmarr.xml", juce::File ("/etc/velmarr.xml"), {}, {}, false, false, false },
        { "--settings=rig.xml --save-settings", here ("rig.xml"), {}, {}, false, true, false },
        { "--preset show.velmarr --virtual-midi=midi", {}, here ("show.velmarr"), juce::String ("midi"), false, false, false },
        { "--virtual-midi /tmp/midi --list-devices", {}, {}, juce::String ("/tmp/midi"), true, false, false },
        { "--preset=/p/a=b.velmarr", {}, juce::File ("/p/a=b.velmarr"), {}, false, false, false },
        { "--help", {}, {}, {}, false, false, true },
        { "--setlist --save-settings", {}, {}, {}, false, true, false, true },
    };

    for (const auto& c : cases)
    {
        const auto parsed = parseHeadlessOptions (argumentsOf (c.line));
        const auto* options = std::get_if<HeadlessOptions> (&parsed);
        // gtest evaluates the streamed message only when the assertion fails, which is when the
        // variant holds the error.
        ASSERT_NE (options, nullptr) << c.line << ": " << std::get<HeadlessOptionError> (parsed).message;
        EXPECT_EQ (options->settingsFile, c.settings) << c.line;
        EXPECT_EQ (options->presetFile, c.preset) << c.line;
        EXPECT_EQ (options->virtualMidiFolder, c.folder) << c.line;
        EXPECT_EQ (options->listDevices, c.list) << c.line;
        EXPECT_EQ (options->saveSettings, c.save) << c.line;
        EXPECT_EQ (options->help, c.help) << c.line;
        EXPECT_EQ (options->setlist, c.setlist) << c.line;
    }
}

TEST (HeadlessOptions, SaysWhatIsWrongWithACommandLine)
{
    // --settings followed by another option shows the next option is not taken as the file, and
    // --preset= shows that an empty value counts as missing.
    const std::pair<const char*, const char*> cases[] = {
        { "--verbose", "unknown option --verbose (see --help)" },
        { "show.velmarr", "unexpected argument \"show.velmarr\" (options start with --; see --help)" },
        { "--settings", "--settings needs a file, e.g. --settings=/path/to/file" },
        { "--settings --save-settings", "--settings needs a file, e.g. --settings=/path/to/file" },
        { "--preset=", "--preset needs a file, e.g. --preset=/path/to/file" },
        { "--virtual-midi", "--virtual-midi needs a folder, e.g. --virtual-midi=/path/to/folder" },
        { "--list-devices=yes", "--list-devices takes no value" },
        { "--preset a --preset=b", "--preset is given twice" },
    };

    for (const auto& [line, message] : cases)
    {
        const auto parsed = parseHeadlessOptions (argumentsOf (line));
        const auto* error = std::get_if<HeadlessOptionError> (&parsed);
        ASSERT_NE (error, nullptr) << line;
        EXPECT_EQ (error->message, message) << line;
    }
}

} // namespace velmarr::testing
