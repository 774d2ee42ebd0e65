/*
 * Reads and writes PNG files as an ordered list of chunk objects owned by a TPNGObject. Loading
 * checks the signature, then walks the chunks in file order, makes each one from the registry (or
 * a plain TChunk for unknown ancillary types) and lets it read its payload and CRC. The header
 * must come first, because Header() only looks at index 0; PLTE, gAMA and tRNS write results back
 * into the owner and the header, and gamma tables are built lazily from the last gAMA seen. Saving
 * writes the signature and then each chunk, with the IDAT item handed to WriteImageData. The
 * Read/Write functions at the end wrap one short-lived object per call.
 */
#include "formats/PNG_Image.h"

#include "formats/MetadataEmbed.h"
#include "formats/Orientation.h"
#include "formats/PNG_Internal.h"
#include "formats/PNG_Lang.h"
#include "formats/SampleRows.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorvel {

namespace {
// The eight bytes a file must begin with; LoadFromStream compares against them and SavePngWith
// writes them first.
constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// Registry factory, one instantiation per chunk class; every chunk it makes keeps a pointer back
// to its owner.
template <class T> std::unique_ptr<TChunk> Make(TPNGObject& owner) {
    return std::make_unique<T>(owner);
}

// Compares exactly four bytes, so `b` must have four readable chars, as the literals used here do.
bool SameName(const TChunkName& a, const char* b) {
    return std::memcmp(a.data(), b, 4) == 0;
}
} // namespace

// --- stream ---------------------------------------------------------------

void PngReadStream::read(void* dst, std::size_t n) {
    // Checked before copying, so a failed read leaves both the position and `dst` untouched.
    if (n > remaining()) throw EPngUnexpectedEnd(EPngUnexpectedEndText);
    // memcpy with a null pointer is undefined even for zero bytes, hence the guard for empty
    // payloads.
    if (n) std::memcpy(dst, data_ + pos_, n);
    pos_ += n;
}

std::uint32_t PngReadStream::readBigEndian32() {
    std::uint8_t b[4];
    read(b, 4);
    return ReadBE32(b);
}

void PngReadStream::skip(std::uint64_t n) noexcept {
    // Compared as 64-bit so a huge `n` cannot overflow pos_; skipping too far parks at the end,
    // and the main loop's remaining() == 0 test then throws.
    pos_ = n >= remaining() ? size_ : pos_ + std::size_t(n);
}

// The CRC covers the four type bytes followed by the payload, never the length field.
std::uint32_t ChunkCrc(const TChunkName& type, const std::uint8_t* data, std::size_t size) {
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
    // zlib answers 0 for a null buffer, whatever the running value.
    if (size) crc = crc32(crc, data, uInt(size));
    return std::uint32_t(crc);
}

// --- chunk base -----------------------------------------------------------

void TChunk::ResizePayload(std::uint32_t size) {
    // One extra zero byte keeps Payload.data() non-null for an empty payload and leaves a zero
    // after the last byte.
    Payload.assign(std::size_t(size) + 1, 0);
    PayloadSize = size;
}

bool TChunk::LoadFromStream(PngReadStream& stream, const TChunkName& type, std::uint32_t length) {
    ChunkType = type;
    // The payload and its CRC must be in the file before anything is allocated.
    if (std::uint64_t(length) + 4 > stream.remaining())
        throw EPngUnexpectedEnd(EPngUnexpectedEndText);
    ResizePayload(length);
    stream.read(Payload.data(), length);
    // Read only after the payload, so the stream ends up just past the chunk on success.
    std::uint32_t stored = stream.readBigEndian32();
    if (stored != ChunkCrc(type, Payload.data(), PayloadSize))
        throw EPngInvalidCRC(EPngInvalidCRCText);
    return true;
}

void TChunk::WriteChunk(ByteSink& out, const TChunkName& type, const std::uint8_t* payload,
                        std::uint32_t size) {
    std::uint8_t head[8];
    // Chunk layout: big-endian payload length, type, payload, then the CRC of type and payload.
    WriteBE32(head, size);
    std::memcpy(head + 4, type.data(), 4);
    out.write(head, 8);
    if (size) out.write(payload, size);
    std::uint8_t tail[4];
    WriteBE32(tail, ChunkCrc(type, payload, size));
    out.write(tail, 4);
}

