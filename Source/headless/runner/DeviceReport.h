#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace velmarr
{

class TranslatorSession;

/** How a device that the session uses stands. */
enum class DeviceState
{
    open,
    missing,  ///< chosen, but not plugged in
    notOpened ///< plugged in, but it could not be opened (busy, broken)
};

/** One input or output that the session uses: chosen, or (before inputs are
    chosen) every input it opened.
*/
struct UsedDevice
{
    bool isInput = true;
    juce::String identifier;
    juce::String name;
    DeviceState state = DeviceState::open;

    bool operator== (const UsedDevice&) const;
};

/** The devices the session uses, as they stand now; the outputs after the inputs. */
std::vector<UsedDevice> takeDeviceSnapshot (TranslatorSession&);

/** One line per change worth telling from `before` to `now`: a device opened,
    missing, back (on another port too), that could not be opened, or closed
    (no longer chosen, or gone while every input is used). Without `before` (the first look), how each device stands, and that no
    output is chosen when none is.
*/
std::vector<juce::String> describeDeviceChanges (const std::optional<std::vector<UsedDevice>>& before,
                                                 const std::vector<UsedDevice>& now);

} // namespace velmarr
