#pragma once
// GIF pictures: the image object with its frames, the writer the save command
// uses (one 87a frame, colours reduced to 256 by a histogram) and the reader
// the open command uses (first frame only, damaged data shown as far as it
// decodes).

#include "formats/ByteSink.h"
#include "formats/Picture.h"
#include "formats/PictureFacts.h"
#include "formats/PictureRegion.h"
#include "util/Exception.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {

// Every failure of the GIF unit, with the unit's English texts.
QUORVEL_DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception)

// The open command's entry: decodes the first frame as the program shows it,
// drawn on a white picture of the frame's size (pixels of the transparent
// colour stay white). An empty file or one without a frame gives an empty
// picture; the caller treats a zero size as a failed load. With `samples`, a
// frame with a transparent colour also gives its RGBA samples there (alpha 0
// on that colour); otherwise it is left empty.
Picture ReadGifPicture(const std::uint8_t* data, std::size_t size,
                       PictureSamples* samples = nullptr);

// The window of the picture ReadGifPicture gives: the file is read up to the
// first frame's data, and a non-interlaced frame is decoded only down to the
// window's last row (an interlaced one whole). A frameless file gives a zero
// size and no block.
// `samples` as for ReadGifPicture, cut to the window.
RegionPicture ReadGifRegion(const std::uint8_t* data, std::size_t size, const PictureWindow& window,
                            PictureSamples* samples = nullptr);

// The save command's entry: one frame of the picture's size, colours reduced
// to a 256-entry global table. `transparent` is stored in the image object and
// does not change the file.
void WriteGifPicture(const Picture& picture, bool transparent, ByteSink& out);

// As WriteGifPicture, with the pixels whose alpha in `samples` is 0 coded by a
// transparent index (a Graphic Control Extension, GIF89a): the other colours
// are reduced to 255, the last entry is kept for them. Partly transparent
// pixels take their colour over white, as shown. Samples without a fully
// transparent pixel give WriteGifPicture's file.
void WriteGifPicture(const Picture& picture, const PictureSamples& samples, ByteSink& out);

// ---------------------------------------------------------------------------
// The image object.

// Damaged data marks the frame and the decoding goes on or stops quietly
// instead of failing. Always true in this program.
inline constexpr bool AcceptDamagedData = true;

// Colours of the object model are picture words (0xffRRGGBB); NoColor is the
// "no colour" value of the key and backdrop colours.
inline constexpr std::uint32_t NoColor = 0x1fffffffu;

struct GifRgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const GifRgb&, const GifRgb&) = default;
};

struct ColorTableRec {
    std::int32_t Count = 0; // only the first Count entries mean anything
    std::array<GifRgb, 256> Colors{};
};

enum class GifVersion : std::uint8_t { Unknown = 0, Gif87a = 1, Gif89a = 2 };

// Kind order fixes the label written for each: 0xF9, 0x01, 0xFF, 0xFE.
enum class GifExtKind : std::uint8_t {
    GraphicControl = 0,
    PlainText = 1,
    Application = 2,
    Comment = 3
};

struct TExtension {
    GifExtKind ExtKind = GifExtKind::Comment;
    std::vector<std::uint8_t> ExtHeader; // fixed bytes after the label
    std::vector<std::string> ExtLines;   // one per data sub-block
};

// Shared between copies of an image.
struct TGIFData {
    ColorTableRec GlobalTable;
    int GlobalBits = 0;
    std::uint8_t ColorResolution = 0;
    std::uint8_t PixelAspect = 0;
    std::vector<std::string> CommentLines;
};

// A frame's coded data, shared between copies of a frame.
struct TGIFItem {
    // Minimum code size byte, data sub-blocks and terminator, as in the file.
    std::vector<std::uint8_t> CodeStream;
    std::uint16_t FrameWidth = 0, FrameHeight = 0;
    std::uint8_t DescriptorFlags = 0;
    int FrameBits = 0;
    ColorTableRec FrameTable;
};

class TGIFImage;

// The image's progress event while a frame is coded or decoded: a start
// notice, percentages (rows coded, or the share of coded data read), and an
// end notice with 100, or 0 and the failure's text.
enum class GifProgressStage : std::uint8_t { Starting, Running, Ending };
using GifProgressEvent =
    std::function<void(GifProgressStage stage, int percent, const std::string& message)>;

class TGIFFrame {
public:
    explicit TGIFFrame(TGIFImage* owner);

    // Empties the frame for an empty picture; otherwise renews the coded data
    // and takes the picture as the frame bitmap (shared, as bitmaps are).
    void Assign(std::shared_ptr<const Picture> picture, bool pictureTransparent = false,
                std::uint32_t pictureKeyColor = NoColor);
    // Builds FrameBitmap from the coded data.
    void DecodeBitmap();
    // Reduces, codes and fills the frame table (when there is no coded data yet).
    void Encode();
    // The colours of the frame's indices as DecodeBitmap draws them.
    void BuildColorLookup(std::uint32_t lut[256]) const;

