/*
 * Holds the process-wide paths and sizes and the helpers that derive them. The choosing rules
 * (ChooseWritablePath, ChooseSettingsPaths) take every input as an argument, while WritablePathFor
 * and InitSettingsFileName gather those inputs from access(2), stat(2) and getenv and create
 * fallback folders. Calling InitProgramPaths before InitSettingsFileName makes the settings follow
 * the recorded path rather than /proc/self/exe.
 */
#include "util/ProcessValues.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

namespace quorvel {

std::string ProgramName;
std::string LogFileName;
std::string SettingsFileName;
std::string SettingsStartFileName;
std::int8_t BorderAllowance = 0;
TSize MaxPictureSize;

namespace {
// Empty until InitProgramPaths runs; from then on ExecutablePath returns it.
std::string recordedExecutablePath;
} // namespace

std::string FileNameOf(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FolderOf(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string ProgramNameFromPath(std::string_view path) {
    std::string name = FileNameOf(path);
    // Four characters go whatever they are: '/opt/tool.bin' gives 'tool', and a name of four or
    // fewer characters gives ''.
    name.resize(name.size() > 4 ? name.size() - 4 : 0);
    return name;
}

std::string ReplaceExtension(std::string_view path, std::string_view ext) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    // A dot counts only after the last slash, so 'a.d/file' with '.log' becomes 'a.d/file.log'.
    const bool hasExtension =
        dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
    std::string out(hasExtension ? path.substr(0, dot) : path);
    out += ext;
    return out;
}

bool SettingsMayWrite(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) != 0 &&
           ::access(path.c_str(), W_OK) == 0;
}

std::string ChooseWritablePath(const std::string& besidePath, bool besideWritable,
                               const char* xdgValue, const char* home,
                               std::string_view homeRelative) {
    if (besideWritable) return besidePath;
    std::string base;
    // A relative XDG value and an empty HOME are both passed over.
    if (xdgValue && xdgValue[0] == '/')
        base = xdgValue;
    else if (home && *home)
        base = std::string(home) + "/" + std::string(homeRelative);
    else
        return besidePath;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // Trailing slashes were stripped first, so an xdgValue of '/cfg/' gives '/cfg/quorvel/'
    // followed by the file name.
    return base + "/quorvel/" + FileNameOf(besidePath);
}

SettingsPaths ChooseSettingsPaths(const std::string& besidePath, const BesideFileAccess& beside,
                                  const std::string& userPath, bool userFileExists) {
    // A missing beside file is usable when its folder is writable, because it can then be created.
    const bool besideUsable = beside.folderWritable && (!beside.exists || beside.writable);
    if (besideUsable || userPath == besidePath) return {besidePath, besidePath};
    // Once the user's own file exists it holds their settings.
    const bool startBeside = !userFileExists && beside.exists && beside.readable;
    // A read-only beside file with no user file sends writes to userPath while reading starts from
    // the beside file; once the user file exists, both are userPath.
    return {userPath, startBeside ? besidePath : userPath};
}

std::string WritablePathFor(const std::string& besidePath, const char* xdgVariable,
                            std::string_view homeRelative) {
    std::string folder = FolderOf(besidePath);
    if (folder.empty()) folder = ".";
    // Creating a file needs search permission on the folder as well as write permission.
    const bool writable = ::access(folder.c_str(), W_OK | X_OK) == 0;
    std::string chosen = ChooseWritablePath(besidePath, writable, std::getenv(xdgVariable),
                                            std::getenv("HOME"), homeRelative);
    if (chosen != besidePath) {
        std::error_code ec;
        std::filesystem::create_directories(FolderOf(chosen), ec);
        if (ec) return besidePath; // the write will then report the folder it could not use
    }
    return chosen;
}

std::string ExecutablePath() {
    if (!recordedExecutablePath.empty()) return recordedExecutablePath;
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // When /proc/self/exe cannot be read the bare name 'quorvel' is returned, so files derived
    // from it land in the working directory.
    return ec ? std::string("quorvel") : self.string();
}

void InitProgramPaths(const std::string& executablePath) {
    recordedExecutablePath = executablePath;
    ProgramName = ProgramNameFromPath(executablePath);
    LogFileName =
        WritablePathFor(ReplaceExtension(executablePath, ".log"), "XDG_STATE_HOME", ".local/state");
}

void InitSettingsFileName() {
    // A name already set is kept, so only the first call chooses.
    if (!SettingsFileName.empty()) return;
    const std::string beside = ReplaceExtension(ExecutablePath(), ".ini");
    std::string folder = FolderOf(beside);
    if (folder.empty()) folder = ".";
    BesideFileAccess access;
    access.folderWritable = SettingsMayWrite(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0;
    access.exists = ::access(beside.c_str(), F_OK) == 0;
    access.readable = ::access(beside.c_str(), R_OK) == 0;
    access.writable = SettingsMayWrite(beside);
    // besideWritable is false so the user path is always built; it equals beside only when there
    // is neither an absolute XDG_CONFIG_HOME nor a HOME.
    const std::string user = ChooseWritablePath(beside, false, std::getenv("XDG_CONFIG_HOME"),
                                                std::getenv("HOME"), ".config");
    std::error_code ec;
    const bool userExists = std::filesystem::exists(user, ec);
    SettingsPaths paths = ChooseSettingsPaths(beside, access, user, userExists);
    if (paths.write != beside) {
        std::filesystem::create_directories(FolderOf(paths.write), ec);
        // The writes will then report the file they could not replace.
        if (ec) paths = {beside, beside};
    }
    SettingsFileName = paths.write;
    SettingsStartFileName = paths.start;
}

std::int8_t BorderAllowanceFor(int borderWidth) {
    const auto low = static_cast<std::uint8_t>(borderWidth & 0xFF);
    // Width 4 gives 6; width 0 gives 254 as a byte, -2 signed, so 0; width 70 gives 138, -118
    // signed, so 0 too.
    const auto doubled = static_cast<std::uint8_t>((low - 1) * 2);
    const auto asSigned = static_cast<std::int8_t>(doubled);
    return asSigned < 0 ? std::int8_t{0} : asSigned;
}

TSize ComputeMaxPictureSize(const WorkArea& workArea, int captionHeight, int menuBarHeight,
                            bool withMenu, bool withToolbar, bool withStatusBar) {
    // The width is deliberately the right edge, not the work area's width.
    TSize size;
    // Work area left 50 and width 1000 give 1050; top 0, height 1000, caption 20, menu bar 19 and
    // both bars give 1000-20-20-28-18 = 914.
    size.Width = workArea.Left + workArea.Width;
    size.Height = workArea.Top + workArea.Height - captionHeight;
    if (withMenu) size.Height -= menuBarHeight + 1;
    if (withToolbar) size.Height -= 28;
    if (withStatusBar) size.Height -= 18;
    return size;
}

unsigned UsableCpus() {
    unsigned cpus = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = unsigned(CPU_COUNT(&set));
    // More CPUs than the set holds (EINVAL): the machine's count.
    if (cpus == 0) cpus = std::thread::hardware_concurrency();
    // hardware_concurrency may report 0, so 1 is the floor.
    return cpus ? cpus : 1;
}

} // namespace quorvel
