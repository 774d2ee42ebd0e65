#pragma once
// Picture files with metadata blocks made by hand, for the metadata tests:
// profiles from lcms2, PNG chunks and JPEG segments put into small files of
// our writers, and the damaged and hostile blocks the readers must survive.

#include "formats/JpegCodec.h"
#include "formats/PNG_Image.h"
#include "formats/Picture.h"
#include "formats/PictureFormat.h"

#include <lcms2.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::testing {

// An Adobe-RGB-like profile made by lcms2: what a camera or editor embeds.
inline std::vector<std::uint8_t> WideProfile() {
    const cmsCIExyY white{0.3127, 0.3290, 1};
    const cmsCIExyYTRIPLE rgb{{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &rgb, curves);
    cmsFreeToneCurve(curve);
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(p, nullptr, &n);
    std::vector<std::uint8_t> bytes(n);
    cmsSaveProfileToMem(p, bytes.data(), &n);
    cmsCloseProfile(p);
    return bytes;
}

inline std::vector<std::uint8_t> Chunk(const char* type, const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> c;
    auto put32 = [&c](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) c.push_back(std::uint8_t(v >> s));
    };
    put32(std::uint32_t(payload.size()));
    for (int i = 0; i < 4; ++i) c.push_back(std::uint8_t(type[i]));
    c.insert(c.end(), payload.begin(), payload.end());
    put32(std::uint32_t(crc32(crc32(0, reinterpret_cast<const Bytef*>(type), 4), payload.data(),
                              uInt(payload.size()))));
    return c;
}

inline std::vector<std::uint8_t> Deflated(const std::vector<std::uint8_t>& raw) {
    uLongf n = compressBound(uLong(raw.size()));
    std::vector<std::uint8_t> out(n);
    compress2(out.data(), &n, raw.data(), uLong(raw.size()), 9);
    out.resize(n);
    return out;
}

// A small PNG of ours with `extra` chunks right after its header.
inline std::vector<std::uint8_t> PngWith(const std::vector<std::vector<std::uint8_t>>& extra) {
    VectorSink sink;
    WritePngPicture(Picture(8, 6), 6, false, sink);
    std::vector<std::uint8_t> file = sink.bytes;
    std::size_t at = 33;
    for (const auto& c : extra) {
        file.insert(file.begin() + std::ptrdiff_t(at), c.begin(), c.end());
        at += c.size();
    }
    return file;
}

// A small JPEG of ours with `segments` (marker, payload) right after SOI.
inline std::vector<std::uint8_t>
JpegWith(const std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>>& segments) {
    VectorSink sink;
    WriteJpegPicture(Picture(8, 6), 90, sink);
    std::vector<std::uint8_t> file = sink.bytes, inserted;
    for (const auto& [marker, payload] : segments) {
        const std::size_t n = payload.size() + 2;
        inserted.insert(inserted.end(),
                        {0xff, marker, std::uint8_t(n >> 8), std::uint8_t(n & 255)});
        inserted.insert(inserted.end(), payload.begin(), payload.end());
    }
    file.insert(file.begin() + 2, inserted.begin(), inserted.end());
    return file;
}

inline std::vector<std::uint8_t> Concat(std::string head, const std::vector<std::uint8_t>& tail) {
    std::vector<std::uint8_t> v(head.begin(), head.end());
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
}

// An Exif block whose first directory claims 65535 entries of 2^30 values.
inline std::vector<std::uint8_t> HostileExif() {
    std::vector<std::uint8_t> e = {'I', 'I', 42, 0, 8, 0, 0, 0, 0xff, 0xff};
    for (int i = 0; i < 40; ++i)
        e.insert(e.end(),
                 {std::uint8_t(0x0f + i), 0x01, 2, 0, 0, 0, 0, 0x40, 0xf0, 0xff, 0xff, 0x7f});
    return e;
}

// A file whose profile or Exif block is damaged or hostile, and a word of the
// sentence that says why it is left out.
struct DamagedFile {
    const char* name;
    PictureFormat format;
    std::vector<std::uint8_t> file;
    const char* why;
    bool keepsExif; // the Exif block is read (and left out only when saved)
};

inline std::vector<DamagedFile> DamagedFiles() {
    const std::vector<std::uint8_t> icc = WideProfile();
    std::vector<std::uint8_t> lying = icc;
    lying[3] ^= 0x40; // the header's size no longer the profile's
    std::vector<std::uint8_t> badTable = icc;
    badTable[128 + 4 + 4] = 0x7f; // the first tag's offset far past the end
    std::vector<std::uint8_t> bomb(20u << 20, 0);
    const std::vector<std::uint8_t> exifJunk = {'M', 'M', 0, 42, 0xff, 0xff, 0xff, 0xf0, 1, 2};
    const std::vector<std::uint8_t> half(icc.begin(), icc.begin() + std::ptrdiff_t(icc.size() / 2));

    return {
        {"PNG profile size lies", PictureFormat::Png,
         PngWith({Chunk("iCCP", Concat(std::string("x\0\0", 3), Deflated(lying)))}), "header gives",
         false},
        {"PNG profile tag past its end", PictureFormat::Png,
         PngWith({Chunk("iCCP", Concat(std::string("x\0\0", 3), Deflated(badTable)))}),
         "past its end", false},
        {"PNG profile bomb", PictureFormat::Png,
         PngWith({Chunk("iCCP", Concat(std::string("x\0\0", 3), Deflated(bomb)))}), "inflates",
         false},
        {"PNG profile not zlib", PictureFormat::Png,
         PngWith({Chunk("iCCP", Concat(std::string("x\0\0", 3), icc))}), "damaged", false},
        {"PNG Exif junk", PictureFormat::Png, PngWith({Chunk("eXIf", exifJunk)}), "Exif", true},
        {"PNG Exif not TIFF", PictureFormat::Png, PngWith({Chunk("eXIf", icc)}), "TIFF header",
         false},
        {"PNG Exif hostile", PictureFormat::Png, PngWith({Chunk("eXIf", HostileExif())}), "Exif",
         true},
        {"JPEG profile segment missing", PictureFormat::Jpeg,
         JpegWith({{0xe2, Concat(std::string("ICC_PROFILE\0\1\2", 14), half)}}), "segments", false},
        {"JPEG profile segment twice", PictureFormat::Jpeg,
         JpegWith({{0xe2, Concat(std::string("ICC_PROFILE\0\1\1", 14), icc)},
                   {0xe2, Concat(std::string("ICC_PROFILE\0\1\1", 14), icc)}}),
         "segments", false},
        {"JPEG Exif junk", PictureFormat::Jpeg,
         JpegWith({{0xe1, Concat(std::string("Exif\0\0", 6), exifJunk)}}), "Exif", true},
    };
}

} // namespace quorvel::testing
