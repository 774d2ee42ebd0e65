#pragma once
// Small files of every format whose header gives a width or a height of 0,
// each otherwise as sound as a one-pixel file, and what opening them answers.

#include "formats/JpegCodec.h"
#include "formats/PNG_Lang.h"
#include "formats/Picture.h"

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace emptytest {

using Bytes = std::vector<std::uint8_t>;

inline void PutLE16(Bytes& b, std::uint32_t v) {
    b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
}

inline void PutLE32(Bytes& b, std::uint32_t v) {
    PutLE16(b, v);
    PutLE16(b, v >> 16);
}

inline void PutBE32(Bytes& b, std::uint32_t v) {
    b.insert(b.end(),
             {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
}

inline void PutPngChunk(Bytes& b, const char* type, const Bytes& payload) {
    PutBE32(b, std::uint32_t(payload.size()));
    const std::size_t typeAt = b.size();
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), payload.begin(), payload.end());
    PutBE32(b, std::uint32_t(crc32(0, b.data() + typeAt, uInt(4 + payload.size()))));
}

// Truecolour, 8 bits; the image data holds one row of one black pixel.
inline Bytes Png(std::uint32_t width, std::uint32_t height) {
    Bytes b = {137, 80, 78, 71, 13, 10, 26, 10};
    Bytes ihdr;
    PutBE32(ihdr, width);
    PutBE32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    PutPngChunk(b, "IHDR", ihdr);
    const Bytes row = {0, 0, 0, 0};
    uLongf size = compressBound(uLong(row.size()));
    Bytes idat(size);
    compress2(idat.data(), &size, row.data(), uLong(row.size()), 6);
    idat.resize(size);
    PutPngChunk(b, "IDAT", idat);
    PutPngChunk(b, "IEND", {});
    return b;
}

// A global table of black and white; the frame's data are the codes for its
// pixels, all black: none for an empty frame, one for a 1 x 1 frame.
inline Bytes Gif(std::uint16_t screenWidth, std::uint16_t screenHeight, std::uint16_t frameWidth,
                 std::uint16_t frameHeight) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    PutLE16(b, screenWidth);
    PutLE16(b, screenHeight);
    b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C});
    PutLE16(b, 0);
    PutLE16(b, 0);
    PutLE16(b, frameWidth);
    PutLE16(b, frameHeight);
    b.push_back(0);
    // Minimum code size 2, three-bit codes: clear (4), [0,] end (5).
    if (frameWidth == 1 && frameHeight == 1)
        b.insert(b.end(), {2, 2, 0x44, 0x01, 0});
    else
        b.insert(b.end(), {2, 1, 0x2C, 0});
    b.push_back(0x3B);
    return b;
}

// 24 bits a pixel, bottom-up; one padded row of one pixel follows the header.
inline Bytes Bmp(std::int32_t width, std::int32_t height) {
    Bytes b = {'B', 'M'};
    PutLE32(b, 14 + 40 + 4);
    PutLE32(b, 0);
    PutLE32(b, 14 + 40);
    PutLE32(b, 40);
    PutLE32(b, std::uint32_t(width));
    PutLE32(b, std::uint32_t(height));
    PutLE16(b, 1);
    PutLE16(b, 24);
    for (int i = 0; i < 6; ++i) PutLE32(b, 0);
    b.insert(b.end(), {0x10, 0x20, 0x30, 0});
    return b;
}

// A baseline file of one pixel from the program's own writer, its frame
// header then given the size.
inline Bytes Jpeg(std::uint16_t width, std::uint16_t height) {
    quorvel::VectorSink sink;
    quorvel::WriteJpegPicture(quorvel::Picture(1, 1), 90, sink);
    Bytes b = sink.bytes;
    for (std::size_t i = 2; i + 9 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {
            b[i + 5] = std::uint8_t(height >> 8);
            b[i + 6] = std::uint8_t(height);
            b[i + 7] = std::uint8_t(width >> 8);
            b[i + 8] = std::uint8_t(width);
            return b;
        }
    return {};
}

struct EmptyPictureFile {
    const char* name; // its extension names the reader
    Bytes bytes;
    const char* className;
    // The message; nothing where another library words it.
    std::optional<std::string> text;
};

inline std::vector<EmptyPictureFile> EmptyPictureFiles() {
    const std::string png = quorvel::EPngInvalidIHDRText;
    const std::string bmp = "Bitmap image is not valid: the width or height is not positive";
    return {
        {"zero-width.png", Png(0, 4), "EPngInvalidIHDR", png},
        {"zero-height.png", Png(4, 0), "EPngInvalidIHDR", png},
        {"zero-size.png", Png(0, 0), "EPngInvalidIHDR", png},
        {"zero-width.gif", Gif(0, 4, 0, 4), "EInvalidGraphic",
         "The picture is empty (0 x 4 pixels)"},
        {"zero-height.gif", Gif(4, 0, 4, 0), "EInvalidGraphic",
         "The picture is empty (4 x 0 pixels)"},
        {"zero-size.gif", Gif(0, 0, 0, 0), "EInvalidGraphic",
         "The picture is empty (0 x 0 pixels)"},
        // A frame of size 0 takes the screen's.
        {"zero-frame.gif", Gif(0, 4, 0, 0), "EInvalidGraphic",
         "The picture is empty (0 x 4 pixels)"},
        {"zero-width.bmp", Bmp(0, 4), "EInvalidGraphic", bmp},
        {"zero-height.bmp", Bmp(4, 0), "EInvalidGraphic", bmp},
        {"zero-width.jpg", Jpeg(0, 4), "EJPEG", std::nullopt},
        {"zero-height.jpg", Jpeg(4, 0), "EJPEG", std::nullopt},
    };
}

} // namespace emptytest
