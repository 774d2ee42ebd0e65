#pragma once
// Facts about the running system and its processor, in the record the about
// window reads. On Linux they come from /etc/os-release, uname(2),
// /proc/cpuinfo and /proc/uptime; the parsers take the files' contents, so
// every rule can be checked without the real files.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// 31 texts, in this order. A field with no counterpart on this system stays
// empty.
struct tWindowsVersionEx {
    std::string RegisteredOrganization;
    std::string RegisteredOwner;
    std::string ProductName;
    std::string ProductId;
    std::string ProductKey;
    std::string ProductType;
    std::string SoftwareType;
    std::string CurrentType;
    std::string Platform;
    std::string InstallType;
    std::string BootMode;
    std::string UpTime;
    std::string DebugVersion;
    std::string DBCSVersion;
    std::string WinVersion;
    std::string DosVersion;
    std::string SystemDrv;
    std::string DosFont;
    std::string Version;
    std::string VersionNumber;
    std::string SubVersionNumber;
    std::string CurrentVersion;
    std::string CurrentBuild;
    std::string CurrentBuildNumber;
    std::string NumberOfProcessors;
    std::string ProcessorType;
    std::string ProcessorTypeName;
    std::string ProcessorIdentifier;
    std::string ProcessorLevelName;
    std::string CoProcessor;
    std::string Spare;
};
inline constexpr int SystemInfoFieldCount = 31;
static_assert(sizeof(tWindowsVersionEx) == SystemInfoFieldCount * sizeof(std::string));

inline constexpr std::string_view CoProcessorPresent = "Present";
inline constexpr std::string_view CoProcessorAbsent = "Absent";

// Name of a processor type number (386, 486, 586, 821, 4000, 10003..10005,
// 21064); empty for any other.
std::string ProcessorTypeNameOf(int type);
// "80386", "80486", "Pentium", "Pentium Pro" for levels 3 to 6; else empty.
std::string ProcessorLevelNameOf(int level);

// KEY=value lines of os-release(5): values unquoted ("..." with backslash
// escapes, '...' literal), comments and malformed lines skipped.
std::map<std::string, std::string> ParseOsRelease(std::string_view contents);

// What /proc/cpuinfo tells about the processors.
struct CpuInfoFacts {
    int processorCount = 0; // "processor" entries
    std::string modelName;  // of the first processor, blanks collapsed
    std::optional<int> family, model, stepping;
    bool hasFpu = false;
};
CpuInfoFacts ParseCpuInfo(std::string_view contents);

// Milliseconds since start from /proc/uptime ("seconds.hundredths idle").
std::optional<std::uint64_t> ParseUptimeMs(std::string_view contents);

// The uptime as FormatDuration gives it (with "ago", 0 as a digit), in the
// current language. Longer than FormatDuration's 32-bit range: its text for
// "running continuously".
std::string UptimeText(std::uint64_t ms);

// Everything the record is built from.
struct SystemSources {
    std::string osRelease;                          // contents of /etc/os-release
    std::string cpuInfo;                            // contents of /proc/cpuinfo
    std::string uptime;                             // contents of /proc/uptime
    std::string sysname, release, version, machine; // uname(2)
    int configuredProcessors = 0; // sysconf(_SC_NPROCESSORS_CONF), when cpuinfo has none
};
// Fills the record from the sources; what they do not tell stays empty.
void FillSystemInfo(tWindowsVersionEx& info, const SystemSources& sources);
// The sources of the running system; a file that cannot be read is empty.
SystemSources ReadSystemSources();
// FillSystemInfo of the running system, after clearing the record.
void CollectSystemInfo(tWindowsVersionEx& info);

// The system's name for people (os-release PRETTY_NAME, else NAME, else the
// kernel's name) and its version (the kernel release).
std::string OperatingSystemName(const SystemSources& sources);
std::string OperatingSystemVersion(const SystemSources& sources);

// The value with two decimals, digits grouped by three (the "%.2n" format),
// with the given separators; no grouping when thousands is 0.
std::string FormatNumber2(double value, char32_t decimal, char32_t thousands);

// The about window's processor line: "(64) " on a 64-bit system under a
// 32-bit program, the type name, the coprocessor mark, the processor count
// unless it is 1, "CPU" and the clock in GHz. A clock of 0 (not measurable)
// leaves the clock out.
std::string ProcessorInfoLine(bool windows64, const tWindowsVersionEx& info, double clockMHz,
                              char32_t decimal = U'.', char32_t thousands = U',');

} // namespace quorvel
