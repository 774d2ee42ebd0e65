// ZarnType: the process-wide values, which follow from the executable and the
// system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/Geometry.h"

namespace quorvel {

// The executable's file name without its last four characters until start-up
// sets the product name.
extern std::string ProgramName;
// Full paths of the failure log and the settings file.
extern std::string LogFileName;
extern std::string SettingsFileName;
// The file the settings are read from while SettingsFileName does not exist
// yet (empty or the same name: none other).
extern std::string SettingsStartFileName;
// Added to the width and height of every window at creation.
extern std::int8_t BorderAllowance;
extern TSize MaxPictureSize;

// Records the executable's path and sets ProgramName and LogFileName from it.
// The log goes beside the executable, or under $XDG_STATE_HOME/quorvel/ when
// that folder cannot be written.
void InitProgramPaths(const std::string& executablePath);
// The path InitProgramPaths recorded, else the running executable's.
std::string ExecutablePath();

// The CPUs this process may run on (its affinity; the machine's count when the
// set is larger than the call can hold), at least 1.
unsigned UsableCpus();
// Sets SettingsFileName and SettingsStartFileName on first use only, by
// ChooseSettingsPaths for the file beside the executable with the extension
// ".ini" and the same name under $XDG_CONFIG_HOME/quorvel/ (default
// ~/.config/quorvel/), whose folder it creates when the settings go there.
void InitSettingsFileName();

// The file name without its folder and without its last four characters.
std::string ProgramNameFromPath(std::string_view path);
// The path with the extension of its file name replaced (or added when the
// name has none); ext includes the dot.
std::string ReplaceExtension(std::string_view path, std::string_view ext);
// The file name without its folder.
std::string FileNameOf(std::string_view path);
// The folder part of a path, with its trailing delimiter ("" for a bare name).
std::string FolderOf(std::string_view path);

// Where a file that belongs beside the executable goes: besidePath when its
// folder is writable, else the same name in <base>/quorvel/ where base is
// xdgValue when it is an absolute path, else home + "/" + homeRelative. With
// neither, besidePath.
std::string ChooseWritablePath(const std::string& besidePath, bool besideWritable,
                               const char* xdgValue, const char* home,
                               std::string_view homeRelative);
// ChooseWritablePath with the folder tested and the environment read; creates
// the fallback folder.
std::string WritablePathFor(const std::string& besidePath, const char* xdgVariable,
                            std::string_view homeRelative);

// Whether the settings may be written to or into this file or folder:
// access(2) grants it and its permission bits let its owner write it (root
// passes access(2) for anything, but a file made read-only stays so).
bool SettingsMayWrite(const std::string& path);

// What the user may do with the settings file beside the executable
// (access(2) for the running user; writing by SettingsMayWrite).
struct BesideFileAccess {
    bool folderWritable = false;
    bool exists = false;
    bool readable = false;
    bool writable = false;
};
struct SettingsPaths {
    std::string write; // where the settings are kept
    std::string start; // read from while `write` does not exist
};
// The settings stay beside the executable when the user may replace the file
// there (or create it). Otherwise they are kept in userPath, starting from
// the file beside the executable while userPath does not exist. userPath
// equal to besidePath means there is no other place: the settings stay
// beside the executable, and writing them fails.
SettingsPaths ChooseSettingsPaths(const std::string& besidePath, const BesideFileAccess& beside,
                                  const std::string& userPath, bool userFileExists);

// 2 * (border width - 1) in 8-bit arithmetic, 0 when that is negative.
std::int8_t BorderAllowanceFor(int borderWidth);
// The largest picture the main window shows unscrolled: the work area's right
// edge by its bottom edge less the caption, menu bar, toolbar and status bar.
TSize ComputeMaxPictureSize(const WorkArea& workArea, int captionHeight, int menuBarHeight,
                            bool withMenu, bool withToolbar, bool withStatusBar);

} // namespace quorvel
