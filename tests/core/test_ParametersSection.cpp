/*
 * Tests the functions that read and write the [Parameters] and [Image Params] sections of an INI
 * file, through the shared globals SettingsFileName, LanguageIndex, ShowFlag and ImageParams. The
 * fixture points SettingsFileName into a temporary folder, so each test starts with no file. Tests
 * seed the file with Put and compare its whole text with Get. Start follows the program's start-up
 * order, loading before the two saves, so the values written come from what was read. The second
 * suite runs a whole start and end as an ordinary user, to check which file gets written: the one
 * beside the program or the one in the user's config folder.
 */
#include "settings/IniFile.h"
#include "settings/ParametersSection.h"
#include "settings/ZarnImageParameters.h"
#include "texts/ZarnLanguage.h"
#include "util/Exception.h"
#include "util/ProcessValues.h"

#include <gtest/gtest.h>

#include "OrdinaryUser.h"
#include "TempDir.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

using quorvel::testing::FileText;

// SettingsFileName, LanguageIndex and ShowFlag are globals, so SetUp and TearDown both reset them;
// otherwise one test would see the values another left behind.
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
    // Writes in binary mode so the newlines stay as \n, matching the exact strings compared below;
    // the temporary stream is flushed and closed at the end of the statement, before anything
    // reads the file.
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

    // Declared before dir because dir is a reference into tmp's path, and members are initialised
    // in declaration order.
    quorvel::testing::TempDir tmp{"quorvel-data"};
    const fs::path& dir = tmp.path();
};

} // namespace

// With no file, the defaults (language 0, messages shown) are written as Language then Message,
// with no Show key.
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
    // Any integer other than zero counts as language 1, including hex written as 0x1 or with a $
    // prefix, and -1. Non-numeric text and an empty value count as 0. The rewritten value is only
    // ever 0 or 1.
    const Case cases[] = {
        {"0", 0, "0"},   {"1", 1, "1"},   {"7", 1, "1"},  {"5", 1, "1"}, {"abc", 0, "0"},
        {"0x1", 1, "1"}, {"$10", 1, "1"}, {"-1", 1, "1"}, {"", 0, "0"},
    };
    for (const auto& c : cases) {
        Put(std::string("[Parameters]\nLanguage=") + c.stored + "\n");
        // Reset before each load, so a case that should give 0 cannot pass on the value left by
        // the previous case.
        LanguageIndex = 0;
        const bool russian = LoadSettings();
        EXPECT_EQ(LanguageIndex, c.language) << c.stored;
        // LoadSettings' result must agree with the index: true exactly when it is 1.
        EXPECT_EQ(russian, c.language == 1) << c.stored;
        SaveLanguage();
        // A fresh IniFile with the default "?" shows a missing key as "?" instead of letting it
        // match.
        EXPECT_EQ(IniFile(SettingsFileName).ReadString("Parameters", "Language", "?"), c.rewritten)
            << c.stored;
    }
}

TEST_F(SettingsTest, ShowIsCopiedToMessage) {
    // An old Show key seeds Message: 0 stays 0, while 2 and the non-number x both become 1.
    // Non-numeric text gives 0 for Language but 1 here.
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

// SaveLanguage alone rewrites only Language, keeping Message and the key order as they were.
TEST_F(SettingsTest, LanguageChangeIsWrittenAtOnce) {
    Start();
    LanguageIndex = 1;
    SaveLanguage();
    EXPECT_EQ(Get(), "[Parameters]\nLanguage=1\nMessage=1\n");
}

TEST_F(SettingsTest, RefusedWriteNamesTheFile) {
    // The parent folder does not exist, so the file can be neither read nor created.
    SettingsFileName = (dir / "missing-folder" / "quorvel.ini").string();
    EXPECT_NO_THROW(LoadSettings()); // reading a missing file is silent
    try {
        SaveLanguage();
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        // The message is the fixed prefix followed by the path exactly as SettingsFileName holds
        // it.
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + SettingsFileName);
    }
}

// A whole run in an empty folder: options read first, the start writes the
// language and the message flag, the end writes the options.
TEST_F(SettingsTest, WholeRunInAnEmptyFolder) {
    // Loading the image options before any file exists leaves the defaults. They are written only
    // at the end, as a second section after [Parameters], in this key order.
    LoadImageParams();
    Start();
    EXPECT_EQ(Get(), "[Parameters]\nLanguage=0\nMessage=1\n");
    SaveImageParams();
    EXPECT_EQ(Get(), "[Parameters]\nLanguage=0\nMessage=1\n"
                     "[Image Params]\nGIF_Color=1\nJPG_Quality=100\nPNG_Level=6\nPNG_Color=1\n"
                     "WEBP_Quality=90\nWEBP_Lossless=0\nWEBP_Color=1\nJPG_Lossless=1\n");
    // Puts the global back to the defaults for the tests that follow.
    ImageParams = DefaultImageParams;
}

namespace {} // namespace

