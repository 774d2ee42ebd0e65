/*
 * Cuts a rectangle out of a JPEG file without decoding it, and works out whether and where such a
 * cut is possible in the picture as the user sees it. The planning functions work on a
 * JpegBlockGrid read from the header: they map a shown rectangle through the Exif orientation onto
 * the stored raster and test its stored left and top against the iMCU grid. The writer runs
 * ReadHeader (markers saved), checks the rectangle, caps memory, then ReadCoefficients, passes the
 * saved markers through the cleaner, and ends with WriteCut, which copies whole coefficient blocks
 * into a new compressor. Each step that calls libjpeg has its own setjmp frame, so a libjpeg error
 * returns false there and the caller raises it from the shared ErrorState, while CutJob destroys
 * whatever libjpeg objects were created.
 */
#include "formats/JpegLosslessCut.h"

#include "formats/ExifClean.h"
#include "formats/FileIO.h"
#include "formats/JpegCodec.h"
#include "formats/JpegPlumbing.h"
#include "formats/Orientation.h"
#include "formats/PictureFormats.h"
#include "formats/PictureRegion.h"
#include "texts/JpegLosslessTexts.h"
#include "util/SafeSize.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include <jerror.h>
#include <jpeglib.h>

// libjpeg's errors leave its frames by longjmp (formats/JpegPlumbing.h says
// what that asks of the functions below).

