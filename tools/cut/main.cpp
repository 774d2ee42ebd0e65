// quorvel-cut: cuts a block out of a picture file on the program's own path
// (open, copy the block, encode, write safely).

#include "BatchCommand.h"
#include "formats/FileIO.h"
#include "formats/JpegLosslessCut.h"
#include "formats/MetadataEmbed.h"
#include "formats/PictureFormats.h"
#include "formats/PictureMetadataRead.h"
#include "formats/SaveOptions.h"
#include "formats/SelectionBlock.h"
#include "selection/BoundsText.h"
#include "util/Exception.h"
#include "util/Geometry.h"
#include "util/MallocArenas.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// This text is printed to stdout for --help and to stderr after every usage error.
constexpr const char* kUsage =
    "usage: quorvel-cut [--rect LEFT,TOP,RIGHT,BOTTOM | --crop WxH+X+Y] [--quality N] [--level N]\n"
    "                   [--lossless | --reencode] [--opaque] [--no-orient]\n"
    "                   [--strip | --keep-location] INPUT OUTPUT\n"
    "       quorvel-cut [--no-orient] --info INPUT\n"
    "       quorvel-cut --batch MANIFEST [--images DIR] [--out-dir DIR] [--format EXT]\n"
    "                   [--outside reject|clamp|pad] [--pad N|N%] [--overwrite]\n"
    "                   [--jobs N] [--shard K/N] [--report FILE] [--quiet]\n"
    "                   [the cut's options above but --rect and --crop]\n"
    "\n"
    "Cuts the inclusive rectangle (picture pixels; default: the whole picture) out of\n"
    "INPUT and writes it to OUTPUT, whose extension (.gif .jpg .jpeg .bmp .png .webp)\n"
    "names the format. The part of the rectangle outside the picture is white.\n"
    "INPUT may also be .tif .tiff .heic .heif .avif; a picture whose file says it was\n"
    "taken turned or mirrored is turned upright first.\n"
    "  --crop WxH+X+Y  the same rectangle as a geometry (Edit > Copy bounds gives it);\n"
    "                  X and Y may be negative (\"-10\" or \"+-10\")\n"
    "  --quality N  JPEG quality 0..100 (default 100), WebP quality 0..100 (default 90)\n"
    "  --level N    PNG compression level 0..9 (default 6)\n"
    "  --lossless   WebP without loss (--quality then trades time for size); for a\n"
    "               JPEG cut out of a JPEG, demands the lossless cut: off the grid\n"
    "               nothing is written, the exit status is 2 and the nearest\n"
    "               lossless rectangle that covers the request is named\n"
    "  --reencode   a JPEG cut out of a JPEG is decoded and encoded at --quality\n"
    "               (by default it keeps the source's data where the rectangle's\n"
    "               left and top lie on the source's 8- or 16-pixel block grid)\n"
    "  --opaque     transparency over white in PNG, GIF and WebP too, as with \"Save\n"
    "               color transparency\" off (kept by default; JPEG and BMP are opaque)\n"
    "  --no-orient  keep the picture as stored, ignoring its orientation\n"
    "  --strip      write no metadata at all (by default .jpg .png .webp get INPUT's\n"
    "               colour profile, Exif and resolution; the Exif without thumbnail\n"
    "               and GPS, its orientation 1 when the picture was turned upright)\n"
    "  --keep-location  keep the GPS position in the Exif\n"
    "  --info       print \"WIDTH HEIGHT FORMAT\" of INPUT\n"
    "Batch: MANIFEST is a CSV with the header input,left,top,width,height[,output],\n"
    "a COCO JSON file or a folder of YOLO label files (both with --images DIR).\n"
    "Boxes are rounded out to whole pixels. Without an output column a box goes to\n"
    "DIR/<stem>_<n>, COCO and YOLO boxes to DIR/<category or class>/<stem>_<id or line>.\n"
    "  --out-dir DIR  where generated names go (default .)\n"
    "  --format EXT   their type (default the input's when it can be written, else png)\n"
    "  --outside P    a box reaching outside the picture: reject (fails, the default),\n"
    "                 clamp (the part inside), pad (white, or transparent when kept)\n"
    "  --pad N|N%     grow every box by N pixels, or N% of its size, on each side\n"
    "  --overwrite    replace existing outputs (else such a box fails)\n"
    "  --jobs N       pictures at a time (default: the CPUs this process may use)\n"
    "  --shard K/N    only the pictures K, K+N, K+2N, ... of the manifest (K from 1)\n"
    "  --report FILE  a CSV of every box: bounds given and used, output, ok or failed\n"
    "  --quiet        no progress on stderr (failures are still said)\n"
    "Exit status: 0 done, 1 INPUT not read or OUTPUT not written, 2 usage error or\n"
    "no lossless cut for --lossless. With --batch: 0 every box written, 1 a box\n"
    "failed, 2 a usage error or malformed manifest (nothing written).\n";

