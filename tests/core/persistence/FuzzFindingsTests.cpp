#include "PersistenceTestSupport.h"
#include "persistence/AppSettings.h"
#include "persistence/PresetFile.h"
#include "persistence/WindowPlacement.h"

#include <gtest/gtest.h>

namespace velmarr
{
namespace
{

    // Inputs the fuzzers found, kept as they were found. Each must be read to an
    // end by every reader: refused by the preset reader, defaults for the others.
    TEST (FuzzFindings, EveryReaderFinishesOnThem)
    {
        const char* findings[] = {
            "fuzz-hang-instruction-in-preset.xml",           // <?xml ...?> followed by text inside an element: endless parser loop
            "fuzz-hang-instruction-in-settings.xml",         // the same, found through the settings reader
            "fuzz-hang-instruction-after-bad-attribute.xml", // the same, hidden behind an attribute without '='
            "fuzz-overflow-broken-utf8.xml",                 // lead bytes without continuation bytes: read past the end
            "fuzz-overflow-broken-utf8-preset.xml",          // the same, found through the preset reader
        };

        for (const auto* name : findings)
        {
            SCOPED_TRACE (name);
            const auto fixture = juce::File (VELMARR_TEST_DATA_DIR).getChildFile ("persistence").getChildFile (name);
            ASSERT_TRUE (fixture.existsAsFile());

            PresetState state;
            state.rows.clear();
            EXPECT_FALSE (readPresetFile (fixture, state));
            EXPECT_TRUE (state.rows.empty());

            testing::TemporaryAppDataFolder appData;
            ASSERT_TRUE (fixture.copyFileTo (appData.file ("app-settings.xml")));
            ASSERT_TRUE (fixture.copyFileTo (appData.file ("window-placement.xml")));

            const auto settings = loadAppSettings();
            EXPECT_FALSE (settings.currentState.has_value());
            EXPECT_FALSE (settings.tempoToCc.has_value());
            EXPECT_EQ (loadWindowPlacement(), std::nullopt);
        }
    }

} // namespace
} // namespace velmarr
