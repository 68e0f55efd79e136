#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace velmarr
{

/** Reads an integer the way the C library's atoi does: leading white space and
    one sign are accepted, digits are read up to the first non-digit, and text
    without leading digits gives 0. Values beyond the int range saturate at its
    limits instead of overflowing.
*/
int parseIntegerText (juce::StringRef text) noexcept;

/** The integer value of an attribute by the rules of parseIntegerText, or
    fallback when the element has no attribute of that exact name.
*/
int readIntegerAttribute (const juce::XmlElement&, juce::StringRef attributeName, int fallback);

/** True when the element's tag name equals name, ignoring letter case. */
bool hasTagNameIgnoringCase (const juce::XmlElement&, juce::StringRef name) noexcept;

/** The first child element whose tag name equals name, ignoring letter case. */
const juce::XmlElement* findFirstChildIgnoringCase (const juce::XmlElement&, juce::StringRef name) noexcept;

/** The text format every Velmarr XML file is written with: an XML declaration
    with UTF-8 encoding, line-wrap length 60 and CR LF line ends.
*/
juce::XmlElement::TextFormat velmarrXmlTextFormat();

/** Parses XML text into its document element, or nullptr when the text does
    not parse. Text that is not well-formed UTF-8 is read as Latin-1.

    Some documents are refused before parsing, because the parser would
    otherwise loop endlessly, recurse without bound or take time quadratic in
    their size: those with a DOCTYPE declaration, a processing instruction
    inside an element, elements nested deeper than
    maximumXmlNestingDepth, more than maximumXmlNameCount distinct element and
    attribute names, or an attribute value with both a great length and a
    great many entity references. None of Velmarr's files comes near these
    limits.
*/
std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text);

/** Reads and parses a file; nullptr when the path is empty, the file does not
    exist as a regular file, cannot be read or does not parse. Never changes
    the file.
*/
std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File&);

inline constexpr int maximumXmlNestingDepth = 64;
inline constexpr int maximumXmlNameCount = 2048;

} // namespace velmarr
