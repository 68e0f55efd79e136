#include "persistence/XmlFileHelpers.h"

#include "persistence/RegularFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace velmarr
{

namespace
{
    /** True when every multi-byte sequence has the continuation bytes its
        lead byte announces.
    */
    bool hasWellFormedUtf8 (const char* text, size_t size) noexcept
    {
        const auto* p = reinterpret_cast<const unsigned char*> (text);
        const auto* const end = p + size;

        while (p < end)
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
                if (p == end || (*p & 0xc0) != 0x80)
                    return false;
        }

        return true;
    }

    /** Each byte read as one Latin-1 character, written as UTF-8: the lenient
        reading of a file that is not UTF-8 after all.
    */
    std::string latin1ToUtf8 (const char* text, size_t size)
    {
        std::string utf8;
        utf8.reserve (size * 2);

        for (size_t i = 0; i < size; ++i)
        {
            const auto c = (unsigned char) text[i];

            if (c < 0x80)
            {
                utf8 += (char) c;
            }
            else
            {
                utf8 += (char) (0xc0 | (c >> 6));
                utf8 += (char) (0x80 | (c & 0x3f));
            }
        }

        return utf8;
    }

    /** Entities are decoded; nothing else is changed: white space and line
        ends inside attribute values stay as written, and comments, processing
        instructions, the declaration and any DOCTYPE are skipped (entities a
        DOCTYPE declares are never expanded).
    */
    constexpr unsigned int parseOptions = pugi::parse_minimal | pugi::parse_escapes;

    std::unique_ptr<pugi::xml_document> parseUtf8 (const char* text, size_t size)
    {
        auto document = std::make_unique<pugi::xml_document>();
        const auto result = document->load_buffer (text, size, parseOptions, pugi::encoding_utf8);

        if (result)
            return document->document_element() ? std::move (document) : nullptr;

        // What follows a complete root element is ignored. If parsing got as
        // far as a second top-level element, the root ended before it;
        // otherwise the text is cut at the start of the markup in which parsing
        // failed. When the text up to the cut holds a complete document, that
        // is the document; if not, the root element itself is broken.
        auto cut = (size_t) juce::jlimit ((ptrdiff_t) 0, (ptrdiff_t) size - 1, result.offset);

        if (const auto second = document->document_element().next_sibling(); second && second.offset_debug() > 0)
            cut = juce::jmin (cut, (size_t) second.offset_debug());

        while (cut > 0 && text[cut] != '<')
            --cut;

        if (cut == 0)
            return nullptr;

        document->reset();

        if (! document->load_buffer (text, cut, parseOptions, pugi::encoding_utf8) || ! document->document_element())
            return nullptr;

        return document;
    }
} // namespace

int parseIntegerText (const char* text) noexcept
{
    // atoi is strtol in base 10 without the overflow check; the range error
    // strtol reports saturates, and so does the clamp to int.
    const auto value = std::strtol (text, nullptr, 10);
    return (int) juce::jlimit ((long) std::numeric_limits<int>::min(), (long) std::numeric_limits<int>::max(), value);
}

int parseIntegerText (juce::StringRef text) noexcept
{
    return parseIntegerText (text.text.getAddress());
}

bool hasXmlAttribute (const pugi::xml_node& element, const char* attributeName) noexcept
{
    return ! element.attribute (attributeName).empty();
}

int readIntegerAttribute (const pugi::xml_node& element, const char* attributeName, int fallback) noexcept
{
    const auto attribute = element.attribute (attributeName);
    return attribute.empty() ? fallback : parseIntegerText (attribute.value());
}

juce::String readStringAttribute (const pugi::xml_node& element, const char* attributeName)
{
    const auto* value = element.attribute (attributeName).value();
    const auto size = std::strlen (value);

    // The text is UTF-8 or was made so before parsing; only a character
    // reference to a code point UTF-8 cannot carry could break it.
    if (hasWellFormedUtf8 (value, size))
        return juce::String::fromUTF8 (value, (int) size);

    return juce::String::fromUTF8 (latin1ToUtf8 (value, size).c_str());
}