namespace quorvel {

using namespace jpeg_plumbing;

namespace {

// Owns one decompressor and one compressor that share a single ErrorState, so a single jump buffer
// serves both. The created flags let the destructor destroy only objects that jpeg_create_*
// reached, including when a longjmp or an exception leaves the job early. srcArrays belongs to the
// source's memory manager and stays valid until the source is finished or destroyed.
struct CutJob {
    ErrorState err;
    jpeg_progress_mgr progress{};
    SinkDestination dest;
    jpeg_decompress_struct src;
    jpeg_compress_struct dst;
    bool srcCreated = false, dstCreated = false;
    jvirt_barray_ptr* srcArrays = nullptr;
    jvirt_barray_ptr dstArrays[MAX_COMPONENTS] = {};
    CutJob() {
        InitErrors(err);
        InitScanLimit(progress);
    }
    ~CutJob() {
        if (dstCreated) jpeg_destroy_compress(&dst);
        if (srcCreated) jpeg_destroy_decompress(&src);
    }
    CutJob(const CutJob&) = delete;
    CutJob& operator=(const CutJob&) = delete;
};

// The error manager is attached before jpeg_create_decompress because creation can already report
// through it. A libjpeg error jumps back to the setjmp, which makes this return false. Only the
// writer asks for markers; ReadJpegBlockGrid needs the dimensions and sampling alone.
bool ReadHeader(CutJob* job, const std::uint8_t* data, std::size_t size, bool keepMarkers) {
    j_decompress_ptr src = &job->src;
    src->err = &job->err.pub;
    if (setjmp(job->err.jump)) return false;
    jpeg_create_decompress(src);
    job->srcCreated = true;
    src->progress = &job->progress;
    jpeg_mem_src(src, data, static_cast<unsigned long>(size));
    if (keepMarkers) {
        // Saves all sixteen APPn markers and COM with a 0xffff limit, which is at least any
        // segment's length, so the cleaner receives them whole.
        for (int n = 0; n < 16; ++n) jpeg_save_markers(src, JPEG_APP0 + n, 0xffff);
        jpeg_save_markers(src, JPEG_COM, 0xffff);
    }
    jpeg_read_header(src, TRUE);
    return true;
}

// A single-component file is cut on the 8-pixel grid whatever sampling
// factors it declares: its one scan is not interleaved, so every block
// stands alone (and the output says 1x1).
int GridWidth(const jpeg_decompress_struct& src) {
    // A 4:2:0 YCbCr file has max_h_samp_factor 2, so its grid is 16 pixels wide; a grayscale file
    // gets 8 even if it declares a factor of 2.
    return src.num_components == 1 ? DCTSIZE : src.max_h_samp_factor * DCTSIZE;
}
int GridHeight(const jpeg_decompress_struct& src) {
    return src.num_components == 1 ? DCTSIZE : src.max_v_samp_factor * DCTSIZE;
}

// jpeg_read_coefficients allocates and fills the whole coefficient arrays of every component,
// which is why LimitMemory runs first.
bool ReadCoefficients(CutJob* job) {
    if (setjmp(job->err.jump)) return false;
    job->srcArrays = jpeg_read_coefficients(&job->src);
    return true;
}

// Rounds up, for example DivRoundUp(17, 8) = 3, so that a partial block or MCU counts as a whole
// one.
JDIMENSION DivRoundUp(JDIMENSION a, JDIMENSION b) {
    return (a + b - 1) / b;
}

// The cut rectangle in the source's pixels: its left and top on the grid.
struct CutPlace {
    JDIMENSION x = 0, y = 0, width = 0, height = 0;
};

struct MarkerList {
    const std::vector<JpegMarker>* markers;
    bool keepDensity = true;
};

// Setting up err and calling setjmp here points the shared jump buffer at this frame for errors
// from both the source and the destination. The memory cap comes from the source, where
// LimitMemory set it. jpeg_copy_critical_parameters brings over the quantisation tables, the
// sampling factors and the colour space; only the size and the settings below are then changed.
bool WriteCut(CutJob* job, const CutPlace* place, const MarkerList* markers) {
    j_decompress_ptr src = &job->src;
    j_compress_ptr dst = &job->dst;
    dst->err = &job->err.pub;
    if (setjmp(job->err.jump)) return false;
    jpeg_create_compress(dst);
    job->dstCreated = true;
    dst->dest = &job->dest.pub;
    dst->mem->max_memory_to_use = src->mem->max_memory_to_use;
    jpeg_copy_critical_parameters(src, dst);
    // Density unit 0 with 1:1 records only a square pixel aspect, with no physical resolution.
    if (!markers->keepDensity) {
        dst->density_unit = 0;
        dst->X_density = dst->Y_density = 1;
    }
    dst->image_width = place->width;
    dst->image_height = place->height;
    // Forces grayscale to 1x1 to match GridWidth's 8-pixel grid. maxH and maxV below are taken
    // after this reset.
    if (dst->num_components == 1) {
        dst->comp_info[0].h_samp_factor = 1;
        dst->comp_info[0].v_samp_factor = 1;
    }
    // Plain ink amounts stay plain: an Adobe marker would tell readers the
    // CMYK is inverted.
    if (dst->jpeg_color_space == JCS_CMYK && !src->saw_Adobe_marker)
        dst->write_Adobe_marker = FALSE;
    // Huffman output gets optimized tables built for the cut's own data, while arithmetic coding
    // needs none. A progressive source is written with libjpeg's simple progression script rather
    // than the source's own scans.
    dst->arith_code = src->arith_code;
    dst->optimize_coding = !src->arith_code;
    dst->restart_interval = src->restart_interval;
    if (src->progressive_mode) jpeg_simple_progression(dst);

    int maxH = 1, maxV = 1;
    for (int c = 0; c < dst->num_components; ++c) {
        maxH = std::max(maxH, dst->comp_info[c].h_samp_factor);
        maxV = std::max(maxV, dst->comp_info[c].v_samp_factor);
    }
    const JDIMENSION gridW = JDIMENSION(GridWidth(*src)), gridH = JDIMENSION(GridHeight(*src));
    for (int c = 0; c < dst->num_components; ++c) {
        const jpeg_component_info& comp = dst->comp_info[c];
        const JDIMENSION hs = JDIMENSION(comp.h_samp_factor), vs = JDIMENSION(comp.v_samp_factor);
        // Counts the blocks of this component that cover the rectangle. For a width of 100 in
        // 4:2:0, luma (hs 2, maxH 2) needs DivRoundUp(200, 16) = 13 blocks and chroma needs
        // DivRoundUp(100, 16) = 7. The array is rounded up to whole MCUs (14 for luma) and
        // pre-zeroed, so padding blocks the copy never touches hold zero coefficients.
        const JDIMENSION wide = DivRoundUp(place->width * hs, JDIMENSION(maxH) * DCTSIZE);
        const JDIMENSION high = DivRoundUp(place->height * vs, JDIMENSION(maxV) * DCTSIZE);
        job->dstArrays[c] =
            dst->mem->request_virt_barray(reinterpret_cast<j_common_ptr>(dst), JPOOL_IMAGE, TRUE,
                                          DivRoundUp(wide, hs) * hs, DivRoundUp(high, vs) * vs, vs);
    }
    // jpeg_write_coefficients writes the file header, and libjpeg accepts jpeg_write_marker only
    // after it and before jpeg_finish_compress. That places the kept markers after the JFIF (or
    // Adobe) header.
    jpeg_write_coefficients(dst, job->dstArrays);

    for (const JpegMarker& m : *markers->markers)
        jpeg_write_marker(dst, m.code, m.data.data(), static_cast<unsigned int>(m.data.size()));

    // Only the blocks that hold the rectangle's pixels are copied; the rest of
    // the last MCU is the encoder's dummy blocks, as in any file.
    for (int c = 0; c < dst->num_components; ++c) {
        const jpeg_component_info& sc = src->comp_info[c];
        // For grayscale these factors are taken as 1 so that block offsets follow the same 8-pixel
        // grid as GridWidth.
        const JDIMENSION shs = src->num_components == 1 ? 1 : JDIMENSION(sc.h_samp_factor);
        const JDIMENSION svs = src->num_components == 1 ? 1 : JDIMENSION(sc.v_samp_factor);
        // Because place->x lies on the grid, the offset is exact: with x 32, gridW 16 and luma shs
        // 2 it is 4 blocks, and 2 for chroma with shs 1.
        const JDIMENSION xBlocks = place->x / gridW * shs, yBlocks = place->y / gridH * svs;
        const jpeg_component_info& comp = dst->comp_info[c];
        const JDIMENSION wide =
            DivRoundUp(place->width * JDIMENSION(comp.h_samp_factor), JDIMENSION(maxH) * DCTSIZE);
        const JDIMENSION high =
            DivRoundUp(place->height * JDIMENSION(comp.v_samp_factor), JDIMENSION(maxV) * DCTSIZE);
        for (JDIMENSION row = 0; row < high; ++row) {
            // Works one block row at a time: the destination row is opened for writing, and the
            // source row read-only at the rectangle's first block row plus row.
            JBLOCKARRAY to = dst->mem->access_virt_barray(reinterpret_cast<j_common_ptr>(dst),
                                                          job->dstArrays[c], row, 1, TRUE);
            JBLOCKARRAY from = src->mem->access_virt_barray(
                reinterpret_cast<j_common_ptr>(src), job->srcArrays[c], yBlocks + row, 1, FALSE);
            // Copies only the blocks that cover the rectangle. Since x + width never exceeds the
            // image width, xBlocks + wide stays within the source component's width in blocks.
            std::memcpy(to[0], from[0] + xBlocks, std::size_t(wide) * sizeof(JBLOCK));
        }
    }
    // The source is finished only after jpeg_finish_compress, because the compressor reads its
    // coefficient arrays until then.
    jpeg_finish_compress(dst);
    jpeg_finish_decompress(src);
    return true;
}

// The source's whole coefficients are held while the cut is written.
void LimitMemory(j_decompress_ptr src) {
    // The sum becomes nullopt as soon as any product or sum overflows, and RequireAllocatable is
    // handed that nullopt. Each component is rounded up to whole multiples of its sampling
    // factors, as libjpeg sizes the arrays.
    std::optional<std::size_t> bytes = 0;
    for (int c = 0; c < src->num_components && bytes; ++c) {
        const jpeg_component_info& comp = src->comp_info[c];
        const auto wide = MulSize(DivRoundUp(comp.width_in_blocks, JDIMENSION(comp.h_samp_factor)),
                                  std::size_t(comp.h_samp_factor));
        const auto high = MulSize(DivRoundUp(comp.height_in_blocks, JDIMENSION(comp.v_samp_factor)),
                                  std::size_t(comp.v_samp_factor));
        const auto blocks = wide && high ? MulSize(*wide, *high) : std::nullopt;
        const auto compBytes = blocks ? MulSize(*blocks, sizeof(JBLOCK)) : std::nullopt;
        bytes = compBytes ? AddSize(*bytes, *compBytes) : std::nullopt;
    }
    RequireAllocatable(bytes, "the JPEG coefficients");
    const std::uint64_t available = AvailableMemoryBytes();
    src->mem->max_memory_to_use = long(std::min<std::uint64_t>(available, LONG_MAX));
    // A report of no free memory still leaves a positive limit.
    if (src->mem->max_memory_to_use == 0) src->mem->max_memory_to_use = 1;
}

// Remainder in 0..b-1 even for negative a, for example FloorMod(-3, 8) = 5.
std::int64_t FloorMod(std::int64_t a, std::int64_t b) {
    const std::int64_t m = a % b;
    return m < 0 ? m + b : m;
}

// The shown border that the stored raster's left (or top) edge becomes.
ShownBorder ShownBorderOfStoredLeft(int orientation) {
    // Orientation 1, 4 and any value outside 2..8 keep the stored left as the shown left.
    switch (orientation) {
    case 2:
    case 3:
        return ShownBorder::Right;
    case 5:
    case 6:
        return ShownBorder::Top;
    case 7:
    case 8:
        return ShownBorder::Bottom;
    default:
        return ShownBorder::Left;
    }
}
ShownBorder ShownBorderOfStoredTop(int orientation) {
    // Orientation 1, 2 and any value outside 2..8 keep the stored top as the shown top.
    switch (orientation) {
    case 3:
    case 4:
        return ShownBorder::Bottom;
    case 5:
    case 8:
        return ShownBorder::Left;
    case 6:
    case 7:
        return ShownBorder::Right;
    default:
        return ShownBorder::Top;
    }
}

// Twelve bytes including the terminating zero, compared as a prefix of APP2 data.
const std::uint8_t kIccSignature[] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};

} // namespace

