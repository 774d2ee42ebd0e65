#pragma once
// Our own PNG reader and writer.
//
// A TPNGObject is a list of chunks whose first item, the header, carries the
// picture. Reading decodes the image data straight into the 32-bit working
// picture (gamma applied, transparency blended over white), row by row;
// writing streams rows from a working picture through zlib into IDAT chunks.

#include "formats/ByteSink.h"
#include "formats/Picture.h"
#include "formats/PictureFacts.h"
#include "formats/PictureRegion.h"
#include "util/Exception.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {

// Every failure of the PNG code. Each class stands on its own (none derives
// from EPngError), as callers tell them apart by class.
QUORVEL_DECLARE_EXCEPTION(EPngError, Exception)
QUORVEL_DECLARE_EXCEPTION(EPNGInvalidFileHeader, Exception)
QUORVEL_DECLARE_EXCEPTION(EPNGIHDRNotFirst, Exception)
QUORVEL_DECLARE_EXCEPTION(EPngUnexpectedEnd, Exception)
QUORVEL_DECLARE_EXCEPTION(EPngInvalidCRC, Exception)
QUORVEL_DECLARE_EXCEPTION(EPngInvalidIHDR, Exception)
QUORVEL_DECLARE_EXCEPTION(EPNGSizeExceeds, Exception)
QUORVEL_DECLARE_EXCEPTION(EPNGUnknownCompression, Exception)
QUORVEL_DECLARE_EXCEPTION(EPNGUnknownInterlace, Exception)
QUORVEL_DECLARE_EXCEPTION(EPNGUnknownCriticalChunk, Exception)
QUORVEL_DECLARE_EXCEPTION(EPNGInvalidPalette, Exception)
QUORVEL_DECLARE_EXCEPTION(EPNGMissingMultipleIDAT, Exception)
QUORVEL_DECLARE_EXCEPTION(EPNGZLIBError, Exception)
QUORVEL_DECLARE_EXCEPTION(EPNGNoImageData, Exception)
QUORVEL_DECLARE_EXCEPTION(EPNGHeaderNotPresent, Exception)
QUORVEL_DECLARE_EXCEPTION(EPNGOutMemory, Exception)

// Decodes a PNG file held in memory into the working picture. With
// `orientation`, also gives the Exif orientation of its eXIf chunk (1 without
// one), found on the same pass, so that a large file is not walked again.
// With `samples`, a file with transparency (alpha or tRNS), 16 bits or grey
// also gives its exact samples there (palette entries and tRNS keys
// expanded, no gamma); other files leave it empty.
Picture ReadPngPicture(const std::uint8_t* data, std::size_t size, int* orientation = nullptr,
                       PictureSamples* samples = nullptr);

// The window of a PNG file: a non-interlaced file is inflated only down to
// the window's last row, only the window's columns are converted, and the
// reading stops there (the chunk holding that row is still CRC-checked
// whole); an interlaced one is decoded whole and cut. `samples` as for
// ReadPngPicture, cut to the window (white and opaque outside the picture).
RegionPicture ReadPngRegion(const std::uint8_t* data, std::size_t size, const PictureWindow& window,
                            PictureSamples* samples = nullptr);

// Writes `picture` as the save command does: a TPNGObject with its defaults,
// the picture assigned, DeflateLevel = deflateLevel (0..9), Transparent =
// transparent (which changes nothing in the file). With `metadata` (made
// ready by PrepareMetadataForSave), its chunks follow the header.
void WritePngPicture(const Picture& picture, int deflateLevel, bool transparent, ByteSink& out,
                     const PictureMetadata* metadata = nullptr);

// Writes the source's exact samples: grey, grey with alpha, RGB or RGBA at
// their depth (8 or 16). `shown` is the same picture as the display has it,
// for the rows' progress. `metadata` as for WritePngPicture.
void WritePngSamples(const Picture& shown, const PictureSamples& samples, int deflateLevel,
                     ByteSink& out, const PictureMetadata* metadata = nullptr);

class TPNGObject;
using TChunkName = std::array<char, 4>;

