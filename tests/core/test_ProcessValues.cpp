/*
 * Checks how the program finds its name, its log and settings paths, and sizes derived from the
 * work area. Pure functions with explicit inputs are checked first. Then InitProgramPaths and
 * InitSettingsFileName are run, which fill the globals ProgramName, LogFileName, SettingsFileName
 * and SettingsStartFileName. A second InitSettingsFileName keeps the name found by the first, so
 * the tests clear SettingsFileName before the call and again afterwards. Tests that change these
 * globals or XDG environment variables save them first and put them back at the end.
 */
#include "util/ProcessValues.h"

#include <gtest/gtest.h>

#include "TempDir.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace quorvel;
namespace fs = std::filesystem;

namespace quorvel {
void PrintTo(const TSize& s, std::ostream* os) {
    *os << s.Width << 'x' << s.Height;
}
} // namespace quorvel

// Four characters are dropped whatever they are. So "quorvel" becomes "quo", and names of three or
// four characters become empty. Dots in the folder part are ignored.
TEST(ProgramPaths, ProgramNameDropsFolderAndLastFourCharacters) {
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/q/viewer.exe", "viewer"}, {"/opt/q/a.exe", "a"}, {"/usr/bin/quorvel", "quo"},
        {"quorvel.bin", "quorvel"},      {"/x/abc", ""},        {"/x/abcd", ""},
        {"/my.dir/prog.exe", "prog"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(ProgramNameFromPath(path), name) << path;
}

TEST(ProgramPaths, ExtensionReplacedOrAddedBesideTheExecutable) {
    struct Case {
        const char *path, *ext, *expected;
    };
    // Only the file name's last extension is replaced, so quorvel.tar.gz becomes quorvel.tar.log.
    // A dot in a folder such as v1.2 does not count, and a name without an extension gets one
    // added.
    const Case cases[] = {
        {"/opt/q/quorvel", ".ini", "/opt/q/quorvel.ini"},
        {"/opt/q/quorvel.exe", ".ini", "/opt/q/quorvel.ini"},
        {"/opt/q/quorvel.tar.gz", ".log", "/opt/q/quorvel.tar.log"},
        {"/opt/v1.2/quorvel", ".log", "/opt/v1.2/quorvel.log"},
        {"quorvel", ".ini", "quorvel.ini"},
        {"/opt/q/renamed", ".ini", "/opt/q/renamed.ini"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplaceExtension(c.path, c.ext), c.expected) << c.path;
}

TEST(ProgramPaths, UnwritableFolderFallsBackToTheUserFolders) {
    struct Case {
        bool writable;
        const char *xdg, *home, *expected;
    };
    // A writable folder keeps the given path. Otherwise an absolute XDG value is used, with a
    // trailing slash not doubled. Failing that, the home folder plus ".config" is used. With
    // neither, the given path is returned.
    const Case cases[] = {
        {true, "/cfg", "/home/u", "/opt/q/quorvel.ini"},
        {false, "/cfg", "/home/u", "/cfg/quorvel/quorvel.ini"},
        {false, "/cfg/", "/home/u", "/cfg/quorvel/quorvel.ini"},
        {false, nullptr, "/home/u", "/home/u/.config/quorvel/quorvel.ini"},
        {false, "", "/home/u", "/home/u/.config/quorvel/quorvel.ini"},
        {false, "relative", "/home/u",
         "/home/u/.config/quorvel/quorvel.ini"}, // not absolute: ignored
        {false, nullptr, nullptr, "/opt/q/quorvel.ini"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseWritablePath("/opt/q/quorvel.ini", c.writable, c.xdg, c.home, ".config"),
                  c.expected)
            << (c.xdg ? c.xdg : "-");
}

TEST(ProgramPaths, SettingsStayBesideTheExecutableOnlyWhereTheUserMayWriteThem) {
    const std::string beside = "/opt/q/quorvel.ini", user = "/home/u/.config/quorvel/quorvel.ini";
    struct Case {
        const char* name;
        BesideFileAccess access; // folder writable, file exists, readable, writable
        bool userFileExists;
        std::string write, start;
    };
    // Writing stays beside the executable only where the folder is writable and the file is absent
    // or writable. Reading at start uses the file beside while writing goes there. When writing
    // goes elsewhere, the file beside is read only if it is readable and the user's file does not
    // exist.
    const Case cases[] = {
        {"no file yet", {true, false, false, false}, false, beside, beside},
        {"own file", {true, true, true, true}, true, beside, beside},
        {"read-only file", {true, true, true, false}, false, user, beside},
        {"read-only file, user's file exists", {true, true, true, false}, true, user, user},
        {"read-only unreadable file", {true, true, false, false}, false, user, user},
        {"read-only folder, file readable", {false, true, true, true}, false, user, beside},
        {"read-only folder, user's file exists", {false, true, true, false}, true, user, user},
        {"read-only folder, no file", {false, false, false, false}, false, user, user},
        {"read-only folder, file unreadable", {false, true, false, false}, false, user, user},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsPaths paths = ChooseSettingsPaths(beside, c.access, user, c.userFileExists);
        EXPECT_EQ(paths.write, c.write);
        EXPECT_EQ(paths.start, c.start);
        // No other place: the writes there will be refused.
        const SettingsPaths nowhere = ChooseSettingsPaths(beside, c.access, beside, false);
        EXPECT_EQ(nowhere.write, beside);
        EXPECT_EQ(nowhere.start, beside);
    }
}

TEST(ProgramPaths, SettingsFileNameIsFixedOnce) {
    const quorvel::testing::TempDir tmp("quorvel-type");
    const fs::path& dir = tmp.path();
    const std::string exe = (dir / "quorvel").string();

    // InitProgramPaths overwrites these globals, and they are restored at the end.
    const std::string savedName = ProgramName, savedLog = LogFileName;
    SettingsFileName.clear();
    InitProgramPaths(exe);
    EXPECT_EQ(ProgramName, "quo");
    EXPECT_EQ(LogFileName, exe + ".log"); // writable folder: beside the executable
    InitSettingsFileName();
    EXPECT_EQ(SettingsFileName, exe + ".ini");
    EXPECT_EQ(SettingsStartFileName, exe + ".ini");
    // The new executable changes the program paths but not the settings name already fixed.
    InitProgramPaths((dir / "other.exe").string());
    InitSettingsFileName();
    EXPECT_EQ(SettingsFileName, exe + ".ini");

    SettingsFileName.clear();
    SettingsStartFileName.clear();
    ProgramName = savedName;
    LogFileName = savedLog;
}

// Root passes access(2) for a read-only file or folder; the permission bits
// still send the settings to the user's folder, starting from the file beside.
TEST(ProgramPaths, SettingsBesideTheExecutableStayReadOnlyForRootToo) {
    // Each case sets the mode bits of the settings file and of its folder. Only a writable file in
    // a writable folder keeps the writes beside the executable. In every case the start file is
    // the readable file beside.
    const struct {
        const char* name;
        fs::perms file;
        fs::perms folder;
        bool beside;
    } cases[] = {
        {"file 444", fs::perms(0444), fs::perms(0755), false},
        {"folder 555", fs::perms(0644), fs::perms(0555), false},
        {"file 644, folder 755", fs::perms(0644), fs::perms(0755), true},
    };
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    const std::string savedName = ProgramName, savedLog = LogFileName;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const quorvel::testing::TempDir tmp("quorvel-mode");
        const fs::path program = tmp.path() / "program";
        fs::create_directory(program);
        const std::string exe = (program / "quorvel").string();
        std::ofstream(exe + ".ini") << "[Parameters]\nLanguage=1\n";
        fs::permissions(exe + ".ini", c.file);
        // XDG_CONFIG_HOME is pointed into the temporary folder so that the fallback settings path
        // lands there.
        fs::permissions(program, c.folder);
        ::setenv("XDG_CONFIG_HOME", (tmp.path() / "config").c_str(), 1);
        SettingsFileName.clear();
        SettingsStartFileName.clear();
        InitProgramPaths(exe);
        InitSettingsFileName();
        const std::string user = (tmp.path() / "config" / "quorvel" / "quorvel.ini").string();
        EXPECT_EQ(SettingsFileName, c.beside ? exe + ".ini" : user);
        EXPECT_EQ(SettingsStartFileName, exe + ".ini");
        // Write permission is given back to the folder so that its entries can be removed with the
        // temporary folder.
        fs::permissions(program, fs::perms(0755));
    }
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    SettingsFileName.clear();
    SettingsStartFileName.clear();
    ProgramName = savedName;
    LogFileName = savedLog;
}

TEST(Metrics, BorderAllowanceInEightBitArithmetic) {
    // The width acts modulo 256, so 257 gives what 1 gives and 260 what 4 gives. The cases show
    // 2·w−2 for 2, 4 and 64, while 65 and 200 give 0.
    const std::pair<int, int> cases[] = {{1, 0},  {4, 6},   {0, 0},   {2, 2},  {64, 126},
                                         {65, 0}, {200, 0}, {257, 0}, {260, 6}};
    for (const auto& [width, allowance] : cases)
        EXPECT_EQ(BorderAllowanceFor(width), allowance) << width;
}

TEST(Metrics, MaxPictureSizeUsesTheWorkAreaEdges) {
    struct Case {
        WorkArea area;
        bool menu, toolbar, status;
        TSize expected;
    };
    // The size uses the far edges, left+width and top+height. So {60,0,1220,1024} is 1280 wide,
    // and the heights with a top bar come to 1024. With every bar off, 984 minus 18 leaves 966.
    // The menu takes 20 more, the toolbar 28 and the status bar 18, so all three leave 984-18-66 =
    // 900.
    const Case cases[] = {
        {{0, 0, 1280, 984}, true, true, true, {1280, 900}},
        // Task bar at the left, 60 wide: the width is the right edge, the whole screen.
        {{60, 0, 1220, 1024}, true, true, true, {1280, 940}},
        // Task bar at the top: the bottom edge counts.
        {{0, 40, 1280, 984}, true, true, true, {1280, 940}},
        {{0, 0, 1280, 984}, false, false, false, {1280, 966}},
        {{0, 0, 1280, 984}, true, false, false, {1280, 946}},
        {{0, 0, 1280, 984}, false, true, false, {1280, 938}},
        {{0, 0, 1280, 984}, false, false, true, {1280, 948}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComputeMaxPictureSize(c.area, 18, 19, c.menu, c.toolbar, c.status), c.expected);
}

TEST(ProgramPaths, FallbackFolderIsCreated) {
    const quorvel::testing::TempDir tmp("quorvel-xdg");
    const fs::path& dir = tmp.path();
    // XDG_STATE_HOME is saved and pointed into the temporary folder. It is restored, or unset if
    // it was absent, at the end.
    const char* old = std::getenv("XDG_STATE_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);

    // A folder that does not exist cannot be written either.
    const std::string chosen = WritablePathFor("/nonexistent-quorvel-folder/quorvel.log",
                                               "XDG_STATE_HOME", ".local/state");
    // The fallback is the state folder plus "quorvel", and that folder must exist afterwards.
    EXPECT_EQ(chosen, (dir / "state" / "quorvel" / "quorvel.log").string());
    EXPECT_TRUE(fs::is_directory(dir / "state" / "quorvel"));
    // A writable folder stays the first choice.
    const std::string beside = (dir / "quorvel.log").string();
    EXPECT_EQ(WritablePathFor(beside, "XDG_STATE_HOME", ".local/state"), beside);

    if (old)
        ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_STATE_HOME");
}