bool TChunk::SaveToStream(ByteSink& out) {
    WriteChunk(out, ChunkType, Payload.data(), PayloadSize);
    return true;
}

// --- IHDR -----------------------------------------------------------------

std::size_t TChunkIHDR::RowBytes(std::uint32_t width) const noexcept {
    // Only types 0 and 3 allow depths below 8, so only they need rounding up: grey at depth 1 and
    // width 10 gives (10 + 7) / 8 = 2 bytes, while RGB at depth 16 and width 3 gives 3 * 16 * 3 /
    // 8 = 18.
    const std::size_t w = width, d = BitDepth;
    switch (ColorType) {
    case 0:
    case 3:
        return (w * d + 7) / 8;
    case 2:
        return w * d * 3 / 8;
    case 4:
        return w * d * 2 / 8;
    case 6:
        return w * d * 4 / 8;
    default:
        return 0;
    }
}

std::size_t TChunkIHDR::BytesPerPixel() const noexcept {
    // Never below one byte, even for 1-, 2- and 4-bit samples; RGBA at depth 16 gives 16 / 2 = 8,
    // grey with alpha at depth 8 gives 8 / 4 = 2.
    switch (ColorType) {
    case 0:
        return BitDepth == 16 ? 2 : 1;
    case 3:
        return 1;
    case 2:
        return BitDepth * 3 / 8;
    case 4:
        return BitDepth / 4;
    case 6:
        return BitDepth / 2;
    default:
        return 1;
    }
}

// Only the listed type and depth pairs pass; every other colour type gives false.
bool IsDecodableType(std::uint8_t colorType, std::uint8_t bitDepth) noexcept {
    switch (colorType) {
    case 0:
        return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
    case 3:
        return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    case 2:
    case 4:
    case 6:
        return bitDepth == 8 || bitDepth == 16;
    default:
        return false;
    }
}

bool TChunkIHDR::LoadFromStream(PngReadStream& stream, const TChunkName& type,
                                std::uint32_t length) {
    // The base call verifies the CRC first, so every field below comes from checked bytes; bytes
    // past the thirteenth are ignored.
    TChunk::LoadFromStream(stream, type, length);
    if (PayloadSize < 13) throw EPngInvalidIHDR(EPngInvalidIHDRText);
    const std::uint8_t* p = Payload.data();
    Width = ReadBE32(p);
    Height = ReadBE32(p + 4);
    BitDepth = p[8];
    ColorType = p[9];
    CompressionMethod = p[10];
    FilterMethod = p[11];
    InterlaceMethod = p[12];
    // Tested before the zero check: width 70000 raises EPNGSizeExceeds, width 0 EPngInvalidIHDR.
    if (Width > 65535 || Height > 65535) throw EPNGSizeExceeds(EPNGSizeExceedsText);
    if (Width == 0 || Height == 0) throw EPngInvalidIHDR(EPngInvalidIHDRText);
    if (CompressionMethod != 0) throw EPNGUnknownCompression(EPNGUnknownCompressionText);
    if (InterlaceMethod > 1) throw EPNGUnknownInterlace(EPNGUnknownInterlaceText);
    // Only the combinations the pixel copy knows are decoded; the rest are
    // refused here, before any pixel exists.
    if (!IsDecodableType(ColorType, BitDepth)) throw EPngInvalidIHDR(EPngInvalidIHDRText);
    // SaveToStream writes the owner's InterlaceMode rather than InterlaceMethod, so an object read
    // and saved again keeps this value unless InterlaceMode is changed.
    OwnerImage->InterlaceMode = InterlaceMethod;
    // Palette and pixels start empty; PLTE and the image data fill them later.
    ColorTable.fill(RgbQuad{});
    ColorsUsed = 0;
    Pixels.reset();
    return true;
}

bool TChunkIHDR::SaveToStream(ByteSink& out) {
    // The payload is rebuilt from the fields on every save, whatever was read.
    ResizePayload(13);
    std::uint8_t* p = Payload.data();
    WriteBE32(p, Width);
    WriteBE32(p + 4, Height);
    p[8] = BitDepth;
    p[9] = ColorType;
    p[10] = CompressionMethod;
    p[11] = FilterMethod;
    p[12] = OwnerImage->InterlaceMode;
    return TChunk::SaveToStream(out);
}

// --- PLTE -----------------------------------------------------------------

