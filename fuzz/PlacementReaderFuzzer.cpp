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
    static const auto folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("velmarr-fuzz-placement", {}, false);
        f.createDirectory();
        return f;
    }();

    static ScopedAppDataFolderOverride appData (folder);

    const auto file = folder.getChildFile ("window-placement.xml");

    if (! file.replaceWithData (data, size))
        fuzzing::fail ("cannot write the input file");

    if (const auto bounds = loadWindowPlacement())
    {
        fuzzing::check (bounds->getWidth() > 0 && bounds->getHeight() > 0, "empty bounds");
        const juce::Rectangle<int> area (0, 0, 1920, 1040);
        const auto fitted = fitWindowPlacement (*bounds, area);
        fuzzing::check (fitted.getWidth() <= area.getWidth() && fitted.getHeight() <= area.getHeight()
                            && fitted.getX() >= area.getX() && fitted.getY() >= area.getY()
                            && fitted.getRight() <= area.getRight() && fitted.getBottom() <= area.getBottom(),
                        "fitted bounds leave the area");
    }

    return 0;
}
