#pragma once
// Process-wide values that follow from the executable and the system.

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
// Added to the width and height of every window at creation.
extern std::int8_t BorderAllowance;
extern TSize MaxPictureSize;

// Records the executable's path and sets ProgramName and LogFileName from it.
// The log goes beside the executable, or under $XDG_STATE_HOME/quorvel/ when
// that folder cannot be written.
void InitProgramPaths(const std::string& executablePath);
// The path InitProgramPaths recorded, else the running executable's.
std::string ExecutablePath();
// Sets SettingsFileName on first use only: beside the executable with the
// extension ".ini", or under $XDG_CONFIG_HOME/quorvel/ when that folder cannot
// be written.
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

// 2 * (border width - 1) in 8-bit arithmetic, 0 when that is negative.
std::int8_t BorderAllowanceFor(int borderWidth);
// The largest picture the main window shows unscrolled: the work area's right
// edge by its bottom edge less the caption, menu bar, toolbar and status bar.
TSize ComputeMaxPictureSize(const WorkArea& workArea, int captionHeight, int menuBarHeight,
                            bool withMenu, bool withToolbar, bool withStatusBar);

} // namespace quorvel