bool TChunkPLTE::LoadFromStream(PngReadStream& stream, const TChunkName& type,
                                std::uint32_t length) {
    TChunk::LoadFromStream(stream, type, length);
    // Whole triples only, at most 256 of them: 771 bytes (257 entries) is refused, and an empty
    // payload gives zero entries.
    if (PayloadSize % 3 != 0 || PayloadSize / 3 > 256)
        throw EPNGInvalidPalette(EPNGInvalidPaletteText);
    EntryCount = PayloadSize / 3;
    TChunkIHDR& header = OwnerImage->Header();
    // Only palette pictures take it; a stray palette must not recolour gray
    // pictures, and true-colour ones ignore it as a suggestion.
    if (header.ColorType == 3) {
        // Builds tables for a gAMA read before this chunk, so the palette is stored already
        // gamma-decoded; a gAMA after PLTE does not recolour it.
        OwnerImage->ApplyPendingGamma();
        const auto& gamma = OwnerImage->DecodeGammaTable;
        header.ColorTable.fill(RgbQuad{});
        for (std::uint32_t i = 0; i < EntryCount; ++i) {
            const std::uint8_t* e = Payload.data() + 3 * i;
            // RgbQuad holds blue, green, red, zero, while the file stores red, green, blue, hence
            // e[2] first.
            header.ColorTable[i] = RgbQuad{gamma[e[2]], gamma[e[1]], gamma[e[0]], 0};
        }
        header.ColorsUsed = EntryCount;
    }
    return true;
}

bool TChunkPLTE::SaveToStream(ByteSink& out) {
    TChunkIHDR& header = OwnerImage->Header();
    // An entry count of zero falls back to the header's ColorsUsed, capped at 256;
    // EncodeGammaTable turns entries back into file values.
    if (EntryCount == 0) EntryCount = header.ColorsUsed;
    EntryCount = std::min<std::uint32_t>(EntryCount, 256);
    ResizePayload(EntryCount * 3);
    const auto& gamma = OwnerImage->EncodeGammaTable;
    for (std::uint32_t i = 0; i < EntryCount; ++i) {
        const RgbQuad& q = header.ColorTable[i];
        Payload[3 * i] = gamma[q.red];
        Payload[3 * i + 1] = gamma[q.green];
        Payload[3 * i + 2] = gamma[q.blue];
    }
    return TChunk::SaveToStream(out);
}

// --- gAMA -----------------------------------------------------------------

std::uint32_t TChunkgAMA::Gamma() const noexcept {
    // 1 for any other length; LoadFromStream returns before calling this in that case.
    return PayloadSize == 4 ? ReadBE32(Payload.data()) : 1;
}

void BuildGammaTables(std::uint32_t gamma, std::array<std::uint8_t, 256>& decode,
                      std::array<std::uint8_t, 256>& encode) {
    // Most files carry one of a few gammas (mostly 1/2.2), and 256 long double
    // pow calls cost more than decoding a small picture: keep recent tables.
    struct Cached {
        std::uint32_t gamma = 0;
        std::array<std::uint8_t, 256> decode{};
    };
    thread_local std::array<Cached, 8> recent;
    thread_local std::size_t next = 0;
    const Cached* hit = nullptr;
    for (const Cached& c : recent)
        if (c.gamma == gamma) hit = &c;
    if (!hit) {
        // Round-robin over eight slots; the counter only grows, and the modulo keeps the index in
        // range. Being thread_local, the cache needs no lock.
        Cached& c = recent[next++ % recent.size()];
        // The file value is gamma times 100000: 100000 gives 1 / 2.2 ≈ 0.4545, so sample 128 maps
        // to (128 / 255)^0.4545 * 255 ≈ 186.4, stored as 186.
        const long double exponent = 1.0L / (static_cast<long double>(gamma) / 100000.0L * 2.2L);
        for (int i = 0; i < 256; ++i) {
            long double v = std::pow(static_cast<long double>(i) / 255.0L, exponent) * 255.0L;
            long double r = std::nearbyint(v); // halves to even
            c.decode[i] = std::uint8_t(std::clamp(r, 0.0L, 255.0L));
        }
        c.gamma = gamma;
        hit = &c;
    }
    decode = hit->decode;
    // Entries no sample maps to keep what they held before.
    for (int i = 0; i < 256; ++i) encode[decode[i]] = std::uint8_t(i);
}

