#pragma once
// The settings file: sections in brackets, one "key=value" line per key.
// Section and key names compare without regard to case. A UTF-8 byte order
// mark at the start is skipped, and kept when the file is replaced. Nothing
// is cached: every read looks at the file, every write replaces it at once.

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

class IniFile {
public:
    explicit IniFile(std::string path);
    // While path does not exist, reads and the first write start from the
    // lines of startPath, which is never written.
    IniFile(std::string path, std::string startPath);

    // A missing file, section or key, or a value that is not an integer, gives
    // the default. Decimal, "$" and "0x" hexadecimal are accepted.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    // Any non-zero integer is true.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view def) const;

    // Creates the file and the section as needed and keeps every other line.
    // Throws EIniFileException ("Unable to write to <file>") when the file
    // cannot be written, also when the user may not write it though its
    // folder would take a replacement, and when the file or its folder is
    // one its owner may not write (root included).
    void WriteInteger(std::string_view section, std::string_view key, int value);
    // "1" or "0".
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

    const std::string& FileName() const { return path_; }

    // The integer reading rule on its own: optional sign, decimal or "$"/"0x"
    // hexadecimal (at most 32 bits), surrounding blanks ignored.
    static std::optional<int> ParseInteger(std::string_view text);

private:
    std::optional<std::string> Lookup(std::string_view section, std::string_view key) const;

    std::string path_;
    std::string startPath_;
};

} // namespace quorvel
