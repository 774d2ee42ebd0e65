/*
 * Checks the file-dialog filter helpers. Descriptions are padded with whole spaces to one pixel
 * column, measured by a width function. Open and save filter bodies alternate description and
 * pattern fields between bars, and parse back into entries. Save filter indexes are 1-based and
 * map to extensions and picture formats, and a typed name can be forced to an extension.
 * FixedWidths fonts let every expected blank count be worked out by hand.
 */
#include "formats/FileFilters.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// A font in which every character is `letter` pixels wide and a space `space`.
TextWidthFn FixedWidths(int letter, int space) {
    // Captures both widths by value, so the returned function stays valid after this call; a
    // text's width is the sum over its bytes.
    return [=](std::string_view text) {
        int w = 0;
        for (char c : text) w += c == ' ' ? space : letter;
        return w;
    };
}

std::string Blanks(int n) {
    return std::string(std::size_t(n), ' ');
}

} // namespace

TEST(FileFilters, PadRightAddsWholeSpacesUpToTheTarget) {
    struct Case {
        const char* name;
        std::string_view text;
        int target, letter, space;
        int blanks;
    };
    // Blanks are the pixel gap divided by the space width, rounded down. Exact fit 40 - 4*5 = 20
    // gives 4, 39 leaves 19 for 3, and 23 leaves 3, under one space, for none. A zero-width space
    // adds no blanks rather than dividing by zero.
    const Case cases[] = {
        {"exact fit", "abcd", 40, 5, 5, 4},
        {"remainder dropped", "abcd", 39, 5, 5, 3},
        {"space narrower than a letter", "ab", 20, 7, 3, 2},
        {"as wide as the target", "abcd", 20, 5, 5, 0},
        {"wider than the target", "abcdef", 20, 5, 5, 0},
        {"gap narrower than a space", "abcd", 23, 5, 5, 0},
        {"empty text", "", 9, 5, 3, 3},
        {"space without width", "ab", 40, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PadRight(c.text, c.target, FixedWidths(c.letter, c.space)),
                  std::string(c.text) + Blanks(c.blanks));
    }
}

// With one pixel per character every padded description is 39 characters: GIF 27 + 12, BMP 14 +
// 25, PNG 25 + 14, WebP 10 + 29.
TEST(FileFilters, FiltersPadEveryDescriptionToTheJpegWidthPlusTheExtra) {
    // One pixel a character: JPEG's 32 characters + 7 make the column 39.
    const TextWidthFn w = FixedWidths(1, 1);
    const std::string gif = "Graphics Interchange Format" + Blanks(12);
    const std::string jpeg = "Joint Photographic Experts Group" + Blanks(7);
    const std::string bmp = "Bitmap Picture" + Blanks(25);
    const std::string png = "Portable Network Graphics" + Blanks(14);
    // The formats opened only follow the four, padded to the same column.
    const std::string webp = "WebP Image" + Blanks(29);
    const std::string avif = "AV1 Image File Format" + Blanks(18);
    const std::string heif = "High Efficiency Image File" + Blanks(13);
    const std::string tiff = "Tagged Image File Format" + Blanks(15);
    // The open body begins with a bar, so its all-types entry has patterns but no description; the
    // parsing test below supplies one by prepending it. Types with two patterns show them with ";
    // " in the description and ";" in the pattern field.
    EXPECT_EQ(BuildOpenFilterBody(w, 7),
              "|*.gif;*.jpg;*.jpeg;*.bmp;*.png;*.webp;*.avif;*.heic;*.heif;*.tif;*.tiff|" + gif +
                  "(*.gif)|*.gif|" + jpeg + "(*.jpg; *.jpeg)|*.jpg;*.jpeg|" + bmp +
                  "(*.bmp)|*.bmp|" + png + "(*.png)|*.png|" + webp + "(*.webp)|*.webp|" + avif +
                  "(*.avif)|*.avif|" + heif + "(*.heic; *.heif)|*.heic;*.heif|" + tiff +
                  "(*.tif; *.tiff)|*.tif;*.tiff");
    EXPECT_EQ(BuildSaveFilterBody(w, 7), gif + "(*.gif)|*.gif|" + jpeg + "(*.jpg)|*.jpg|" + bmp +
                                             "(*.bmp)|*.bmp|" + png + "(*.png)|*.png|" + webp +
                                             "(*.webp)|*.webp");
}

TEST(FileFilters, SpaceWiderThanTheExtraLeavesJpegUnpadded) {
    // Letters 7, spaces 8: JPEG gets (7 / 8) = 0 blanks, GIF (5 * 7 + 7) / 8 = 5.
    const std::string save = BuildSaveFilterBody(FixedWidths(7, 8), 7);
    // The bars on both sides prove no blank at all sits between the JPEG description and its
    // parenthesis, while GIF must still come first.
    EXPECT_NE(save.find("|Joint Photographic Experts Group(*.jpg)|"), std::string::npos) << save;
    EXPECT_EQ(save.rfind("Graphics Interchange Format" + Blanks(5) + "(*.gif)|", 0), 0u) << save;
}

