/*
 * Builds the about window's system record and processor line from text sources. ReadSystemSources
 * gathers os-release, /proc/cpuinfo, /proc/uptime, uname and the configured processor count into
 * one SystemSources. FillSystemInfo passes those strings to the parsers and writes their results
 * into tWindowsVersionEx. CollectSystemInfo clears the record and chains the two. The parsers only
 * split string_views with the local Trim, Lines and Words helpers and never open files, and
 * ProcessorInfoLine formats the filled record for display.
 */
#include "util/SystemInfo.h"

#include "util/Placement.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <vector>

namespace quorvel {

namespace {

constexpr std::string_view Blanks = " \t\r\n\v\f";

// Empty or all-blank input yields an empty view; otherwise spaces, tabs and line breaks are cut
// from both ends.
std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(Blanks);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(Blanks);
    return s.substr(first, last - first + 1);
}

// Runs of blanks become one space (cpuinfo pads some model names).
std::string CollapseBlanks(std::string_view s) {
    std::string out;
    bool blank = false;
    for (char c : Trim(s)) {
        if (Blanks.find(c) != std::string_view::npos) {
            blank = true;
            continue;
        }
        // A space is written only before the next non-blank, so no trailing space appears;
        // "Core(TM)   i7" becomes "Core(TM) i7".
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// Splits at each newline; a final newline adds no empty line, but inner empty lines are kept, so
// "a\n\nb" gives "a", "" and "b".
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Splits at runs of blanks, dropping leading and trailing ones; all-blank text gives no words.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    while (true) {
        const auto first = text.find_first_not_of(Blanks);
        if (first == std::string_view::npos) break;
        text.remove_prefix(first);
        const auto end = text.find_first_of(Blanks);
        words.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end);
    }
    return words;
}

std::optional<int> ParseInt(std::string_view s) {
    s = Trim(s);
    // Nine digits at most keep value * 10 + digit inside int, so 999999999 is the largest value
    // accepted; signs, inner blanks and empty text give nothing.
    if (s.empty() || s.size() > 9) return std::nullopt;
    int value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool ValidKey(std::string_view key) {
    // Only letters, digits and underscores are allowed, and not a leading digit; ParseOsRelease
    // drops any line whose key fails this.
    if (key.empty() || (key[0] >= '0' && key[0] <= '9')) return false;
    for (char c : key) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

// A floating-point unit named by the features a processor lists.
bool FeaturesNameFpu(std::string_view key, std::string_view value) {
    // An "fpu" key counts only when its trimmed value is exactly "yes".
    if (key == "fpu") return Trim(value) == "yes";
    if (key == "flags" || key == "Features" || key == "features") {
        for (auto word : Words(value))
            if (word == "fpu" || word == "fp" || word.substr(0, 3) == "vfp") return true;
        return false;
    }
    if (key == "isa") {
        // RISC-V: "rv64imafdc_zicsr...": F or D among the single-letter extensions.
        auto isa = Trim(value);
        if (isa.substr(0, 2) != "rv") return false;
        // Skips "rv" and the two width digits, so "rv64imafdc_zicsr" leaves "imafdc" after the cut
        // at '_', and its f counts.
        isa.remove_prefix(std::min<std::size_t>(4, isa.size()));
        isa = isa.substr(0, isa.find('_'));
        // f, d or g in either case counts.
        return isa.find_first_of("fdgFDG") != std::string_view::npos;
    }
    return false;
}

// Encodes one code point as one to four UTF-8 bytes by range; U+00A0 becomes 0xC2 0xA0, since 0xA0
// >> 6 is 2 and 0xA0 & 0x3F is 0x20.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string ReadWholeFile(const char* path) {
    // /proc files report a size of 0: read until the end instead.
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives an empty string, which the parsers read as no data.
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An absent key reads as empty, the same as a key set to an empty value.
std::string ValueOf(const std::map<std::string, std::string>& map, const std::string& key) {
    const auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
}

} // namespace

// FillSystemInfo reaches this only with 386, 486 or 586.
std::string ProcessorTypeNameOf(int type) {
    switch (type) {
    case 386:
        return "Intel 386";
    case 486:
        return "Intel 486";
    case 586:
        return "Intel Pentium";
    case 821:
        return "Motorola 821";
    case 4000:
        return "Mips R4000";
    case 10003:
        return "Hitach SH 3";
    case 10004:
        return "Hitach SH 3E";
    case 10005:
        return "Hitach SH 4";
    case 21064:
        return "Alpfa 21064";
    default:
        return {};
    }
}

std::string ProcessorLevelNameOf(int level) {
    switch (level) {
    case 3:
        return "80386";
    case 4:
        return "80486";
    case 5:
        return "Pentium";
    case 6:
        return "Pentium Pro";
    default:
        return {};
    }
}

std::map<std::string, std::string> ParseOsRelease(std::string_view contents) {
    std::map<std::string, std::string> values;
    for (auto line : Lines(contents)) {
        line = Trim(line);
        // Blank and '#' lines are skipped, and so are lines without '=' or with an invalid key.
        if (line.empty() || line[0] == '#') continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const auto key = line.substr(0, eq);
        if (!ValidKey(key)) continue;
        auto raw = line.substr(eq + 1);
        std::string value;
        bool closed = true;
        // Inside double quotes a backslash escapes only ", \, $ or `, and any other backslash
        // stays; NAME="A\"B" gives A"B. Text after the closing quote is ignored, and an unclosed
        // quote drops the line.
        if (!raw.empty() && raw[0] == '"') {
            closed = false;
            for (std::size_t i = 1; i < raw.size(); ++i) {
                const char c = raw[i];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i + 1 < raw.size() &&
                    std::string_view("\"\\$`").find(raw[i + 1]) != std::string_view::npos)
                    value += raw[++i];
                else
                    value += c;
            }
        } else if (!raw.empty() && raw[0] == '\'') {
            // Single quotes take everything literally up to the next quote; with no closing quote
            // the line is dropped.
            const auto end = raw.find('\'', 1);
            closed = end != std::string_view::npos;
            if (closed) value = std::string(raw.substr(1, end - 1));
        } else {
            // An unquoted value is kept verbatim, including any inner spaces.
            value = std::string(raw);
        }
        // A later line with the same key overwrites an earlier one.
        if (closed) values[std::string(key)] = value;
    }
    return values;
}

CpuInfoFacts ParseCpuInfo(std::string_view contents) {
    CpuInfoFacts facts;
    bool firstProcessor = true; // facts are taken from the first one only
    for (auto line : Lines(contents)) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const auto key = Trim(line.substr(0, colon));
        const auto value = Trim(line.substr(colon + 1));
        if (key == "processor") {
            // The first "processor" line keeps firstProcessor true and each later one clears it.
            // Facts therefore come from every line before the second entry, including any lines
            // before the first.
            if (facts.processorCount > 0) firstProcessor = false;
            ++facts.processorCount;
            continue;
        }
        // FPU evidence is gathered from every processor, not only the first.
        if (FeaturesNameFpu(key, value)) facts.hasFpu = true;
        if (!firstProcessor) continue;
        // Each fact keeps its first accepted value. A value that ParseInt rejects leaves the field
        // empty, so a later line of the first processor can still set it.
        if (facts.modelName.empty() && (key == "model name" || key == "Processor" ||
                                        key == "cpu model" || key == "cpu" || key == "uarch"))
            facts.modelName = CollapseBlanks(value);
        else if (key == "cpu family" && !facts.family)
            facts.family = ParseInt(value);
        else if (key == "model" && !facts.model)
            facts.model = ParseInt(value);
        else if (key == "stepping" && !facts.stepping)
            facts.stepping = ParseInt(value);
    }
    return facts;
}

