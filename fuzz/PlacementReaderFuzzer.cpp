/*
 * Writes each fuzz input as the window-placement file inside one temporary folder, which is made
 * once per process and set as the application-data folder. When loading yields bounds, it checks
 * that they are non-empty and that fitting them to a 1920 by 1040 area keeps them inside it.
 */
#include "FuzzChecks.h"
#include "persistence/AppDataFolder.h"
#include "persistence/WindowPlacement.h"

#include <cstddef>
#include <cstdint>

using namespace velmarr;

// Reads arbitrary bytes as the window-placement file (in a private temporary
// folder) and fits whatever it yields to a display area.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Static, so every input in the run reuses the same folder and folder override.
    static const auto folder = [] {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("velmarr-fuzz-placement", {}, false);
        f.createDirectory();
        return f;
    }();

    static ScopedAppDataFolderOverride appData (folder);

    const auto file = folder.getChildFile ("window-placement.xml");

    // Each input overwrites the previous one's file, so the loader only sees the current bytes.
    if (! file.replaceWithData (data, size))
        fuzzing::fail ("cannot write the input file");

    if (const auto bounds = loadWindowPlacement())
    {
        fuzzing::check (bounds->width > 0 && bounds->height > 0, "empty bounds");
        const WindowBounds area { 0, 0, 1920, 1040 };
        const auto fitted = fitWindowPlacement (*bounds, area);
        // Both edges on each axis must stay inside the area, not just the width and height.
        fuzzing::check (fitted.width <= area.width && fitted.height <= area.height
                            && fitted.x >= area.x && fitted.y >= area.y
                            && fitted.x + fitted.width <= area.x + area.width
                            && fitted.y + fitted.height <= area.y + area.height,
                        "fitted bounds leave the area");
    }

    return 0;
}
