/*
 * Checks the version text helpers: parsing dotted numbers, comparing versions as numbers, and
 * taking the first non-blank line of a text.
 */
#include "update/VersionNumber.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
using namespace velmarr;

TEST (VersionFunctions, ParseVersionSplitsAtDotsAndRefusesAnythingButDigits)
{
    struct Case
    {
        const char* text;
        bool valid;
        std::vector<int> numbers;
    };

    // Spaces around numbers are dropped, empty positions between dots are skipped, leading zeros
    // are ignored, and an overlong number saturates at the int maximum. Letters, signs, inner
    // spaces, or nothing but dots and spaces make the text invalid.
    for (const auto& c : std::initializer_list<Case> {
             { "1.2.0", true, { 1, 2, 0 } },
             { "  1 . 10  ", true, { 1, 10 } },
             { "1..2", true, { 1, 2 } },
             { "007", true, { 7 } },
             { "99999999999.1", true, { std::numeric_limits<int>::max(), 1 } },
             { "", false, {} },
             { " . . ", false, {} },
             { "v1.2.0", false, {} },
             { "1.2.0-beta", false, {} },
             { "1.x", false, {} },
             { "-1.2", false, {} },
             { "1.2 0", false, {} } })
    {
        // Prefilled with 42, so a valid parse must replace the old content and leave exactly the
        // parsed numbers.
        juce::Array<int> numbers { 42 };
        EXPECT_EQ (parseVersion (c.text, numbers), c.valid) << c.text;

        if (c.valid)
        {
            EXPECT_EQ (std::vector<int> (numbers.begin(), numbers.end()), c.numbers) << c.text;
        }
    }
}

TEST (VersionFunctions, NewerComparesNumberByNumberWithMissingPositionsAsZero)
{
    struct Case
    {
        const char* current;
        const char* candidate;
        bool newer;
    };

    // If either version fails to parse, the candidate is not newer. Otherwise positions are
    // compared as numbers, with missing ones taken as 0, so 1.1 equals 1.1.0 and 1..2 reads as
    // 1.2.
    for (const auto& c : std::initializer_list<Case> {
             { "1.1.0", "1.2.0", true },
             { "1.1.0", "1.1", false },
             { "1.1.0", "1.1.0.0", false },
             { "1.1.0", "1.1.0.1", true },
             { "1.1.0", "1.10", true }, // numbers, not text
             { "1.1.0", "1.9", true },
             { "1.1.0", "1.0.9", false },
             { "1.1.0", "0.99", false },
             { "1.1.0", "2", true },
             { "1.1.0", "1..2", true },
             { "1.1.0", " 1.2.0 ", true },
             { "1.1.0", "v1.2.0", false },
             { "1.1.0", "1.2.0-beta", false },
             { "1.1.0", "1.x", false },
             { "1.1.0", "", false },
             { "", "1.2.0", false },
             { "1.10", "1.9", false } })
    {
        EXPECT_EQ (isNewerVersion (c.current, c.candidate), c.newer) << c.current << " -> " << c.candidate;
    }
}

TEST (VersionFunctions, FirstNonEmptyLineSkipsBlankLinesAndTrims)
{
    struct Case
    {
        const char* text;
        const char* line;
    };

    // Spaces, tabs and carriage returns count as blank and are trimmed. Only the first non-blank
    // line is returned, and text with none gives the empty string.
    for (const auto& c : std::initializer_list<Case> {
             { "1.2.0", "1.2.0" },
             { "\n\n   1.2.0  \n", "1.2.0" },
             { "\r\n \t \r\n1.2.0\r\n", "1.2.0" },
             { "1.0.0\n2.0.0", "1.0.0" },
             { "", "" },
             { " \n\t\n", "" } })
    {
        EXPECT_EQ (firstNonEmptyLine (c.text), juce::String (c.line)) << c.text;
    }
}

} // namespace