// Returns 2, the usage-error status, so callers can return its result directly.
int UsageError(const std::string& why) {
    std::fprintf(stderr, "quorvel-cut: %s\n%s", why.c_str(), kUsage);
    return 2;
}

// The whole view must be a base-10 integer: "-5" passes, while "", "+5", " 5", "12x" and values
// beyond long long fail.
std::optional<long long> ParseInt(std::string_view s) {
    long long v = 0;
    const char* end = s.data() + s.size();
    if (s.empty()) return std::nullopt;
    auto [p, ec] = std::from_chars(s.data(), end, v);
    if (ec != std::errc() || p != end) return std::nullopt;
    return v;
}

// Splits exactly four comma-separated values: the first three must be followed by a comma and the
// last must not. "1,2,3" fails at the third value and "1,2,3,4,5" at the fourth; each value must
// fit in 32 bits.
std::optional<quorvel::TRect> ParseRect(std::string_view s) {
    std::int32_t v[4];
    for (int i = 0; i < 4; ++i) {
        const auto comma = s.find(',');
        if ((i < 3) == (comma == std::string_view::npos)) return std::nullopt;
        const auto n = ParseInt(s.substr(0, comma));
        if (!n || *n < INT32_MIN || *n > INT32_MAX) return std::nullopt;
        v[i] = std::int32_t(*n);
        s = i < 3 ? s.substr(comma + 1) : std::string_view();
    }
    return quorvel::TRect{v[0], v[1], v[2], v[3]};
}

} // namespace

