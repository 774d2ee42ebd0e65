/*
 * Tests IniFile against real files in a fresh temporary folder. The areas covered are integer
 * parsing, reads that fall back to defaults, section and key matching that ignores case, and
 * writes that keep other lines, line ends and a leading byte order mark. Replacement is checked to
 * keep mode and symlinks and to refuse folders and files the owner may not write. Put and Get move
 * raw bytes so expected file text is compared exactly. Permission tests either run the write as an
 * ordinary user through test helpers or set owner bits, so refusal does not depend on who runs the
 * suite.
 */
#include "settings/IniFile.h"
#include "util/Exception.h"

#include <gtest/gtest.h>

#include "OrdinaryUser.h"
#include "TempDir.h"
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

// Each test gets its own empty temporary folder; nothing exists at path until a test creates it.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override { path = tmp / "quorvel.ini"; }

    // Binary mode keeps "\r\n" unchanged, so line-end tests see the exact bytes; the whole file is
    // replaced each call.
    void Put(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string Get() const {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // tmp must stay declared before dir and path, since members initialise in declaration order
    // and dir binds to tmp.path().
    quorvel::testing::TempDir tmp{"quorvel-ini"};
    const fs::path& dir = tmp.path();
    std::string path;
};

} // namespace

// Decimal takes an optional sign and surrounding spaces; hex takes "$" or "0x"/"0X". Hex wraps
// into 32 bits, so "$FFFFFFFF" gives -1, while decimal 2147483648 and hex past 32 bits give no
// value. A bare prefix, trailing letters, an inner space or a fraction also give no value.
TEST(IniParseInteger, AcceptsDecimalAndBothHexForms) {
    struct Case {
        const char* text;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"0", 0},
        {"7", 7},
        {"-5", -5},
        {"+12", 12},
        {"  42  ", 42},
        {"$10", 16},
        {"$ff", 255},
        {"0x1", 1},
        {"0X1F", 31},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", {}},
        {"$100000000", {}},
        {"abc", {}},
        {"", {}},
        {"$", {}},
        {"0x", {}},
        {"12abc", {}},
        {"1 2", {}},
        {"0x1g", {}},
        {"1.5", {}},
    };
    // The text goes into the failure message, so the failing case is named.
    for (const auto& c : cases)
        EXPECT_EQ(IniFile::ParseInteger(c.text), c.expected) << '"' << c.text << '"';
}

// The same IniFile object sees a file written after its construction, so reads consult the file
// when they run.
TEST_F(IniFileTest, MissingFileSectionOrKeyGivesDefaults) {
    IniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("Parameters", "Language", 3), 3);
    EXPECT_TRUE(ini.ReadBool("Parameters", "Show", true));
    EXPECT_EQ(ini.ReadString("Parameters", "Show", "d"), "d");

    Put("[Other]\nLanguage=1\n[Parameters]\nShow=0\n");
    EXPECT_EQ(ini.ReadInteger("Parameters", "Language", 3), 3); // key of another section
    EXPECT_EQ(ini.ReadInteger("Missing", "Show", 9), 9);
    // "0" yields false even with a default of true, so the default is used only when the key is
    // absent.
    EXPECT_FALSE(ini.ReadBool("Parameters", "Show", true));
}

// CRLF lines throughout. Keys and values are trimmed ("Spaced"), quotes are stripped ("Quoted"),
// and a ';' line is no key. Non-numeric or empty values fall back to the integer default. Each
// expected boolean is true exactly when the integer is nonzero.
TEST_F(IniFileTest, ReadsValuesByTheIntegerAndBooleanRules) {
    Put("[Parameters]\r\n"
        "Seven=7\r\n"
        "Text=abc\r\n"
        "Hex=0x1\r\n"
        "Dollar=$10\r\n"
        "Zero=0\r\n"
        "Empty=\r\n"
        " Spaced = 12 \r\n"
        "Quoted=\"5\"\r\n"
        ";Commented=1\r\n");
    IniFile ini(path);
    struct Case {
        const char* key;
        int integer;
        bool boolean;
    };
    const Case cases[] = {
        {"Seven", 7, true},   {"Text", -1, false}, {"Hex", 1, true},
        {"Dollar", 16, true}, {"Zero", 0, false},  {"Empty", -1, false},
        {"Spaced", 12, true}, {"Quoted", 5, true}, {";Commented", -1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ini.ReadInteger("Parameters", c.key, -1), c.integer) << c.key;
        EXPECT_EQ(ini.ReadBool("Parameters", c.key, false), c.boolean) << c.key;
    }
    // ReadString returns the raw text where ReadInteger fell back to its default.
    EXPECT_EQ(ini.ReadString("Parameters", "Text", ""), "abc");
}