// Reads the header only, without saving markers. Dimensions that are zero or do not fit an int32
// give nothing, because the grid stores them as int32. Without upright the orientation stays 1, so
// shown equals stored.
std::optional<JpegBlockGrid> ReadJpegBlockGrid(const std::uint8_t* data, std::size_t size,
                                               bool upright) {
    auto job = std::make_unique<CutJob>();
    if (!ReadHeader(job.get(), data, size, false)) return std::nullopt;
    const jpeg_decompress_struct& src = job->src;
    if (src.image_width == 0 || src.image_height == 0 || src.image_width > INT32_MAX ||
        src.image_height > INT32_MAX)
        return std::nullopt;
    JpegBlockGrid grid;
    grid.storedWidth = std::int32_t(src.image_width);
    grid.storedHeight = std::int32_t(src.image_height);
    grid.gridWidth = GridWidth(src);
    grid.gridHeight = GridHeight(src);
    grid.orientation = upright ? FileOrientation(PictureFormat::Jpeg, data, size) : 1;
    return grid;
}

// Any step that fails (not a JPEG path, no fingerprint, the file no longer matching it, or a
// refused header) gives nothing.
std::optional<OpenedJpeg> NoteOpenedJpeg(const std::string& path, bool upright) {
    if (FormatFromPath(path) != PictureFormat::Jpeg) return std::nullopt;
    std::optional<SourceFingerprint> fingerprint = TakeFingerprint(path);
    if (!fingerprint) return std::nullopt;
    const std::unique_ptr<MappedFile> file = OpenUnchanged(*fingerprint);
    if (!file) return std::nullopt;
    const std::optional<JpegBlockGrid> grid =
        ReadJpegBlockGrid(file->data(), file->size(), upright);
    if (!grid) return std::nullopt;
    return OpenedJpeg{std::move(*fingerprint), *grid};
}

