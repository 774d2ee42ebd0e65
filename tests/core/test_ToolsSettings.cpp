/*
 * Checks the Tools section readers and writers against a settings file that the fixture points
 * SettingsFileName at. Upright is on and MagnifierJpegBlocks off unless a valid 0 or 1 under a
 * Tools section says otherwise. Section and key names match whatever their case, other values fall
 * back to the default, and the same key under another section is ignored. Saving one key keeps the
 * section's other keys.
 */
#include "settings/ToolsSettings.h"
#include "util/ProcessValues.h"

#include <gtest/gtest.h>

#include "TempDir.h"
#include <fstream>

using namespace quorvel;

namespace {

class ToolsSettingsTest : public ::testing::Test {
protected:
    // Each test gets a fresh file in its own directory; TearDown clears the name again.
    void SetUp() override { SettingsFileName = tmp / "quorvel.ini"; }
    void TearDown() override { SettingsFileName.clear(); }
    // Replaces the whole file each time, in binary so the newlines stay as written.
    void Put(const std::string& text) { std::ofstream(SettingsFileName, std::ios::binary) << text; }

    quorvel::testing::TempDir tmp{"quorvel-tools"};
};

} // namespace

TEST_F(ToolsSettingsTest, UprightIsOnUnlessTurnedOff) {
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"[Tools]\nUpright=0\n", false},
        {"[Tools]\nUpright=1\n", true},
        {"[tools]\nupright=0\n", false},
        {"[Tools]\nUpright=maybe\n", true},
        {"[Parameters]\nUpright=0\n", true}, // another section's key
    };
    for (const auto& [text, upright] : cases) {
        Put(text);
        EXPECT_EQ(ReadUpright(), upright) << text;
    }
}

TEST_F(ToolsSettingsTest, UprightWrittenReadsBack) {
    Put("[Tools]\nMagnifier=1\n");
    SaveUpright(false);
    EXPECT_FALSE(ReadUpright());
    EXPECT_TRUE(ReadMagnifierSettings().shown); // the section's other keys stay
    SaveUpright(true);
    EXPECT_TRUE(ReadUpright());
}

TEST_F(ToolsSettingsTest, MagnifierJpegBlocksOffUnlessTurnedOn) {
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"[Tools]\nMagnifierJpegBlocks=1\n", true},
        {"[Tools]\nMagnifierJpegBlocks=0\n", false},
        {"[Tools]\nMagnifierJpegBlocks=yes please\n", false},
        {"[Image Params]\nMagnifierJpegBlocks=1\n", false},
    };
    for (const auto& [text, shown] : cases) {
        Put(text);
        EXPECT_EQ(ReadMagnifierSettings().jpegBlocks, shown) << text;
    }
    Put("[Tools]\nMagnifierZoom=16\n");
    SaveMagnifierJpegBlocks(true);
    EXPECT_TRUE(ReadMagnifierSettings().jpegBlocks);
    EXPECT_EQ(ReadMagnifierSettings().zoom, 16);
    SaveMagnifierJpegBlocks(false);
    EXPECT_FALSE(ReadMagnifierSettings().jpegBlocks);
}
