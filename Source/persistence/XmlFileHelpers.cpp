#include "persistence/XmlFileHelpers.h"

#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_set>

namespace velmarr
{

namespace
{
    bool isAtoiSpace (juce::juce_wchar c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    /** True when every multi-byte sequence has the continuation bytes its
        lead byte announces. The framework's own test lets some broken
        sequences through, and its character pointers then disagree about
        where characters end, which can carry the parser past the end of the
        text.
    */
    bool hasWellFormedUtf8 (const char* text) noexcept
    {
        for (auto* p = reinterpret_cast<const unsigned char*> (text); *p != 0;)
        {
            const auto lead = *p++;
            int extra = 0;

            if (lead < 0x80)
                continue;

            if (lead >= 0xc2 && lead <= 0xdf)
                extra = 1;
            else if (lead >= 0xe0 && lead <= 0xef)
                extra = 2;
            else if (lead >= 0xf0 && lead <= 0xf4)
                extra = 3;
            else
                return false;

            for (; extra > 0; --extra, ++p)
                if ((*p & 0xc0) != 0x80)
                    return false;
        }

        return true;
    }

    /** Reads each byte as one Latin-1 character: the lenient reading of a
        file that is not UTF-8 after all.
    */
    juce::String fromLatin1 (const char* text)
    {
        juce::MemoryOutputStream utf8;

        for (auto* p = reinterpret_cast<const unsigned char*> (text); *p != 0; ++p)
            utf8.appendUTF8Char ((juce::juce_wchar) *p);

        return utf8.toUTF8();
    }

    /** A strict check of the markup, made before the framework's parser sees
        the text. The parser recovers from malformed markup in ways that can
        loop forever (a processing instruction followed by text inside an
        element) or lose track of where values and tags end, and it recurses
        once per nesting level. So a document is passed on only when it is
        well-formed in the simple form Velmarr's files have, and within limits
        that keep the parser's time linear and its stack small:

        - a prolog of white space, processing instructions and comments only
          (no DOCTYPE: declared entities cost a search of the whole
          declaration per reference);
        - names of ASCII letters, digits, '_', '-', ':' and '.'; at most
          maximumXmlNameCount distinct element and attribute names (each new
          name costs the framework's string pool time proportional to its size);
        - attributes written name="value" or name='value';
        - entity references of the form &name;, &#digits; or &#xhex;, and in
          one attribute value no more references times length than a budget
          (each reference appends to the value by scanning it from the start);
        - inside elements only text, elements, comments and CDATA sections;
        - at most maximumXmlNestingDepth levels of nesting.

        Whatever follows the root element is ignored, as the parser does.
    */
    class MarkupCheck
    {
    public:
        explicit MarkupCheck (const juce::String& text)
            : p (text.toRawUTF8()), end (p + std::strlen (p))
        {
        }

        bool isAcceptable()
        {
            if (! skipProlog())
                return false;

            int depth = 0;

            do
            {
                if (! readStartTag (depth))
                    return false;

                while (depth > 0)
                {
                    if (! skipText())
                        return false;

                    if (startsWith ("</"))
                    {
                        if (! skipSection ("</", ">"))
                            return false;

                        --depth;
                    }
                    else if (startsWith ("<!--"))
                    {
                        if (! skipSection ("<!--", "-->"))
                            return false;
                    }
                    else if (startsWith ("<![CDATA["))
                    {
                        if (! skipSection ("<![CDATA[", "]]>"))
                            return false;
                    }
                    else
                    {
                        break; // a child element, or something refused below
                    }
                }
            }
            while (depth > 0);

            return true;
        }

    private:
        static constexpr juce::int64 attributeEntityBudget = (juce::int64) 1 << 30;

        const char* p;
        const char* const end;
        std::unordered_set<std::string_view> names;

        static bool isWhiteSpace (char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

        static bool isNameChar (char c) noexcept
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                   || c == '_' || c == '-' || c == ':' || c == '.';
        }

        bool startsWith (const char* prefix) const noexcept
        {
            const auto length = std::strlen (prefix);
            return (size_t) (end - p) >= length && std::memcmp (p, prefix, length) == 0;
        }

        bool skipPast (const char* terminator) noexcept
        {
            const auto length = std::strlen (terminator);

            for (; p + length <= end; ++p)
            {
                if (std::memcmp (p, terminator, length) == 0)
                {
                    p += length;
                    return true;
                }
            }

            p = end;
            return false;
        }

        /** Steps over a section that starts at p with opener; the terminator
            is searched for after the opener, as the parser does.
        */
        bool skipSection (const char* opener, const char* terminator) noexcept
        {
            p += std::strlen (opener);
            return skipPast (terminator);
        }

        void skipWhiteSpace() noexcept
        {
            while (p < end && isWhiteSpace (*p))
                ++p;
        }

        bool skipProlog()
        {
            for (;;)
            {
                skipWhiteSpace();

                if (startsWith ("<?"))
                {
                    if (! skipSection ("<?", "?>"))
                        return false;
                }
                else if (startsWith ("<!--"))
                {
                    if (! skipSection ("<!--", "-->"))
                        return false;
                }
                else
                {
                    return p < end && *p == '<' && p + 1 < end && isNameChar (p[1]);
                }
            }
        }

        bool readName()
        {
            const auto* const start = p;

            while (p < end && isNameChar (*p))
                ++p;

            if (p == start)
                return false;

            names.emplace (start, (size_t) (p - start));
            return (int) names.size() <= maximumXmlNameCount;
        }

        /** Steps over one entity reference at p (which points at '&'). */
        bool skipEntity() noexcept
        {
            ++p;

            if (p < end && *p == '#')
            {
                ++p;
                const bool hex = p < end && (*p == 'x' || *p == 'X');
                const int maximumDigits = hex ? 8 : 12;

                if (hex)
                    ++p;

                int digits = 0;

                for (; p < end && *p != ';'; ++p, ++digits)
                    if (digits >= maximumDigits || ! (hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) *p) >= 0
                                                          : (*p >= '0' && *p <= '9')))
                        return false;

                if (digits == 0 || p == end)
                    return false;
            }
            else
            {
                const auto* const start = p;

                while (p < end && isNameChar (*p))
                    ++p;

                if (p == start || p == end || *p != ';')
                    return false;
            }

            ++p; // the ';'
            return true;
        }