std::optional<std::uint64_t> ParseUptimeMs(std::string_view contents) {
    // Only the first word, the seconds, is used: "12345.67 54321.00" gives 12345670 ms.
    const auto words = Words(contents);
    if (words.empty()) return std::nullopt;
    const std::string first(words[0]);
    char* end = nullptr;
    const double seconds = std::strtod(first.c_str(), &end);
    // Trailing characters, NaN, infinity and negatives fail; the 1e15 bound keeps seconds * 1000
    // within what llround returns.
    if (end != first.c_str() + first.size() || !std::isfinite(seconds) || seconds < 0 ||
        seconds > 1e15)
        return std::nullopt;
    return static_cast<std::uint64_t>(std::llround(seconds * 1000.0));
}

std::string UptimeText(std::uint64_t ms) {
    // Above 4294967295 ms (about 49.7 days), the 32-bit cast would cut the value, so
    // FormatDuration gets 0 with its last flag false instead.
    if (ms > std::numeric_limits<std::uint32_t>::max()) return FormatDuration(0, true, false);
    return FormatDuration(static_cast<std::uint32_t>(ms), true, true);
}

std::string OperatingSystemName(const SystemSources& sources) {
    const auto os = ParseOsRelease(sources.osRelease);
    // PRETTY_NAME wins, then NAME; a value that collapses to empty is passed over.
    for (const char* key : {"PRETTY_NAME", "NAME"}) {
        const auto value = CollapseBlanks(ValueOf(os, key));
        if (!value.empty()) return value;
    }
    return CollapseBlanks(sources.sysname);
}

