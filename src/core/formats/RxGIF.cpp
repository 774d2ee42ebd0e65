// The GIF image object: reading the blocks of a file, writing them back, and
// the two entries the open and save commands use.

#include "formats/RxGIF.h"
#include "formats/SampleRows.h"
#include "formats/WorkProgress.h"

#include "util/SafeSize.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace quorvel {

namespace {

// Texts of the unit.
constexpr const char* sNoGifData = "No GIF Data to write";
constexpr const char* sWrongGifColors = "Wrong number of colors; must be a power of 2";
constexpr const char* sUnknownGifVersion = "Unknown GIF version";
constexpr const char* sStreamReadError = "Stream read error";

constexpr std::uint8_t kExtensionIntroducer = '!', kImageIntroducer = ',', kTrailer = ';';
// SaveToStream picks the label by GifExtKind's value, so GraphicControl must index 0xF9 and
// Comment 0xFE, matching the kinds the reader assigns to those labels.
constexpr std::uint8_t kExtensionLabels[4] = {0xF9, 0x01, 0xFF, 0xFE};
// Each kept image costs about a kilobyte of bookkeeping for as little as 12
// bytes of file; past this many the rest of the file is left unread (only the
// first image is ever shown).
constexpr std::size_t kMaxFrames = 65536;

std::uint32_t ColorWord(const GifRgb& c) {
    return Picture::rgb(c.red, c.green, c.blue);
}

// 2, 4, ..., 256 -> 1..8.
int ColorCountBits(std::int32_t count) {
    // Only exact powers of two are accepted: 256 gives 8, while 255 throws.
    for (int bits = 1; bits <= 8; ++bits)
        if (count == (1 << bits)) return bits;
    throw EInvalidGraphicOperation(sWrongGifColors);
}

// The smallest bits from 1 upward with 2^bits not below count.
int BitsForCount(std::int32_t count) {
    // Rounds up and caps at 8: a count of 3 gives 2, 255 gives 8, and 1 or 0 gives 1.
    int bits = 1;
    while (bits < 8 && (1 << bits) < count) ++bits;
    return bits;
}

// Reads inside the file's bytes only; short reads leave the rest of the
// destination as it was.
class ByteReader {
public:
    // The reader does not own the bytes, so they must outlive it. pos_ never passes size_, because
    // seek clamps and read and byte stop at the end.
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool atEnd() const noexcept { return pos_ >= size_; }
    std::size_t pos() const noexcept { return pos_; }
    std::size_t remaining() const noexcept { return size_ - pos_; }
    const std::uint8_t* data() const noexcept { return data_; }
    void seek(std::size_t pos) noexcept { pos_ = std::min(pos, size_); }
    std::size_t read(void* dst, std::size_t n) {
        n = std::min(n, remaining());
        if (n) std::memcpy(dst, data_ + pos_, n);
        pos_ += n;
        return n;
    }
    int byte() { return atEnd() ? -1 : data_[pos_++]; }
    // Data sub-blocks up to a zero length or the end of the data.
    template <typename OnBlock> void subBlocks(OnBlock onBlock) {
        while (!atEnd()) {
            // A length past the data is cut to what remains, so the last block handed on may be
            // short.
            const std::size_t length = data_[pos_++];
            if (length == 0) break;
            const std::size_t take = std::min(length, remaining());
            onBlock(data_ + pos_, take);
            pos_ += take;
        }
    }

private:
    const std::uint8_t* data_;
    std::size_t size_, pos_ = 0;
};

// Skips zero bytes; the first other byte, or 0 at the end of the data.
std::uint8_t NextIntroducer(ByteReader& r) {
    // Zero bytes between blocks are passed over, so padding after a frame's terminator does not
    // hide the next block.
    for (int b = r.byte(); b >= 0; b = r.byte())
        if (b != 0) return std::uint8_t(b);
    return 0;
}

std::uint16_t Le16(const std::uint8_t* p) {
    // Little-endian, as every GIF field is: bytes 0x34, 0x12 give 0x1234.
    return std::uint16_t(p[0] | (p[1] << 8));
}
void PutLe16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void ReadColorTable(ByteReader& r, ColorTableRec& table, int bits) {
    // The table always gets 2^bits entries. raw starts zeroed, so entries the data does not reach
    // come out black.
    table.Count = 1 << bits;
    std::uint8_t raw[256 * 3] = {};
    r.read(raw, std::size_t(table.Count) * 3);
    for (int i = 0; i < table.Count; ++i)
        table.Colors[std::size_t(i)] = GifRgb{raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]};
}

void WriteColorTable(std::vector<std::uint8_t>& out, const ColorTableRec& table) {
    for (int i = 0; i < table.Count; ++i) {
        const GifRgb& c = table.Colors[std::size_t(i)];
        out.insert(out.end(), {c.red, c.green, c.blue});
    }
}

