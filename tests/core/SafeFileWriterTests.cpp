/*
 * Checks the guarded text readers and the file writer of the persistence layer. parseIntegerText
 * is held to atoi-style reading with clamping to the int range. parseXmlText must return null for
 * a DOCTYPE, for nesting that is too deep, for malformed markup, for too many distinct names and
 * for values with too many references, yet still parse ordinary documents, including bytes that
 * are not UTF-8, which it reads as Latin-1. writeFileSafely takes a callback that fills an output
 * stream, and the target must change only when that callback returns true, with no other file left
 * in the folder.
 */
#include "PersistenceTestSupport.h"
#include "persistence/SafeFileWriter.h"
#include "persistence/XmlFileHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace velmarr
{
namespace
{

// Leading white space is skipped, one sign is allowed, and digits are read up to the first
// non-digit. So "3abc" gives 3, "1.9" gives 1 and "0x1F" stops at the x and gives 0. Values past
// the int range clamp instead of wrapping, so twenty-three nines give the int maximum.
TEST (IntegerText, FollowsAtoiRulesAndSaturates)
{
    struct Case
    {
        const char* text;
        int expected;
    };

    // A sign must stand directly before a digit: "--5", "+-5" and "- 5" all give 0, as do a lone
    // "-" and empty text.
    const Case cases[] = {
        { "42", 42 },          { "  \t\r\n-17", -17 }, { "+8", 8 },     { "3abc", 3 },
        { "abc", 0 },          { "", 0 },              { "-", 0 },      { "--5", 0 },
        { "+-5", 0 },          { "1.9", 1 },           { "0x1F", 0 },   { "007", 7 },
        { "- 5", 0 },          { "\xc2\xa0" "5", 0 },  // a no-break space is not white space for atoi
        { "2147483647", std::numeric_limits<int>::max() },
        { "-2147483648", std::numeric_limits<int>::min() },
        { "99999999999999999999999", std::numeric_limits<int>::max() },
        { "-99999999999999999999999", std::numeric_limits<int>::min() },
    };

    // The streamed text puts the failing input into the test output.
    for (const auto& c : cases)
        EXPECT_EQ (parseIntegerText (juce::String::fromUTF8 (c.text)), c.expected) << '"' << c.text << '"';
}

TEST (XmlText, RefusesDoctypeAndRunawayNestingButParsesOrdinaryDocuments)
{
    // A prolog, a comment with unclosed tags, an escaped attribute value and a CDATA section
    // holding tags must all pass, since none of them opens an element.
    EXPECT_NE (parseXmlText ("<?xml version=\"1.0\"?>\r\n<!-- <a><a><a> -->\r\n<Root a=\"&lt;x&gt;\"><![CDATA[<b><b>]]><Child/></Root>"),
               nullptr);

    // A processing instruction followed by text inside an element makes the parser loop forever;
    // in the prolog it is harmless.
    EXPECT_EQ (parseXmlText ("<Root><?x?>t</Root>"), nullptr);
    // Text after a processing instruction inside an element is refused even when a child element
    // and white space come between them.
    EXPECT_EQ (parseXmlText ("<Root><Child/>  <?x y?>  text</Root>"), nullptr);
    // Two processing instructions in the prolog still parse.
    EXPECT_NE (parseXmlText ("<?xml version=\"1.0\"?><?other?>\r\n<Root/>"), nullptr);

    // Entities declared in a DTD cost a search through the whole DTD per reference.
    EXPECT_EQ (parseXmlText ("<!DOCTYPE r [<!ENTITY a \"<x>&a;</x>\">]><r>&a;</r>"), nullptr);
    // DOCTYPE is matched regardless of letter case and is refused even without an internal subset.
    EXPECT_EQ (parseXmlText ("<!doctype r><r/>"), nullptr);

    // Builds depth opening tags followed by depth closing tags, each tag holding a quoted '>' in
    // its attribute; at depth 2 the text is <a x='>'><a x='>'></a></a>.
    const auto nested = [] (int depth)
    {
        return juce::String::repeatedString ("<a x='>'>", depth) + juce::String::repeatedString ("</a>", depth);
    };

    EXPECT_EQ (parseXmlText (nested (100000)), nullptr); // the parser itself runs out of stack on this
    // This is the boundary: exactly maximumXmlNestingDepth levels parse (next lines), and one
    // level more is refused.
    EXPECT_EQ (parseXmlText (nested (maximumXmlNestingDepth + 1)), nullptr);
    const auto limit = nested (maximumXmlNestingDepth);
    EXPECT_NE (parseXmlText (limit), nullptr);
}

// Refused are empty text, text before the root, unclosed or mismatched tags, white space after '<'
// or inside '/>', unquoted or valueless attributes, attributes with no space between them, a bare
// '&', empty or oversized character references, a declaration inside an element, an unclosed
// comment, a '<!-->' that does not close, and names with characters outside ASCII.
TEST (XmlText, PassesOnlyWellFormedMarkup)
{
    // The parser's recovery from malformed markup is where it loses its way, so malformed text is refused.
    const char* refused[] = {
        "",
        "text before <Root/>",
        "<Root",
        "<Root>",
        "<Root><Child></Root>",
        "< Root/>",
        "<Root / >",
        "<Root x=1/>",
        "<Root x/>",
        "<Root x='1'y='2'/>",
        "<Root x='1/>",
        "<Root x='a & b'/>",
        "<Root x='&#;'/>",
        "<Root x='&#x123456789;'/>",
        "<Root x='&#1234567890123;'/>",
        "<Root>a & b</Root>",
        "<Root>&amp</Root>",
        "<Root><!ELEMENT x></Root>",
        "<Root><!-- open</Root>",
        "<!--> <Root/> -->",
        "<Root>Ã¤<Ã¤/></Root>",
        "<RÃ¤/>",
    };

    for (const auto* text : refused)
        EXPECT_EQ (parseXmlText (juce::String::fromUTF8 (text)), nullptr) << text;

    // Still accepted are white space around '=', both quote kinds, named, decimal and hex
    // references, an unknown entity, non-ASCII content, anything after the root's end tag, end
    // tags hidden in CDATA or comments, '<' in a value, and names with dots, hyphens, underscores
    // and colons.
    const char* accepted[] = {
        "<Root/>",
        "  <!-- c --><?pi x?>\r\n<Root/>",
        "<Root x = 'y' z=\"&quot;'\">t&amp;&AMP;&#65;&#x42;&unknown;<b/>\xc3\xa4</Root>trailing <junk",
        "<Root><![CDATA[</Root>]]><!-- </Root> --></Root>",
        "<Root a='<b>'/>",
        "<r.a-b_c:d/>",
    };

    for (const auto* text : accepted)
        EXPECT_NE (parseXmlText (juce::String::fromUTF8 (text)), nullptr) << text;

    // &quot; becomes a double quote next to the literal single quote, while &#65; and &#x42;
    // become A and B, so the sub text is "t&AB".
    const auto xml = parseXmlText ("<Root x = 'y' z=\"&quot;'\">t&amp;&#65;&#x42;<b/></Root>");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("z"), "\"'");
    EXPECT_EQ (xml->getAllSubText(), "t&AB");
}

// Bytes turned into a string by createStringFromData that are not valid UTF-8 must come out with
// each high byte as one Latin-1 character, equal to the same text written properly in UTF-8.
TEST (XmlText, ReadsTextThatIsNotUtf8AsLatin1)
{
    const auto parse = [] (const char* bytes)
    {
        return parseXmlText (juce::String::createStringFromData (bytes, (int) std::strlen (bytes)));
    };

    // Broken sequences, including some the framework's own UTF-8 test lets through.
    for (const auto* bytes : { "<Root x=\"Kl\xe4vier\" y=\"\xd6\xd6\xd6\"/>", "<Root y=\"\xd6\xd6\xd6\" x=\"Kl\xe4vier\"/>" })
    {
        // Both attribute orders are tried, so the outcome must not depend on which broken value
        // comes first.
        const auto xml = parse (bytes);
        ASSERT_NE (xml, nullptr) << bytes;
        EXPECT_EQ (xml->getStringAttribute ("x"), juce::String::fromUTF8 ("Kl\xc3\xa4vier"));
        EXPECT_EQ (xml->getStringAttribute ("y"), juce::String::fromUTF8 ("\xc3\x96\xc3\x96\xc3\x96"));
    }

    // Proper UTF-8 stays as it is.
    const auto xml = parse ("<Root x=\"Kl\xc3\xa4vier\"/>");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("x"), juce::String::fromUTF8 ("Kl\xc3\xa4vier"));
}

