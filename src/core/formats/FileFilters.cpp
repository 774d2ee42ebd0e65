/*
 * Builds the "description|patterns" filter strings of the open and save dialogs, padding each
 * description with spaces measured by the caller's width function so the pattern parts start at
 * one column. It maps save filter indexes to picture formats and back through one fixed table,
 * whose order must match the entries BuildSaveFilterBody writes. It also forces extensions onto
 * paths, picks a save index from a typed name and parses filter strings back into entries.
 */
#include "formats/FileFilters.h"

#include "formats/PictureFormats.h"
#include "formats/WebpCodec.h"

#include <array>
#include <optional>

namespace quorvel {

// Whole spaces only, by integer division, so the result never passes the target. For example, own
// 100, target 130 and a 4-pixel space give 7 spaces (28 pixels), 2 short.
std::string PadRight(std::string_view text, int targetWidth, const TextWidthFn& width) {
    std::string result(text);
    const int own = width(text);
    const int space = width(" ");
    if (own >= targetWidth || space <= 0) return result;
    result.append(std::size_t((targetWidth - own) / space), ' ');
    return result;
}

namespace {

struct PaddedDescriptions {
    std::string gif, jpeg, bmp, png;
};

// All four descriptions share one target, the JPEG description's width plus extraWidth.
PaddedDescriptions Pad(const TextWidthFn& width, int extraWidth) {
    // The longest description sets the column at which the patterns start.
    const int target = width(JpegDescription) + extraWidth;
    return {PadRight(GifDescription, target, width), PadRight(JpegDescription, target, width),
            PadRight(BmpDescription, target, width), PadRight(PngDescription, target, width)};
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

} // namespace

// The body opens with "|" and the all-types pattern list, so the caller's description goes in
// front. The types that are only opened are padded to the same target through the lambda.
std::string BuildOpenFilterBody(const TextWidthFn& width, int extraWidth) {
    const PaddedDescriptions d = Pad(width, extraWidth);
    const int target = width(JpegDescription) + extraWidth;
    const auto pad = [&](std::string_view text) { return PadRight(text, target, width); };
    return "|*.gif;*.jpg;*.jpeg;*.bmp;*.png;*.webp;*.avif;*.heic;*.heif;*.tif;*.tiff|" + d.gif +
           "(*.gif)|*.gif|" + d.jpeg + "(*.jpg; *.jpeg)|*.jpg;*.jpeg|" + d.bmp + "(*.bmp)|*.bmp|" +
           d.png + "(*.png)|*.png|" + pad(WebpDescription) + "(*.webp)|*.webp|" +
           pad(AvifDescription) + "(*.avif)|*.avif|" + pad(HeifDescription) +
           "(*.heic; *.heif)|*.heic;*.heif|" + pad(TiffDescription) +
           "(*.tif; *.tiff)|*.tif;*.tiff";
}

std::string BuildSaveFilterBody(const TextWidthFn& width, int extraWidth) {
    const PaddedDescriptions d = Pad(width, extraWidth);
    const int target = width(JpegDescription) + extraWidth;
    return d.gif + "(*.gif)|*.gif|" + d.jpeg + "(*.jpg)|*.jpg|" + d.bmp + "(*.bmp)|*.bmp|" + d.png +
           "(*.png)|*.png|" + PadRight(WebpDescription, target, width) + "(*.webp)|*.webp";
}

namespace {

// Entry i is save filter index i + 1, so this order must follow BuildSaveFilterBody's entries.
constexpr std::array<PictureFormat, 5> kSaveFilterFormats{PictureFormat::Gif, PictureFormat::Jpeg,
                                                          PictureFormat::Bmp, PictureFormat::Png,
                                                          PictureFormat::Webp};

} // namespace

std::optional<PictureFormat> SaveFilterFormat(int filterIndex) {
    // Rejects 0, negatives and anything past 5 before indexing.
    if (filterIndex < 1 || filterIndex > int(kSaveFilterFormats.size())) return std::nullopt;
    return kSaveFilterFormats[std::size_t(filterIndex - 1)];
}

int SaveFilterIndexOf(PictureFormat format) {
    for (std::size_t i = 0; i < kSaveFilterFormats.size(); ++i)
        if (kSaveFilterFormats[i] == format) return int(i) + 1;
    return 0;
}

std::string_view SaveExtensions(int filterIndex) {
    const std::optional<PictureFormat> format = SaveFilterFormat(filterIndex);
    return format ? SaveExtension(*format) : "";
}

std::string SaveSizeRefusal(int filterIndex, long long width, long long height) {
    // An empty optional never equals Webp, so an invalid index yields no refusal.
    if (SaveFilterFormat(filterIndex) == PictureFormat::Webp &&
        (width > kWebpMaxSide || height > kWebpMaxSide))
        return Format(sWebpTooLargeFmt, {width, height, kWebpMaxSide, kWebpMaxSide});
    return {};
}

// For example, "dir.v2/photo" has its last dot before the name's start, so ".png" is appended,
// giving "dir.v2/photo.png". For ".bashrc" the dot equals nameStart and the name is kept whole.
std::string ForceExtension(std::string_view path, std::string_view extension) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    std::string result(path);
    if (dot != std::string_view::npos && dot > nameStart) result.resize(dot);
    result += extension;
    return result;
}

namespace {

// The format of a name's extension, as ForceExtension tells an extension: a
// dot that starts the name does not make one.
std::optional<PictureFormat> TypedFormat(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot <= nameStart) return std::nullopt;
    return FormatFromExtension(path.substr(dot + 1));
}

} // namespace