juce::String readStringAttributeUpTo (const pugi::xml_node& element, const char* attributeName, int maximumLength)
{
    const auto* value = element.attribute (attributeName).value();
    auto size = std::strlen (value);
    const auto limit = (size_t) juce::jmax (0, maximumLength);

    // No character is shorter than a byte: a value this short needs no cut.
    if (size <= limit)
        return readStringAttribute (element, attributeName);

    // Only as many bytes as the longest characters could fill are made into
    // text, ending on a character's first byte, so that a value of megabytes
    // costs nothing more than one at the limit.
    if (size > limit * 4)
    {
        size = limit * 4;

        while (size > 0 && (static_cast<unsigned char> (value[size]) & 0xC0) == 0x80)
            --size;
    }

    const auto text = hasWellFormedUtf8 (value, size) ? juce::String::fromUTF8 (value, (int) size)
                                                      : juce::String::fromUTF8 (latin1ToUtf8 (value, size).c_str());
    return text.substring (0, maximumLength);
}

juce::String readKeywordAttribute (const pugi::xml_node& element, const char* attributeName)
{
    return readStringAttribute (element, attributeName).trim();
}

bool hasKeywordAttribute (const pugi::xml_node& element, const char* attributeName, const char* keyword)
{
    return readKeywordAttribute (element, attributeName).equalsIgnoreCase (keyword);
}

bool readBoolAttribute (const pugi::xml_node& element, const char* attributeName, bool fallback) noexcept
{
    const auto attribute = element.attribute (attributeName);

    if (attribute.empty())
        return fallback;

    const auto first = *juce::CharPointer_UTF8 (attribute.value()).findEndOfWhitespace();
    return first == '1' || first == 't' || first == 'y' || first == 'T' || first == 'Y';
}

bool hasTagNameIgnoringCase (const pugi::xml_node& node, const char* name) noexcept
{
    return node.type() == pugi::node_element
           && juce::CharPointer_UTF8 (node.name()).compareIgnoreCase (juce::CharPointer_UTF8 (name)) == 0;
}

pugi::xml_node findFirstChildIgnoringCase (const pugi::xml_node& parent, const char* name) noexcept
{
    for (auto child = parent.first_child(); child; child = child.next_sibling())
        if (hasTagNameIgnoringCase (child, name))
            return child;

    return {};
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

std::unique_ptr<pugi::xml_document> parseXmlText (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    const auto size = std::strlen (utf8);

    if (size == 0)
        return nullptr;

    if (hasWellFormedUtf8 (utf8, size))
        return parseUtf8 (utf8, size);

    const auto converted = latin1ToUtf8 (utf8, size);
    return parseUtf8 (converted.data(), converted.size());
}

std::unique_ptr<pugi::xml_document> parseXmlData (const void* data, size_t size)
{
    if (size == 0 || size > (size_t) std::numeric_limits<int>::max())
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);

    // Decoded as juce::String::createStringFromData decodes a file: a UTF-16
    // file with its byte-order mark is converted, text that the framework
    // does not take for UTF-8 is read as Windows-1252, and the text ends at
    // the first NUL. The usual case, UTF-8, is parsed straight from the bytes.
    if (size < 3 || juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
        || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes))
        return parseXmlText (juce::String::createStringFromData (data, (int) size));

    if (juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        size -= 3;
    }

    size = (size_t) (std::find (bytes, bytes + size, '\0') - bytes);

    if (size == 0)
        return nullptr;

    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) size))
        return parseXmlText (juce::String::createStringFromData (bytes, (int) size));

    if (hasWellFormedUtf8 (bytes, size))
        return parseUtf8 (bytes, size);

    const auto converted = latin1ToUtf8 (bytes, size);
    return parseUtf8 (converted.data(), converted.size());
}

std::unique_ptr<pugi::xml_document> parseXmlFile (const juce::File& file)
{
    juce::MemoryBlock data;

    if (readRegularFile (file, maximumXmlFileBytes, data).failed())
        return nullptr;

    return parseXmlData (data.getData(), data.getSize());
}

} // namespace velmarr
