#pragma once
// Outside programs as oracles: run a command line, tell whether a tool is
// installed, read the PNG files they write (through libpng, as 8-bit RGBA),
// and compare a picture with such a decode blended over white.

#include "formats/Picture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace quorvel::testing {

inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Exit status of `sh -c command`, its output thrown away.
inline int Shell(const std::string& command) {
    const int status = std::system(("(" + command + ") >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool HaveTool(const std::string& name) {
    return Shell("command -v " + Quote(name)) == 0;
}

// A python 3 with Pillow, or "" when there is none.
inline std::string PillowPython() {
    for (const char* python : {"/usr/bin/python3", "python3"})
        if (Shell(std::string(python) + " -c 'import PIL.Image'") == 0) return python;
    return "";
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels; // red, green, blue, alpha
    const std::uint8_t* at(int x, int y) const { return &pixels[(std::size_t(y) * width + x) * 4]; }
};

inline bool ReadPngRgba(const std::string& path, RgbaImage& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    out.width = int(image.width);
    out.height = int(image.height);
    out.pixels.assign(PNG_IMAGE_SIZE(image), 0);
    return png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
}

// ImageMagick's decode of the file's first frame, `options` applied, as 8-bit
// RGBA; false when convert failed. It writes `input`.im.png beside the file.
inline bool ImageMagickRgba(const std::string& input, const std::string& options, RgbaImage& out) {
    const std::string png = input + ".im.png";
    return Shell("convert " + Quote(input + "[0]") + " " + options + " " + Quote("png32:" + png)) ==
               0 &&
           ReadPngRgba(png, out);
}

// Pillow's decode of the file as 8-bit RGBA, turned upright by its Exif first
// when asked; false when it failed. It writes `input`.pil.png beside the file.
inline bool PillowRgba(const std::string& python, const std::string& input, RgbaImage& out,
                       bool upright = false) {
    const std::string png = input + ".pil.png";
    const std::string open =
        upright ? "ImageOps.exif_transpose(Image.open(sys.argv[1]))" : "Image.open(sys.argv[1])";
    return Shell(python + " -c 'import sys; from PIL import Image, ImageOps; " + open +
                 ".convert(\"RGBA\").save(sys.argv[2])' " + Quote(input) + " " + Quote(png)) == 0 &&
           ReadPngRgba(png, out);
}

// A PNG made by the test: RGBA when any alpha is below 255, else RGB.
inline void WritePngRgba(const std::string& path, int w, int h,
                         const std::function<std::uint32_t(int, int)>& rgba) {
    std::vector<std::uint8_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t v = rgba(x, y); // 0xRRGGBBAA
            px.insert(px.end(), {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8),
                                 std::uint8_t(v)});
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = std::uint32_t(w);
    image.height = std::uint32_t(h);
    bool opaque = true;
    for (std::size_t i = 3; i < px.size(); i += 4) opaque = opaque && px[i] == 255;
    if (opaque) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < px.size(); ++i)
            if (i % 4 != 3) px[n++] = px[i];
        px.resize(n);
    }
    image.format = opaque ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, px.data(), 0, nullptr))
        << image.message;
}

// Smooth gradients, some hard edges and no two neighbours alike: a small
// photo-like picture. With `alpha`, transparency runs from 0 on the left to
// 255 on the right.
inline std::uint32_t TestPixel(int x, int y, int w, bool alpha) {
    const unsigned r = unsigned(x * 255 / std::max(1, w - 1));
    const unsigned g = unsigned((y * 7 + x * 3) & 255);
    const unsigned b = ((x / 8 + y / 8) & 1) ? 200u : unsigned(40 + (y & 63));
    const unsigned a = alpha ? unsigned(x * 255 / std::max(1, w - 1)) : 255u;
    return r << 24 | g << 16 | b << 8 | a;
}

// The colour a straight-alpha sample shows over white, by the definition.
inline unsigned OverWhiteByDefinition(unsigned c, unsigned a) {
    return unsigned(std::lround((double(c) * a + 255.0 * (255 - a)) / 255.0));
}

// The largest difference of any channel between the picture and the oracle's
// decode blended over white; -1 when the sizes differ.
inline int MaxDifference(const Picture& picture, const RgbaImage& oracle) {
    if (picture.width() != oracle.width || picture.height() != oracle.height) return -1;
    int worst = 0;
    for (int y = 0; y < oracle.height; ++y)
        for (int x = 0; x < oracle.width; ++x) {
            const std::uint8_t* o = oracle.at(x, y);
            const std::uint32_t p = picture.pixel(x, y);
            if ((p >> 24) != 0xff) return 256;
            for (int c = 0; c < 3; ++c) {
                const int ours = int((p >> (16 - 8 * c)) & 255);
                worst = std::max(worst, std::abs(ours - int(OverWhiteByDefinition(o[c], o[3]))));
            }
        }
    return worst;
}

inline int MaxDifference(const Picture& a, const Picture& b) {
    if (a.width() != b.width() || a.height() != b.height()) return -1;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int s = 0; s < 32; s += 8)
                worst = std::max(worst, std::abs(int((a.pixel(x, y) >> s) & 255) -
                                                 int((b.pixel(x, y) >> s) & 255)));
    return worst;
}

// What the code under test writes to the standard error while it lives.
class CapturedStderr {
public:
    CapturedStderr() {
        std::fflush(stderr);
        saved_ = dup(2);
        std::FILE* f = std::tmpfile();
        file_ = f;
        dup2(fileno(f), 2);
    }
    ~CapturedStderr() {
        restore();
        if (file_) std::fclose(file_);
    }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;
    std::string text() {
        restore();
        std::string s;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;) s += char(c);
        return s;
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

} // namespace quorvel::testing
