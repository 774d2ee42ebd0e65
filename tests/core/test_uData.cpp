/*
 * Tests how the settings globals round-trip through an ini file in a temporary folder. The fixture
 * points SettingsFileName there and resets LanguageIndex and ShowFlag around each test, so every
 * case starts with no file, English and the message shown. Put writes raw file text and Get reads
 * it back whole, so tests can check the exact bytes. Start follows the start-up order: load, then
 * save the language, then save the message flag.
 */
#include "settings/IniFile.h"
#include "settings/ZarnImageParameters.h"
#include "settings/uData.h"
#include "texts/ZarnLanguage.h"
#include "util/Exception.h"
#include "util/ZarnType.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "TempDir.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SettingsFileName = tmp / "quorvel.ini";
        LanguageIndex = 0;
        ShowFlag = true;
    }
    void TearDown() override {
        SettingsFileName.clear();
        LanguageIndex = 0;
        ShowFlag = true;
    }
    void Put(const std::string& text) { std::ofstream(SettingsFileName, std::ios::binary) << text; }
    std::string Get() const {
        std::ifstream in(SettingsFileName, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // What the start-up does with the section.
    void Start() {
        LoadSettings();
        SaveLanguage();
        SaveMessageFlag();
    }

    quorvel::testing::TempDir tmp{"quorvel-data"};
    // Must stay below tmp: members are initialised in declaration order, so moving it above would
    // bind dir to a TempDir not yet built.
    const fs::path& dir = tmp.path();
};

} // namespace

TEST_F(SettingsTest, FirstStartCreatesFileWithEnglishAndMessage) {
    Start();
    EXPECT_EQ(LanguageIndex, 0);
    EXPECT_TRUE(ShowFlag);
    EXPECT_EQ(Get(), "[Parameters]\nLanguage=0\nMessage=1\n");
}

TEST_F(SettingsTest, StoredLanguageIsReadAsBooleanAndRewritten) {
    struct Case {
        const char* stored;
        std::uint8_t language;
        const char* rewritten;
    };
    // Any stored number other than zero, including "-1", "0x1" and "$10", is read as 1 and written
    // back as "1"; "abc" and an empty value read as 0.
    const Case cases[] = {
        {"0", 0, "0"},   {"1", 1, "1"},   {"7", 1, "1"},  {"5", 1, "1"}, {"abc", 0, "0"},
        {"0x1", 1, "1"}, {"$10", 1, "1"}, {"-1", 1, "1"}, {"", 0, "0"},
    };
    for (const auto& c : cases) {
        Put(std::string("[Parameters]\nLanguage=") + c.stored + "\n");
        // Reset before each load so a case is not judged on the index the previous case left
        // behind.
        LanguageIndex = 0;
        const bool russian = LoadSettings();
        EXPECT_EQ(LanguageIndex, c.language) << c.stored;
        EXPECT_EQ(russian, c.language == 1) << c.stored;
        SaveLanguage();
        // The default "?" tells a missing key apart from one written with an empty value.
        EXPECT_EQ(IniFile(SettingsFileName).ReadString("Parameters", "Language", "?"), c.rewritten)
            << c.stored;
    }
}

TEST_F(SettingsTest, ShowIsCopiedToMessage) {
    const std::pair<const char*, const char*> cases[] = {
        {"0", "0"}, {"1", "1"}, {"2", "1"}, {"x", "1"}};
    for (const auto& [show, message] : cases) {
        Put(std::string("[Parameters]\nShow=") + show + "\n");
        Start();
        EXPECT_EQ(IniFile(SettingsFileName).ReadString("Parameters", "Message", "?"), message)
            << show;
        EXPECT_EQ(IniFile(SettingsFileName).ReadString("Parameters", "Show", "?"),
                  show); // never written
    }
}

TEST_F(SettingsTest, LanguageChangeIsWrittenAtOnce) {
    Start();
    LanguageIndex = 1;
    SaveLanguage();
    EXPECT_EQ(Get(), "[Parameters]\nLanguage=1\nMessage=1\n");
}

TEST_F(SettingsTest, RefusedWriteNamesTheFile) {
    // The folder is never created, so reading finds no file and writing has to fail.
    SettingsFileName = (dir / "missing-folder" / "quorvel.ini").string();
    EXPECT_NO_THROW(LoadSettings()); // reading a missing file is silent
    try {
        SaveLanguage();
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + SettingsFileName);
    }
}

// A whole run in an empty folder: options read first, the start writes the
// language and the message flag, the end writes the options.
TEST_F(SettingsTest, WholeRunInAnEmptyFolder) {
    LoadImageParams();
    Start();
    EXPECT_EQ(Get(), "[Parameters]\nLanguage=0\nMessage=1\n");
    SaveImageParams();
    EXPECT_EQ(Get(), "[Parameters]\nLanguage=0\nMessage=1\n"
                     "[Image Params]\nGIF_Color=1\nJPG_Quality=100\nPNG_Level=6\nPNG_Color=1\n");
    // Restores the global options so the saved values do not carry into later tests.
    ImageParams = DefaultImageParams;
}