std::string OperatingSystemVersion(const SystemSources& sources) {
    // Only the trimmed kernel release; the os-release version keys fill other record fields.
    return std::string(Trim(sources.release));
}

void FillSystemInfo(tWindowsVersionEx& info, const SystemSources& sources) {
    const auto os = ParseOsRelease(sources.osRelease);
    const auto cpu = ParseCpuInfo(sources.cpuInfo);
    const auto machine = std::string(Trim(sources.machine));

    info.ProductName = OperatingSystemName(sources);
    info.ProductId = ValueOf(os, "ID");
    info.Platform = std::string(Trim(sources.sysname));
    // UpTime stays empty when /proc/uptime is missing or malformed.
    if (const auto ms = ParseUptimeMs(sources.uptime)) info.UpTime = UptimeText(*ms);

    // The kernel release "6.1.0-18-amd64": major.minor as the system version,
    // the third number as the build.
    info.CurrentVersion = OperatingSystemVersion(sources);
    info.CurrentBuild = std::string(Trim(sources.version));
    {
        int major = 0, minor = 0, patch = 0;
        // "6.1.0-18-amd64" scans with n = 3, stopping at the hyphen. WinVersion becomes "6.01",
        // since %.2u pads the minor version to two digits, and CurrentBuildNumber becomes "0". A
        // release of just "6" sets neither field.
        const int n = std::sscanf(info.CurrentVersion.c_str(), "%d.%d.%d", &major, &minor, &patch);
        if (n >= 2 && major >= 0 && minor >= 0) {
            char text[32];
            std::snprintf(text, sizeof text, "%u.%.2u", static_cast<unsigned>(major),
                          static_cast<unsigned>(minor));
            info.WinVersion = text;
        }
        if (n >= 3 && patch >= 0) info.CurrentBuildNumber = std::to_string(patch);
    }
    info.Version = ValueOf(os, "VERSION");
    info.VersionNumber = ValueOf(os, "VERSION_ID");
    info.SubVersionNumber = ValueOf(os, "VERSION_CODENAME");

    // Counts "processor" entries, else the configured count; with neither positive, the field
    // stays empty.
    const int count = cpu.processorCount > 0 ? cpu.processorCount : sources.configuredProcessors;
    if (count > 0) info.NumberOfProcessors = std::to_string(count);

    // x86 families as a 32-bit program sees them: 386, 486, then Pentium on.
    if (cpu.family && *cpu.family >= 3) {
        // Family 3 maps to 386, family 4 to 486 and every higher family to 586. Family 6, model
        // 158, stepping 10 on x86_64 gives type "586", level name "Pentium Pro" and identifier
        // "x86_64 Family 6 Model 158 Stepping 10"; family 15 gives an empty level name.
        const int type = *cpu.family == 3 ? 386 : *cpu.family == 4 ? 486 : 586;
        info.ProcessorType = std::to_string(type);
        info.ProcessorLevelName = ProcessorLevelNameOf(*cpu.family);
        info.ProcessorIdentifier = (machine.empty() ? std::string("x86") : machine) + " Family " +
                                   std::to_string(*cpu.family) + " Model " +
                                   std::to_string(cpu.model.value_or(0)) + " Stepping " +
                                   std::to_string(cpu.stepping.value_or(0));
    } else {
        // Without a cpu family of 3 or more, the identifier is just the machine name and
        // ProcessorType stays empty.
        info.ProcessorIdentifier = machine;
    }
    info.ProcessorTypeName = cpu.modelName;
    if (info.ProcessorTypeName.empty() && !info.ProcessorType.empty())
        info.ProcessorTypeName = ProcessorTypeNameOf(std::stoi(info.ProcessorType));
    // Last resort: the uname machine name, used when cpuinfo gives neither a model name nor an x86
    // family.
    if (info.ProcessorTypeName.empty()) info.ProcessorTypeName = machine;

    // An empty or unreadable cpuinfo leaves hasFpu false and reports Absent.
    info.CoProcessor = std::string(cpu.hasFpu ? CoProcessorPresent : CoProcessorAbsent);
}

