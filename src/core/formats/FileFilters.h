#pragma once
// The type filters of the open and save picture dialogs, the extension a
// saved file is given, and the questions the save dialog asks.
//
// Filters use the "description|patterns|description|patterns" form; patterns
// are separated by ';'. Filter indexes count from 1, as the dialogs show them.

#include "formats/PictureFormat.h"
#include "texts/ZarnLanguage.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// Width in pixels of a text (UTF-8) in the font the filters are measured in.
using TextWidthFn = std::function<int(std::string_view)>;

inline constexpr std::string_view GifDescription = "Graphics Interchange Format";
inline constexpr std::string_view JpegDescription = "Joint Photographic Experts Group";
inline constexpr std::string_view BmpDescription = "Bitmap Picture";
inline constexpr std::string_view PngDescription = "Portable Network Graphics";
// Their entries follow the four above; WebP is saved too, the others only opened.
inline constexpr std::string_view WebpDescription = "WebP Image";
inline constexpr std::string_view AvifDescription = "AV1 Image File Format";
inline constexpr std::string_view HeifDescription = "High Efficiency Image File";
inline constexpr std::string_view TiffDescription = "Tagged Image File Format";

// The text followed by as many whole spaces as fit between its width and
// targetWidth; unchanged when it is already as wide or a space has no width.
std::string PadRight(std::string_view text, int targetWidth, const TextWidthFn& width);

// The open filter without its first description (the caller puts the
// "all supported files" text in front, in the dialog language).
std::string BuildOpenFilterBody(const TextWidthFn& width, int extraWidth);
// The save filter: GIF, JPEG, BMP, PNG, WebP, in the order of the format numbers.
std::string BuildSaveFilterBody(const TextWidthFn& width, int extraWidth);

// The type of save filter index 1..5 (GIF, JPEG, BMP, PNG, WebP); nothing for
// any other index.
std::optional<PictureFormat> SaveFilterFormat(int filterIndex);
// The save filter index of a type that is saved; 0 for one only read.
int SaveFilterIndexOf(PictureFormat format);

// The extension (with its dot) of save filter index 1..5; "" for any other.
std::string_view SaveExtensions(int filterIndex);

// The path with the part from the last dot of its last component replaced by
// `extension`, or with `extension` appended when that component has no dot.
// A dot that starts the component (a hidden file's name) is not an extension.
std::string ForceExtension(std::string_view path, std::string_view extension);

// The save filter index (1..5) a typed name selects by its own extension
// (.gif, .jpg, .jpeg, .bmp, .png, .webp, any case), or `filterIndex` when it
// ends in none of them. The file is then written with that type's extension
// (ForceExtension).
int SaveIndexOfTypedName(std::string_view path, int filterIndex);

struct FilterEntry {
    std::string description;           // as shown in the type list, spaces kept
    std::vector<std::string> patterns; // "*.jpg", "*.jpeg"
};

// The entries of a filter, in order; a trailing description without its
// patterns becomes an entry with none; an entry with neither is dropped.
// Blanks around patterns are dropped.
std::vector<FilterEntry> ParseFilter(std::string_view filter);

// The patterns of an entry joined with single spaces ("*.jpg *.jpeg").
std::string JoinPatterns(const FilterEntry& entry);

// A remembered index that no longer names an entry falls back to the first.
int ValidFilterIndex(int filterIndex, int entryCount);

// Questions of the save dialog (%s is the file's name).
inline constexpr t_RPL sFileExistsReplaceFmt{
    {"%s already exists.\rDo you want to replace it?", "%s уже существует.\rЗаменить его?"}};
inline constexpr t_RPL sFileDoesNotExistCreateFmt{
    {"%s\rThis file does not exist.\rDo you want to create it?",
     "%s\rЭтот файл не существует.\rСоздать его?"}};

// Why a block of this size cannot be saved in the type of save filter index
// 1..5, in the language in force; "" when it can. Lines end in "\r".
std::string SaveSizeRefusal(int filterIndex, long long width, long long height);
inline constexpr t_RPL sWebpTooLargeFmt{
    {"The selection is %d x %d pixels:\rtoo large for WebP (at most %d x %d).\r"
     "Choose another type or a smaller selection.",
     "Выделение — %d x %d пикселей:\rслишком велико для WebP (не более %d x %d).\r"
     "Выберите другой тип или меньшее выделение."}};

} // namespace quorvel