// Lines as sub-blocks (each cut to 255 bytes, empty ones skipped), then the terminator.
void WriteLines(std::vector<std::uint8_t>& out, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        // Bytes past 255 in a line are dropped, because a sub-block's length is a single byte.
        const std::size_t n = std::min<std::size_t>(line.size(), 255);
        if (n == 0) continue;
        out.push_back(std::uint8_t(n));
        out.insert(out.end(), line.begin(), line.begin() + std::ptrdiff_t(n));
    }
    // This zero length ends the sub-blocks even when every line was empty.
    out.push_back(0);
}

// A frame bigger than any its coded data could describe is refused before
// its picture is allocated: a code gives at most 4096 pixels and takes at
// least 3 bits. Small pictures are always allowed.
void RequirePlausibleFrame(std::uint64_t pixels, std::size_t codedBytes) {
    constexpr std::uint64_t kAlwaysAllowed = std::uint64_t(1) << 24;
    // For example, 3 coded bytes allow (3*8/3 + 1) * 4096 = 36864 pixels. Frames of up to 2^24
    // pixels pass whatever the data size.
    const std::uint64_t decodable = (std::uint64_t(codedBytes) * 8 / 3 + 1) * 4096;
    if (pixels > kAlwaysAllowed && pixels > decodable)
        throw EOutOfResources("GIF image data too short for its size");
}

} // namespace

// ---------------------------------------------------------------------------
// Frames

TGIFFrame::TGIFFrame(TGIFImage* owner) : Owner(owner), Item(std::make_shared<TGIFItem>()) {}

void TGIFFrame::Assign(std::shared_ptr<const Picture> picture, bool pictureTransparent,
                       std::uint32_t pictureKeyColor) {
    // A fresh item drops the previous code stream, so SaveToStream encodes the new picture again.
    Item = std::make_shared<TGIFItem>();
    ExtensionList.clear();
    Left = Top = 0;
    IsInterlaced = DataDamaged = IsGray = UsesLocalTable = false;
    KeyColor = NoColor;
    DelayMs = 0;
    DisposalCode = 0;
    // An empty or null picture leaves the frame without a bitmap and skips the canvas update.
    if (!picture || picture->empty()) {
        FrameBitmap.reset();
        return;
    }
    FrameBitmap = std::move(picture);
    if (pictureTransparent) KeyColor = pictureKeyColor;
    if (Owner) Owner->RecomputeCanvasSize();
}