    TGIFImage* Owner;
    std::shared_ptr<const Picture> FrameBitmap; // the frame as the program sees it
    std::shared_ptr<TGIFItem> Item;
    std::vector<TExtension> ExtensionList;
    std::int32_t Left = 0, Top = 0; // FramePosition
    bool IsInterlaced = false, DataDamaged = false, IsGray = false;
    std::uint32_t KeyColor = NoColor;
    // Set when encoding: one flag a pixel, row by row; the pixels flagged get
    // the last palette index, which the Graphic Control Extension names
    // transparent (TransparentIndex).
    std::shared_ptr<const std::vector<std::uint8_t>> ClearPixels;
    int TransparentIndex = -1;
    std::uint16_t DelayMs = 0;
    std::uint8_t DisposalCode = 0;
    bool UsesLocalTable = false;
};

class TGIFImage {
public:
    TGIFImage();

    void Clear(); // the defaults, new global data, frames freed
    void Assign(std::shared_ptr<const Picture> bitmap);
    int AppendFrame(std::shared_ptr<const Picture> picture);

    void SaveToStream(ByteSink& out);
    void LoadFromStream(const std::uint8_t* data, std::size_t size);
    // Reads the blocks up to the first frame's data, leaving it undecoded.
    void LoadFirstFrame(const std::uint8_t* data, std::size_t size);

    void RecomputeCanvasSize();

    std::vector<std::unique_ptr<TGIFFrame>> FrameList;
    std::int32_t CurrentFrame = -1;
    std::shared_ptr<TGIFData> Data;
    GifVersion FormatVersion = GifVersion::Unknown;
    std::uint32_t BackdropColor = NoColor;
    std::uint16_t LoopCount = 1;
    bool LoopEnabled = false;
    bool DataDamaged = false;
    std::uint16_t CanvasWidth = 0, CanvasHeight = 0;
    bool Transparent = true; // the platform flag; never changes the file
    GifProgressEvent OnProgress;

private:
    void UpdateExtensions(TGIFFrame& frame);
    void ReadBlocks(const std::uint8_t* data, std::size_t size, bool firstFrameOnly);
};

// ---------------------------------------------------------------------------
// Building blocks, exposed for the tests and the benchmarks.

// Colour reduction to 8-bit indices: the histogram of masked colours, its 256
// most frequent entries as the palette, the rest mapped to their nearest.
class GifColorReduction {
public:
    // At most `colours` palette entries are used; the rest stay grey.
    explicit GifColorReduction(const Picture& picture, int colours = 256);
    const ColorTableRec& palette() const noexcept { return palette_; }
    std::uint32_t masks() const noexcept { return mask_; } // 0x00RRGGBB
    // Palette indices of picture row y.
    void mapRow(const std::uint32_t* row, std::int32_t width, std::uint8_t* indices) const;

private:
    std::uint32_t mask_ = 0xffffff;
    ColorTableRec palette_;
    std::vector<std::uint32_t> keys_;   // masked colour + 1, 0 = empty
    std::vector<std::uint8_t> indices_; // palette index of each key
    std::uint32_t slotMask_ = 0;
    std::size_t slotOf(std::uint32_t color) const noexcept;
};

// LZW coding of pixel indices below 2^minCodeSize, fed row by row or in any
// pieces. Appends the minimum code size byte, the data sub-blocks of 255
// bytes and, at finish(), the last one and the terminator.
class GifLzwEncoder {
public:
    GifLzwEncoder(int minCodeSize, std::vector<std::uint8_t>& out);
    ~GifLzwEncoder();
    void addPixels(const std::uint8_t* pixels, std::size_t count);
    void finish();

private:
    struct State;
    std::unique_ptr<State> s_;
};

// Decodes a code stream (as kept in TGIFItem::CodeStream) into the rows of
// `out`, each index looked up in `lut`. Rows the data does not reach are left
// as they are. `onPercent` hears the share of the coded data read whenever it
// changes. Returns true when the data was damaged.
bool GifDecodeFrame(const std::uint8_t* codeStream, std::size_t size, bool interlaced,
                    const std::uint32_t lut[256], Picture& out,
                    const std::function<void(int)>& onPercent = {});

// The same for the first `rows` rows of a non-interlaced frame `width` pixels
// wide, handing each row to `onRow` as it is finished (a row the data stops
// in is handed on with the rest lut[0]); the rest of the data is not decoded.
bool GifDecodeRows(const std::uint8_t* codeStream, std::size_t size, std::int32_t width,
                   std::int32_t rows, const std::uint32_t lut[256],
                   const std::function<void(std::int32_t y, const std::uint32_t* row)>& onRow);

} // namespace quorvel