int main(int argc, char** argv) {
    using namespace quorvel;
    // These two calls run first, before any option is parsed or picture loaded; 1 << 20 is 1 MiB.
    KeepFewMallocArenas(1);
    MapLargeBlocksApart(std::size_t(1) << 20);
    std::optional<TRect> rect;
    tImageParams params = DefaultImageParams;
    WebpSaveOptions webp;
    LoadOptions load;
    MetadataSaveOptions metadataOptions;
    bool info = false, lossless = false, reencode = false;
    std::vector<std::string> files;
    BatchArgs batch;

    // Each argument is offered to the batch parser first. value() advances i, so an option's
    // argument is consumed and never taken as a file. At the end of argv, value() returns nullopt
    // and i stays put.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string_view(argv[++i]);
        };
        std::string why;
        // A bad batch option ends the program at once with status 2.
        switch (TakeBatchOption(arg, value, batch, why)) {
        case OptionTaken::Taken:
            continue;
        case OptionTaken::Bad:
            return UsageError(why);
        case OptionTaken::NotOurs:
            break;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--info") {
            info = true;
        } else if (arg == "--rect" || arg == "--crop") {
            // A second rectangle is refused even when it repeats the same option.
            if (rect) return UsageError("one rectangle only: --rect or --crop, once");
            const auto v = value();
            if (arg == "--rect" && (!v || !(rect = ParseRect(*v))))
                return UsageError("--rect needs LEFT,TOP,RIGHT,BOTTOM");
            if (arg == "--crop" && (!v || !(rect = ParseGeometry(*v))))
                return UsageError("--crop needs WIDTHxHEIGHT+X+Y");
        } else if (arg == "--quality") {
            const auto v = value();
            // One --quality value sets both the JPEG and the WebP quality.
            const auto n = v ? ParseInt(*v) : std::nullopt;
            if (!n || *n < 0 || *n > 100)
                return UsageError("--quality needs a number from 0 to 100");
            params.JpgQuality = std::uint8_t(*n);
            webp.Quality = int(*n);
        } else if (arg == "--lossless") {
            webp.Lossless = true;
            lossless = true;
        } else if (arg == "--reencode") {
            reencode = true;
        } else if (arg == "--opaque") {
            // Clears the transparency flag for all three formats that can keep it.
            params.PngColor = params.GifColor = webp.Color = false;
        } else if (arg == "--no-orient") {
            // Upright loading and the reset of the stored orientation are switched off together,
            // so the pixels and the orientation written stay as stored.
            load.upright = false;
            metadataOptions.resetOrientation = false;
        } else if (arg == "--strip") {
            metadataOptions.strip = true;
        } else if (arg == "--keep-location") {
            metadataOptions.keepLocation = true;
        } else if (arg == "--level") {
            const auto v = value();
            const auto n = v ? ParseInt(*v) : std::nullopt;
            if (!n || *n < 0 || *n > 9) return UsageError("--level needs a number from 0 to 9");
            params.PngLevel = std::uint8_t(*n);
        } else if (arg == "--") {
            // After "--" every remaining argument is a file, even one that starts with '-'.
            for (++i; i < argc; ++i) files.emplace_back(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option " + std::string(arg));
        } else {
            files.emplace_back(arg);
        }
    }

    // Batch mode returns before the single-cut checks below, so the two option conflicts are
    // checked here too; the single cut's options become the batch settings.
    if (batch.manifest) {
        if (info || rect || !files.empty())
            return UsageError("--batch takes no INPUT, OUTPUT, --info, --rect or --crop");
        if (lossless && reencode) return UsageError("--lossless and --reencode exclude each other");
        if (metadataOptions.strip && metadataOptions.keepLocation)
            return UsageError("--strip writes no metadata: --keep-location has nothing to keep");
        BatchSettings settings;
        settings.params = params;
        settings.webp = webp;
        settings.load = load;
        settings.metadata = metadataOptions;
        settings.losslessJpeg = lossless;
        settings.reencode = reencode;
        return RunBatchCommand(batch, settings);
    }
    // A batch-only option given without --batch is a usage error that names the first such option.
    if (!batch.firstOption.empty()) return UsageError(batch.firstOption + " needs --batch");

    std::optional<PictureFormat> outputFormat;
    if (info) {
        if (files.size() != 1 || rect) return UsageError("--info takes one INPUT and no rectangle");
    } else {
        if (files.size() != 2) return UsageError("INPUT and OUTPUT are needed");
        // The OUTPUT extension alone decides the format, and that format must be one that can be
        // saved.
        outputFormat = FormatFromPath(files[1]);
        if (!outputFormat || !CanSave(*outputFormat))
            return UsageError("OUTPUT must end in .gif, .jpg, .jpeg, .bmp, .png or .webp");
    }

    if (lossless && reencode) return UsageError("--lossless and --reencode exclude each other");
    if (metadataOptions.strip && metadataOptions.keepLocation)
        return UsageError("--strip writes no metadata: --keep-location has nothing to keep");
    // The block-copy path is tried only when both extensions say JPEG and --reencode is off; in
    // --info mode outputFormat is empty, so this is false.
    const bool jpegToJpeg = outputFormat == PictureFormat::Jpeg &&
                            FormatFromPath(files[0]) == PictureFormat::Jpeg && !reencode;
    // For WebP output, --lossless only selects lossless WebP; for JPEG output it needs a JPEG
    // INPUT.
    if (lossless && outputFormat == PictureFormat::Jpeg && !jpegToJpeg)
        return UsageError("--lossless makes a JPEG only out of a JPEG INPUT");

    try {
        if (jpegToJpeg) {
            // Where the rectangle allows, the source's own blocks are copied.
            const MappedFile file(files[0]);
            // When no grid is read, control skips straight to the ordinary decode path below.
            if (const auto grid = ReadJpegBlockGrid(file.data(), file.size(), load.upright)) {
                // Without --rect or --crop the whole picture as shown is wanted: 640 x 480 gives
                // the inclusive {0, 0, 639, 479}.
                const TRect wanted =
                    rect ? *rect : TRect{0, 0, grid->shownWidth() - 1, grid->shownHeight() - 1};
                const LosslessCutPlan plan = PlanLosslessCut(*grid, wanted);
                if (plan.lossless()) {
                    // The inclusive size of plan.stored is passed to PhotoInformationMarkers as
                    // Right - Left + 1 by Bottom - Top + 1, so Left 16 and Right 79 give width 64.
                    // The last argument is false under --strip.
                    SaveLosslessJpegCut(
                        file.data(), file.size(), plan.stored, grid->orientation, files[1], nullptr,
                        PhotoInformationMarkers(metadataOptions,
                                                plan.stored.Right - plan.stored.Left + 1,
                                                plan.stored.Bottom - plan.stored.Top + 1),
                        &file, !metadataOptions.strip);
                    return 0;
                }
                // When --lossless is demanded but impossible, nothing is written and the status is
                // 2. An off-grid request also names the block-aligned rectangle that covers it.
                // Without --lossless the cut falls through to decoding.
                if (lossless) {
                    std::string why = LosslessVerdictText(plan);
                    if (plan.verdict == LosslessCutPlan::Verdict::OffGrid)
                        why += "; the nearest lossless rectangle is " +
                               GeometryText(AlignToJpegBlocks(*grid, wanted));
                    std::fprintf(stderr, "quorvel-cut: no lossless cut: %s\n", why.c_str());
                    return 2;
                }
            }
            // A header libjpeg refuses fails below as the decode has it fail.
        }
        // What the file held but the output cannot carry is said, never fatal.
        std::vector<std::string> leftOut;
        // The notes are printed only after a successful write; if encoding throws, the catch below
        // reports the failure and the notes are dropped.
        auto tellLeftOut = [&] {
            for (const auto& why : leftOut) std::fprintf(stderr, "quorvel-cut: %s\n", why.c_str());
        };
        if (rect) {
            // Only what the rectangle needs is decoded.
            EncodeAndWrite(LoadSourceRegion(files[0], *rect, load), *outputFormat, params, files[1],
                           webp, nullptr, metadataOptions, &leftOut);
            tellLeftOut();
            return 0;
        }
        if (!info) {
            EncodeAndWrite(LoadSourceFile(files[0], load), *outputFormat, params, files[1], webp,
                           nullptr, metadataOptions, &leftOut);
            tellLeftOut();
            return 0;
        }
        // --info loads the whole picture with the same load options, so by default the printed
        // size is that of the upright picture; the format name comes from INPUT's extension.
        const Picture picture = LoadPictureFile(files[0], load);
        std::printf("%d %d %s\n", picture.width(), picture.height(),
                    FormatName(*FormatFromPath(files[0])));
        // A failed flush of stdout gives status 1 and a write-error line on stderr.
        if (std::fflush(stdout) == 0) return 0;
        std::fputs("EWriteError: Stream write error\n", stderr);
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", FailureText(e).c_str());
    }
    return 1;
}
