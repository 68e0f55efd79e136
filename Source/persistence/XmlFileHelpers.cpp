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

    bool startsWith (const char* p, const char* end, const char* prefix, bool ignoreCase = false) noexcept
    {
        const auto length = std::strlen (prefix);

        if ((size_t) (end - p) < length)
            return false;

        for (size_t i = 0; i < length; ++i)
        {
            auto a = p[i];
            auto b = prefix[i];

            if (ignoreCase)
            {
                a = (char) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) (unsigned char) a);
                b = (char) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) (unsigned char) b);
            }

            if (a != b)
                return false;
        }

        return true;
    }

    const char* skipPast (const char* p, const char* end, const char* terminator) noexcept
    {
        const auto length = std::strlen (terminator);

        for (; p + length <= end; ++p)
            if (std::memcmp (p, terminator, length) == 0)
                return p + length;

        return end;
    }

    bool isNameChar (char c) noexcept
    {
        return ! (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '=' || c == '/' || c == '>'
                  || c == '"' || c == '\'' || c == '<');
    }

    /** Checks the markup without building anything, so that the parser only
        ever sees documents it handles in linear time and bounded stack depth.
        Refused: a DOCTYPE declaration; a processing instruction inside an
        element; elements nested deeper than the limit;
        more distinct element and attribute names than the limit (each new
        name costs the framework's string pool time proportional to its size);
        an attribute value whose entity references times its length exceeds a
        budget (each reference appends to the value by scanning it from the
        start). The scan only has to bound what the parser will see; text that
        is not XML at all is left for the parser to reject.
    */
    bool isAcceptableMarkup (const juce::String& text)
    {
        constexpr juce::int64 attributeEntityBudget = (juce::int64) 1 << 30;

        const auto* p = text.toRawUTF8();
        const auto* const end = p + std::strlen (p);
        std::unordered_set<std::string_view> names;
        int depth = 0;

        while (p < end)
        {
            if (*p != '<')
            {
                ++p;
                continue;
            }

            if (startsWith (p, end, "<!--"))
            {
                p = skipPast (p + 4, end, "-->");
            }
            else if (startsWith (p, end, "<![CDATA["))
            {
                p = skipPast (p + 9, end, "]]>");
            }
            else if (startsWith (p, end, "<!DOCTYPE", true))
            {
                return false;
            }
            else if (startsWith (p, end, "<?") && depth > 0)
            {
                // A processing instruction followed by text inside an element
                // sends the parser into an endless loop.
                return false;
            }
            else if (startsWith (p, end, "<!") || startsWith (p, end, "<?"))
            {
                p = skipPast (p + 2, end, ">");
            }
            else if (startsWith (p, end, "</"))
            {
                depth = juce::jmax (0, depth - 1);
                p = skipPast (p + 2, end, ">");
            }
            else
            {
                // An opening tag: collect its names and find its end, stepping
                // over quoted attribute values.
                bool selfClosing = false;
                ++p;

                while (p < end)
                {
                    if (*p == '"' || *p == '\'')
                    {
                        const auto quote = *p++;
                        const auto* const valueStart = p;
                        juce::int64 references = 0;

                        for (; p < end && *p != quote; ++p)
                            if (*p == '&')
                                ++references;

                        if (references * (juce::int64) (p - valueStart) > attributeEntityBudget)
                            return false;

                        if (p < end)
                            ++p;
                    }
                    else if (*p == '>')
                    {
                        selfClosing = p[-1] == '/';
                        ++p;
                        break;
                    }
                    else if (isNameChar (*p))
                    {
                        const auto* const nameStart = p;

                        while (p < end && isNameChar (*p))
                            ++p;

                        names.emplace (nameStart, (size_t) (p - nameStart));

                        if ((int) names.size() > maximumXmlNameCount)
                            return false;
                    }
                    else
                    {
                        ++p;
                    }
                }

                if (! selfClosing && ++depth > maximumXmlNestingDepth)
                    return false;
            }
        }

        return true;
    }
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
    if (text.isEmpty() || ! isAcceptableMarkup (text))
        return nullptr;

    juce::XmlDocument document (text);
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