// A window that does not lie wholly inside the shown picture keeps the default verdict
// OutsidePicture. Otherwise, with a 16-pixel grid and a stored left of 35, dx is 3: the miss is
// reported on whichever shown border the stored left becomes, together with the grid step.
LosslessCutPlan PlanLosslessCut(const JpegBlockGrid& grid, const TRect& shown) {
    LosslessCutPlan plan;
    const PictureWindow window = WindowOf(shown);
    if (window.left < 0 || window.top < 0 || window.left + window.width > grid.shownWidth() ||
        window.top + window.height > grid.shownHeight())
        return plan;
    const PictureWindow stored =
        StoredWindow(window, grid.orientation, grid.storedWidth, grid.storedHeight);
    plan.stored = TRect{std::int32_t(stored.left), std::int32_t(stored.top),
                        std::int32_t(stored.left + stored.width - 1),
                        std::int32_t(stored.top + stored.height - 1)};
    if (const int dx = int(stored.left % grid.gridWidth))
        plan.misses.push_back({ShownBorderOfStoredLeft(grid.orientation), dx, grid.gridWidth});
    if (const int dy = int(stored.top % grid.gridHeight))
        plan.misses.push_back({ShownBorderOfStoredTop(grid.orientation), dy, grid.gridHeight});
    plan.verdict = plan.misses.empty() ? LosslessCutPlan::Verdict::Lossless
                                       : LosslessCutPlan::Verdict::OffGrid;
    return plan;
}

