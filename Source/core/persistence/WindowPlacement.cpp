/*
 * Loads, saves and fits the main window's bounds, kept as one "Bounds" element under a
 * "VelmarrWindowPlacement" root in the application-data folder. Loading matches both names
 * ignoring letter case and rejects sizes below 1 or edges past the int range. Saving writes the
 * same shape through writeXmlFileSafely. fitWindowPlacement needs no file and clamps loaded bounds
 * to a display's user area.
 */
#include "persistence/WindowPlacement.h"

#include "persistence/AppDataFolder.h"
#include "persistence/SafeFileWriter.h"
#include "persistence/XmlFileHelpers.h"

#include <limits>

namespace velmarr
{

namespace
{
    const juce::String placementFileName { "window-placement.xml" };

    bool edgeFitsInt (int start, int length) noexcept
    {
        // Summed in 64 bits so that an overflow is caught rather than wrapped: start 2147483000
        // plus length 1000 exceeds the int maximum and gives false.
        return (juce::int64) start + (juce::int64) length <= (juce::int64) std::numeric_limits<int>::max();
    }

    int fitStart (int savedStart, int savedLength, int areaStart, int areaLength) noexcept
    {
        if (savedStart < areaStart)
            return areaStart;

        // Room is zero when the saved length is at least the area's, so the start falls to
        // areaStart. Example: saved 1800, length 400, area 0 wide 1920 gives room 1520 and start
        // 1520.
        const auto room = juce::jmax ((juce::int64) 0, (juce::int64) areaLength - savedLength);
        return (int) juce::jmin ((juce::int64) savedStart, (juce::int64) areaStart + room);
    }
} // namespace

std::optional<WindowBounds> loadWindowPlacement()
{
    const auto document = parseXmlFile (getAppDataFile (placementFileName));

    if (document == nullptr || ! hasTagNameIgnoringCase (document->document_element(), "VelmarrWindowPlacement"))
        return std::nullopt;

    const auto bounds = findFirstChildIgnoringCase (document->document_element(), "Bounds");

    if (! bounds)
        return std::nullopt;

    // A missing width or height reads as 0 and is rejected below, while a missing x or y simply
    // becomes 0.
    const auto width = readIntegerAttribute (bounds, "width", 0);
    const auto height = readIntegerAttribute (bounds, "height", 0);

    if (width <= 0 || height <= 0)
        return std::nullopt;

    const auto x = readIntegerAttribute (bounds, "x", 0);
    const auto y = readIntegerAttribute (bounds, "y", 0);

    // Anything further out than the int range is not a place a window has been.
    if (! edgeFitsInt (x, width) || ! edgeFitsInt (y, height))
        return std::nullopt;

    return WindowBounds { x, y, width, height };
}

juce::File getWindowPlacementFile()
{
    return getAppDataFile (placementFileName);
}

juce::Result saveWindowPlacement (WindowBounds bounds)
{
    if (bounds.width < 1 || bounds.height < 1)
        return juce::Result::fail ("No window size");

    juce::XmlElement root ("VelmarrWindowPlacement");
    auto* child = root.createNewChildElement ("Bounds");
    child->setAttribute ("x", bounds.x);
    child->setAttribute ("y", bounds.y);
    child->setAttribute ("width", bounds.width);
    child->setAttribute ("height", bounds.height);

    return writeXmlFileSafely (root, getWindowPlacementFile());
}

WindowBounds fitWindowPlacement (WindowBounds saved, WindowBounds userArea) noexcept
{
    return { fitStart (saved.x, saved.width, userArea.x, userArea.width),
             fitStart (saved.y, saved.height, userArea.y, userArea.height),
             juce::jmin (saved.width, userArea.width),
             juce::jmin (saved.height, userArea.height) };
}

} // namespace velmarr
