#pragma once

#include <juce_core/juce_core.h>

#include <pugixml.hpp>

#include <memory>

namespace velmarr
{

/** Reads an integer the way the C library's atoi does: leading white space and
    one sign are accepted, digits are read up to the first non-digit, and text
    without leading digits gives 0. Values beyond the int range saturate at its
    limits instead of overflowing.
*/
int parseIntegerText (const char* text) noexcept;
int parseIntegerText (juce::StringRef text) noexcept;

/** Whether the element has an attribute of exactly that name. */
bool hasXmlAttribute (const pugi::xml_node&, const char* attributeName) noexcept;

/** The integer value of an attribute by the rules of parseIntegerText, or
    fallback when the element has no attribute of that exact name.
*/
int readIntegerAttribute (const pugi::xml_node&, const char* attributeName, int fallback) noexcept;

/** The text of an attribute, or an empty string when there is none. */
juce::String readStringAttribute (const pugi::xml_node&, const char* attributeName);

/** The text of an attribute, cut after maximumLength characters. Only the
    beginning of a longer value is read, however long it is.
*/
juce::String readStringAttributeUpTo (const pugi::xml_node&, const char* attributeName, int maximumLength);

/** The text of an attribute that names one of a few choices (a type, a mode),
    with the white space around it removed: compare it ignoring letter case, so
    that every such attribute reads the same way. Empty when there is none.
*/
juce::String readKeywordAttribute (const pugi::xml_node&, const char* attributeName);

/** Whether an attribute, read as a keyword, is the given one ignoring letter case. */
bool hasKeywordAttribute (const pugi::xml_node&, const char* attributeName, const char* keyword);

/** An attribute read as a flag the way juce::XmlElement::getBoolAttribute
    does: true when its first character after white space is 1, t, T, y or Y;
    fallback when there is no such attribute.
*/
bool readBoolAttribute (const pugi::xml_node&, const char* attributeName, bool fallback) noexcept;

/** True when the node is an element whose name equals name, ignoring letter case. */
bool hasTagNameIgnoringCase (const pugi::xml_node&, const char* name) noexcept;

/** The first child element whose name equals name, ignoring letter case; a null node if none. */
pugi::xml_node findFirstChildIgnoringCase (const pugi::xml_node& parent, const char* name) noexcept;

/** The text format every Velmarr XML file is written with: an XML declaration
    with UTF-8 encoding, line-wrap length 60 and CR LF line ends.
*/
juce::XmlElement::TextFormat velmarrXmlTextFormat();

/** Parses XML text; the document's root element is document_element(). Null
    when the text has no complete root element. Text that is not well-formed
    UTF-8 is read as Latin-1, and whatever follows the root element is ignored.
*/
std::unique_ptr<pugi::xml_document> parseXmlText (const juce::String& text);

/** The same for the bytes of a file, decoded as juce::File::loadFileAsString
    would (UTF-16 with a byte-order mark, otherwise UTF-8).
*/
std::unique_ptr<pugi::xml_document> parseXmlData (const void* data, size_t size);

/** Reads and parses a file; null when the path is empty, the file does not
    exist as a regular file (a named pipe or a device is never opened in a way
    that could wait), is larger than maximumXmlFileBytes, cannot be read or
    does not parse. Never changes the file.
*/
std::unique_ptr<pugi::xml_document> parseXmlFile (const juce::File&);

/** The largest file parseXmlFile reads. The parser holds the whole text and a
    tree several times its size in memory, so an arbitrarily large file at one
    of Velmarr's paths could exhaust memory; Velmarr's own files stay below
    half a megabyte.
*/
inline constexpr juce::int64 maximumXmlFileBytes = 64 * 1024 * 1024;

} // namespace velmarr
