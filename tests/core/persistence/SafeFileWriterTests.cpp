/*
 * Tests the persistence helpers that read and write settings files. parseIntegerText reads numbers
 * by atoi rules and saturates them to the int range. The XML readers parseXmlText, parseXmlData
 * and parseXmlFile either give a document, whose root the tests name, or null, including for input
 * that is very deep, very long, repetitive or not UTF-8. writeFileSafely hands a stream to a
 * callback and replaces the target only when the callback returns true. The writer tests check the
 * target's content and every other entry left in the folder after each call, using the
 * temporary-folder and file helpers from the test support header.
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

    // Each case traces atoi: skip leading white space, take at most one sign, then read digits up
    // to the first non-digit. So "3abc" gives 3, "1.9" gives 1, and "0x1F" stops at the x after
    // its 0. A second sign, or a space after the sign, leaves no digits and gives 0. Values
    // outside the int range clamp to its ends instead of wrapping.
    TEST (IntegerText, FollowsAtoiRulesAndSaturates)
    {
        struct Case
        {
            const char* text;
            int expected;
        };

        const Case cases[] = {
            { "42", 42 },
            { "  \t\r\n-17", -17 },
            { "+8", 8 },
            { "3abc", 3 },
            { "abc", 0 },
            { "", 0 },
            { "-", 0 },
            { "--5", 0 },
            { "+-5", 0 },
            { "1.9", 1 },
            { "0x1F", 0 },
            { "007", 7 },
            { "- 5", 0 },
            { "\xc2\xa0"
              "5",
              0 }, // a no-break space is not white space for atoi
            { "2147483647", std::numeric_limits<int>::max() },
            { "-2147483648", std::numeric_limits<int>::min() },
            { "99999999999999999999999", std::numeric_limits<int>::max() },
            { "-99999999999999999999999", std::numeric_limits<int>::min() },
        };

        // The case text is streamed after a failure so the message names the input that failed.
        for (const auto& c : cases)
            EXPECT_EQ (parseIntegerText (juce::String::fromUTF8 (c.text)), c.expected) << '"' << c.text << '"';
    }

    // Returns a sentinel string when parsing failed, so a comparison reports a plain mismatch
    // instead of dereferencing a null document.
    juce::String rootAttribute (const std::unique_ptr<pugi::xml_document>& document, const char* name)
    {
        return document == nullptr ? juce::String ("<no document>") : readStringAttribute (document->document_element(), name);
    }

    TEST (XmlText, ParsesOrdinaryDocumentsAndIgnoresWhatFollowsTheRoot)
    {
        struct Case
        {
            const char* text;
            const char* root;
        };
        // Each text must give a document whose root has the given name. An XML declaration,
        // comments and processing instructions may come before the root. Markup inside CDATA,
        // comments and quoted values is not read as tags. Names may hold dots, hyphens,
        // underscores, colons and non-ASCII bytes. Nothing after the root's end is read, however
        // broken.
        const Case accepted[] = {
            { "<Root/>", "Root" },
            { "  <!-- c --><?pi x?>\r\n<Root/>", "Root" },
            { "<?xml version=\"1.0\"?>\r\n<!-- <a><a><a> -->\r\n<Root a=\"&lt;x&gt;\"><![CDATA[<b><b>]]><Child/></Root>", "Root" },
            { "<Root><![CDATA[</Root>]]><!-- </Root> --></Root>", "Root" },
            { "<Root a='<b>'/>", "Root" },
            { "<r.a-b_c:d/>", "r.a-b_c:d" },
            { "<R\xc3\xa4/>", "R\xc3\xa4" },
            { "<Root/>trailing <junk", "Root" },
            { "<Root/></Other>", "Root" },
            { "<Root/>< x", "Root" },
            { "<Root/><!-- open", "Root" },
            { "<First><Child/></First><Second><Broken</Second>", "First" },
        };

        for (const auto& c : accepted)
        {
            const auto document = parseXmlText (juce::String::fromUTF8 (c.text));
            ASSERT_NE (document, nullptr) << c.text;
            EXPECT_STREQ (document->document_element().name(), c.root) << c.text;
        }

        // Spaces around the equals sign and either quote are allowed, and the predefined entities
        // and decimal and hexadecimal character references are replaced.
        const auto document = parseXmlText ("<Root x = 'y' z=\"&quot;'\" p=\"&lt;&gt;&amp;&apos;&#228;&#x42;\r\n\t\"/>");
        EXPECT_EQ (rootAttribute (document, "x"), "y");
        EXPECT_EQ (rootAttribute (document, "z"), "\"'");
        EXPECT_EQ (rootAttribute (document, "p"), juce::String::fromUTF8 ("<>&'\xc3\xa4"
                                                                          "B\r\n\t")); // white space kept as written
    }

    TEST (XmlText, RefusesTextWithoutACompleteRootElement)
    {
        // Each text here must give null: no root, an unclosed or mismatched element, white space
        // right after '<' or between '/' and '>', an unquoted or missing value, attributes with no
        // space between them, or an unclosed quote. Also refused are a declaration inside an
        // element, a comment still open when the root should end, and a comment begun by "<!-->"
        // that runs to the final "-->" and so leaves no root.
        const char* refused[] = {
            "",
            "<Root",
            "<Root>",
            "</Root>",
            "<Root><Child></Root>",
            "< Root/>",
            "<Root / >",
            "<Root x=1/>",
            "<Root x/>",
            "<Root x='1'y='2'/>",
            "<Root x='1/>",
            "<Root a='<' b=1/>",
            "<Root><!ELEMENT x></Root>",
            "<Root><!-- open</Root>",
            "<!--> <Root/> -->",
        };

        for (const auto* text : refused)
            EXPECT_EQ (parseXmlText (juce::String::fromUTF8 (text)), nullptr) << text;
    }

    TEST (XmlText, ReadsWhatBroughtTheFrameworkParserDownWithoutHarm)
    {
        // A processing instruction followed by text inside an element made the
        // framework's parser loop forever.
        const auto instruction = parseXmlText ("<Root><Child/>  <?x y?>  text<Other a='1'/></Root>");
        ASSERT_NE (instruction, nullptr);
        // Finding the element after the processing instruction and text shows parsing went on past
        // them; the lookup ignores case.
        EXPECT_TRUE (findFirstChildIgnoringCase (instruction->document_element(), "other"));

        // Entities a DOCTYPE declares are never expanded, however they nest.
        const auto laughs = parseXmlText ("<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                                          "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><r x=\"&c;\">&c;</r>");
        ASSERT_NE (laughs, nullptr);
        // The reference stays literal in the value, so the nested declarations are never
        // multiplied out.
        EXPECT_EQ (rootAttribute (laughs, "x"), "&c;");

        // Nesting far deeper than the framework's parser could recurse.
        constexpr int depth = 100000;
        // Each opening tag carries a quoted '>', so quotes must be tracked at every one of the
        // 100000 levels.
        const auto nested = parseXmlText (juce::String::repeatedString ("<a x='>'>", depth) + juce::String::repeatedString ("</a>", depth));
        ASSERT_NE (nested, nullptr);
        int levels = 0;
        // Walking first children from the root counts one level per nested element, so the whole
        // chain must have been kept.
        for (auto node = nested->document_element(); node; node = node.first_child())
            ++levels;
        EXPECT_EQ (levels, depth);

        // Many distinct names, and many entity references in one attribute value.
        juce::MemoryOutputStream names;
        names << "<Root>";
        for (int i = 0; i < 100000; ++i)
            names << "<unknown" << i << "/>";
        names << "<Last/></Root>";
        const auto manyNames = parseXmlText (names.toString());
        ASSERT_NE (manyNames, nullptr);
        EXPECT_TRUE (findFirstChildIgnoringCase (manyNames->document_element(), "last"));

        // 200000 references in one value must decode to exactly as many ampersands.
        const auto manyEntities = parseXmlText ("<Root signature='" + juce::String::repeatedString ("&amp;", 200000) + "'/>");
        EXPECT_EQ (rootAttribute (manyEntities, "signature"), juce::String::repeatedString ("&", 200000));
    }

    TEST (XmlText, ReadsTextThatIsNotUtf8AsLatin1)
    {
        // parseXmlData takes raw bytes and a length, so the bytes reach the reader without first
        // being decoded as UTF-8.
        const auto parse = [] (const char* bytes) { return parseXmlData (bytes, std::strlen (bytes)); };

        // Broken sequences, including some the framework's own UTF-8 test lets through.
        for (const auto* bytes : { "<Root x=\"Kl\xe4vier\" y=\"\xd6\xd6\xd6\"/>", "<Root y=\"\xd6\xd6\xd6\" x=\"Kl\xe4vier\"/>" })
        {
            // Both attribute orders are tried, so the Latin-1 reading cannot depend on which
            // invalid sequence comes first.
            const auto document = parse (bytes);
            EXPECT_EQ (rootAttribute (document, "x"), juce::String::fromUTF8 ("Kl\xc3\xa4vier")) << bytes;
            EXPECT_EQ (rootAttribute (document, "y"), juce::String::fromUTF8 ("\xc3\x96\xc3\x96\xc3\x96")) << bytes;
        }

        // Proper UTF-8 stays as it is.
        EXPECT_EQ (rootAttribute (parse ("<Root x=\"Kl\xc3\xa4vier\"/>"), "x"), juce::String::fromUTF8 ("Kl\xc3\xa4vier"));
    }

    TEST (XmlText, ReadsLongValuesAndManyElementsInFull)
    {
        // Each of the 500 repeats holds a numeric character reference and an escaped ampersand,
        // and every repeat must be decoded.
        const auto escapedPath = juce::String::repeatedString ("&#22826;&amp;", 500);
        // Three characters times 1000000 gives a three-million-character value that must come back
        // unshortened.
        const auto longValue = juce::String::repeatedString ("F0 ", 1000000);
        const auto ordinary = "<Root path='" + escapedPath + "' signature='" + longValue + "'>"
                              + juce::String::repeatedString ("<Mapping row='1'><Output type='CC'/></Mapping>", 20000) + "</Root>";
        const auto document = parseXmlText (ordinary);
        ASSERT_NE (document, nullptr);
        EXPECT_EQ (rootAttribute (document, "path"), juce::String::repeatedString (juce::String::fromUTF8 ("\xe5\xa4\xaa&"), 500));
        EXPECT_EQ (rootAttribute (document, "signature"), longValue);

        int children = 0;
        // Tags are matched against upper-case MAPPING ignoring case, so each of the 20000 Mapping
        // elements must be kept and matched.
        for (auto child = document->document_element().first_child(); child; child = child.next_sibling())
            children += hasTagNameIgnoringCase (child, "MAPPING") ? 1 : 0;
        EXPECT_EQ (children, 20000);
    }

    TEST (XmlText, FilesBeyondTheSizeLimitAreNotRead)
    {
        testing::TemporaryFolder temp;
        const auto file = temp.file ("big.xml");

        // The file is deleted first so its size comes only from this write: the short document,
        // then one byte at size - 1, giving exactly size bytes.
        const auto writeWithSize = [&file] (juce::int64 size) {
            file.deleteFile();
            juce::FileOutputStream out (file);
            out << "<Root x='1'/>";
            out.setPosition (size - 1); // the gap reads as NUL bytes, and the text ends at the first
            out.writeByte (' ');
        };

        // A file of exactly maximumXmlFileBytes is still read and one byte more is refused, so the
        // limit is inclusive.
        writeWithSize (maximumXmlFileBytes);
        EXPECT_EQ (file.getSize(), maximumXmlFileBytes);
        EXPECT_NE (parseXmlFile (file), nullptr);

        writeWithSize (maximumXmlFileBytes + 1);
        EXPECT_EQ (file.getSize(), maximumXmlFileBytes + 1);
        EXPECT_EQ (parseXmlFile (file), nullptr);
    }

    TEST (SafeFileWriter, FailedContentLeavesPreviousFileAndNoTemporaryFile)
    {
        testing::TemporaryFolder temp;
        const auto target = temp.file ("settings.xml");
        ASSERT_TRUE (target.replaceWithText ("previous"));

        // The callback writes part of its content and returns false, which must count as failure
        // even though bytes reached the stream.
        const auto result = writeFileSafely (target, [] (juce::OutputStream& out) {
            out << "half of the new cont"; // then the writer gives up, as if interrupted
            return false;
        });

        EXPECT_FALSE (result);
        EXPECT_EQ (testing::readText (target), "previous");
        // otherFilesIn lists the folder's entries other than the named ones, so an empty list
        // means no temporary file was left; the list is printed on failure.
        EXPECT_TRUE (testing::otherFilesIn (temp.folder, { "settings.xml" }).isEmpty())
            << testing::otherFilesIn (temp.folder, { "settings.xml" }).joinIntoString (", ");
    }

    TEST (SafeFileWriter, ReplacesTheFileWhenComplete)
    {
        testing::TemporaryFolder temp;
        const auto target = temp.file ("settings.xml");
        // The old content is longer than the new, so any of its bytes left behind would show up if
        // the target were not fully replaced.
        ASSERT_TRUE (target.replaceWithText ("a much longer previous content than the new one"));

        EXPECT_TRUE (writeFileSafely (target, [] (juce::OutputStream& out) { return out.writeText ("new", false, false, nullptr); }));
        EXPECT_EQ (testing::readText (target), "new");
        EXPECT_TRUE (testing::otherFilesIn (temp.folder, { "settings.xml" }).isEmpty());
    }

    TEST (SafeFileWriter, NextSaveRemovesTemporaryFilesThatKilledSavesLeft)
    {
        testing::TemporaryFolder temp;
        const auto target = temp.file ("live.velmarr.xml");
        ASSERT_TRUE (target.replaceWithText ("previous"));

        // Named by the writer's own temporary-file scheme, as a save killed before
        // its clean-up leaves them.
        const auto leftover = juce::TemporaryFile (target, juce::TemporaryFile::useHiddenFile).getFile();
        // Names the next save must delete: the hidden name juce::TemporaryFile gives for this
        // target, and variants with other hexadecimal digits or with a numeric suffix after an
        // underscore.
        const juce::StringArray leftovers { leftover.getFileName(), ".live.velmarr_temp124378f8.xml",
                                            ".live.velmarr_temp1.xml", ".live.velmarr_tempdeadbeef2.xml",
                                            ".live.velmarr_temp1234_2.xml" };

        // Anything else stays, however close its name.
        const juce::StringArray others { "live.velmarr_temp124378f8.xml", ".live.velmarr_temp124378f8.xml.bak",
                                         ".live.velmarr_temp.xml", ".live.velmarr_tempXYZ.xml",
                                         ".live.velmarr_temp12G4.xml", ".live.velmarr_tempab_2.xml",
                                         ".LIVE.velmarr_temp124378f8.xml", ".other.velmarr_temp124378f8.xml",
                                         ".live.velmarr_temp124378f8.txt", ".live_temp124378f8.xml" };

        // Leftovers hold a cut-off document, as an interrupted save would write.
        for (const auto& name : leftovers)
            ASSERT_TRUE (temp.file (name).replaceWithText ("<VelmarrPreset><Mapping row=\"1\""));

        for (const auto& name : others)
            ASSERT_TRUE (temp.file (name).replaceWithText ("kept"));

        ASSERT_TRUE (temp.file (".live.velmarr_temp99.xml").createDirectory()); // not a file the writer made

        EXPECT_TRUE (writeFileSafely (target, [] (juce::OutputStream& out) { return out.writeText ("new", false, false, nullptr); }));
        EXPECT_EQ (testing::readText (target), "new");

        // After the save the folder must hold exactly the near-miss names, the target and the
        // directory.
        auto expected = others;
        expected.add (target.getFileName());
        expected.add (".live.velmarr_temp99.xml");
        EXPECT_TRUE (testing::otherFilesIn (temp.folder, expected).isEmpty())
            << testing::otherFilesIn (temp.folder, expected).joinIntoString (", ");

        // Near-miss files keep their content, so they were neither deleted nor rewritten.
        for (const auto& name : others)
            EXPECT_EQ (testing::readText (temp.file (name)), "kept") << name;
    }

    TEST (SafeFileWriter, RefusesTargetsThatCannotBeFiles)
    {
        testing::TemporaryFolder temp;
        ASSERT_TRUE (temp.file ("folder").createDirectory());
        ASSERT_TRUE (temp.file ("folder/inside.txt").replaceWithText ("kept"));
        ASSERT_TRUE (temp.file ("empty folder").createDirectory());

        // Every target gets the same one-character writer, so any false result comes from the
        // target alone.
        const auto write = [] (const juce::File& f) { return writeFileSafely (f, [] (juce::OutputStream& out) { return out.writeText ("x", false, false, nullptr); }); };

        // A default juce::File has no path. An existing directory, empty or not, and a file under
        // a missing folder are refused too.
        EXPECT_FALSE (write (juce::File()));
        EXPECT_FALSE (write (temp.file ("folder")));
        EXPECT_FALSE (write (temp.file ("empty folder")));
        EXPECT_FALSE (write (temp.file ("missing/file.txt")));
        // The refused calls must leave the folders as they were and must not create the missing
        // parent.
        EXPECT_TRUE (temp.file ("empty folder").isDirectory());
        EXPECT_EQ (testing::readText (temp.file ("folder/inside.txt")), "kept");
        EXPECT_FALSE (temp.file ("missing").exists());
    }

} // namespace
} // namespace velmarr