TEST(FileFilters, ParsedEntriesKeepPaddingAndSplitPatterns) {
    const std::string open = "All Supported Files" + BuildOpenFilterBody(FixedWidths(1, 1), 7);
    // Nine entries: the prepended all-types one and the eight formats. Descriptions keep their
    // padding blanks, and pattern fields are split at semicolons, which JoinPatterns rejoins with
    // single spaces.
    const auto entries = ParseFilter(open);
    ASSERT_EQ(entries.size(), 9u);
    EXPECT_EQ(entries[0].description, "All Supported Files");
    EXPECT_EQ(entries[0].patterns,
              (std::vector<std::string>{"*.gif", "*.jpg", "*.jpeg", "*.bmp", "*.png", "*.webp",
                                        "*.avif", "*.heic", "*.heif", "*.tif", "*.tiff"}));
    EXPECT_EQ(JoinPatterns(entries[8]), "*.tif *.tiff");
    EXPECT_EQ(entries[2].description,
              "Joint Photographic Experts Group" + Blanks(7) + "(*.jpg; *.jpeg)");
    EXPECT_EQ(JoinPatterns(entries[2]), "*.jpg *.jpeg");
    EXPECT_EQ(entries[3].description, "Bitmap Picture" + Blanks(25) + "(*.bmp)");
    EXPECT_EQ(entries[4].patterns, std::vector<std::string>{"*.png"});

    const auto save = ParseFilter(BuildSaveFilterBody(FixedWidths(1, 1), 7));
    ASSERT_EQ(save.size(), 5u);
    // Save entry i - 1 holds the single pattern "*" plus the extension of save index i, tying the
    // save body to SaveExtensions.
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(save[std::size_t(i - 1)].patterns,
                  std::vector<std::string>{"*" + std::string(SaveExtensions(i))});
}

TEST(FileFilters, ParseOddShapes) {
    struct Case {
        const char* name;
        std::string_view filter;
        std::vector<std::pair<std::string, std::string>> entries; // description, joined patterns
    };
    // Parsing drops a trailing bar, trims blanks around patterns and skips empty ones. A lone
    // description gets an entry without patterns, and a leading bar gives an entry with an empty
    // description.
    const Case cases[] = {
        {"empty", "", {}},
        {"description without patterns", "Pictures", {{"Pictures", ""}}},
        {"trailing bar", "A|*.a|", {{"A", "*.a"}}},
        {"blank and empty patterns", "A| *.a ;; *.b |B|*.c", {{"A", "*.a *.b"}, {"B", "*.c"}}},
        {"body without first description", "|*.x|B|*.y", {{"", "*.x"}, {"B", "*.y"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entries = ParseFilter(c.filter);
        ASSERT_EQ(entries.size(), c.entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].description, c.entries[i].first);
            EXPECT_EQ(JoinPatterns(entries[i]), c.entries[i].second);
        }
    }
}

TEST(FileFilters, SaveExtensionsByFilterIndex) {
    // Only 1 to 5 have an extension; 0, 6 and negative indexes give an empty one.
    const std::pair<int, std::string_view> cases[] = {{0, ""},     {1, ".gif"}, {2, ".jpg"},
                                                      {3, ".bmp"}, {4, ".png"}, {5, ".webp"},
                                                      {6, ""},     {-1, ""}};
    for (const auto& [index, extension] : cases)
        EXPECT_EQ(SaveExtensions(index), extension) << index;
}

TEST(FileFilters, SaveFilterIndexesMapToTheSavedTypesBothWays) {
    const std::pair<int, PictureFormat> saved[] = {{1, PictureFormat::Gif},
                                                   {2, PictureFormat::Jpeg},
                                                   {3, PictureFormat::Bmp},
                                                   {4, PictureFormat::Png},
                                                   {5, PictureFormat::Webp}};
    for (const auto& [index, format] : saved) {
        EXPECT_EQ(SaveFilterFormat(index), format) << index;
        EXPECT_EQ(SaveFilterIndexOf(format), index) << index;
    }
    // AVIF, HEIF and TIFF are only opened, never saved, so they map back to index 0.
    for (int index : {-1, 0, 6, 8}) EXPECT_EQ(SaveFilterFormat(index), std::nullopt) << index;
    for (PictureFormat format : {PictureFormat::Avif, PictureFormat::Heif, PictureFormat::Tiff})
        EXPECT_EQ(SaveFilterIndexOf(format), 0) << int(format);
}

TEST(FileFilters, ForceExtensionReplacesFromTheLastDotOfTheName) {
    // Only a dot in the last path component counts, and not one at its start. A dotted directory
    // or a hidden name gets the extension appended, and a trailing dot is replaced. A path ending
    // in a slash gets ".png" as a name of its own.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"cut.jpg", "cut.png"},
        {"cut", "cut.png"},
        {"cut.png", "cut.png"},
        {"cut.JPG", "cut.png"},
        {"/tmp/pic.tar.gz", "/tmp/pic.tar.png"},
        {"cut.", "cut.png"},
        {"/home/u/my.pictures/cut", "/home/u/my.pictures/cut.png"},
        {"/home/u/my.pictures/cut.bmp", "/home/u/my.pictures/cut.png"},
        {"/home/u/.hidden", "/home/u/.hidden.png"},
        {"/home/u/.hidden.jpg", "/home/u/.hidden.png"},
        {".cut", ".cut.png"},
        {"/a.b/", "/a.b/.png"},
    };
    for (const auto& [typed, written] : cases)
        EXPECT_EQ(ForceExtension(typed, ".png"), written) << typed;
}

