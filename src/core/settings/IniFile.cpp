/*
 * Reads and writes the settings file as a list of text lines, keeping no state between calls.
 * Every lookup goes through CurrentLines, which falls back to the starting file while the settings
 * file is missing, then scans sections and keys with the line classifiers below. A write takes the
 * same lines, replaces or inserts one entry, and joins them back with the file's own line end and
 * byte order mark. It then hands the text to ReplaceFile, which swaps it in through a temporary
 * file and a rename, and any failure on that path throws EIniFileException.
 */
#include "settings/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "util/Exception.h"
#include "util/ProcessValues.h"

namespace quorvel {

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Cuts spaces and tabs from both ends; an all-blank string gives an empty view.
std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// Case folding covers ASCII letters only: other bytes compare as they are, so non-ASCII names must
// match exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        const auto la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
        const auto lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
        if (la != lb) return false;
    }
    return true;
}

// The file as lines without their line ends; crlf tells which end it used,
// bom whether a UTF-8 byte order mark came first (written back as found).
// unreadable: the file exists but its text could not be had, so writing over
// it would lose what it holds.
struct Lines {
    std::vector<std::string> items;
    bool crlf = false;
    bool bom = false;
    bool missing = false;
    bool unreadable = false;
};

// A failing stat marks the file missing only for ENOENT; any other error, such as a permission
// denied on a folder, counts as unreadable, so WriteString will not replace it.
Lines ReadLines(const std::string& path) {
    Lines lines;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        lines.missing = errno == ENOENT;
        lines.unreadable = !lines.missing;
        return lines;
    }
    std::ifstream in(path, std::ios::binary);
    // A directory or other non-regular file also counts as unreadable.
    if (!S_ISREG(st.st_mode) || !in) {
        lines.unreadable = true;
        return lines;
    }
    std::string text;
    char chunk[4096];
    // The gcount test keeps the last partial chunk, whose read sets failbit and so returns false.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
    // Only bad() matters here, because reaching the end sets eof and fail as expected.
    if (in.bad()) {
        lines.unreadable = true;
        return lines;
    }
    lines.bom = text.starts_with(kUtf8Bom);
    std::size_t pos = lines.bom ? kUtf8Bom.size() : 0;
    bool firstEnd = true;
    // A final line end yields no extra empty line: "a\r\nb\r\n" gives {"a","b"}, and so does
    // "a\r\nb", whose last line is kept without an end.
    while (pos < text.size()) {
        auto nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        const bool hadCr = !line.empty() && line.back() == '\r';
        if (hadCr) line.pop_back();
        // Only the first line that ended with a newline decides crlf; a file with no newline keeps
        // the "\n" default.
        if (nl != std::string::npos && firstEnd) {
            lines.crlf = hadCr;
            firstEnd = false;
        }
        lines.items.push_back(std::move(line));
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    return lines;
}

// The lines of path, or of startPath while path does not exist.
Lines CurrentLines(const std::string& path, const std::string& startPath) {
    Lines lines = ReadLines(path);
    // The starting file is used only when the settings file is truly missing (not unreadable) and
    // a different start path was given; if it is missing too, its empty lines are returned.
    if (!lines.missing || startPath.empty() || startPath == path) return lines;
    Lines start = ReadLines(startPath);
    // An unreadable starting file is left as it is and simply not used.
    return start.unreadable ? lines : start;
}

// "[name]" gives name; anything else nothing.
std::optional<std::string_view> SectionName(std::string_view line) {
    const auto t = Trim(line);
    // The name runs to the first ']' and later text is ignored, so "[Tools] x" names Tools.
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    const auto close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

// "key=value" gives key; comments and other lines nothing.
std::optional<std::string_view> KeyName(std::string_view line) {
    const auto t = Trim(line);
    // A line starting with ';' is a comment even when it holds '='.
    if (t.empty() || t.front() == ';') return std::nullopt;
    const auto eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return Trim(t.substr(0, eq));
}

std::string_view ValueOf(std::string_view line) {
    // Only called for lines KeyName accepted, so the '=' is present; the value is everything after
    // the first one, so "a=b=c" gives "b=c".
    auto value = Trim(line.substr(line.find('=') + 1));
    // A value in matching quotes is read without them.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

[[noreturn]] void WriteFailed(const std::string& path) {
    throw EIniFileException("Unable to write to " + path);
}

// Replaces the file by the given text in one step, so that a crash leaves
// either the old or the new file, never a half-written one.
void ReplaceFile(const std::string& path, const std::string& text) {
    // A symbolic link is resolved so the file it points to is replaced and the link survives; if
    // resolving fails the link path is used.
    std::string target = path;
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec)) {
        auto resolved = std::filesystem::weakly_canonical(path, ec);
        if (!ec) target = resolved.string();
    }

    // A file or folder its owner may not write is left alone, root or not.
    const std::string folder = std::filesystem::path(target).parent_path().string();
    if (!SettingsMayWrite(folder.empty() ? std::string(".") : folder)) WriteFailed(path);

    mode_t mode;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        // The rename below would replace even a file the user may not write.
        if (!SettingsMayWrite(target)) WriteFailed(path);
        mode = st.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is set to 0 and restored at once; a mask
        // of 022 gives a new file 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    // The temporary file sits beside the target, so the rename stays on one file system and
    // replaces the target in one step.
    std::string temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) WriteFailed(path);
    // The temporary file takes the old file's permission bits, or the umask-derived ones, instead
    // of mkstemp's 0600.
    bool ok = ::fchmod(fd, mode) == 0;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A write interrupted by a signal is retried; a zero or failed write ends the loop with ok
        // false.
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // fsync puts the new contents on disk before they take the old name; close runs even after an
    // earlier failure, so the descriptor is always released.
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    // On any failure the temporary file is removed and the original stays as it was.
    if (!ok) {
        ::unlink(temp.c_str());
        WriteFailed(path);
    }
}

} // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

