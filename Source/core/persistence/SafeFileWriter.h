#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace velmarr
{

/** Writes a file so that its previous version survives any failure.

    The content goes to a temporary file next to the target, which is flushed
    to disk and only then moved over the target. If writing the content fails
    (writeContent returns false, or the stream reports an error), if the
    target path is empty or names a directory, or if its folder does not
    exist, the function returns false, the target is left exactly as it was
    and no temporary file remains. The target's folder is not created here.

    A save killed before it could clean up leaves its hidden temporary file
    behind; every later save of the same target first removes such files
    (only names of exactly the form this function gives its temporary files).
*/
bool writeFileSafely (const juce::File& target,
                      const std::function<bool (juce::OutputStream&)>& writeContent);

/** Writes an XML document with writeFileSafely, in the text format of
    velmarrXmlTextFormat().
*/
bool writeXmlFileSafely (const juce::XmlElement&, const juce::File& target);

} // namespace velmarr