TEST_F(IniFileTest, SectionsAndKeysCompareWithoutCase) {
    Put("[image params]\nJPG_QUALITY=55\n");
    IniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("Image Params", "JPG_Quality", 100), 55);

    // The write finds the existing line whatever the case; the section keeps the file's spelling
    // and the key takes the spelling passed.
    ini.WriteInteger("IMAGE PARAMS", "jpg_quality", 80);
    EXPECT_EQ(ini.ReadInteger("Image Params", "JPG_Quality", 100), 80);
    EXPECT_EQ(Get(), "[image params]\njpg_quality=80\n"); // replaced in place, not added
}

// A missing file is created with LF ends. Sections follow in first-write order, keys in write
// order, and booleans are stored as 0 or 1.
TEST_F(IniFileTest, FirstWriteCreatesFileAndSection) {
    IniFile ini(path);
    ini.WriteBool("Parameters", "Language", false);
    ini.WriteBool("Parameters", "Message", true);
    ini.WriteInteger("Image Params", "JPG_Quality", 100);
    ini.WriteInteger("Image Params", "PNG_Level", -3);
    EXPECT_EQ(
        Get(),
        "[Parameters]\nLanguage=0\nMessage=1\n[Image Params]\nJPG_Quality=100\nPNG_Level=-3\n");
}

// New keys go after a section's last key line and before its blank separator. They use the file's
// CRLF, and the comment before the first section is kept.
TEST_F(IniFileTest, WriteKeepsOtherLinesAndLineEnds) {
    Put("; kept comment\r\n[Parameters]\r\nLanguage=7\r\nOther=x\r\n\r\n[Image "
        "Params]\r\nGIF_Color=1\r\n");
    IniFile ini(path);
    ini.WriteBool("Parameters", "Language", true);
    ini.WriteBool("Parameters", "Message", false);
    ini.WriteString("Image Params", "Name", "v");
    EXPECT_EQ(Get(), "; kept comment\r\n[Parameters]\r\nLanguage=1\r\nOther=x\r\nMessage=0\r\n\r\n"
                     "[Image Params]\r\nGIF_Color=1\r\nName=v\r\n");
}

// Reading back stops at the break and no Language key appears, so a value cannot add a line of its
// own.
TEST_F(IniFileTest, ValueCannotInjectALine) {
    IniFile ini(path);
    ini.WriteString("Parameters", "Name", "a\nLanguage=1");
    EXPECT_EQ(ini.ReadString("Parameters", "Name", ""), "a");
    EXPECT_EQ(ini.ReadInteger("Parameters", "Language", 0), 0);
}

// After two writes only the ini file remains in the folder.
TEST_F(IniFileTest, WriteLeavesNoTemporaryFileBehind) {
    IniFile ini(path);
    ini.WriteInteger("S", "K", 1);
    ini.WriteInteger("S", "K", 2);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 1);
}

// Put makes path a regular file, so a path below it cannot be made; the exact message and class
// name are checked and the blocking file stays as it was.
TEST_F(IniFileTest, RefusedWriteRaisesWithTheFileName) {
    // A path under a regular file cannot be created, even by root.
    Put("x");
    const std::string bad = path + "/sub.ini";
    IniFile ini(bad);
    try {
        ini.WriteBool("Parameters", "Language", true);
        // FAIL returns from the test, so it is reached only when nothing was thrown.
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_STREQ(e.what(), ("Unable to write to " + bad).c_str());
        EXPECT_STREQ(e.className(), "EIniFileException");
    }
    EXPECT_EQ(Get(), "x");
}