// Whole runs as an ordinary user of a program whose folder or settings file
// beside it the user may not write: the file beside it is left as it is, its
// values are the start of the settings kept in the user's config folder.
TEST(SettingsPlace, FileBesideTheProgramThatMayNotBeWrittenIsOnlyRead) {
    const std::string stored = "[Parameters]\nLanguage=1\nShow=0\n[Image Params]\nJPG_Quality=50\n";
    // What stored becomes once the run saves it: Message copies Show=0, and the missing image keys
    // are appended with their defaults after JPG_Quality=50.
    const std::string fromStored =
        "[Parameters]\nLanguage=1\nShow=0\nMessage=0\n[Image Params]\n"
        "JPG_Quality=50\nGIF_Color=1\nPNG_Level=6\nPNG_Color=1\n"
        "WEBP_Quality=90\nWEBP_Lossless=0\nWEBP_Color=1\nJPG_Lossless=1\n";
    // A start from defaults alone. It is expected whenever a user's file already exists, because
    // the beside file's values are then not used.
    const std::string fresh = "[Parameters]\nLanguage=0\nMessage=1\n[Image Params]\n"
                              "GIF_Color=1\nJPG_Quality=100\nPNG_Level=6\nPNG_Color=1\n"
                              "WEBP_Quality=90\nWEBP_Lossless=0\nWEBP_Color=1\nJPG_Lossless=1\n";
    const std::string users = "[Parameters]\nLanguage=0\n";
    // kDone when every load and save finished, kRefused when an EIniFileException escaped the run.
    constexpr int kDone = 0, kRefused = 1;
    struct Case {
        const char* name;
        mode_t folderMode;
        std::optional<std::string> beside; // in a file of mode 0444 when readOnly
        bool readOnly;
        std::optional<std::string> userFile;
        bool nowhereElse; // the config folder cannot be made
        int result;
        std::optional<std::string> besideAfter, userAfter; // nothing: no such file
    };
    // A read-only file or folder beside the program sends the saves to the user's config file.
    // When the config folder cannot be made, the save throws and no user file appears. Only "own
    // file" writes beside the program.
    const Case cases[] = {
        {"read-only file", 0777, stored, true, {}, false, kDone, stored, fromStored},
        {"read-only file, user's file", 0777, stored, true, users, false, kDone, stored, fresh},
        {"read-only file, nowhere else", 0777, stored, true, {}, true, kRefused, stored, {}},
        {"read-only folder", 0555, stored, false, {}, false, kDone, stored, fromStored},
        {"read-only folder, user's file", 0555, stored, false, users, false, kDone, stored, fresh},
        {"read-only folder, no file", 0555, {}, false, {}, false, kDone, {}, fresh},
        {"read-only folder, nowhere else", 0555, stored, false, {}, true, kRefused, stored, {}},
        {"own file", 0777, stored, false, {}, false, kDone, fromStored, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const quorvel::testing::TempDir tmp("quorvel-place");
        // The ordinary user must reach these folders, so the root and home are opened to everyone;
        // app is restricted later.
        quorvel::testing::OpenToEveryone(tmp.str());
        const fs::path app = tmp.path() / "app", home = tmp.path() / "home";
        fs::create_directory(app);
        fs::create_directory(home);
        quorvel::testing::OpenToEveryone(home.string());
        const std::string beside = (app / "quorvel.ini").string();
        if (c.beside) {
            std::ofstream(beside, std::ios::binary) << *c.beside;
            fs::permissions(beside, c.readOnly ? fs::perms(0444) : fs::perms(0666));
        }
        // For nowhereElse the config folder lies under home/blocker, which is written as a plain
        // file next, so no folder can be made beneath it.
        const fs::path config = c.nowhereElse ? home / "blocker" / "config" : home / "config";
        // Made in every case; it only matters when config lies beneath it.
        std::ofstream(home / "blocker") << "a file, not a folder";
        const std::string userPath = (config / "quorvel" / "quorvel.ini").string();
        if (c.userFile) {
            fs::create_directories(config / "quorvel");
            std::ofstream(userPath, std::ios::binary) << *c.userFile;
            fs::permissions(userPath, fs::perms(0666));
            // Opened so the ordinary user can rewrite the user's file inside them.
            for (const auto& folder : {config, config / "quorvel"})
                quorvel::testing::OpenToEveryone(folder);
        }
        ::chmod(app.c_str(), c.folderMode);

        // The start and the end of a run, as the program makes them.
        const int result = quorvel::testing::RunAsOrdinaryUser([&] {
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
            // Cleared so the settings path comes from InitProgramPaths alone, not from an earlier
            // case.
            SettingsFileName.clear();
            // The program is taken to be app/quorvel, which makes the beside file app/quorvel.ini.
            InitProgramPaths((app / "quorvel").string());
            try {
                LoadImageParams();
                LoadSettings();
                SaveLanguage();
                SaveMessageFlag();
                SaveImageParams();
            } catch (const EIniFileException&) {
                return kRefused;
            }
            return kDone;
        });
        ::chmod(app.c_str(), 0755);

        EXPECT_EQ(result, c.result);
        // Checked first: the text is compared only when the file is expected to exist.
        EXPECT_EQ(fs::exists(beside), c.besideAfter.has_value());
        if (c.besideAfter) {
            EXPECT_EQ(FileText(beside), *c.besideAfter);
        }
        if (c.beside && c.readOnly) {
            // The read-only file keeps mode 0444; nothing changes it in order to write.
            EXPECT_EQ(fs::status(beside).permissions() & fs::perms::all, fs::perms(0444));
        }
        EXPECT_EQ(fs::exists(userPath), c.userAfter.has_value());
        if (c.userAfter) {
            EXPECT_EQ(FileText(userPath), *c.userAfter);
        }
        // app must hold only the beside file, if there is one; no temporary or extra file may be
        // left there.
        EXPECT_EQ(std::distance(fs::directory_iterator(app), fs::directory_iterator()),
                  c.beside ? 1 : 0)
            << "a file left beside";
    }
}
