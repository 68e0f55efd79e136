/*
 * Reads dotted decimal version numbers and compares them position by position, with missing
 * positions counting as zero.
 */
#include "update/VersionNumber.h"

#include <limits>

namespace velmarr
{

namespace
{
    /** The value of a string of decimal digits; a value too big for an int counts as the largest int. */
    int decimalValueSaturated (const juce::String& digits)
    {
        constexpr auto limit = std::numeric_limits<int>::max();
        int value = 0;

        for (auto c : digits)
        {
            const auto digit = (int) (c - '0');

            // The check comes before the multiplication, so nothing overflows. With value
            // 214748364, digit 8 gives (2147483647 - 8) / 10 = 214748363, which is below value, so
            // the limit is returned. Digit 7 gives 214748364, which fits exactly.
            if (value > (limit - digit) / 10)
                return limit;

            value = value * 10 + digit;
        }

        return value;
    }
} // namespace

juce::String getRunningVersion()
{
    return JUCE_APPLICATION_VERSION_STRING;
}

bool parseVersion (const juce::String& text, juce::Array<int>& numbers)
{
    juce::StringArray tokens;
    tokens.addTokens (text.trim(), ".", {});
    tokens.trim();
    // Empty parts are dropped, so "1..2" reads as 1, 2. A part with any non-digit fails the whole
    // text.
    tokens.removeEmptyStrings();

    if (tokens.isEmpty())
        return false;

    juce::Array<int> parsed;

    for (auto& token : tokens)
    {
        if (! token.containsOnly ("0123456789"))
            return false;

        parsed.add (decimalValueSaturated (token));
    }

    // numbers is written only on success, so a failed parse leaves it unchanged.
    numbers = parsed;
    return true;
}

bool isNewerVersion (const juce::String& current, const juce::String& candidate)
{
    juce::Array<int> currentNumbers, candidateNumbers;

    if (! parseVersion (current, currentNumbers) || ! parseVersion (candidate, candidateNumbers))
        return false;

    const auto positions = juce::jmax (currentNumbers.size(), candidateNumbers.size());

    for (int i = 0; i < positions; ++i)
    {
        const auto a = currentNumbers[i]; // 0 beyond the end
        const auto b = candidateNumbers[i];

        if (a != b)
            return a < b;
    }

    // So "1.2" against "1.2.0" is not newer, while against "1.2.1" it is. If either side fails to
    // parse, the candidate is never newer.
    return false;
}

juce::String firstNonEmptyLine (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text);

    for (auto& line : lines)
        if (line.trim().isNotEmpty())
            return line.trim();

    return {};
}

} // namespace velmarr