// Mode 0640 is set and the write goes through a symlink. The link must stay a link while its
// target gets the new text and keeps its mode.
TEST_F(IniFileTest, ReplacingKeepsTheFileModeAndSymlink) {
    Put("[S]\nK=1\n");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::string link = (dir / "link.ini").string();
    fs::create_symlink(path, link);

    IniFile(link).WriteInteger("S", "K", 2);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Get(), "[S]\nK=2\n");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A folder at the path gives defaults on read, throws on write and survives.
TEST_F(IniFileTest, SomethingThatIsNotAFileIsNeitherReadNorReplaced) {
    fs::create_directory(path);
    IniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("S", "K", 4), 4);
    EXPECT_THROW(ini.WriteInteger("S", "K", 1), EIniFileException);
    EXPECT_TRUE(fs::is_directory(path));
}

// Editors that save UTF-8 may put a byte order mark before the first section.
TEST_F(IniFileTest, ByteOrderMarkBeforeTheFirstSectionIsSkippedAndKept) {
    const std::string bom = "\xEF\xBB\xBF";
    const struct { const char *name, *eol; } cases[] = {{"LF", "\n"}, {"CRLF", "\r\n"}};
    // Run once with LF and once with CRLF. Message is added before Language is rewritten in place,
    // so the final order shows in-place replacement.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string eol = c.eol;
        Put(bom + "[Parameters]" + eol + "Language=1" + eol);
        IniFile ini(path);
        EXPECT_EQ(ini.ReadInteger("Parameters", "Language", 0), 1);

        ini.WriteBool("Parameters", "Message", false);
        ini.WriteBool("Parameters", "Language", false);
        EXPECT_EQ(Get(), bom + "[Parameters]" + eol + "Language=0" + eol + "Message=0" + eol);
    }
}

// Its folder would take a replacement, but the file is not the user's to write.
TEST_F(IniFileTest, FileTheUserMayNotWriteIsNotReplaced) {
    // The folder is opened to everyone so a replacement could be created there; refusal must then
    // come from the file's own read-only mode.
    quorvel::testing::OpenToEveryone(dir.string());
    Put("[S]\nK=1\n");
    const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(path, readOnly);
    const std::string file = path;
    // The lambda runs as the ordinary user and its return value becomes result.
    const int result = quorvel::testing::RunAsOrdinaryUser([&] {
        try {
            IniFile(file).WriteInteger("S", "K", 2);
            return 0;
        } catch (const EIniFileException& e) {
            return std::string(e.what()) == "Unable to write to " + file ? 1 : 2;
        }
    });
    EXPECT_EQ(result, 1) << "0: replaced, 2: another message";
    EXPECT_EQ(Get(), "[S]\nK=1\n");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, readOnly);
    // A refused write must also leave no temporary file in the folder.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 1);
}