void TGIFFrame::Encode() {
    if (!FrameBitmap || FrameBitmap->empty()) throw EInvalidGraphicOperation(sNoGifData);
    const Picture& picture = *FrameBitmap;
    if (picture.width() > 0xffff || picture.height() > 0xffff)
        throw EOutOfResources("Picture too large for a GIF file");

    // Transparent pixels take the colour of the pixel before them, so that
    // they bring no colour of their own to the reduction; they are coded by
    // the last index, kept out of it.
    const std::uint8_t* clear = ClearPixels ? ClearPixels->data() : nullptr;
    Picture filled;
    if (clear) {
        filled = picture;
        const std::size_t count = std::size_t(picture.width()) * std::size_t(picture.height());
        std::uint32_t* p = filled.data();
        // The first loop gives the clear pixels before the first opaque one that opaque pixel's
        // colour. If every pixel is clear, last stays 0xffffffff.
        std::uint32_t last = 0xffffffffu;
        for (std::size_t i = 0; i < count; ++i)
            if (!clear[i]) {
                last = p[i];
                break;
            }
        for (std::size_t i = 0; i < count; ++i) {
            if (clear[i])
                p[i] = last;
            else
                last = p[i];
        }
    }
    const Picture& reduced = clear ? filled : picture;
    // Index 255 is kept out of the reduction below, which gets 255 colours, so only transparent
    // pixels use it.
    TransparentIndex = clear ? 255 : -1;

    // The device-dependent bitmap always goes through the 8-bit reduction.
    ColorTableRec table;
    std::unique_ptr<GifColorReduction> reduction;
    // Gray frames skip the reduction: a 256-level ramp is the table, and each pixel's index is its
    // luminance.
    if (!IsGray) {
        reduction = std::make_unique<GifColorReduction>(reduced, clear ? 255 : 256);
        table = reduction->palette();
        // Entry 255, used only by clear pixels, is set to white.
        if (clear) table.Colors[255] = GifRgb{255, 255, 255};
    } else {
        table.Count = 256;
        for (int i = 0; i < 256; ++i)
            table.Colors[std::size_t(i)] =
                GifRgb{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
    }
    IsInterlaced = false;

    // With no owner this is an empty event, so every report below is skipped.
    const GifProgressEvent& progress = Owner ? Owner->OnProgress : GifProgressEvent();
    if (progress) progress(GifProgressStage::Starting, 0, "");
    auto item = std::make_shared<TGIFItem>();
    try {
        const std::size_t width = std::size_t(picture.width());
        std::vector<std::uint8_t> indices(width);
        // Reserves about half a byte per pixel, at most 64 MiB. The vector still grows past that
        // when it needs to.
        item->CodeStream.reserve(std::min<std::size_t>(
            width * std::size_t(picture.height()) / 2 + 64, std::size_t(64) << 20));
        {
            GifLzwEncoder encoder(8, item->CodeStream);
            for (std::int32_t y = 0; y < picture.height(); ++y) {
                const std::uint32_t* row = reduced.row(y);
                if (reduction) {
                    reduction->mapRow(row, picture.width(), indices.data());
                    // Clear pixels are forced to index 255 after mapping, whatever colour filled
                    // them.
                    if (clear) {
                        const std::uint8_t* c = clear + std::size_t(y) * width;
                        for (std::size_t x = 0; x < width; ++x)
                            if (c[x]) indices[x] = 255;
                    }
                } else {
                    for (std::size_t x = 0; x < width; ++x) {
                        const std::uint32_t c = row[x];
                        // Weights are 30/59/11 per hundred, so pure red 255,0,0 gives 7650/100 =
                        // 76.
                        indices[x] = std::uint8_t(
                            ((c >> 16 & 255) * 30 + (c >> 8 & 255) * 59 + (c & 255) * 11) / 100);
                    }
                }
                encoder.addPixels(indices.data(), width);
                RowsDone(1);
                if (progress)
                    progress(GifProgressStage::Running,
                             int(std::int64_t(y + 1) * 100 / picture.height()), "");
            }
            encoder.finish();
        }
    } catch (const std::exception& e) {
        // The failure is reported as the ending stage before it passes on. Item keeps the earlier
        // data, because the new item is stored only after success.
        if (progress) progress(GifProgressStage::Ending, 0, e.what());
        throw;
    }
    if (progress) progress(GifProgressStage::Ending, 100, "");
    // FrameBits comes from the table's count, for example 256 gives 8.
    item->FrameBits = BitsForCount(table.Count);
    item->FrameTable = table;
    item->FrameWidth = std::uint16_t(picture.width());
    item->FrameHeight = std::uint16_t(picture.height());
    Item = std::move(item);

    if (!Owner) return;
    TGIFData& data = *Owner->Data;
    // The first frame encoded while the global table is empty gives that table its colours. Later
    // frames write their own local tables.
    if (data.GlobalTable.Count == 0) {
        data.GlobalTable = Item->FrameTable;
        data.GlobalBits = Item->FrameBits;
        UsesLocalTable = false;
    } else {
        UsesLocalTable = true;
    }
    Owner->RecomputeCanvasSize();
}

void TGIFFrame::BuildColorLookup(std::uint32_t lut[256]) const {
    const TGIFItem& item = *Item;
    int dibBits;
    // FrameBits selects an index depth of 1, 4 or 8 bits; any other value throws.
    if (item.FrameBits == 1)
        dibBits = 1;
    else if (item.FrameBits >= 2 && item.FrameBits <= 4)
        dibBits = 4;
    else if (item.FrameBits >= 5 && item.FrameBits <= 8)
        dibBits = 8;
    else
        throw EInvalidGraphicOperation(sWrongGifColors);

    // Entries past the frame's table are gray; indices wider than the
    // bitmap's depth keep their low bits.
    const unsigned dibMask = (1u << dibBits) - 1;
    for (unsigned v = 0; v < 256; ++v) {
        // Example: FrameBits 3 gives depth 4 and mask 15, so index 200 becomes 8. With an 8-entry
        // table that entry is gray 128.
        const unsigned i = v & dibMask;
        lut[v] = std::int32_t(i) < item.FrameTable.Count ? ColorWord(item.FrameTable.Colors[i])
                                                         : Picture::rgb(128, 128, 128);
    }
}

void TGIFFrame::DecodeBitmap() {
    const TGIFItem& item = *Item;
    std::uint32_t lut[256];
    BuildColorLookup(lut);
    // Checked before the picture is allocated, so a small file that claims a huge frame fails
    // early.
    RequirePlausibleFrame(std::uint64_t(item.FrameWidth) * item.FrameHeight,
                          item.CodeStream.size());
    // The picture starts in index 0's colour, which stays wherever the decoded data does not
    // reach.
    auto picture = std::make_shared<Picture>(item.FrameWidth, item.FrameHeight, lut[0]);
    const GifProgressEvent& progress = Owner ? Owner->OnProgress : GifProgressEvent();
    std::function<void(int)> onPercent;
    if (progress) {
        progress(GifProgressStage::Starting, 0, "");
        onPercent = [&progress](int percent) { progress(GifProgressStage::Running, percent, ""); };
    }
    try {
        // A true result marks the frame damaged, and the picture is still kept.
        if (GifDecodeFrame(item.CodeStream.data(), item.CodeStream.size(), IsInterlaced, lut,
                           *picture, onPercent))
            DataDamaged = true;
    } catch (const std::exception& e) {
        if (progress) progress(GifProgressStage::Ending, 0, e.what());
        throw;
    }
    FrameBitmap = std::move(picture);
    if (progress) progress(GifProgressStage::Ending, 100, "");
}

// ---------------------------------------------------------------------------
// Image

TGIFImage::TGIFImage() : Data(std::make_shared<TGIFData>()) {}

void TGIFImage::Clear() {
    // Resets to no frames: CurrentFrame -1, a fresh shared data block, and a loop count of 1 with
    // looping off.
    FrameList.clear();
    CurrentFrame = -1;
    Data = std::make_shared<TGIFData>();
    FormatVersion = GifVersion::Unknown;
    BackdropColor = NoColor;
    LoopCount = 1;
    LoopEnabled = false;
    DataDamaged = false;
    CanvasWidth = CanvasHeight = 0;
}

void TGIFImage::Assign(std::shared_ptr<const Picture> bitmap) {
    Clear();
    if (bitmap) AppendFrame(std::move(bitmap));
}

int TGIFImage::AppendFrame(std::shared_ptr<const Picture> picture) {
    FrameList.push_back(std::make_unique<TGIFFrame>(this));
    CurrentFrame = int(FrameList.size()) - 1;
    FrameList.back()->Assign(std::move(picture));
    // A single frame gives GIF87a unless a version is already set. A second frame makes it GIF89a.
    if (FormatVersion == GifVersion::Unknown) FormatVersion = GifVersion::Gif87a;
    if (FrameList.size() > 1) FormatVersion = GifVersion::Gif89a;
    return CurrentFrame;
}

void TGIFImage::RecomputeCanvasSize() {
    std::int64_t width = 0, height = 0;
    for (const auto& f : FrameList) {
        // Frames not yet decoded use the size from their descriptor.
        const std::int64_t w = f->FrameBitmap ? f->FrameBitmap->width() : f->Item->FrameWidth;
        const std::int64_t h = f->FrameBitmap ? f->FrameBitmap->height() : f->Item->FrameHeight;
        width = std::max(width, w + f->Left);
        height = std::max(height, h + f->Top);
    }
    // The canvas is the largest frame extent plus offset, clamped to the 16-bit field.
    CanvasWidth = std::uint16_t(std::clamp<std::int64_t>(width, 0, 0xffff));
    CanvasHeight = std::uint16_t(std::clamp<std::int64_t>(height, 0, 0xffff));
}

void TGIFImage::UpdateExtensions(TGIFFrame& frame) {
    auto& list = frame.ExtensionList;
    const bool hasControl = std::any_of(list.begin(), list.end(), [](const TExtension& e) {
        return e.ExtKind == GifExtKind::GraphicControl;
    });
    // A graphic control block is added only when none was read and the frame has a delay, a key
    // colour, a disposal code or a transparent index.
    if (!hasControl && (frame.DelayMs > 0 || frame.KeyColor != NoColor || frame.DisposalCode != 0 ||
                        frame.TransparentIndex >= 0)) {
        std::uint8_t packed = std::uint8_t((frame.DisposalCode & 7) << 2), index = 0;
        if (frame.TransparentIndex >= 0) {
            index = std::uint8_t(frame.TransparentIndex);
            packed |= 1;
        }
        const ColorTableRec& table = frame.Item->FrameTable;
        // Without a transparent index, the first table entry equal to the key colour becomes the
        // transparent index. If none matches, transparency stays off.
        for (int i = 0; i < table.Count && frame.TransparentIndex < 0; ++i)
            if (ColorWord(table.Colors[std::size_t(i)]) == (frame.KeyColor | 0xff000000u) &&
                frame.KeyColor != NoColor) {
                index = std::uint8_t(i);
                packed |= 1;
                break;
            }
        // Delays are stored in hundredths: 250 ms gives 25. Disposal 2 with transparency gives
        // packed 8 | 1 = 9.
        const unsigned delay = frame.DelayMs / 10;
        TExtension control;
        control.ExtKind = GifExtKind::GraphicControl;
        control.ExtHeader = {4, packed, std::uint8_t(delay), std::uint8_t(delay >> 8), index, 0};
        list.insert(list.begin(), std::move(control));
    }
    // Empty comment blocks are dropped, and any extension that remains requires GIF89a.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const TExtension& e) {
                                  return e.ExtKind == GifExtKind::Comment && e.ExtLines.empty();
                              }),
               list.end());
    if (!list.empty()) FormatVersion = GifVersion::Gif89a;
}