bool TChunkgAMA::LoadFromStream(PngReadStream& stream, const TChunkName& type,
                                std::uint32_t length) {
    TChunk::LoadFromStream(stream, type, length);
    // A gAMA of another length carries no value: taking it as 1 would turn the
    // picture nearly black, so it changes nothing.
    if (PayloadSize != 4) return true;
    // A zero value is ignored; a later gAMA replaces a pending earlier one.
    if (std::uint32_t g = Gamma()) OwnerImage->SetPendingGamma(g);
    return true;
}

// --- tRNS -----------------------------------------------------------------

bool TChunktRNS::LoadFromStream(PngReadStream& stream, const TChunkName& type,
                                std::uint32_t length) {
    TChunk::LoadFromStream(stream, type, length);
    // More than 256 entries throws; the 255 fill leaves palette entries past the payload opaque.
    if (PayloadSize > 256) throw EPNGInvalidPalette(EPNGInvalidPaletteText);
    AlphaTable.fill(255);
    std::memcpy(AlphaTable.data(), Payload.data(), PayloadSize);
    const TChunkIHDR& header = OwnerImage->Header();
    if (header.ColorType == 3) {
        int notOpaque = 0;
        // Counts entries that differ from 255 whatever their value, so {255, 0, 255} and {128}
        // both give SingleKey true.
        for (std::uint32_t i = 0; i < PayloadSize; ++i) notOpaque += Payload[i] != 255;
        SingleKey = notOpaque == 1;
    } else {
        // Grey and RGB tRNS name one key colour, so any such chunk sets SingleKey.
        SingleKey = true;
    }
    return true;
}

bool TChunktRNS::SaveToStream(ByteSink& out) {
    // Copies AlphaTable back into the payload before writing; for a chunk made by AssignFromBitmap
    // that is the six-byte key.
    if (PayloadSize <= 256) std::memcpy(Payload.data(), AlphaTable.data(), PayloadSize);
    return TChunk::SaveToStream(out);
}

// --- pHYs, tIME, tEXt, zTXt (kept, not used) ------------------------------

bool TChunkpHYs::LoadFromStream(PngReadStream& stream, const TChunkName& type,
                                std::uint32_t length) {
    TChunk::LoadFromStream(stream, type, length);
    // Only a nine-byte payload sets the fields; otherwise they stay zero and the chunk is still
    // kept.
    if (PayloadSize == 9) {
        PPUnitX = ReadBE32(Payload.data());
        PPUnitY = ReadBE32(Payload.data() + 4);
        UnitType = Payload[8];
    }
    return true;
}

bool TChunktIME::LoadFromStream(PngReadStream& stream, const TChunkName& type,
                                std::uint32_t length) {
    TChunk::LoadFromStream(stream, type, length);
    if (PayloadSize == 7) {
        const std::uint8_t* p = Payload.data();
        // The year is two big-endian bytes.
        Year = std::uint16_t(p[0] << 8 | p[1]);
        Month = p[2];
        Day = p[3];
        Hour = p[4];
        Minute = p[5];
        Second = p[6];
    }
    return true;
}

bool TChunktEXt::LoadFromStream(PngReadStream& stream, const TChunkName& type,
                                std::uint32_t length) {
    TChunk::LoadFromStream(stream, type, length);
    const char* p = reinterpret_cast<const char*>(Payload.data());
    // Keyword runs up to the first zero and Text is the rest: "Title\0Hi" gives k = 5, Keyword
    // "Title", and Text of 8 - 5 - 1 = 2 bytes. Without a zero, both stay empty.
    const void* zero = std::memchr(p, 0, PayloadSize);
    if (zero) {
        std::size_t k = static_cast<const char*>(zero) - p;
        Keyword.assign(p, k);
        Text.assign(p + k + 1, PayloadSize - k - 1);
    }
    return true;
}

