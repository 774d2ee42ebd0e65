#pragma once
// Batch cutting: the manifests that list boxes to cut out of many pictures
// (CSV, COCO JSON, YOLO label folders), and the rules that turn a box as
// written into the whole-pixel rectangle a cut uses.

#include "util/Exception.h"
#include "util/Geometry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// A manifest that cannot be read as a whole (its file, its header, its JSON):
// nothing of it is cut. The message names the line.
QUORVEL_DECLARE_EXCEPTION(EManifestError, Exception)

struct BatchBox {
    std::array<std::string, 4> given; // the bounds as the manifest writes them
    // left, top, width, height in pixels; for YOLO the centre and the size as
    // fractions of the picture's width and height.
    std::array<double, 4> bounds{};
    bool normalisedCentre = false;
    std::string output; // as the CSV gives it, or "" for a generated name
    std::string group;  // the category or class folder (made safe), or ""
    std::string tag;    // tells the picture's boxes apart in generated names
    std::size_t line = 0;
    std::string error; // a row that is no box: why, with its line
};

struct BatchPicture {
    std::string input;
    std::vector<BatchBox> boxes;
};

// Pictures in the manifest's order (first mention), each with its boxes.
using BatchManifest = std::vector<BatchPicture>;

// Manifests larger than this are refused rather than held in memory.
constexpr std::size_t MaxManifestBytes = std::size_t(512) << 20;
// How deep JSON may nest; COCO needs 4.
constexpr int MaxJsonDepth = 64;

// A CSV with a header naming at least input, left, top, width and height
// (any order, any case; output optional, other columns ignored). Throws
// EManifestError for a missing column or an unclosed quote.
BatchManifest ParseCsvManifest(std::string_view text);

// COCO: each annotation's bbox, its picture `imagesDir`/file_name, its group
// the category's name. Throws EManifestError for JSON that does not parse,
// nests deeper than MaxJsonDepth, or has no "annotations" array.
BatchManifest ParseCocoManifest(std::string_view text, const std::string& imagesDir);

// One YOLO label file (`class cx cy w h` a line) for the picture `input`.
BatchPicture ParseYoloLabels(std::string_view text, const std::string& input);
// Every `*.txt` of `labelsDir` but classes.txt, in name order, each with the
// picture of the same stem in `imagesDir`. Throws EManifestError when a
// folder cannot be listed.
BatchManifest ReadYoloFolder(const std::string& labelsDir, const std::string& imagesDir);

// Reads a manifest file whole, bounded by MaxManifestBytes.
std::string ReadManifestFile(const std::string& path);

enum class OutsidePolicy { Reject, Clamp, Pad };

// Grows every side of a box by `amount` pixels, or with `percent` by that
// share of the box's width (left and right) and height (top and bottom).
struct BoxPadding {
    double amount = 0;
    bool percent = false;
};

// The rectangle a box cuts: `rect` the whole-pixel box used (inclusive), set
// whenever the numbers make one; `failure` says why the box is refused.
struct BoxPlan {
    std::optional<TRect> rect;
    bool reachesOutside = false; // only with OutsidePolicy::Pad
    std::string failure;
};

// Pads the box, rounds it out to whole pixels (floor left and top, ceil
// right and bottom) and applies the policy for a `width` x `height` picture.
BoxPlan PlanBox(const BatchBox& box, std::int32_t width, std::int32_t height,
                const BoxPadding& padding, OutsidePolicy outside);

// A file or folder name made of `name` that stays where it is put: no path
// separators, no "." or "..", no control characters, not empty.
std::string SafeName(std::string_view name);

// The name of the last path component without its last extension.
std::string FileStem(std::string_view path);

// "K/N" with 1 <= K <= N.
struct Shard {
    std::size_t index = 1, count = 1;
};
std::optional<Shard> ParseShard(std::string_view text);
// The pictures K, K + N, K + 2N, ... (1-based) in the manifest's order.
BatchManifest TakeShard(BatchManifest manifest, const Shard& shard);

} // namespace quorvel