void TGIFImage::SaveToStream(ByteSink& out) {
    if (FrameList.empty()) throw EInvalidGraphicOperation(sNoGifData);
    for (auto& frame : FrameList) {
        // Frames whose picture was assigned since the last encode have no code stream, so they are
        // encoded now.
        if (!frame->Item || frame->Item->CodeStream.empty()) frame->Encode();
        UpdateExtensions(*frame);
    }
    if (!Data->CommentLines.empty()) FormatVersion = GifVersion::Gif89a;

    std::vector<std::uint8_t> file;
    // Reserves 800 bytes for the header and each frame's tables and blocks, beside the code
    // streams themselves.
    std::size_t expected = 800;
    for (const auto& frame : FrameList) expected += frame->Item->CodeStream.size() + 800;
    file.reserve(expected);

    file.insert(file.end(), {'G', 'I', 'F'});
    switch (FormatVersion) {
    case GifVersion::Gif87a:
        file.insert(file.end(), {'8', '7', 'a'});
        break;
    case GifVersion::Gif89a:
        file.insert(file.end(), {'8', '9', 'a'});
        break;
    default:
        file.insert(file.end(), {0, 0, 0});
        break;
    }

    RecomputeCanvasSize();
    PutLe16(file, CanvasWidth);
    PutLe16(file, CanvasHeight);
    const ColorTableRec& global = Data->GlobalTable;
    std::uint8_t packed = 0;
    // Count 256 with GlobalBits 8 gives 0x80 + 7*16 + 7 = 0xF7. The middle field comes from
    // ColorCountBits, which throws unless the count is a power of two.
    if (global.Count > 0)
        packed =
            std::uint8_t(0x80 + (ColorCountBits(global.Count) - 1) * 16 + (Data->GlobalBits - 1));
    file.push_back(packed);
    std::uint8_t background = 0;
    // The background index is the first global entry equal to BackdropColor, or 0 if none matches.
    if (BackdropColor != NoColor)
        for (int i = 0; i < global.Count; ++i)
            if (ColorWord(global.Colors[std::size_t(i)]) == (BackdropColor | 0xff000000u)) {
                background = std::uint8_t(i);
                break;
            }
    file.push_back(background);
    file.push_back(Data->PixelAspect);
    WriteColorTable(file, global);

    // The looping block follows the global table and is written only when there is more than one
    // frame.
    if (LoopEnabled && FrameList.size() > 1) {
        file.insert(file.end(), {0x21, 0xFF, 11});
        for (char c : std::string("NETSCAPE2.0")) file.push_back(std::uint8_t(c));
        file.insert(file.end(), {3, 1});
        PutLe16(file, LoopCount);
        file.push_back(0);
    }

    for (auto& frame : FrameList) {
        for (const TExtension& ext : frame->ExtensionList) {
            file.push_back(0x21);
            file.push_back(kExtensionLabels[std::size_t(ext.ExtKind)]);
            file.insert(file.end(), ext.ExtHeader.begin(), ext.ExtHeader.end());
            // A graphic control's six header bytes already end with its terminator. Other
            // extensions add their lines and a zero length.
            if (ext.ExtKind != GifExtKind::GraphicControl) WriteLines(file, ext.ExtLines);
        }
        TGIFItem& item = *frame->Item;
        file.push_back(kImageIntroducer);
        PutLe16(file, std::uint32_t(frame->Left));
        PutLe16(file, std::uint32_t(frame->Top));
        PutLe16(file, item.FrameWidth);
        PutLe16(file, item.FrameHeight);
        std::uint8_t flags = 0;
        if (frame->UsesLocalTable) {
            // A local table's size field is recomputed from its count before it is written.
            item.FrameBits = BitsForCount(item.FrameTable.Count);
            flags = std::uint8_t(0x80 + (item.FrameBits - 1));
        }
        if (frame->IsInterlaced) flags |= 0x40;
        file.push_back(flags);
        if (frame->UsesLocalTable) WriteColorTable(file, item.FrameTable);
        // The code stream is written as it stands. ReadFrame keeps it with its code size byte and
        // its terminator.
        file.insert(file.end(), item.CodeStream.begin(), item.CodeStream.end());
    }

    // Image-wide comments go after the last frame, just before the trailer.
    if (!Data->CommentLines.empty()) {
        file.insert(file.end(), {0x21, 0xFE});
        WriteLines(file, Data->CommentLines);
    }
    file.push_back(kTrailer);
    out.write(file.data(), file.size());
}