bool TChunkzTXt::LoadFromStream(PngReadStream& stream, const TChunkName& type,
                                std::uint32_t length) {
    TChunk::LoadFromStream(stream, type, length);
    const std::uint8_t* p = Payload.data();
    const void* zero = std::memchr(p, 0, PayloadSize);
    if (!zero) return true;
    std::size_t k = static_cast<const std::uint8_t*>(zero) - p;
    // After the keyword's zero comes one compression-method byte, which must be 0; the compressed
    // text starts at k + 2.
    if (k + 2 > PayloadSize || p[k + 1] != 0) return true;
    // Nothing reads the text: a bounded inflate keeps a hostile one harmless.
    constexpr std::size_t kLimit = 1 << 20;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return true;
    std::string text;
    char buf[16384];
    zs.next_in = const_cast<Bytef*>(p + k + 2);
    zs.avail_in = uInt(PayloadSize - k - 2);
    int r = Z_OK;
    // Ends on stream end, error, or once text reaches kLimit; the last append can overshoot it by
    // at most one buffer.
    while (r == Z_OK && text.size() < kLimit) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        r = inflate(&zs, Z_NO_FLUSH);
        text.append(buf, sizeof buf - zs.avail_out);
    }
    inflateEnd(&zs);
    // Only a complete stream fills Keyword and Text; truncated, corrupt or over-limit streams
    // leave both empty.
    if (r != Z_STREAM_END) return true;
    Keyword.assign(reinterpret_cast<const char*>(p), k);
    Text = std::move(text);
    return true;
}

// --- registry -------------------------------------------------------------

const std::vector<TChunkClass>& RegisteredChunkClasses() {
    // Built once on first use; the loader tries the entries in this order and takes the first with
    // a matching type.
    static const std::vector<TChunkClass> classes = {
        {{'I', 'E', 'N', 'D'}, &Make<TChunkIEND>}, {{'I', 'H', 'D', 'R'}, &Make<TChunkIHDR>},
        {{'I', 'D', 'A', 'T'}, &Make<TChunkIDAT>}, {{'P', 'L', 'T', 'E'}, &Make<TChunkPLTE>},
        {{'g', 'A', 'M', 'A'}, &Make<TChunkgAMA>}, {{'t', 'R', 'N', 'S'}, &Make<TChunktRNS>},
        {{'p', 'H', 'Y', 's'}, &Make<TChunkpHYs>}, {{'t', 'I', 'M', 'E'}, &Make<TChunktIME>},
        {{'t', 'E', 'X', 't'}, &Make<TChunktEXt>}, {{'z', 'T', 'X', 't'}, &Make<TChunkzTXt>},
    };
    return classes;
}

// The returned pointer stays valid while the list holds the chunk, since moving unique_ptrs inside
// the vector does not move the chunks.
TChunk* TPNGList::Add(std::unique_ptr<TChunk> chunk) {
    items_.push_back(std::move(chunk));
    return items_.back().get();
}

// --- image object ---------------------------------------------------------

void TPNGObject::ApplyPendingGamma() {
    // Zero means nothing is pending.
    if (pendingGamma_ == 0) return;
    BuildGammaTables(pendingGamma_, DecodeGammaTable, EncodeGammaTable);
    pendingGamma_ = 0;
}

// Identity tables: without a gAMA, samples pass through unchanged.
void TPNGObject::Clear() {
    pendingGamma_ = 0;
    for (int i = 0; i < 256; ++i) {
        DecodeGammaTable[i] = std::uint8_t(i);
        EncodeGammaTable[i] = std::uint8_t(i);
    }
    ChunkList.Clear();
}

TChunkIHDR& TPNGObject::Header() const {
    // Only index 0 is looked at, so an IHDR anywhere else does not count.
    auto* h = dynamic_cast<TChunkIHDR*>(ChunkList.Item(0));
    if (!h) throw EPNGHeaderNotPresent(EPNGHeaderNotPresentText);
    return *h;
}

void TPNGObject::AssignFromBitmap(std::shared_ptr<const Picture> bitmap, bool transparent,
                                  std::uint32_t transparentColor) {
    // Drops earlier chunks; the object ends as IHDR, an optional tRNS, IDAT, IEND, which is also
    // the order they are written.
    Clear();
    // The working picture has 32 bits a pixel: an 8-bit RGB image.
    auto header = std::make_unique<TChunkIHDR>(*this);
    header->ChunkType = header->ClassChunkType();
    header->Width = std::uint32_t(bitmap->width());
    header->Height = std::uint32_t(bitmap->height());
    header->BitDepth = 8;
    header->ColorType = 2;
    header->Pixels = std::move(bitmap);
    ChunkList.Add(std::move(header));
    if (transparent) {
        auto trns = std::make_unique<TChunktRNS>(*this);
        trns->ChunkType = trns->ClassChunkType();
        trns->AlphaTable.fill(0);
        trns->SingleKey = true;
        // Three 16-bit big-endian samples with zero high bytes: 0x00FF8000 gives {0, 255, 0, 128,
        // 0, 0}.
        std::uint8_t key[6] = {0, std::uint8_t(transparentColor >> 16),
                               0, std::uint8_t(transparentColor >> 8),
                               0, std::uint8_t(transparentColor)};
        trns->ResizePayload(6);
        std::memcpy(trns->AlphaTable.data(), key, 6);
        ChunkList.Add(std::move(trns));
    }
    auto idat = std::make_unique<TChunkIDAT>(*this);
    idat->ChunkType = idat->ClassChunkType();
    ChunkList.Add(std::move(idat));
    auto iend = std::make_unique<TChunkIEND>(*this);
    iend->ChunkType = iend->ClassChunkType();
    ChunkList.Add(std::move(iend));
}