// Checks no bounds, and FloorMod keeps a negative stored edge moving outwards. With orientation 1
// and grid 16, a left of 35 becomes 32; with orientation 3 the stored left is the shown right, so
// the right border grows by the same 3 instead. Results are clamped to int32.
TRect AlignToJpegBlocks(const JpegBlockGrid& grid, const TRect& shown) {
    const PictureWindow window = WindowOf(shown);
    const PictureWindow stored =
        StoredWindow(window, grid.orientation, grid.storedWidth, grid.storedHeight);
    std::int64_t left = window.left, top = window.top;
    std::int64_t right = window.left + window.width - 1, bottom = window.top + window.height - 1;
    auto moveOut = [&](ShownBorder border, std::int64_t by) {
        switch (border) {
        case ShownBorder::Left:
            left -= by;
            break;
        case ShownBorder::Top:
            top -= by;
            break;
        case ShownBorder::Right:
            right += by;
            break;
        case ShownBorder::Bottom:
            bottom += by;
            break;
        }
    };
    moveOut(ShownBorderOfStoredLeft(grid.orientation), FloorMod(stored.left, grid.gridWidth));
    moveOut(ShownBorderOfStoredTop(grid.orientation), FloorMod(stored.top, grid.gridHeight));
    auto clamp32 = [](std::int64_t v) {
        return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return TRect{clamp32(left), clamp32(top), clamp32(right), clamp32(bottom)};
}

// On a reversed axis the grid starts at the stored far edge. With a stored width of 100, step 16
// and orientation 2, blocks begin at shown x 4, 20, …, 84, which gives phaseX 100 mod 16 = 4.
ShownBlockLines ShownJpegBlockLines(const JpegBlockGrid& grid) {
    ShownBlockLines lines;
    // One stored axis onto the shown axis its edge becomes.
    auto place = [&lines](ShownBorder border, int step, std::int32_t storedExtent) {
        const int farPhase = int(FloorMod(storedExtent, step));
        switch (border) {
        case ShownBorder::Left:
            lines.stepX = step;
            lines.phaseX = 0;
            break;
        case ShownBorder::Right:
            lines.stepX = step;
            lines.phaseX = farPhase;
            break;
        case ShownBorder::Top:
            lines.stepY = step;
            lines.phaseY = 0;
            break;
        case ShownBorder::Bottom:
            lines.stepY = step;
            lines.phaseY = farPhase;
            break;
        }
    };
    place(ShownBorderOfStoredLeft(grid.orientation), grid.gridWidth, grid.storedWidth);
    place(ShownBorderOfStoredTop(grid.orientation), grid.gridHeight, grid.storedHeight);
    return lines;
}

// Keeps only APP2 segments that begin with the ICC signature and hold more than it. The
// orientation segment is placed first, ahead of the profile.
std::vector<JpegMarker> CleanJpegMarkers(const std::vector<JpegMarker>& source, int orientation) {
    std::vector<JpegMarker> kept;
    for (const JpegMarker& m : source)
        if (m.code == JPEG_APP0 + 2 && m.data.size() > sizeof kIccSignature &&
            std::memcmp(m.data.data(), kIccSignature, sizeof kIccSignature) == 0)
            kept.push_back(m);
    if (orientation >= 2 && orientation <= 8) {
        // "Exif\0\0", a big-endian TIFF header and one directory of one entry:
        // Orientation, SHORT, 1.
        JpegMarker exif{
            JPEG_APP0 + 1,
            {'E', 'x', 'i', 'f',  0,    0, 'M', 'M', 0, 42, 0, 0, 0,
             8,   0,   1,   0x01, 0x12, 0, 3,   0,   0, 0,  1, 0, std::uint8_t(orientation),
             0,   0,   0,   0,    0,    0}};
        kept.insert(kept.begin(), std::move(exif));
    }
    return kept;
}

// Throws from the shared ErrorState on any libjpeg failure; the job's destructor then frees the
// libjpeg objects. The rectangle is checked as signed int32 before it is converted to JDIMENSION,
// so a negative edge is rejected and never wraps.
void WriteLosslessJpegCut(const std::uint8_t* data, std::size_t size, const TRect& stored,
                          int orientation, ByteSink& out, const JpegMarkerCleaner& clean,
                          bool keepDensity) {
    auto job = std::make_unique<CutJob>();
    if (!ReadHeader(job.get(), data, size, true)) RaiseFailure(job->err);
    j_decompress_ptr src = &job->src;
    RequirePlausibleSize(src->image_width, src->image_height, size);
    const int gridW = GridWidth(*src), gridH = GridHeight(*src);
    if (stored.Left < 0 || stored.Top < 0 || stored.Right < stored.Left ||
        stored.Bottom < stored.Top || JDIMENSION(stored.Right) >= src->image_width ||
        JDIMENSION(stored.Bottom) >= src->image_height)
        throw EInvalidGraphic("The block lies outside the JPEG picture");
    if (stored.Left % gridW != 0 || stored.Top % gridH != 0)
        throw EInvalidGraphic("The block's left or top is off the JPEG block grid");
    CutPlace place;
    place.x = JDIMENSION(stored.Left);
    place.y = JDIMENSION(stored.Top);
    place.width = JDIMENSION(stored.Right - stored.Left + 1);
    place.height = JDIMENSION(stored.Bottom - stored.Top + 1);
    // Must run before ReadCoefficients, which allocates every component's whole coefficient array.
    LimitMemory(src);
    if (!ReadCoefficients(job.get())) RaiseFailure(job->err);

    std::vector<JpegMarker> saved;
    for (jpeg_saved_marker_ptr m = src->marker_list; m; m = m->next)
        saved.push_back(
            {int(m->marker), std::vector<std::uint8_t>(m->data, m->data + m->data_length)});
    // An empty cleaner keeps every saved marker unchanged.
    const std::vector<JpegMarker> kept = clean ? clean(saved, orientation) : saved;
    for (const JpegMarker& m : kept)
        if (m.data.size() > 65533) throw EInvalidGraphic("A JPEG marker segment is too long");

    InitSinkDestination(job->dest, out, job->err);
    const MarkerList markers{&kept, keepDensity};
    if (!WriteCut(job.get(), &place, &markers)) RaiseFailure(job->err);
}

JpegMarkerCleaner PhotoInformationMarkers(const MetadataSaveOptions& options, std::int32_t width,
                                          std::int32_t height) {
    // Captures the options and size by value, so the cleaner stays usable after this returns. Only
    // the first Exif APP1 segment is cleaned. When cleaning yields nothing or too much, the loop
    // breaks to the default cleaning, which keeps the orientation. On success, CleanJpegMarkers
    // with 1 keeps the ICC segments without adding a second orientation segment, and the cleaned
    // Exif goes in front of them.
    return [options, width, height](const std::vector<JpegMarker>& source, int orientation) {
        if (options.strip) return CleanJpegMarkers({}, orientation);
        static constexpr std::uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
        for (const JpegMarker& m : source) {
            if (m.code != JPEG_APP0 + 1 || m.data.size() <= sizeof kExif ||
                std::memcmp(m.data.data(), kExif, sizeof kExif) != 0)
                continue;
            ExifCleanOptions clean;
            clean.resetOrientation = false;
            clean.keepLocation = options.keepLocation;
            clean.width = width;
            clean.height = height;
            std::string problem;
            const std::vector<std::uint8_t> exif = CleanExif(
                m.data.data() + sizeof kExif, m.data.size() - sizeof kExif, clean, &problem);
            // A segment holds 65533 bytes after its length.
            if (exif.empty() || exif.size() + sizeof kExif > 65533) break;
            std::vector<JpegMarker> kept = CleanJpegMarkers(source, 1);
            JpegMarker cleaned{JPEG_APP0 + 1, {std::begin(kExif), std::end(kExif)}};
            cleaned.data.insert(cleaned.data.end(), exif.begin(), exif.end());
            kept.insert(kept.begin(), std::move(cleaned));
            return kept;
        }
        return CleanJpegMarkers(source, orientation);
    };
}

void SaveLosslessJpegCut(const std::uint8_t* data, std::size_t size, const TRect& stored,
                         int orientation, const std::string& path, WorkProgress* progress,
                         const JpegMarkerCleaner& clean, const MappedFile* mapped,
                         bool keepDensity) {
    const WorkProgressScope scope(progress);
    // The writer compares the mapped source after the whole cut is produced, so a change during
    // the read fails the save before it commits. The second callback runs before the commit, where
    // the progress can still hold it back.
    WriteFileAtomically(
        path,
        [&](ByteSink& out) {
            WriteLosslessJpegCut(data, size, stored, orientation, out, clean, keepDensity);
            if (mapped) mapped->requireUnchanged();
        },
        [progress] {
            if (progress) progress->waitBeforeCommit();
        });
}

// Lossless and OutsidePicture each return a single text. OffGrid adds one text per miss after the
// prefix, joined by sAnd, with the wording chosen by the shown border and filled in with the
// miss's pixels and grid step.
std::string LosslessVerdictText(const LosslessCutPlan& plan) {
    switch (plan.verdict) {
    case LosslessCutPlan::Verdict::Lossless:
        return Tr(sCutLossless);
    case LosslessCutPlan::Verdict::OutsidePicture:
        return Tr(sReencodedOutside);
    case LosslessCutPlan::Verdict::OffGrid:
        break;
    }
    std::string text = Tr(sReencodedPrefix);
    for (std::size_t i = 0; i < plan.misses.size(); ++i) {
        const GridMiss& m = plan.misses[i];
        if (i) text += Tr(sAnd);
        const t_RPL& row = m.border == ShownBorder::Left    ? sLeftOffGridFmt
                           : m.border == ShownBorder::Top   ? sTopOffGridFmt
                           : m.border == ShownBorder::Right ? sRightOffGridFmt
                                                            : sBottomOffGridFmt;
        text += Format(row, {m.pixels, m.grid});
    }
    return text;
}

} // namespace quorvel