// The file bytes being read, with every read checked against their end.
class PngReadStream {
public:
    PngReadStream(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t position() const noexcept { return pos_; }
    std::size_t size() const noexcept { return size_; }
    std::size_t remaining() const noexcept { return size_ - pos_; }
    const std::uint8_t* current() const noexcept { return data_ + pos_; }
    // Throws EPngUnexpectedEnd when fewer than `n` bytes are left.
    void read(void* dst, std::size_t n);
    std::uint32_t readBigEndian32();
    // Moves on by up to `n` bytes (never past the end).
    void skip(std::uint64_t n) noexcept;

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

class TChunk {
public:
    explicit TChunk(TPNGObject& owner) : OwnerImage(&owner) { ResizePayload(0); }
    virtual ~TChunk() = default;
    TChunk(const TChunk&) = delete;
    TChunk& operator=(const TChunk&) = delete;

    // The chunk type this class stands for ("IHDR" for TChunkIHDR); the base
    // class has none of its own and keeps the type read from the file.
    virtual TChunkName ClassChunkType() const { return ChunkType; }
    // Reads the payload and the CRC; the stream stands after the length and
    // type. False ends the reading of the file.
    virtual bool LoadFromStream(PngReadStream& stream, const TChunkName& type,
                                std::uint32_t length);
    virtual bool SaveToStream(ByteSink& out);

    void ResizePayload(std::uint32_t size);

    TChunkName ChunkType{};
    std::vector<std::uint8_t> Payload; // PayloadSize bytes and one spare
    std::uint32_t PayloadSize = 0;
    TPNGObject* OwnerImage;

protected:
    static void WriteChunk(ByteSink& out, const TChunkName& type, const std::uint8_t* payload,
                           std::uint32_t size);
};

class TChunkIEND final : public TChunk {
public:
    using TChunk::TChunk;
    TChunkName ClassChunkType() const override { return {'I', 'E', 'N', 'D'}; }
};

class TChunkIHDR final : public TChunk {
public:
    using TChunk::TChunk;
    TChunkName ClassChunkType() const override { return {'I', 'H', 'D', 'R'}; }
    bool LoadFromStream(PngReadStream& stream, const TChunkName& type,
                        std::uint32_t length) override;
    bool SaveToStream(ByteSink& out) override;

    std::uint32_t Width = 0, Height = 0;
    std::uint8_t BitDepth = 0, ColorType = 0, CompressionMethod = 0, FilterMethod = 0,
                 InterlaceMethod = 0;

    // The picture: what the file decoded to, or the bitmap assigned for
    // writing. Shared, so copying a whole object does not copy pixels.
    std::shared_ptr<const Picture> Pixels;
    // The samples the picture cannot hold, kept when the object's KeepSamples
    // is set (reading) or written instead of Pixels (writing).
    std::shared_ptr<const PictureSamples> Samples;
    // The colour table of palette pictures (blue, green, red, zero) and how
    // many of its entries are in use.
    std::array<RgbQuad, 256> ColorTable{};
    std::uint32_t ColorsUsed = 0;

    // Row length in bytes and bytes per complete pixel for `width` pixels.
    std::size_t RowBytes(std::uint32_t width) const noexcept;
    std::size_t BytesPerPixel() const noexcept;
};

class TChunkIDAT final : public TChunk {
public:
    using TChunk::TChunk;
    TChunkName ClassChunkType() const override { return {'I', 'D', 'A', 'T'}; }
    // Decodes the image data, following it into the IDAT chunks after this one.
    bool LoadFromStream(PngReadStream& stream, const TChunkName& type,
                        std::uint32_t length) override;
    // Encodes the header's picture as IDAT chunks; this object's own payload
    // is never written.
    bool SaveToStream(ByteSink& out) override;
};

class TChunkPLTE final : public TChunk {
public:
    using TChunk::TChunk;
    TChunkName ClassChunkType() const override { return {'P', 'L', 'T', 'E'}; }
    bool LoadFromStream(PngReadStream& stream, const TChunkName& type,
                        std::uint32_t length) override;
    bool SaveToStream(ByteSink& out) override;

    std::uint32_t EntryCount = 0;
};

class TChunkgAMA final : public TChunk {
public:
    using TChunk::TChunk;
    TChunkName ClassChunkType() const override { return {'g', 'A', 'M', 'A'}; }
    bool LoadFromStream(PngReadStream& stream, const TChunkName& type,
                        std::uint32_t length) override;
    std::uint32_t Gamma() const noexcept;
};

class TChunktRNS final : public TChunk {
public:
    using TChunk::TChunk;
    TChunkName ClassChunkType() const override { return {'t', 'R', 'N', 'S'}; }
    bool LoadFromStream(PngReadStream& stream, const TChunkName& type,
                        std::uint32_t length) override;
    bool SaveToStream(ByteSink& out) override;

    // Per palette index; for colour types 0 and 2 the first bytes hold the key
    // colour's big-endian samples instead.
    std::array<std::uint8_t, 256> AlphaTable{};
    // Exactly one colour fully transparent and nothing partly transparent.
    bool SingleKey = false;
};

class TChunkpHYs final : public TChunk {
public:
    using TChunk::TChunk;
    TChunkName ClassChunkType() const override { return {'p', 'H', 'Y', 's'}; }
    bool LoadFromStream(PngReadStream& stream, const TChunkName& type,
                        std::uint32_t length) override;
    std::uint32_t PPUnitX = 0, PPUnitY = 0;
    std::uint8_t UnitType = 0;
};

class TChunktIME final : public TChunk {
public:
    using TChunk::TChunk;
    TChunkName ClassChunkType() const override { return {'t', 'I', 'M', 'E'}; }
    bool LoadFromStream(PngReadStream& stream, const TChunkName& type,
                        std::uint32_t length) override;
    std::uint16_t Year = 0;
    std::uint8_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

class TChunktEXt : public TChunk {
public:
    using TChunk::TChunk;
    TChunkName ClassChunkType() const override { return {'t', 'E', 'X', 't'}; }
    bool LoadFromStream(PngReadStream& stream, const TChunkName& type,
                        std::uint32_t length) override;
    std::string Keyword, Text;
};

class TChunkzTXt final : public TChunktEXt {
public:
    using TChunktEXt::TChunktEXt;
    TChunkName ClassChunkType() const override { return {'z', 'T', 'X', 't'}; }
    bool LoadFromStream(PngReadStream& stream, const TChunkName& type,
                        std::uint32_t length) override;
};

// The chunk classes the reader knows, in registration order.
struct TChunkClass {
    TChunkName type;
    std::unique_ptr<TChunk> (*create)(TPNGObject& owner);
};
const std::vector<TChunkClass>& RegisteredChunkClasses();

// The chunks of an object, in file order, owned.
class TPNGList {
public:
    std::size_t Count() const noexcept { return items_.size(); }
    // Nothing beyond the count.
    TChunk* Item(std::size_t index) const noexcept {
        return index < items_.size() ? items_[index].get() : nullptr;
    }
    TChunk* Add(std::unique_ptr<TChunk> chunk);
    void Clear() noexcept { items_.clear(); }
    // The first item of class T, or nothing.
    template <class T> T* ItemFromClass() const noexcept {
        for (const auto& c : items_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }

private:
    std::vector<std::unique_ptr<TChunk>> items_;
};

class TPNGObject {
public:
    TPNGObject() { Clear(); }
    TPNGObject(const TPNGObject&) = delete;
    TPNGObject& operator=(const TPNGObject&) = delete;

    // Makes an 8-bit RGB image of the working picture; with `transparent`
    // a tRNS chunk marks `transparentColor` (0x00RRGGBB).
    void AssignFromBitmap(std::shared_ptr<const Picture> bitmap, bool transparent,
                          std::uint32_t transparentColor);
    void LoadFromStream(const std::uint8_t* data, std::size_t size);
    void SaveToStream(ByteSink& out);

    // Only stored: the file is the same either way.
    void SetTransparent(bool value) noexcept { transparentFlag_ = value; }

    // The first chunk as the header; EPNGHeaderNotPresent without one.
    TChunkIHDR& Header() const;
    void Clear();
    void SetDataChunkLimit(std::int32_t value) noexcept {
        DataChunkLimit = value < 65535 ? 65535 : value;
    }

    // A gAMA value read but not yet turned into the tables: they are built
    // when a later chunk needs them, so a file of many gAMA chunks costs no
    // more than one.
    void SetPendingGamma(std::uint32_t gamma) noexcept { pendingGamma_ = gamma; }
    void ApplyPendingGamma();

    // Set, the image data of a non-interlaced file is decoded only for this
    // window, into RegionBlock, and the file is read no further.
    const PictureWindow* RegionWindow = nullptr;
    Picture RegionBlock;
    PictureSamples RegionSamples;
    // Set, a file with transparency, 16 bits or grey also keeps its exact
    // samples (the header's Samples, or RegionSamples).
    bool KeepSamples = false;

    TPNGList ChunkList;
    std::uint8_t RowFilterSet = 1u << 1; // bit 0 None .. bit 4 Paeth; {Sub}
    std::uint8_t DeflateLevel = 7;       // 0..9
    std::uint8_t InterlaceMode = 0;      // 0 none, 1 Adam7
    std::int32_t DataChunkLimit = 65535; // largest IDAT payload written
    std::array<std::uint8_t, 256> DecodeGammaTable{};
    std::array<std::uint8_t, 256> EncodeGammaTable{};

private:
    bool transparentFlag_ = false;
    std::uint32_t pendingGamma_ = 0;
};

} // namespace quorvel