void TPNGObject::LoadFromStream(const std::uint8_t* data, std::size_t size) {
    Clear();
    PngReadStream stream(data, size);
    // The size test comes first, so a short input throws without memcmp reading past it.
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0)
        throw EPNGInvalidFileHeader(EPNGInvalidFileHeaderText);
    stream.skip(8);
    bool imageDataSeen = false;
    for (;;) {
        // A file that runs out before IEND throws rather than yielding a partial object.
        if (stream.remaining() == 0) throw EPngUnexpectedEnd(EPngUnexpectedEndText);
        std::uint32_t length = stream.readBigEndian32();
        TChunkName type;
        stream.read(type.data(), 4);
        // Only the first chunk is tested against IHDR.
        if (ChunkList.Count() == 0 && !SameName(type, "IHDR"))
            throw EPNGIHDRNotFirst(EPNGIHDRNotFirstText);
        const bool isIdat = SameName(type, "IDAT");
        // These are skipped with payload and CRC unread and unchecked; only the first IDAT run is
        // decoded.
        if (SameName(type, "cHRM") || (isIdat && imageDataSeen)) {
            stream.skip(std::uint64_t(length) + 4);
            continue;
        }
        if (isIdat) imageDataSeen = true;
        std::unique_ptr<TChunk> chunk;
        for (const auto& k : RegisteredChunkClasses())
            if (k.type == type) {
                chunk = k.create(*this);
                break;
            }
        if (!chunk) {
            // Bit 5 of the first type byte is the ancillary bit (a lower-case letter): an unknown
            // "vpAg" is kept as a plain chunk, an unknown "ABCD" throws.
            if (!(type[0] & 0x20)) throw EPNGUnknownCriticalChunk(EPNGUnknownCriticalChunkText);
            chunk = std::make_unique<TChunk>(*this);
        }
        chunk->ChunkType = type;
        // Added before its payload is read, so Header() already finds the IHDR while later chunks
        // load, and Count() is non-zero for the next IHDR-first test.
        TChunk* c = ChunkList.Add(std::move(chunk));
        // A loader returning false or IEND ends the walk; bytes after it are never examined.
        if (!c->LoadFromStream(stream, type, length)) break;
        if (SameName(type, "IEND")) break;
    }
    // Makes the tables reflect a gAMA that no PLTE consumed.
    ApplyPendingGamma();
    // Tested after the walk: a file with IHDR and IEND but no IDAT throws here.
    if (!imageDataSeen) throw EPNGNoImageData(EPNGNoImageDataText);
}

void TPNGObject::SaveToStream(ByteSink& out) {
    SavePngWith(*this, out, DeflateWork{});
}

void SavePngWith(const TPNGObject& png, ByteSink& out, const DeflateWork& work) {
    // Called only for its throw, so an object without a header fails before any byte reaches
    // `out`.
    png.Header();
    out.write(kSignature, 8);
    for (std::size_t i = 0; i < png.ChunkList.Count(); ++i) {
        TChunk* chunk = png.ChunkList.Item(i);
        // The IDAT item stands in for all image data, written by WriteImageData; null items are
        // skipped.
        if (dynamic_cast<TChunkIDAT*>(chunk))
            WriteImageData(png, out, work);
        else if (chunk)
            chunk->SaveToStream(out);
    }
}