// An unknown extension, or a type CanSave rejects, leaves the caller's index in force.
int SaveIndexOfTypedName(std::string_view path, int filterIndex) {
    const std::optional<PictureFormat> format = TypedFormat(path);
    if (format && CanSave(*format)) return SaveFilterIndexOf(*format);
    return filterIndex;
}

std::vector<FilterEntry> ParseFilter(std::string_view filter) {
    std::vector<std::string_view> parts;
    if (!filter.empty()) {
        // Every bar splits, so empty parts are kept. For example, "a|*.x|" gives "a", "*.x" and
        // "".
        std::size_t start = 0;
        for (;;) {
            const std::size_t bar = filter.find('|', start);
            // With no bar left, npos as the length takes the rest of the string.
            parts.push_back(
                filter.substr(start, bar == std::string_view::npos ? bar : bar - start));
            if (bar == std::string_view::npos) break;
            start = bar + 1;
        }
    }
    std::vector<FilterEntry> entries;
    // Parts pair up as description and pattern list; an odd last part is a description with no
    // patterns.
    for (std::size_t i = 0; i < parts.size(); i += 2) {
        FilterEntry entry{std::string(parts[i]), {}};
        if (i + 1 < parts.size()) {
            std::string_view list = parts[i + 1];
            while (!list.empty()) {
                const std::size_t semi = list.find(';');
                const std::string_view pattern = Trim(list.substr(0, semi));
                if (!pattern.empty()) entry.patterns.emplace_back(pattern);
                if (semi == std::string_view::npos) break;
                list.remove_prefix(semi + 1);
            }
        }
        // Drops the empty pieces that doubled or trailing bars leave behind.
        if (entry.description.empty() && entry.patterns.empty()) continue;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string JoinPatterns(const FilterEntry& entry) {
    std::string joined;
    for (const std::string& pattern : entry.patterns) {
        if (!joined.empty()) joined += ' ';
        joined += pattern;
    }
    return joined;
}

// An index of 0, or one past the count, falls back to 1.
int ValidFilterIndex(int filterIndex, int entryCount) {
    return filterIndex >= 1 && filterIndex <= entryCount ? filterIndex : 1;
}

} // namespace quorvel