// Whoever runs the test, root included (whom access(2) lets write anything):
// a file or folder its owner may not write is never replaced or written into.
TEST_F(IniFileTest, PermissionBitsTheOwnerMayNotWriteAreKept) {
    // perms::none means no file is created. An owner without write bits is refused even when group
    // and others have them, and a 0555 folder refuses even a new file.
    const struct {
        const char* name;
        fs::perms file; // perms::none: no file yet
        fs::perms folder;
        bool written;
    } cases[] = {
        {"file 444", fs::perms(0444), fs::perms(0755), false},
        {"file 400", fs::perms(0400), fs::perms(0755), false},
        {"file 044, others may write", fs::perms(0066), fs::perms(0755), false},
        {"folder 555", fs::perms(0644), fs::perms(0555), false},
        {"no file, folder 555", fs::perms::none, fs::perms(0555), false},
        {"file 644", fs::perms(0644), fs::perms(0755), true},
        {"no file, folder 755", fs::perms::none, fs::perms(0755), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / "case";
        fs::create_directory(folder);
        const fs::path file = folder / "quorvel.ini";
        const bool existed = c.file != fs::perms::none;
        // The stat taken before the write records mode and inode for comparison afterwards.
        struct stat before {};
        if (existed) {
            std::ofstream(file, std::ios::binary) << "[S]\nK=1\n";
            fs::permissions(file, c.file);
            ASSERT_EQ(::stat(file.c_str(), &before), 0);
        }
        // The folder mode is set only after the file is written, because a 0555 folder would stop
        // a non-root runner from creating it.
        fs::permissions(folder, c.folder);

        bool refused = false;
        try {
            IniFile(file.string()).WriteInteger("S", "K", 2);
        } catch (const EIniFileException& e) {
            // refused is set only for the expected message; any other exception type escapes and
            // fails the test.
            refused = std::string(e.what()) == "Unable to write to " + file.string();
        }
        EXPECT_EQ(refused, !c.written);
        int files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
        // The folder holds the file only if it existed or the write succeeded.
        EXPECT_EQ(files, existed || c.written ? 1 : 0);
        if (existed) {
            struct stat after {};
            ASSERT_EQ(::stat(file.c_str(), &after), 0);
            // The 07777 mask compares permission and special mode bits, which must not change
            // either way.
            EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
            EXPECT_EQ(quorvel::testing::FileText(file), c.written ? "[S]\nK=2\n" : "[S]\nK=1\n");
            if (!c.written) {
                // An unchanged inode shows a refused file was not swapped for a new one.
                EXPECT_EQ(after.st_ino, before.st_ino);
            }
        }
        // Write permission is restored so remove_all can delete the case folder before the next
        // case recreates it.
        fs::permissions(folder, fs::perms(0755));
        fs::remove_all(folder);
    }
}

// The read-only start file is read while path is missing, and reading does not create path. The
// first write copies the start text, including its mark, CRLF and Other, into path with the
// change. The start file stays untouched.
TEST_F(IniFileTest, StartFileIsReadUntilTheFileExistsAndNeverWritten) {
    const std::string start = tmp / "start.ini";
    const std::string startText = "\xEF\xBB\xBF[S]\r\nK=1\r\nOther=x\r\n";
    std::ofstream(start, std::ios::binary) << startText;
    fs::permissions(start, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    IniFile ini(path, start);
    EXPECT_EQ(ini.ReadInteger("S", "K", 0), 1);
    EXPECT_FALSE(fs::exists(path));

    ini.WriteInteger("S", "K", 2);
    ini.WriteInteger("S", "L", 3);
    EXPECT_EQ(Get(), "\xEF\xBB\xBF[S]\r\nK=2\r\nOther=x\r\nL=3\r\n");
    std::ifstream in(start, std::ios::binary);
    std::ostringstream startAfter;
    startAfter << in.rdbuf();
    EXPECT_EQ(startAfter.str(), startText);
    // A file of the user's own, not a copy of the starting file's mode.
    EXPECT_NE(fs::status(path).permissions() & fs::perms::owner_write, fs::perms::none);

    // From now on the file itself is read.
    fs::permissions(start, fs::perms::owner_read | fs::perms::owner_write);
    std::ofstream(start, std::ios::binary) << "[S]\nM=9\n";
    // Once path exists, start-file changes are not seen and the default 0 comes back.
    EXPECT_EQ(ini.ReadInteger("S", "M", 0), 0);
}

// A folder given as start file is skipped: reads give defaults and the first write makes a plain
// LF file.
TEST_F(IniFileTest, UnreadableStartFileIsPassedOver) {
    const std::string start = tmp / "start.ini";
    fs::create_directory(start);
    IniFile ini(path, start);
    EXPECT_EQ(ini.ReadInteger("S", "K", 4), 4);
    ini.WriteInteger("S", "K", 1);
    EXPECT_EQ(Get(), "[S]\nK=1\n");
    EXPECT_TRUE(fs::is_directory(start));
}
