/*
 * Keeps the fuzzers' seed files equal to what the writers produce now. Each seed is built from a
 * known state, serialised with velmarrXmlTextFormat and compared with its file under the fuzz
 * corpus folder. With VELMARR_REGENERATE_FUZZ_CORPUS set to 1, each seed is written before being
 * compared, so that run leaves fresh seeds behind.
 */
#include "PersistenceTestSupport.h"
#include "persistence/AppSettings.h"
#include "persistence/PresetFile.h"
#include "persistence/WindowPlacement.h"
#include "persistence/XmlFileHelpers.h"

#include <gtest/gtest.h>

namespace velmarr
{
namespace
{

    // The fuzzers' seed files are real files written by the writers. This test
    // keeps them so: it fails when the writers' output changes, and with
    // VELMARR_REGENERATE_FUZZ_CORPUS=1 it writes the seeds anew instead.

    juce::File corpusFolder()
    {
        // Taken relative to the test data folder: two levels up, then into fuzz/corpus.
        return juce::File (VELMARR_TEST_DATA_DIR).getChildFile ("../../fuzz/corpus");
    }

    // Sets each field shown to a value other than its default, so full.xml and defaults.xml cover
    // opposite ends of the settings writer.
    AppSettings fullSettings()
    {
        AppSettings settings;
        // An ampersand must be escaped in XML attribute text, so this seed carries an escaped
        // character.
        settings.presetFile = juce::File ("/home/user/Presets/Live & Loud.velmarr.xml");
        settings.currentState = testing::makeRichState();
        settings.midiInputIdentifiers = std::vector<juce::String> { "hw:1,0,0", "hw:3,0,1" };
        settings.midiOutputIdentifier = "hw:2,0,0";
        settings.passthroughChannels = std::array<bool, 16> { true, false, false, false, false, false, false, false,
                                                              false, true, false, false, false, false, false, false };
        settings.tempoToCc = TempoToCcSettings { 70, 197 };
        settings.selectToSend = true;
        return settings;
    }

    void checkSeed (const juce::File& file, const juce::XmlElement& element)
    {
        const auto expected = element.toString (velmarrXmlTextFormat());

        // The write happens before the comparison below, which still runs; a regenerating run
        // fails only if the write or the read-back does.
        if (juce::SystemStats::getEnvironmentVariable ("VELMARR_REGENERATE_FUZZ_CORPUS", {}) == "1")
        {
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithData (expected.toRawUTF8(), expected.getNumBytesAsUTF8()));
        }

        EXPECT_EQ (testing::readText (file), expected) << file.getFullPathName() << " differs from what the writer produces now";
    }

    TEST (FuzzCorpus, SeedsAreWhatTheWritersProduce)
    {
        const auto presets = corpusFolder().getChildFile ("preset");
        checkSeed (presets.getChildFile ("rich.velmarr.xml"), *createPresetXml (testing::makeRichState()));
        checkSeed (presets.getChildFile ("default.velmarr.xml"), *createPresetXml (PresetState {}));

        const auto settings = corpusFolder().getChildFile ("settings");
        checkSeed (settings.getChildFile ("full.xml"), *createAppSettingsXml (fullSettings()));
        checkSeed (settings.getChildFile ("defaults.xml"), *createAppSettingsXml (AppSettings {}));

        // The placement seed comes from the file saveWindowPlacement writes into the temporary app
        // data folder, parsed and then serialised again by checkSeed.
        testing::TemporaryAppDataFolder appData;
        ASSERT_TRUE (saveWindowPlacement ({ -120, 45, 1253, 834 }));
        const auto placement = juce::parseXML (appData.file ("window-placement.xml"));
        ASSERT_NE (placement, nullptr);
        checkSeed (corpusFolder().getChildFile ("placement/window-placement.xml"), *placement);
    }

} // namespace
} // namespace velmarr