// A typed name with the extension of a save type selects that type (JPEG
// selected, "sprite.png" is a PNG); the file then gets the type's extension.
TEST(FileFilters, TypedExtensionSelectsTheSaveType) {
    // selected is the filter index chosen in the dialog; index is the one the typed name leads to.
    struct Case {
        const char* typed;
        int selected, index;
        const char* written;
    };
    // Extensions match regardless of case, and .jpeg selects JPEG and is then written as .jpg. No
    // extension, an unsaved one such as .tif or .txt, a dot in a directory or a leading-dot name
    // all keep the selected index.
    const Case cases[] = {
        {"sprite.png", 2, 4, "sprite.png"},
        {"sprite.PNG", 2, 4, "sprite.png"},
        {"a/b.GIF", 4, 1, "a/b.gif"},
        {"photo.jpeg", 4, 2, "photo.jpg"},
        {"photo.jpg", 1, 2, "photo.jpg"},
        {"map.bmp", 5, 3, "map.bmp"},
        {"cut.webp", 2, 5, "cut.webp"},
        {"cut", 2, 2, "cut.jpg"},
        {"scan.tif", 4, 4, "scan.png"},
        {"notes.txt", 3, 3, "notes.bmp"},
        {"/home/u/my.png/cut", 1, 1, "/home/u/my.png/cut.gif"},
        {".png", 2, 2, ".png.jpg"},
    };
    for (const Case& c : cases) {
        const int index = SaveIndexOfTypedName(c.typed, c.selected);
        EXPECT_EQ(index, c.index) << c.typed;
        EXPECT_EQ(ForceExtension(c.typed, SaveExtensions(index)), c.written) << c.typed;
    }
}

TEST(FileFilters, RememberedIndexOutsideTheListFallsBackToTheFirst) {
    // With 5 filters, indexes 1 to 5 stand and anything else becomes 1.
    const std::pair<int, int> cases[] = {{1, 1}, {5, 5}, {6, 1}, {0, 1}, {-3, 1}};
    for (const auto& [index, valid] : cases) EXPECT_EQ(ValidFilterIndex(index, 5), valid) << index;
}

// Only WebP has a side limit below what a selection reaches; the reason names
// both sizes in the language in force.
TEST(FileFilters, SaveSizeRefusalForBlocksWebpCannotHold) {
    const struct {
        int index;
        long long width, height;
        bool refused;
    } cases[] = {{5, 16383, 16383, false}, {5, 16384, 1, true},      {5, 1, 16384, true},
                 {5, 40000, 40000, true},  {4, 40000, 40000, false}, {1, 16384, 2, false},
                 {2, 16384, 2, false},     {3, 16384, 2, false}};
    for (const auto& c : cases)
        EXPECT_EQ(!SaveSizeRefusal(c.index, c.width, c.height).empty(), c.refused)
            << c.index << ": " << c.width << " x " << c.height;

    // LanguageIndex is a global read by SaveSizeRefusal. It is restored afterwards so later tests
    // keep their language. The message's lines are separated by carriage returns.
    const std::uint8_t saved = LanguageIndex;
    LanguageIndex = 0;
    EXPECT_EQ(SaveSizeRefusal(5, 16400, 2),
              "The selection is 16400 x 2 pixels:\rtoo large for WebP (at most 16383 x 16383).\r"
              "Choose another type or a smaller selection.");
    LanguageIndex = 1;
    EXPECT_EQ(SaveSizeRefusal(5, 2, 20000),
              "Выделение — 2 x 20000 пикселей:\rслишком велико для WebP (не более 16383 x "
              "16383).\rВыберите другой тип или меньшее выделение.");
    LanguageIndex = saved;
}