// ---------------------------------------------------------------------------
// Reading

namespace {

void ReadExtension(ByteReader& r, TGIFImage& image, std::vector<TExtension>& collected) {
    const int label = r.byte();
    if (label < 0) return; // the data ends after the introducer
    TExtension ext;
    switch (label) {
    case 0xF9:
        ext.ExtKind = GifExtKind::GraphicControl;
        // Six bytes: block size, flags, delay low and high, transparent index, terminator. Short
        // data leaves zeros.
        ext.ExtHeader.assign(6, 0);
        r.read(ext.ExtHeader.data(), 6);
        collected.push_back(std::move(ext));
        return;
    case 0xFE:
        ext.ExtKind = GifExtKind::Comment;
        // Each sub-block becomes one line of the comment.
        r.subBlocks([&](const std::uint8_t* p, std::size_t n) {
            ext.ExtLines.emplace_back(reinterpret_cast<const char*>(p), n);
        });
        collected.push_back(std::move(ext));
        return;
    case 0x01: {
        std::uint8_t header[13] = {};
        r.read(header, sizeof header);
        r.subBlocks([](const std::uint8_t*, std::size_t) {});
        // The coming image is drawn by the text, not by its earlier controls.
        collected.clear();
        return;
    }
    case 0xFF: {
        std::uint8_t header[12] = {};
        r.read(header, sizeof header);
        // The identifier is as long as the block size says.
        const bool looping = header[0] == 11 && (std::memcmp(header + 1, "NETSCAPE2.0", 11) == 0 ||
                                                 std::memcmp(header + 1, "ANIMEXTS1.0", 11) == 0);
        bool firstBlock = true;
        r.subBlocks([&](const std::uint8_t* p, std::size_t n) {
            // Only the first sub-block, with id 1 and at least 3 bytes, gives the loop count,
            // capped at 30000.
            if (firstBlock && looping && n >= 3 && p[0] == 1) {
                image.LoopEnabled = true;
                image.LoopCount = std::min<std::uint16_t>(Le16(p + 1), 30000);
            }
            firstBlock = false;
        });
        return;
    }
    default: {
        char text[64];
        std::snprintf(text, sizeof text, "Unrecognized extension block: %.2x", unsigned(label));
        // Any other label stops reading, with its value in hex in the message.
        throw EInvalidGraphicOperation(text);
    }
    }
}

void ReadFrame(ByteReader& r, TGIFImage& image, TGIFFrame& frame) {
    TGIFItem& item = *frame.Item;
    std::uint8_t desc[9] = {};
    // Nine descriptor bytes: left, top, width, height, then flags. Short data leaves zeros.
    r.read(desc, sizeof desc);
    std::uint16_t left = Le16(desc), top = Le16(desc + 2), width = Le16(desc + 4),
                  height = Le16(desc + 6);
    const std::uint8_t packed = desc[8];
    frame.IsInterlaced = (packed & 0x40) != 0;
    // A local table serves this frame alone. Without one, the frame copies the global table.
    if (packed & 0x80) {
        item.FrameBits = (packed & 7) + 1;
        frame.UsesLocalTable = true;
        ReadColorTable(r, item.FrameTable, item.FrameBits);
    } else {
        frame.UsesLocalTable = false;
        item.FrameTable = ColorTableRec{};
        item.FrameTable = image.Data->GlobalTable;
    }

    // The coded data as it stands: code size byte, sub-blocks, terminator.
    const std::size_t start = r.pos();
    const std::uint8_t* data = r.data();
    std::size_t end = start;
    // Consumes the code size byte, then skips each sub-block. The bytes copied below span all of
    // it, the terminator included.
    if (!r.atEnd()) {
        r.byte();
        for (;;) {
            if (r.atEnd()) break; // ends without a terminator: quietly
            const std::size_t length = std::size_t(r.byte());
            if (length == 0) break;
            // A sub-block running past the data marks both frame and image damaged, and what
            // remains is kept.
            if (length > r.remaining()) {
                frame.DataDamaged = true;
                image.DataDamaged = true;
                r.seek(r.pos() + r.remaining());
                break;
            }
            r.seek(r.pos() + length);
        }
        end = r.pos();
    }
    item.CodeStream.assign(data + start, data + end);

    // A zero width or height in the descriptor falls back to the canvas size.
    if (width == 0) width = image.CanvasWidth;
    if (height == 0) height = image.CanvasHeight;
    frame.Left = left;
    frame.Top = top;
    item.FrameWidth = width;
    item.FrameHeight = height;
    item.DescriptorFlags = packed;

    frame.DelayMs = 0;
    // With several control blocks, transparency and disposal come from the last one and the delay
    // is the largest.
    for (const TExtension& ext : frame.ExtensionList) {
        if (ext.ExtKind != GifExtKind::GraphicControl) continue;
        const std::uint8_t controlFlags = ext.ExtHeader[1], index = ext.ExtHeader[4];
        if (controlFlags & 1) {
            // An index past the table sets no key colour; KeyColor keeps its earlier value.
            if (index < item.FrameTable.Count)
                frame.KeyColor = ColorWord(item.FrameTable.Colors[index]);
        } else {
            frame.KeyColor = NoColor;
        }
        // Hundredths become milliseconds: 5 gives 50 ms. The result is capped at 65535.
        const unsigned delay = unsigned(Le16(&ext.ExtHeader[2])) * 10;
        frame.DelayMs = std::uint16_t(std::min(std::max<unsigned>(frame.DelayMs, delay), 0xffffu));
        frame.DisposalCode = (controlFlags >> 2) & 7;
    }
}

} // namespace

