#include "formats/JpegCodec.h"

#include "formats/JpegPlumbing.h"

#include "formats/MetadataEmbed.h"
#include "formats/WorkProgress.h"
#include "util/SafeSize.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

// libjpeg's errors leave its frames by longjmp (formats/JpegPlumbing.h says
// what that asks of the functions below).

#if !defined(JCS_EXTENSIONS) || !defined(JCS_ALPHA_EXTENSIONS)
#error "libjpeg-turbo's extended colour spaces are needed"
#endif

namespace quorvel {

using namespace jpeg_plumbing;

namespace {

// The Picture's bytes in memory: blue, green, red, 0xff on little-endian. The
// alpha spaces, not the X ones: libjpeg-turbo leaves an X byte undefined but
// sets an alpha byte to 0xff.
constexpr J_COLOR_SPACE kPictureSpace =
    std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;

// ---------------------------------------------------------------- reading

struct DecodeJob {
    ErrorState err;
    jpeg_progress_mgr progress{};
    jpeg_decompress_struct cinfo;
    bool created = false;
    bool cmyk = false;
    DecodeJob() {
        InitErrors(err);
        InitScanLimit(progress);
    }
    ~DecodeJob() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
    DecodeJob(const DecodeJob&) = delete;
    DecodeJob& operator=(const DecodeJob&) = delete;
};

bool ReadHeader(DecodeJob* job, const std::uint8_t* data, std::size_t size) {
    j_decompress_ptr cinfo = &job->cinfo;
    cinfo->err = &job->err.pub;
    if (setjmp(job->err.jump)) return false;
    jpeg_create_decompress(cinfo);
    job->created = true;
    cinfo->progress = &job->progress;
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(cinfo, TRUE);
    job->cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = job->cmyk ? JCS_CMYK : kPictureSpace;
    jpeg_calc_output_dimensions(cinfo);
    return true;
}

inline std::uint8_t Scale255(unsigned a, unsigned b) {
    unsigned t = a * b + 128;
    return std::uint8_t((t + (t >> 8)) >> 8);
}

// Adobe's writers store CMYK inverted (0 = full ink) and say so with their
// marker; other files hold plain ink amounts.
void CmykToPicture(const std::uint8_t* s, std::uint32_t* d, int width, bool inverted) {
    for (int x = 0; x < width; ++x, s += 4) {
        unsigned c = s[0], m = s[1], y = s[2], k = s[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        d[x] = Picture::rgb(Scale255(c, k), Scale255(m, k), Scale255(y, k));
    }
}

bool Decode(DecodeJob* job, Picture* picture, std::uint8_t* cmykRow) {
    j_decompress_ptr cinfo = &job->cinfo;
    if (setjmp(job->err.jump)) return false;
    jpeg_start_decompress(cinfo);
    const int height = int(cinfo->output_height);
    while (int(cinfo->output_scanline) < height) {
        const int y = int(cinfo->output_scanline);
        if (job->cmyk) {
            JSAMPROW row = cmykRow;
            if (jpeg_read_scanlines(cinfo, &row, 1) != 1) break;
            CmykToPicture(cmykRow, picture->row(y), picture->width(), cinfo->saw_Adobe_marker);
        } else {
            JSAMPROW rows[16];
            const int count = std::min(16, height - y);
            for (int i = 0; i < count; ++i)
                rows[i] = reinterpret_cast<JSAMPROW>(picture->row(y + i));
            if (jpeg_read_scanlines(cinfo, rows, JDIMENSION(count)) == 0) break;
        }
        InputReached(cinfo->src->next_input_byte);
        OutputReached(cinfo->output_scanline, std::uint64_t(height));
    }
    if (int(cinfo->output_scanline) < height) {
        // Rows the decoder never gave hold what a new picture holds.
        for (int y = int(cinfo->output_scanline); y < height; ++y)
            std::fill_n(picture->row(y), picture->width(), 0xffffffffu);
        jpeg_abort_decompress(cinfo);
    } else {
        jpeg_finish_decompress(cinfo);
    }
    return true;
}

// Which rows and columns of the picture a region decode asks libjpeg for.
struct RegionPlan {
    JDIMENSION cropLeft = 0, cropWidth = 0; // widened by an iMCU on each side
    JDIMENSION readFrom = 0;                // rows before it are skipped
    int y0 = 0, y1 = 0, x0 = 0, x1 = 0;     // the window's part, half-open
    std::int64_t blockX = 0, blockY = 0;    // where (x0, y0) lands in the block
};

bool DecodeRegion(DecodeJob* job, Picture* block, const RegionPlan* plan, std::uint8_t* rowBuf) {
    j_decompress_ptr cinfo = &job->cinfo;
    if (setjmp(job->err.jump)) return false;
    jpeg_start_decompress(cinfo);
    if (plan->y1 <= plan->y0) {
        jpeg_abort_decompress(cinfo);
        return true;
    }
    JDIMENSION left = plan->cropLeft, width = plan->cropWidth;
    if (width < cinfo->output_width) jpeg_crop_scanline(cinfo, &left, &width);
    if (plan->readFrom > 0) jpeg_skip_scanlines(cinfo, plan->readFrom);
    const std::size_t columns = std::size_t(plan->x1 - plan->x0);
    const std::size_t offset = std::size_t(plan->x0) - left;
    while (int(cinfo->output_scanline) < plan->y1) {
        const int y = int(cinfo->output_scanline);
        JSAMPROW row = rowBuf;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) break;
        if (y < plan->y0) continue;
        std::uint32_t* d = block->row(std::int32_t(y - plan->blockY)) + plan->blockX;
        if (job->cmyk)
            CmykToPicture(rowBuf + 4 * offset, d, int(columns), cinfo->saw_Adobe_marker);
        else
            std::memcpy(d, rowBuf + 4 * offset, columns * 4);
    }
    // Rows the decoder never gave keep the block's white, as in a whole decode.
    jpeg_abort_decompress(cinfo);
    return true;
}

// ---------------------------------------------------------------- writing

struct EncodeJob {
    ErrorState err;
    SinkDestination dest;
    jpeg_compress_struct cinfo;
    const PictureMetadata* metadata = nullptr;
    bool created = false;
    EncodeJob() { InitErrors(err); }
    ~EncodeJob() {
        if (created) jpeg_destroy_compress(&cinfo);
    }
    EncodeJob(const EncodeJob&) = delete;
    EncodeJob& operator=(const EncodeJob&) = delete;
};

bool Encode(EncodeJob* job, const Picture* picture, int quality) {
    j_compress_ptr cinfo = &job->cinfo;
    cinfo->err = &job->err.pub;
    if (setjmp(job->err.jump)) return false;
    jpeg_create_compress(cinfo);
    job->created = true;
    cinfo->dest = &job->dest.pub;
    cinfo->image_width = JDIMENSION(picture->width());
    cinfo->image_height = JDIMENSION(picture->height());
    // The rows go in as the Picture holds them; libjpeg reads red, green and
    // blue from their places, so the file has the true colours.
    cinfo->input_components = 4;
    cinfo->in_color_space = kPictureSpace;
    jpeg_set_defaults(cinfo);
    cinfo->dct_method = JDCT_FLOAT;
    jpeg_set_quality(cinfo, quality, TRUE);
    SetJpegDensity(cinfo, job->metadata);
    jpeg_start_compress(cinfo, TRUE);
    WriteJpegMetadata(cinfo, job->metadata);
    const int height = picture->height();
    while (int(cinfo->next_scanline) < height) {
        JSAMPROW rows[64];
        const int y = int(cinfo->next_scanline);
        const int count = std::min(64, height - y);
        for (int i = 0; i < count; ++i)
            rows[i] = const_cast<JSAMPROW>(reinterpret_cast<const JSAMPLE*>(picture->row(y + i)));
        jpeg_write_scanlines(cinfo, rows, JDIMENSION(count));
        RowsDone(count);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

// The picture (or block), then what libjpeg may take for a multi-scan file's
// coefficients: beyond that it refuses instead of allocating.
void LimitMemory(j_decompress_ptr cinfo, std::size_t width, std::size_t height) {
    const auto pictureBytes = MulSize(width * 4, height);
    RequireAllocatable(pictureBytes, "the picture");
    const std::uint64_t available = AvailableMemoryBytes();
    const std::uint64_t left = available > *pictureBytes ? available - *pictureBytes : 0;
    cinfo->mem->max_memory_to_use = long(std::min<std::uint64_t>(left, LONG_MAX));
    if (cinfo->mem->max_memory_to_use == 0) cinfo->mem->max_memory_to_use = 1;
}

} // namespace

Picture ReadJpegPicture(const std::uint8_t* data, std::size_t size) {
    auto job = std::make_unique<DecodeJob>();
    if (!ReadHeader(job.get(), data, size)) RaiseFailure(job->err);
    j_decompress_ptr cinfo = &job->cinfo;
    RequirePlausibleSize(cinfo->output_width, cinfo->output_height, size);
    const auto width = cinfo->output_width, height = cinfo->output_height;
    LimitMemory(cinfo, width, height);

    // libjpeg writes every pixel of every row it gives; the rest is filled below.
    Picture picture{std::int32_t(width), std::int32_t(height), Picture::UnsetPixels{}};
    std::vector<std::uint8_t> cmykRow(job->cmyk ? std::size_t(width) * 4 : 0);
    if (!Decode(job.get(), &picture, cmykRow.data())) RaiseFailure(job->err);
    return picture;
}

bool ReadJpegSize(const std::uint8_t* data, std::size_t size, std::int64_t& width,
                  std::int64_t& height) {
    auto job = std::make_unique<DecodeJob>();
    if (!ReadHeader(job.get(), data, size)) return false;
    width = job->cinfo.output_width;
    height = job->cinfo.output_height;
    return true;
}

RegionPicture ReadJpegRegion(const std::uint8_t* data, std::size_t size,
                             const PictureWindow& window) {
    auto job = std::make_unique<DecodeJob>();
    if (!ReadHeader(job.get(), data, size)) RaiseFailure(job->err);
    j_decompress_ptr cinfo = &job->cinfo;
    RequirePlausibleSize(cinfo->output_width, cinfo->output_height, size);
    if (jpeg_has_multiple_scans(cinfo)) return CutWholePicture(ReadJpegPicture(data, size), window);
    const auto width = cinfo->output_width, height = cinfo->output_height;
    const WindowOverlap o = OverlapOf(window, width, height);
    RegionPlan plan;
    if (!o.empty()) {
        plan.x0 = o.x0, plan.x1 = o.x1, plan.y0 = o.y0, plan.y1 = o.y1;
        // Fancy upsampling reads the chroma next to each pixel: an iMCU more
        // on each side keeps the window's edge pixels those of a whole decode.
        // Skipping keeps the rows' context itself; reading the iMCU row before
        // the window costs little and does not lean on that.
        const int mcuWidth = cinfo->max_h_samp_factor * cinfo->min_DCT_scaled_size;
        const int mcuHeight = cinfo->max_v_samp_factor * cinfo->min_DCT_scaled_size;
        const int cropLeft = std::max(0, o.x0 - mcuWidth);
        const int cropRight = int(std::min<std::int64_t>(width, std::int64_t(o.x1) + mcuWidth));
        plan.cropLeft = JDIMENSION(cropLeft);
        plan.cropWidth = JDIMENSION(cropRight - cropLeft);
        plan.readFrom = JDIMENSION(std::max(0, (o.y0 / mcuHeight - 1) * mcuHeight));
        plan.blockX = o.x0 - window.left;
        plan.blockY = window.top;
    }
    LimitMemory(cinfo, std::size_t(std::min<std::int64_t>(window.width, width)),
                std::size_t(std::min<std::int64_t>(window.height, height)));
    RegionPicture region{NewWindowBlock(window), std::int32_t(width), std::int32_t(height)};
    std::vector<std::uint8_t> rowBuf(std::size_t(width) * 4);
    if (!DecodeRegion(job.get(), &region.block, &plan, rowBuf.data())) RaiseFailure(job->err);
    return region;
}

void WriteJpegPicture(const Picture& picture, int quality, ByteSink& out,
                      const PictureMetadata* metadata) {
    if (picture.empty()) throw EInvalidGraphic("Cannot write an empty picture as JPEG");
    auto job = std::make_unique<EncodeJob>();
    InitSinkDestination(job->dest, out, job->err);
    job->metadata = metadata;
    if (!Encode(job.get(), &picture, std::clamp(quality, 1, 100))) RaiseFailure(job->err);
}

} // namespace quorvel
