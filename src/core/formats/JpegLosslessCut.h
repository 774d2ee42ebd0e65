#pragma once
// JpegLosslessCut: a block of a JPEG file saved as JPEG without decoding it.
// The block's DCT coefficients and quantisation tables are copied from the
// source, so nothing is lost; that is possible only when the block's left and
// top borders lie on the source's iMCU grid (8 or 16 pixels, from its
// sampling). Its right and bottom may end anywhere.

#include "formats/ByteSink.h"
#include "formats/FileIO.h"
#include "formats/MetadataEmbed.h"
#include "formats/SourceFingerprint.h"
#include "formats/WorkProgress.h"
#include "util/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// What a cut needs of the source: its raster as stored, the grid of that
// raster, and the orientation the shown picture was turned from (1 when it is
// shown as stored).
struct JpegBlockGrid {
    std::int32_t storedWidth = 0, storedHeight = 0;
    int gridWidth = 8, gridHeight = 8;
    int orientation = 1;

    std::int32_t shownWidth() const noexcept {
        return orientation >= 5 ? storedHeight : storedWidth;
    }
    std::int32_t shownHeight() const noexcept {
        return orientation >= 5 ? storedWidth : storedHeight;
    }
};

// The grid of a JPEG file from its header, and its Exif orientation when the
// picture is shown upright. Nothing when libjpeg refuses the header.
std::optional<JpegBlockGrid> ReadJpegBlockGrid(const std::uint8_t* data, std::size_t size,
                                               bool upright);

// The JPEG file a picture was opened from, as it was then.
struct OpenedJpeg {
    SourceFingerprint file;
    JpegBlockGrid grid;
};

// Noted when a picture has been opened from `path`: nothing when it is not a
// JPEG file libjpeg reads the header of, or cannot be read.
std::optional<OpenedJpeg> NoteOpenedJpeg(const std::string& path, bool upright);

// A border of the rectangle as the user sees it.
enum class ShownBorder : std::uint8_t { Left, Top, Right, Bottom };

// How far one border lies from the grid line it would move out to.
struct GridMiss {
    ShownBorder border = ShownBorder::Left;
    int pixels = 0; // 1 .. grid - 1
    int grid = 8;   // the grid's step along that border's axis
};

struct LosslessCutPlan {
    enum class Verdict : std::uint8_t { Lossless, OutsidePicture, OffGrid };
    Verdict verdict = Verdict::OutsidePicture;
    // The rectangle of the stored raster that shows the selection, inclusive
    // and ordered (meaningful unless OutsidePicture).
    TRect stored{};
    // OffGrid: the borders off the grid (the stored left, then the stored top).
    std::vector<GridMiss> misses;

    bool lossless() const noexcept { return verdict == Verdict::Lossless; }
};

// Whether the inclusive rectangle (shown picture's pixels, corners in either
// order) can be cut without loss, and which stored rectangle that copies.
LosslessCutPlan PlanLosslessCut(const JpegBlockGrid& grid, const TRect& shown);

// The smallest rectangle that covers `shown` and can be cut without loss: the
// borders that map to the stored raster's left and top move outwards to the
// grid (only those; the others stay). Ordered, inclusive.
TRect AlignToJpegBlocks(const JpegBlockGrid& grid, const TRect& shown);

// Where the block grid lies in the shown picture: along each axis a block
// begins at every pixel p with p - phase a multiple of step. The phase is not 0
// on an axis the orientation reverses: there the grid starts at the stored
// raster's far edge, which a partial block may leave off the shown origin.
struct ShownBlockLines {
    int stepX = 8, phaseX = 0;
    int stepY = 8, phaseY = 0;
};
ShownBlockLines ShownJpegBlockLines(const JpegBlockGrid& grid);

// One saved marker segment of the source (APPn, COM), its data without the
// marker and length bytes.
struct JpegMarker {
    int code = 0; // 0xE0 + n for APPn, 0xFE for COM
    std::vector<std::uint8_t> data;
};

// Which of the source's markers the cut file carries, and in what form.
// `orientation` is the Exif orientation the cut is to be shown with (1: none).
using JpegMarkerCleaner =
    std::function<std::vector<JpegMarker>(const std::vector<JpegMarker>& source, int orientation)>;

// The default cleaning: the ICC profile (APP2 "ICC_PROFILE" segments) as it
// was; no Exif, XMP or other segment (never a thumbnail or GPS position),
// except a minimal Exif segment holding only the orientation when it is not 1.
// The JFIF density is carried by the cut itself.
std::vector<JpegMarker> CleanJpegMarkers(const std::vector<JpegMarker>& source, int orientation);

// The cleaning every save gives the photo information, for a cut of
// `width` x `height` stored pixels: the ICC profile as it was and the Exif
// cleaned (the block's pixel dimensions, no thumbnail, GPS only with
// `keepLocation`) but for its orientation, which stays the source's since the
// file holds the stored raster. An Exif block libexiv2 cannot read is left out
// (the default cleaning's orientation segment stands in). With `strip` only
// that orientation segment is written: without it the picture would show
// turned.
JpegMarkerCleaner PhotoInformationMarkers(const MetadataSaveOptions& options, std::int32_t width,
                                          std::int32_t height);

// Writes the stored rectangle (inclusive, ordered; left and top on the grid,
// wholly inside the raster) of the JPEG file as a JPEG file of exactly that
// size: the same coefficients, quantisation tables, sampling and colour
// space, progressive or arithmetic-coded when the source is, the JFIF density
// (with `keepDensity` off the plain 1:1 aspect instead), and the markers
// `clean` keeps (`orientation` handed to it). The decoded
// result equals the decode of libjpeg-turbo's lossless crop of the same
// rectangle. Throws EJPEG with the reader's texts for what libjpeg refuses
// (warnings about damaged data do not stop it, as they do not stop the
// reader), EInvalidGraphic for a rectangle that is off the grid or outside,
// EOutOfResources when the coefficients do not fit, and what the sink throws.
void WriteLosslessJpegCut(const std::uint8_t* data, std::size_t size, const TRect& stored,
                          int orientation, ByteSink& out,
                          const JpegMarkerCleaner& clean = CleanJpegMarkers,
                          bool keepDensity = true);

// WriteLosslessJpegCut into a file that appears complete or not at all (as
// EncodeAndWrite's). With a `progress`, a stop asked for there before the
// rename ends the save with EAbort and nothing written. With the `mapped`
// file the bytes come from, a file changed while it was read fails the save.
void SaveLosslessJpegCut(const std::uint8_t* data, std::size_t size, const TRect& stored,
                         int orientation, const std::string& path, WorkProgress* progress = nullptr,
                         const JpegMarkerCleaner& clean = CleanJpegMarkers,
                         const MappedFile* mapped = nullptr, bool keepDensity = true);

// The reason a selection is cut without loss or not, as the options window
// and quorvel-cut say it, in the language in force: "lossless: the JPEG
// data is kept", "re-encoded: the left border is 3 px right of the 16-pixel
// grid", ...
std::string LosslessVerdictText(const LosslessCutPlan& plan);

} // namespace quorvel