void TGIFImage::LoadFromStream(const std::uint8_t* data, std::size_t size) {
    // Reads every frame and decodes only the first one's bitmap.
    ReadBlocks(data, size, false);
}

void TGIFImage::LoadFirstFrame(const std::uint8_t* data, std::size_t size) {
    // Stops after the first frame and decodes nothing, for callers that decode rows themselves.
    ReadBlocks(data, size, true);
}

void TGIFImage::ReadBlocks(const std::uint8_t* data, std::size_t size, bool firstFrameOnly) {
    Clear();
    // Empty data gives an empty image rather than an error.
    if (size == 0) return;
    ByteReader r(data, size);

    std::uint8_t signature[6] = {};
    r.read(signature, sizeof signature);
    // Signature and version compare without case: "GIF89a" and "gif89a" both pass.
    auto sameText = [](const std::uint8_t* p, const char* text) {
        for (int i = 0; i < 3; ++i)
            if (std::tolower(p[i]) != text[i]) return false;
        return true;
    };
    if (!sameText(signature, "gif")) throw EInvalidGraphicOperation(sUnknownGifVersion);
    if (sameText(signature + 3, "87a"))
        FormatVersion = GifVersion::Gif87a;
    else if (sameText(signature + 3, "89a"))
        FormatVersion = GifVersion::Gif89a;
    else
        throw EInvalidGraphicOperation(sUnknownGifVersion);

    std::uint8_t screen[7] = {};
    r.read(screen, sizeof screen);
    CanvasWidth = Le16(screen);
    CanvasHeight = Le16(screen + 2);
    const std::uint8_t packed = screen[4], background = screen[5];
    Data->PixelAspect = screen[6];
    // A size field n means 2^(n+1) entries, so field 7 gives 256.
    Data->GlobalBits = (packed & 7) + 1;
    Data->ColorResolution = std::uint8_t(((packed >> 4) & 7) + 1);
    if (packed & 0x80) {
        ReadColorTable(r, Data->GlobalTable, Data->GlobalBits);
        // The backdrop colour is taken only when its index lies inside the table.
        if (background < Data->GlobalTable.Count)
            BackdropColor = ColorWord(Data->GlobalTable.Colors[background]);
    }

    std::uint8_t introducer = NextIntroducer(r);
    while (introducer != 0 && introducer != kTrailer && !r.atEnd()) {
        std::vector<TExtension> collected;
        // Extensions before an image gather in collected and are attached to that image.
        while (introducer == kExtensionIntroducer) {
            ReadExtension(r, *this, collected);
            introducer = NextIntroducer(r);
        }
        if (introducer == kImageIntroducer) {
            // Beyond kMaxFrames the rest of the file is left unread and the image is marked
            // damaged.
            if (FrameList.size() == kMaxFrames) {
                DataDamaged = true;
                break;
            }
            auto frame = std::make_unique<TGIFFrame>(this);
            // The frame starts with the global table's depth. ReadFrame replaces it when the frame
            // has a local table.
            if (Data->GlobalTable.Count > 0)
                frame->Item->FrameBits = ColorCountBits(Data->GlobalTable.Count);
            frame->ExtensionList = std::move(collected);
            try {
                ReadFrame(r, *this, *frame);
            } catch (...) {
                frame->Item->CodeStream.clear();
                throw;
            }
            FrameList.push_back(std::move(frame));
            if (firstFrameOnly) break;
            if (r.atEnd()) {
                introducer = kTrailer;
            } else {
                introducer = NextIntroducer(r);
                // After a frame, anything but an extension or an image, the trailer included, ends
                // reading.
                if (introducer != kExtensionIntroducer && introducer != kImageIntroducer) break;
            }
        } else if (Data->CommentLines.empty() && !collected.empty()) {
            bool firstComment = true;
            for (const TExtension& ext : collected) {
                if (ext.ExtKind != GifExtKind::Comment) continue;
                if (!firstComment) Data->CommentLines.push_back("\r\n\r\n");
                firstComment = false;
                Data->CommentLines.insert(Data->CommentLines.end(), ext.ExtLines.begin(),
                                          ext.ExtLines.end());
            }
        } else if (introducer != 0 && introducer != kTrailer) {
            // Any other introducer is a read error.
            throw EInvalidGraphicOperation(sStreamReadError);
        }
    }

    if (!FrameList.empty()) {
        CurrentFrame = 0;
        if (firstFrameOnly) return;
        try {
            // Only the first frame is decoded. If that fails, the frame is removed, the next one
            // (if any) becomes current, and the error passes on.
            FrameList[0]->DecodeBitmap();
        } catch (...) {
            FrameList.erase(FrameList.begin());
            CurrentFrame = FrameList.empty() ? -1 : 0;
            throw;
        }
    }
}

