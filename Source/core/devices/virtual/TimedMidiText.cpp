#include "devices/virtual/TimedMidiText.h"

#include "persistence/RegularFile.h"

#include <optional>

namespace velmarr
{

namespace
{
    bool isTime (const juce::String& token)
    {
        int digits = 0, points = 0;

        for (auto c : token)
        {
            if (c >= '0' && c <= '9')
                ++digits;
            else if (c == '.')
                ++points;
            else
                return false;
        }

        return digits > 0 && points <= 1;
    }

    std::optional<juce::uint8> parseHexByte (const juce::String& token)
    {
        if (token.length() < 1 || token.length() > 2 || ! token.containsOnly ("0123456789abcdefABCDEF"))
            return std::nullopt;

        return (juce::uint8) token.getHexValue32();
    }

    /** Bytes that can never appear in the text: control characters other than
        the tab, and, outside comments, anything beyond ASCII.
    */
    bool isForeignByte (juce::uint8 byte, bool inComment)
    {
        return (byte < 0x20 && byte != '\t') || byte == 0x7F || (byte >= 0x80 && ! inComment);
    }

    ReplayParseResult parseTimedMidiData (const char* data, size_t size, const juce::String& sourceName)
    {
        ReplayParseResult result;

        auto fail = [&] (int lineIndex, const juce::String& what) {
            result.entries.clear();
            result.error = sourceName + ":" + juce::String (lineIndex + 1) + ": " + what;
            return result;
        };

        size_t position = 0;

        if (size >= 3 && (juce::uint8) data[0] == 0xEF && (juce::uint8) data[1] == 0xBB && (juce::uint8) data[2] == 0xBF)
            position = 3; // a UTF-8 byte-order mark, as editors on Windows write it

        for (int i = 0; position < size; ++i)
        {
            // A line ends at "\n", "\r\n" or a lone "\r".
            const auto lineStart = position;

            while (position < size && data[position] != '\n' && data[position] != '\r')
                ++position;

            const auto lineEnd = position;

            if (position < size && data[position++] == '\r' && position < size && data[position] == '\n')
                ++position;

            // Every byte is checked, comments included, so that nothing the
            // format does not know (a NUL above all) can hide in a line.
            auto contentEnd = lineEnd;

            for (auto p = lineStart; p < lineEnd; ++p)
            {
                const auto byte = (juce::uint8) data[p];
                const auto inComment = contentEnd != lineEnd;

                if (byte == '#' && ! inComment)
                    contentEnd = p;
                else if (isForeignByte (byte, inComment))
                    return fail (i, "unexpected character 0x" + juce::String::toHexString (byte).paddedLeft ('0', 2).toUpperCase()
                                        + " in column " + juce::String ((int) (p - lineStart) + 1));
            }

            const auto line = juce::String (data + lineStart, contentEnd - lineStart).trim(); // ASCII, as checked

            if (line.isEmpty())
                continue;

            const auto tokens = juce::StringArray::fromTokens (line, " \t", "");

            if (! isTime (tokens[0]))
                return fail (i, "expected a time in milliseconds, found \"" + tokens[0] + "\"");

            TimedMidiBytes entry;
            entry.timeMs = tokens[0].getDoubleValue();

            if (! result.entries.empty() && entry.timeMs < result.entries.back().timeMs)
                return fail (i, "time " + tokens[0] + " is earlier than the line before");

            for (int t = 1; t < tokens.size(); ++t)
            {
                if (tokens[t].isEmpty())
                    continue;

                const auto byte = parseHexByte (tokens[t]);

                if (! byte.has_value())
                    return fail (i, "expected a byte as hex digits 00 to FF, found \"" + tokens[t] + "\"");

                entry.bytes.push_back (*byte);
            }

            if (entry.bytes.empty())
                return fail (i, "no bytes after the time");

            result.entries.push_back (std::move (entry));
        }

        return result;
    }
} // namespace

ReplayParseResult parseTimedMidiText (const juce::String& text, const juce::String& sourceName)
{
    return parseTimedMidiData (text.toRawUTF8(), text.getNumBytesAsUTF8(), sourceName);
}

ReplayParseResult parseTimedMidiFile (const juce::File& file)
{
    juce::MemoryBlock data;

    if (const auto read = readRegularFile (file, maximumReplayFileBytes, data); read.failed())
    {
        ReplayParseResult result;
        result.error = file.getFullPathName() + ": " + read.getErrorMessage();
        result.unreadable = true;
        return result;
    }

    // The bytes themselves, not a string made of them: a string would end at
    // the first NUL and silently drop the rest of the file.
    return parseTimedMidiData (static_cast<const char*> (data.getData()), data.getSize(), file.getFullPathName());
}

juce::String formatTimedMidiLine (double timeMs, const juce::uint8* data, int size)
{
    juce::String line (timeMs, 3);

    for (int i = 0; i < size; ++i)
        line << ' ' << juce::String::toHexString (data[i]).paddedLeft ('0', 2).toUpperCase();

    return line;
}

} // namespace velmarr
