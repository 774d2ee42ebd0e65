/*
 * Looks up catalogue rows in the language set by LanguageIndex and fills their "%s" and "%d"
 * slots. It also changes the case of a text's first letter and works out the system's code page
 * family from the locale environment. Tr, Format and TrView all pass through one index test, so
 * any LanguageIndex other than 1 reads English. UpperFirst and LowerFirst decode one UTF-8
 * sequence, map it and encode it again, leaving the remaining bytes untouched.
 * DetectCodePageLanguage sets CodePageLanguage, and DialogLanguage then combines it with
 * LanguageIndex.
 */
#include "texts/ZarnLanguage.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace quorvel {

std::uint8_t LanguageIndex = 0;
std::uint8_t CodePageLanguage = 0;

std::string_view TrView(const t_RPL& row) {
    // Only 0 and 1 are ever set; anything else falls back to English rather
    // than reading past the row.
    return row.text[LanguageIndex == 1 ? 1 : 0];
}

std::string Tr(const t_RPL& row) {
    return std::string(TrView(row));
}

std::string FormatArg::text() const {
    if (const auto* s = std::get_if<std::string>(&value_)) return *s;
    return std::to_string(std::get<long long>(value_));
}

// For example, "%d px of %s" with (5, "grid") gives "5 px of grid". A '%' followed by any other
// character is copied, and that character is copied on the next pass, so "%x" stays "%x". A '%' at
// the very end is copied as it is.
std::string FormatText(std::string_view format, std::initializer_list<FormatArg> args) {
    std::string out;
    out.reserve(format.size() + 16);
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%' || i + 1 == format.size()) {
            out += c;
            continue;
        }
        const char conversion = format[i + 1];
        if (conversion == '%') {
            out += '%';
            ++i;
        } else if (conversion == 's' || conversion == 'd') {
            // Each placeholder uses up one argument. Once the arguments run out, further
            // placeholders are dropped, and any surplus arguments are ignored.
            if (next != args.end()) out += (next++)->text();
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::string Format(const t_RPL& row, std::initializer_list<FormatArg> args) {
    return FormatText(TrView(row), args);
}

char32_t UpperChar(char32_t c) {
    if (c == U'ё') return U'Ё';
    // The letters а..я (U+0430..U+044F) sit 0x20 above А..Я, just as a..z sit above A..Z. The
    // letter ё lies outside that run, so it is mapped on its own.
    if (c >= U'а' && c <= U'я') return c - 0x20;
    if (c >= U'a' && c <= U'z') return c - 0x20;
    return c;
}

char32_t LowerChar(char32_t c) {
    if (c == U'Ё') return U'ё';
    if (c >= U'А' && c <= U'Я') return c + 0x20;
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    return c;
}

namespace {

// Length of the UTF-8 sequence that starts the text and its code point; 0 when
// the text does not start with a well-formed sequence.
std::size_t DecodeFirst(std::string_view text, char32_t& cp) {
    if (text.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(text[0]);
    std::size_t len = 0;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    // Too few bytes for the length the lead byte claims gives 0, and so does any following byte
    // without the 10xxxxxx pattern. For example, C3 A9 gives cp = (0x03 << 6) | 0x29 = 0xE9 with
    // length 2.
    if (text.size() < len) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    return len;
}

void Encode(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string MapFirst(std::string_view text, char32_t (*map)(char32_t)) {
    char32_t cp = 0;
    const std::size_t len = DecodeFirst(text, cp);
    // An empty text, or one that starts with a malformed sequence, is returned unchanged.
    if (len == 0) return std::string(text);
    std::string out;
    out.reserve(text.size());
    Encode(map(cp), out);
    out.append(text.substr(len));
    return out;
}

std::string Lowered(const char* s) {
    // A null pointer gives an empty string. Only single bytes are lowered, and the locale names
    // compared below are ASCII.
    std::string out(s ? s : "");
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

std::string UpperFirst(std::string_view text) {
    return MapFirst(text, UpperChar);
}

std::string LowerFirst(std::string_view text) {
    return MapFirst(text, LowerChar);
}

std::string MakeHint(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 3);
    out += ' ';
    out += text;
    out += " |";
    return out;
}

std::uint8_t CodePageLanguageFor(int ansiCodePage, int oemCodePage) {
    // The ANSI page is tested before the OEM one. So (1252, 866) still gives 1 through the OEM
    // test, while (1255, 866) gives 2.
    if (ansiCodePage == 1251) return 1;
    if (ansiCodePage == 1255) return 2;
    if (oemCodePage == 855 || oemCodePage == 866) return 1;
    if (oemCodePage == 862) return 2;
    return 0;
}

std::pair<int, int> CodePagesFromLocale(const char* lcAll, const char* lcCtype, const char* lang) {
    const char* chosen = nullptr;
    // The first variable that is set and not empty wins. If none is, chosen stays null, the locale
    // is empty and the result falls through to {1252, 437}.
    for (const char* v : {lcAll, lcCtype, lang}) {
        if (v && *v) {
            chosen = v;
            break;
        }
    }
    const std::string locale = Lowered(chosen);
    // language[_territory][.codeset][@modifier]
    const std::string language = locale.substr(0, locale.find_first_of("_.@"));
    std::string codeset;
    if (const auto dot = locale.find('.'); dot != std::string::npos)
        codeset = locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
    codeset.erase(
        std::remove_if(codeset.begin(), codeset.end(), [](char c) { return c == '-' || c == '_'; }),
        codeset.end());

    if (codeset == "cp1251" || codeset == "windows1251" || codeset == "koi8r" ||
        codeset == "iso88595")
        return {1251, 866};
    for (const char* cyrillic : {"ru", "uk", "be", "bg", "sr", "mk"})
        if (language == cyrillic) return {1251, 866};
    if (language == "he" || language == "iw") return {1255, 862};
    return {1252, 437};
}

void DetectCodePageLanguage() {
    const auto [ansi, oem] =
        CodePagesFromLocale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
    CodePageLanguage = CodePageLanguageFor(ansi, oem);
}

std::uint8_t DialogLanguage() {
    // Dialogs are Russian only with the family-1 code page. For example, LanguageIndex 1 under
    // family 2 gives 0.
    return CodePageLanguage == 1 ? LanguageIndex : 0;
}

} // namespace quorvel
