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
    exist, the function fails, the target is left exactly as it was and no
    temporary file remains. The target's folder is not created here.

    What the user set up around the file survives a save:
    - a target that is a symbolic link stays one: the file it leads to is
      written (through a temporary file in that file's folder), also when it
      does not exist yet;
    - the new file gets the permission bits (and, where allowed, the owner
      and group) of the file it replaces; until then, while it is written, it
      is readable by its owner only, so it is never readable by more users
      than the old one was;
    - an existing target the user may not write to (a write-protected preset,
      mode 0444) is refused, as is one that is not a regular file (a named
      pipe, a device), which is never opened.

    A save killed before it could clean up leaves its hidden temporary file
    behind; every later save of the same target first removes such files
    (only names of exactly the form this function gives its temporary files).

    The result's error message says why a write failed, for a person to read
    ("Permission denied", "The file is write-protected").
*/
juce::Result writeFileSafely (const juce::File& target,
                              const std::function<bool (juce::OutputStream&)>& writeContent);

/** Writes an XML document with writeFileSafely, in the text format of
    velmarrXmlTextFormat().
*/
juce::Result writeXmlFileSafely (const juce::XmlElement&, const juce::File& target);

} // namespace velmarr