IniFile::IniFile(std::string path, std::string startPath)
    : path_(std::move(path)), startPath_(std::move(startPath)) {}

// The sign comes before the base prefix, so "-$10" is -16 and "$-10" is rejected.
std::optional<int> IniFile::ParseInteger(std::string_view text) {
    auto t = Trim(text);
    bool negative = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (!t.empty() && t.front() == '$') {
        base = 16;
        t.remove_prefix(1);
    } else if (t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    if (t.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : t) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        // Checked after every digit, so the 64-bit value never overflows: at most 0xFFFFFFFF times
        // 16 plus 15 before the test.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    if (base == 16) {
        // Hexadecimal spells the 32 bits: $FFFFFFFF is -1.
        const auto bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
        return negative ? static_cast<int>(-static_cast<std::int64_t>(bits)) : bits;
    }
    const std::int64_t signedValue =
        negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    // Decimal is range-checked instead: "2147483648" is rejected, "-2147483648" accepted.
    if (signedValue < INT32_MIN || signedValue > INT32_MAX) return std::nullopt;
    return static_cast<int>(signedValue);
}

// Each header with the matching name reopens the search, so a key in a repeated section is found;
// the first matching key wins.
std::optional<std::string> IniFile::Lookup(std::string_view section, std::string_view key) const {
    const Lines lines = CurrentLines(path_, startPath_);
    bool inSection = false;
    for (const auto& line : lines.items) {
        if (auto name = SectionName(line)) {
            inSection = SameName(*name, Trim(section));
            continue;
        }
        if (!inSection) continue;
        if (auto k = KeyName(line); k && SameName(*k, Trim(key))) return std::string(ValueOf(line));
    }
    return std::nullopt;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
    auto value = Lookup(section, key);
    return value ? *value : std::string(def);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
    const auto value = Lookup(section, key);
    if (!value) return def;
    const auto parsed = ParseInteger(*value);
    return parsed ? *parsed : def;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    // The default goes in as 1 or 0, so an unparsable value gives def; any nonzero integer such as
    // "2" or "$FF" is true.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // A line break in a value would start a line of its own.
    value = value.substr(0, value.find_first_of("\r\n"));
    const std::string entry = std::string(Trim(key)) + "=" + std::string(value);

    Lines lines = CurrentLines(path_, startPath_);
    // An existing file whose text could not be read is never overwritten.
    if (lines.unreadable) WriteFailed(path_);
    auto& items = lines.items;
    std::optional<std::size_t> sectionAt;
    std::optional<std::size_t> keyAt;
    std::size_t lastInSection = 0;
    // Only the first matching section is searched; the scan stops at the next header, so a key in
    // a later repeat of the section is not seen and a new line is added instead.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (auto name = SectionName(items[i])) {
            if (sectionAt) break;
            if (SameName(*name, Trim(section))) {
                sectionAt = i;
                lastInSection = i;
            }
            continue;
        }
        if (!sectionAt) continue;
        // Tracks the section's last non-blank line, so a new key goes after it and before the
        // separating blank lines: for "[A]", "x=1", "", "[B]" the new entry becomes the third
        // line.
        if (!Trim(items[i]).empty()) lastInSection = i;
        if (auto k = KeyName(items[i]); k && SameName(*k, Trim(key))) {
            keyAt = i;
            break;
        }
    }

    if (keyAt)
        items[*keyAt] = entry;
    else if (sectionAt)
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(lastInSection + 1), entry);
    else {
        // Neither found: the section is appended at the end, which also covers a missing or empty
        // file.
        items.push_back("[" + std::string(Trim(section)) + "]");
        items.push_back(entry);
    }

    const char* eol = lines.crlf ? "\r\n" : "\n";
    // Every line, the last included, gets the file's line end, so a file lacking a final line end
    // gains one.
    std::string text(lines.bom ? kUtf8Bom : std::string_view());
    for (const auto& line : items) {
        text += line;
        text += eol;
    }
    ReplaceFile(path_, text);
}

} // namespace quorvel
