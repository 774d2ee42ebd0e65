#include "settings/ToolsSettings.h"
#include "util/ProcessValues.h"

#include <gtest/gtest.h>

#include "TempDir.h"
#include <fstream>

using namespace quorvel;

namespace {

class ToolsSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { SettingsFileName = tmp / "quorvel.ini"; }
    void TearDown() override { SettingsFileName.clear(); }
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