// ---------------------------------------------------------------------------
// The commands' entries

Picture ReadGifPicture(const std::uint8_t* data, std::size_t size, PictureSamples* samples) {
    if (samples) *samples = {};
    TGIFImage image;
    image.LoadFromStream(data, size);
    // No frame gives an empty picture.
    if (image.CurrentFrame < 0) return Picture();
    TGIFFrame& frame = *image.FrameList[0];
    // Drawing the frame on a fresh white picture of its size: take its bitmap
    // (no one else holds it) and whiten the key colour in place.
    std::shared_ptr<const Picture> bitmap = std::move(frame.FrameBitmap);
    // When this is the only holder, the pixels are moved out instead of copied.
    Picture picture =
        bitmap.use_count() == 1 ? std::move(const_cast<Picture&>(*bitmap)) : Picture(*bitmap);
    if (image.Transparent && frame.KeyColor != NoColor) {
        const std::uint32_t key = frame.KeyColor | 0xff000000u;
        std::uint32_t* p = picture.data();
        const std::size_t n = std::size_t(picture.width()) * std::size_t(picture.height());
        if (samples && n > 0) {
            // The key colour itself stays under alpha 0.
            *samples = NewSamples(SampleLayout::Rgba, 8, picture.width(), picture.height());
            std::uint8_t* s = samples->bytes.data();
            for (std::size_t i = 0; i < n; ++i, s += 4) {
                s[0] = std::uint8_t(p[i] >> 16);
                s[1] = std::uint8_t(p[i] >> 8);
                s[2] = std::uint8_t(p[i]);
                // Alpha is 0 exactly where the pixel equals the key and 255 everywhere else.
                s[3] = p[i] == key ? 0 : 255;
            }
        }
        for (std::size_t i = 0; i < n; ++i)
            if (p[i] == key) p[i] = 0xffffffffu;
    }
    return picture;
}