TEST (XmlText, RefusesDocumentsTheParserWouldTakeQuadraticTimeOn)
{
    // Every new element or attribute name goes into a sorted global pool.
    juce::MemoryOutputStream names;
    names << "<Root>";
    // The names unknown0, unknown1 and so on all differ, so each one enters the pool; one more
    // than maximumXmlNameCount is refused.
    for (int i = 0; i < maximumXmlNameCount + 1; ++i)
        names << "<unknown" << i << "/>";
    names << "</Root>";
    EXPECT_EQ (parseXmlText (names.toString()), nullptr);

    // Every entity reference in an attribute value rescans the value decoded so far.
    const auto manyEntities = "<Root signature='" + juce::String::repeatedString ("&amp;", 200000) + "'/>";
    // 200000 references in a single value are more than the parser accepts.
    EXPECT_EQ (parseXmlText (manyEntities), nullptr);

    // What real files hold passes: escaped paths, long plain values, many elements of few names.
    const auto escapedPath = juce::String::repeatedString ("&#22826;&amp;", 500);
    // A plain value of three million characters with no references at all.
    const auto longValue = juce::String::repeatedString ("F0 ", 1000000);
    // 20000 elements that use only Root, Mapping and Output and four attribute names, so the name
    // pool stays small.
    const auto ordinary = "<Root path='" + escapedPath + "' signature='" + longValue + "'>"
                          + juce::String::repeatedString ("<Mapping row='1'><Output type='CC'/></Mapping>", 20000) + "</Root>";
    const auto xml = parseXmlText (ordinary);
    ASSERT_NE (xml, nullptr);
    // Each &#22826; decodes to the one character whose UTF-8 bytes are given here, so 500 repeats
    // of that character followed by '&' are expected.
    EXPECT_EQ (xml->getStringAttribute ("path"), juce::String::repeatedString (juce::String::fromUTF8 ("\xe5\xa4\xaa&"), 500));
    // Only the Mapping elements are direct children; each Output sits one level deeper.
    EXPECT_EQ (xml->getNumChildElements(), 20000);
}