Picture ReadPngPicture(const std::uint8_t* data, std::size_t size, int* orientation,
                       PictureSamples* samples) {
    TPNGObject png;
    // Samples are only kept when the caller asks for them.
    png.KeepSamples = samples != nullptr;
    png.LoadFromStream(data, size);
    if (orientation) {
        *orientation = 1;
        for (std::size_t i = 0; i < png.ChunkList.Count(); ++i) {
            const TChunk* c = png.ChunkList.Item(i);
            if (SameName(c->ChunkType, "eXIf")) {
                *orientation = ExifOrientation(c->Payload.data(), c->PayloadSize);
                break;
            }
        }
    }
    TChunkIHDR& h = png.Header();
    if (samples) {
        *samples = {};
        // A use count of one means only the header holds the samples, and it dies with `png`, so
        // moving is safe; otherwise they are copied.
        if (h.Samples && h.Samples.use_count() == 1)
            *samples = std::move(const_cast<PictureSamples&>(*h.Samples));
        else if (h.Samples)
            *samples = *h.Samples;
    }
    std::shared_ptr<const Picture> pixels = std::move(h.Pixels);
    // With no decoded pixels, a new picture of the header's size is returned.
    if (!pixels) return Picture(std::int32_t(h.Width), std::int32_t(h.Height));
    // The reader made this picture and nothing else shares it: hand it over.
    if (pixels.use_count() == 1) return std::move(const_cast<Picture&>(*pixels));
    return *pixels;
}

RegionPicture ReadPngRegion(const std::uint8_t* data, std::size_t size, const PictureWindow& window,
                            PictureSamples* samples) {
    TPNGObject png;
    png.RegionWindow = &window;
    png.KeepSamples = samples != nullptr;
    png.LoadFromStream(data, size);
    const TChunkIHDR& h = png.Header();
    // Non-interlaced data was already decoded only for the window, into RegionBlock and
    // RegionSamples.
    if (h.InterlaceMethod == 0) {
        if (samples) *samples = std::move(png.RegionSamples);
        return {std::move(png.RegionBlock), std::int32_t(h.Width), std::int32_t(h.Height)};
    }
    // Interlaced files are decoded whole and copied here before cutting.
    const Picture whole =
        h.Pixels ? *h.Pixels : Picture(std::int32_t(h.Width), std::int32_t(h.Height));
    RegionPicture region = CutWholePicture(whole, window);
    if (samples && h.Samples) {
        // TRect bounds are inclusive: left 10 and width 5 give right 14.
        const TRect rect{std::int32_t(window.left), std::int32_t(window.top),
                         std::int32_t(window.left + window.width - 1),
                         std::int32_t(window.top + window.height - 1)};
        *samples = CutSamples(*h.Samples, rect);
    }
    return region;
}

void WritePngSamples(const Picture& shown, const PictureSamples& samples, int deflateLevel,
                     ByteSink& out, const PictureMetadata* metadata) {
    TPNGObject png;
    // An aliasing shared_ptr with an empty owner points at the caller's picture without owning or
    // deleting it, so it is only valid during this call.
    png.AssignFromBitmap(std::shared_ptr<const Picture>(std::shared_ptr<void>(), &shown), false, 0);
    TChunkIHDR& h = png.Header();
    // Layout value n picks entry n, so layout 1, for example, gives colour type 4.
    static constexpr std::uint8_t kColorType[] = {0, 4, 2, 6}; // by SampleLayout
    h.ColorType = kColorType[std::size_t(samples.layout)];
    h.BitDepth = samples.depth;
    h.Samples = std::shared_ptr<const PictureSamples>(std::shared_ptr<void>(), &samples);
    // Levels outside 0..9 are clamped: -3 becomes 0 and 12 becomes 9.
    png.DeflateLevel = std::uint8_t(std::clamp(deflateLevel, 0, 9));
    PngMetadataSink withMetadata(out, metadata);
    png.SaveToStream(withMetadata);
}

void WritePngPicture(const Picture& picture, int deflateLevel, bool transparent, ByteSink& out,
                     const PictureMetadata* metadata) {
    TPNGObject png;
    // Borrow the caller's picture for the length of this call instead of copying it.
    png.AssignFromBitmap(std::shared_ptr<const Picture>(std::shared_ptr<void>(), &picture), false,
                         0);
    png.DeflateLevel = std::uint8_t(std::clamp(deflateLevel, 0, 9));
    // AssignFromBitmap got `false`, so no tRNS is written; this flag is only stored.
    png.SetTransparent(transparent);
    PngMetadataSink withMetadata(out, metadata);
    png.SaveToStream(withMetadata);
}

} // namespace quorvel