RegionPicture ReadGifRegion(const std::uint8_t* data, std::size_t size, const PictureWindow& window,
                            PictureSamples* samples) {
    if (samples) *samples = {};
    TGIFImage image;
    image.LoadFirstFrame(data, size);
    if (image.CurrentFrame < 0) return {};
    TGIFFrame& frame = *image.FrameList[0];
    const TGIFItem& item = *frame.Item;
    const std::int32_t width = item.FrameWidth, height = item.FrameHeight;
    // Samples with transparency need the whole decode. ReadGifPicture builds them for the full
    // frame, then both picture and samples are cut to the window.
    if (samples && image.Transparent && frame.KeyColor != NoColor) {
        // Transparency wants the samples too: decoded whole and cut.
        PictureSamples whole;
        RegionPicture region = CutWholePicture(ReadGifPicture(data, size, &whole), window);
        const TRect rect{std::int32_t(window.left), std::int32_t(window.top),
                         std::int32_t(window.left + window.width - 1),
                         std::int32_t(window.top + window.height - 1)};
        *samples = CutSamples(whole, rect);
        return region;
    }
    if (frame.IsInterlaced) {
        // Each pass runs over the whole frame: a window needs nearly all of it.
        return CutWholePicture(ReadGifPicture(data, size), window);
    }
    std::uint32_t lut[256];
    frame.BuildColorLookup(lut);
    const WindowOverlap o = OverlapOf(window, width, height);
    // Non-interlaced rows arrive top down, so only rows up to the window's bottom, y1, are
    // decoded. An empty overlap decodes none.
    const std::int32_t rows = o.empty() ? 0 : o.y1;
    // The size check covers only the rows that will be decoded.
    RequirePlausibleFrame(std::uint64_t(width) * std::uint64_t(rows), item.CodeStream.size());
    RegionPicture region{NewWindowBlock(window), width, height};
    if (rows == 0) return region;

    // As ReadGifPicture: the key colour, and the colour of index 0 that rows
    // the data does not reach keep, come out white.
    const bool keyed = image.Transparent && frame.KeyColor != NoColor;
    const std::uint32_t key = frame.KeyColor | 0xff000000u;
    auto shown = [&](std::uint32_t c) { return keyed && c == key ? 0xffffffffu : c; };
    Picture& block = region.block;
    const std::size_t columns = std::size_t(o.x1 - o.x0);
    const std::int64_t blockX = o.x0 - window.left;
    // Only the overlap is prefilled. The block's parts outside the picture stay white from
    // NewWindowBlock.
    for (std::int32_t y = o.y0; y < o.y1; ++y)
        std::fill_n(block.row(std::int32_t(y - window.top)) + blockX, columns, shown(lut[0]));
    GifDecodeRows(item.CodeStream.data(), item.CodeStream.size(), width, rows, lut,
                  [&](std::int32_t y, const std::uint32_t* row) {
                      // Rows above the window are decoded but not kept.
                      if (y < o.y0) return;
                      std::uint32_t* d = block.row(std::int32_t(y - window.top)) + blockX;
                      for (std::size_t x = 0; x < columns; ++x) d[x] = shown(row[o.x0 + x]);
                  });
    return region;
}

void WriteGifPicture(const Picture& picture, bool transparent, ByteSink& out) {
    TGIFImage image;
    // The image lives only for this call: it may share the caller's picture.
    image.Assign(std::shared_ptr<const Picture>(std::shared_ptr<const Picture>(), &picture));
    image.Transparent = transparent;
    image.SaveToStream(out);
}

void WriteGifPicture(const Picture& picture, const PictureSamples& samples, ByteSink& out) {
    auto clear = std::make_shared<std::vector<std::uint8_t>>();
    // Alpha is used only when the samples have the picture's size.
    if (HasAlpha(samples.layout) && samples.width == picture.width() &&
        samples.height == picture.height()) {
        clear->resize(std::size_t(picture.width()) * std::size_t(picture.height()));
        bool any = false;
        std::size_t i = 0;
        const int alpha = samples.channels() - 1;
        for (std::int32_t y = 0; y < samples.height; ++y)
            for (std::int32_t x = 0; x < samples.width; ++x, ++i)
                any |= ((*clear)[i] = SampleAt(samples, x, y, alpha) == 0);
        // With no clear pixel, no index is reserved and all 256 entries go to colours.
        if (!any) clear.reset();
    } else {
        clear.reset();
    }
    TGIFImage image;
    image.Assign(std::shared_ptr<const Picture>(std::shared_ptr<const Picture>(), &picture));
    image.Transparent = true;
    if (clear) image.FrameList.front()->ClearPixels = std::move(clear);
    image.SaveToStream(out);
}

} // namespace quorvel