        bool readStartTag (int& depth)
        {
            ++p; // the '<'

            if (! readName())
                return false;

            for (;;)
            {
                const auto* const beforeSpace = p;
                skipWhiteSpace();

                if (p == end)
                    return false;

                if (*p == '>')
                {
                    ++p;
                    return ++depth <= maximumXmlNestingDepth;
                }

                if (*p == '/')
                    return ++p < end && *p++ == '>';

                if (p == beforeSpace || ! readName())
                    return false;

                skipWhiteSpace();

                if (p == end || *p++ != '=')
                    return false;

                skipWhiteSpace();

                if (p == end || (*p != '"' && *p != '\''))
                    return false;

                const auto quote = *p++;
                const auto* const valueStart = p;
                juce::int64 references = 0;

                while (p < end && *p != quote)
                {
                    if (*p == '&')
                    {
                        if (! skipEntity())
                            return false;

                        ++references;
                    }
                    else
                    {
                        ++p;
                    }
                }

                if (p == end || references * (juce::int64) (p - valueStart) > attributeEntityBudget)
                    return false;

                ++p; // the closing quote
            }
        }

        /** Steps over text up to the next '<'; false on a bad entity, at the
            end of the input, or when the '<' starts something refused inside
            an element.
        */
        bool skipText() noexcept
        {
            while (p < end && *p != '<')
            {
                if (*p == '&')
                {
                    if (! skipEntity())
                        return false;
                }
                else
                {
                    ++p;
                }
            }

            if (p == end)
                return false;

            if (startsWith ("</") || startsWith ("<!--") || startsWith ("<![CDATA["))
                return true;

            return p + 1 < end && isNameChar (p[1]);
        }
    };
} // namespace

int parseIntegerText (juce::StringRef text) noexcept
{
    auto p = text.text;

    while (isAtoiSpace (*p))
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    constexpr auto limit = (juce::int64) std::numeric_limits<int>::max() + 1;
    juce::int64 magnitude = 0;

    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
        magnitude = juce::jmin (limit, magnitude * 10 + (c - '0'));

    if (negative)
        return (int) -magnitude;

    return (int) juce::jmin (magnitude, (juce::int64) std::numeric_limits<int>::max());
}

int readIntegerAttribute (const juce::XmlElement& element, juce::StringRef attributeName, int fallback)
{
    if (! element.hasAttribute (attributeName))
        return fallback;

    return parseIntegerText (element.getStringAttribute (attributeName));
}

bool hasTagNameIgnoringCase (const juce::XmlElement& element, juce::StringRef name) noexcept
{
    return element.getTagName().equalsIgnoreCase (name);
}

const juce::XmlElement* findFirstChildIgnoringCase (const juce::XmlElement& parent, juce::StringRef name) noexcept
{
    for (auto* child = parent.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (hasTagNameIgnoringCase (*child, name))
            return child;

    return nullptr;
}

juce::XmlElement::TextFormat velmarrXmlTextFormat()
{
    juce::XmlElement::TextFormat format;
    format.addDefaultHeader = true;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";
    return format;
}

std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text)
{
    if (text.isEmpty())
        return nullptr;

    const auto decoded = hasWellFormedUtf8 (text.toRawUTF8()) ? text : fromLatin1 (text.toRawUTF8());

    if (! MarkupCheck (decoded).isAcceptable())
        return nullptr;

    juce::XmlDocument document (decoded);
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return nullptr;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return nullptr;

    return parseXmlText (in.readEntireStreamAsString());
}

} // namespace velmarr