// The callback writes part of the text and returns false, so the old content must survive and
// nothing partial may stay beside it.
TEST (SafeFileWriter, FailedContentLeavesPreviousFileAndNoTemporaryFile)
{
    testing::TemporaryFolder temp;
    const auto target = temp.file ("settings.xml");
    ASSERT_TRUE (target.replaceWithText ("previous"));

    const auto result = writeFileSafely (target, [] (juce::OutputStream& out)
    {
        out << "half of the new cont"; // then the writer gives up, as if interrupted
        return false;
    });

    EXPECT_FALSE (result);
    EXPECT_EQ (testing::readText (target), "previous");
    // otherFilesIn lists every folder entry except settings.xml, and the streamed list names any
    // leftover in the failure message.
    EXPECT_TRUE (testing::otherFilesIn (temp.folder, { "settings.xml" }).isEmpty())
        << testing::otherFilesIn (temp.folder, { "settings.xml" }).joinIntoString (", ");
}

TEST (SafeFileWriter, ReplacesTheFileWhenComplete)
{
    testing::TemporaryFolder temp;
    const auto target = temp.file ("settings.xml");
    // The old content is longer than the new, so any tail of it left in the file would show up in
    // the comparison.
    ASSERT_TRUE (target.replaceWithText ("a much longer previous content than the new one"));

    // writeText's success flag becomes the callback's result.
    EXPECT_TRUE (writeFileSafely (target, [] (juce::OutputStream& out) { return out.writeText ("new", false, false, nullptr); }));
    EXPECT_EQ (testing::readText (target), "new");
    EXPECT_TRUE (testing::otherFilesIn (temp.folder, { "settings.xml" }).isEmpty());
}

// A default File, an existing folder (empty or not) and a path whose parent folder is missing must
// all fail.
TEST (SafeFileWriter, RefusesTargetsThatCannotBeFiles)
{
    testing::TemporaryFolder temp;
    ASSERT_TRUE (temp.file ("folder").createDirectory());
    ASSERT_TRUE (temp.file ("folder/inside.txt").replaceWithText ("kept"));
    ASSERT_TRUE (temp.file ("empty folder").createDirectory());

    const auto write = [] (const juce::File& f) { return writeFileSafely (f, [] (juce::OutputStream& out) { return out.writeText ("x", false, false, nullptr); }); };

    EXPECT_FALSE (write (juce::File()));
    EXPECT_FALSE (write (temp.file ("folder")));
    EXPECT_FALSE (write (temp.file ("empty folder")));
    EXPECT_FALSE (write (temp.file ("missing/file.txt")));
    // A failure leaves the folders as they were and creates no missing parent folder.
    EXPECT_TRUE (temp.file ("empty folder").isDirectory());
    EXPECT_EQ (testing::readText (temp.file ("folder/inside.txt")), "kept");
    EXPECT_FALSE (temp.file ("missing").exists());
}

} // namespace
} // namespace velmarr