SystemSources ReadSystemSources() {
    SystemSources sources;
    sources.osRelease = ReadWholeFile("/etc/os-release");
    // The second path is tried only when the first gave nothing.
    if (sources.osRelease.empty()) sources.osRelease = ReadWholeFile("/usr/lib/os-release");
    sources.cpuInfo = ReadWholeFile("/proc/cpuinfo");
    sources.uptime = ReadWholeFile("/proc/uptime");
    utsname u{};
    // A failed uname leaves all four names empty.
    if (uname(&u) == 0) {
        sources.sysname = u.sysname;
        sources.release = u.release;
        sources.version = u.version;
        sources.machine = u.machine;
    }
    const long configured = sysconf(_SC_NPROCESSORS_CONF);
    // A failure (-1) or an implausibly large count becomes 0, so the int cast always fits.
    sources.configuredProcessors =
        configured > 0 && configured < 1'000'000 ? static_cast<int>(configured) : 0;
    return sources;
}

void CollectSystemInfo(tWindowsVersionEx& info) {
    // Clearing first keeps fields that FillSystemInfo leaves alone from holding old text.
    info = tWindowsVersionEx{};
    FillSystemInfo(info, ReadSystemSources());
}

std::string FormatNumber2(double value, char32_t decimal, char32_t thousands) {
    // NaN and infinities print as 0.00.
    if (!std::isfinite(value)) value = 0;
    const bool negative = value < 0;
    // Rounding to hundredths happens once here: 2.456 becomes 246, so whole 2 and fraction 46 give
    // "2.46".
    const long double hundredths = std::llround(std::fabs(value) * 100.0);
    const auto whole = static_cast<unsigned long long>(hundredths / 100);
    const auto fraction = static_cast<unsigned>(static_cast<unsigned long long>(hundredths) % 100);

    const std::string digits = std::to_string(whole);
    std::string out;
    // A value that rounds to zero, such as -0.001, gets no minus sign.
    if (negative && (whole != 0 || fraction != 0)) out += '-';
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit that has a multiple of three digits after it, so
        // 1234567 gives "1,234,567".
        if (i > 0 && thousands != 0 && (digits.size() - i) % 3 == 0) AppendUtf8(out, thousands);
        out += digits[i];
    }
    // The decimal mark and both fraction digits are always written, so 3 gives "3.00".
    AppendUtf8(out, decimal);
    out += static_cast<char>('0' + fraction / 10);
    out += static_cast<char>('0' + fraction % 10);
    return out;
}

std::string ProcessorInfoLine(bool windows64, const tWindowsVersionEx& info, double clockMHz,
                              char32_t decimal, char32_t thousands) {
    std::string line;
    if (windows64) line += "(64) ";
    line += info.ProcessorTypeName;
    // With a coprocessor, count "8" and 3600 MHz, the line reads "(64) Intel Core, «CoProcessor»,
    // 8 CPU, 3.60 GHz".
    line += info.CoProcessor == CoProcessorPresent ? ", «CoProcessor»,  " : ", ";
    const auto count = Trim(info.NumberOfProcessors);
    // An empty count or "1" is left out, giving just "CPU".
    if (!count.empty() && count != "1") {
        line += count;
        line += ' ';
    }
    line += "CPU";
    // An unmeasurable clock is left out rather than shown as 0.00 GHz.
    if (clockMHz > 0) line += ", " + FormatNumber2(clockMHz / 1000.0, decimal, thousands) + " GHz";
    return line;
}

} // namespace quorvel
