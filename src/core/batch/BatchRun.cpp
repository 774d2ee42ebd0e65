/*
 * Cuts every box of a batch manifest out of its picture and writes each to its output, spreading
 * the pictures over worker threads. Runner hands out picture indices through a shared atomic
 * counter, so each picture is handled by one thread. That thread names the outputs, decodes the
 * picture once (only the union of its boxes where it can), then plans each box and cuts it, either
 * by copying JPEG blocks or by encoding a copied block. The set of claimed output paths is shared
 * by all threads. A picture's outcomes go to the done callback under a mutex, so calls never
 * overlap, but with several jobs they can come out of manifest order.
 */
#include "batch/BatchRun.h"

#include "formats/FileIO.h"
#include "formats/JpegLosslessCut.h"
#include "formats/SelectionBlock.h"
#include "selection/BoundsText.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <thread>

namespace quorvel {

namespace {

// Whether the output format keeps alpha under these settings; only then is it worth clearing what
// lies outside the picture.
bool KeepsTransparency(PictureFormat format, const BatchSettings& s) {
    return (format == PictureFormat::Png && s.params.PngColor) ||
           (format == PictureFormat::Gif && s.params.GifColor) ||
           (format == PictureFormat::Webp && s.webp.Color);
}

// The block's pixels outside the picture made fully transparent; the shown
// picture keeps them white, as transparency shows over white.
void ClearOutside(SourcePicture& block, const TRect& box, std::int32_t width, std::int32_t height) {
    PictureSamples& s = block.samples;
    const std::int32_t w = block.shown.width(), h = block.shown.height();
    // A block without samples gets 8-bit RGBA built from its shown pixels, taking red, green and
    // blue from bits 16, 8 and 0, fully opaque, so there is an alpha channel to clear.
    if (s.empty()) {
        s = {SampleLayout::Rgba, 8, w, h, {}};
        s.bytes.resize(std::size_t(w) * h * 4);
        std::uint8_t* out = s.bytes.data();
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x, out += 4) {
                const std::uint32_t p = block.shown.pixel(x, y);
                out[0] = std::uint8_t(p >> 16);
                out[1] = std::uint8_t(p >> 8);
                out[2] = std::uint8_t(p);
                out[3] = 255;
            }
    } else if (s.layout == SampleLayout::Grey || s.layout == SampleLayout::Rgb) {
        // Grey or RGB gains one channel per pixel, set to all-ones bytes so it is opaque at any
        // depth; for example 16-bit RGB goes from 6 to 8 bytes a pixel.
        const int from = s.channels(), bytes = s.depth / 8;
        const int to = from + 1;
        std::vector<std::uint8_t> wider(std::size_t(w) * h * to * bytes);
        for (std::size_t px = 0; px < std::size_t(w) * h; ++px) {
            std::copy_n(&s.bytes[px * from * bytes], from * bytes, &wider[px * to * bytes]);
            std::fill_n(&wider[(px * to + from) * bytes], bytes, std::uint8_t(255));
        }
        s.bytes = std::move(wider);
        s.layout = s.layout == SampleLayout::Grey ? SampleLayout::GreyAlpha : SampleLayout::Rgba;
    }
    // x0..x1 and y0..y1 are the part of the block inside the picture, in block coordinates: a box
    // with Left = -3 in a 100-wide picture gives x0 = 3 and x1 = min(w, 103). The 64-bit
    // arithmetic keeps extreme bounds from overflowing.
    const std::int64_t x0 = std::max<std::int64_t>(0, -std::int64_t(box.Left));
    const std::int64_t y0 = std::max<std::int64_t>(0, -std::int64_t(box.Top));
    const std::int64_t x1 = std::min<std::int64_t>(w, std::int64_t(width) - box.Left);
    const std::int64_t y1 = std::min<std::int64_t>(h, std::int64_t(height) - box.Top);
    const std::size_t pixelBytes = std::size_t(s.channels()) * (s.depth / 8);
    // Every pixel outside that span gets every byte set to 255, then the bytes of its last channel
    // (the alpha) set to 0.
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            if (x >= x0 && x < x1 && y >= y0 && y < y1) continue;
            std::uint8_t* p = &s.bytes[(std::size_t(y) * w + std::size_t(x)) * pixelBytes];
            std::fill_n(p, pixelBytes, std::uint8_t(255));
            std::fill_n(p + pixelBytes - s.depth / 8, s.depth / 8, std::uint8_t(0));
        }
}

class Runner {
public:
    Runner(const BatchManifest& manifest, const BatchSettings& settings, const PictureDone& done)
        : manifest_(manifest), settings_(settings), done_(done) {}

    void run() {
        // The thread count is jobs clamped to 1..the number of pictures, or just 1 for an empty
        // manifest, so no thread starts with nothing to take; the calling thread works too, so
        // jobs = 4 starts three threads.
        const unsigned jobs = unsigned(
            std::clamp<std::size_t>(settings_.jobs, 1, std::max<std::size_t>(manifest_.size(), 1)));
        std::vector<std::thread> workers;
        for (unsigned i = 1; i < jobs; ++i) workers.emplace_back([this] { work(); });
        work();
        for (auto& t : workers) t.join();
    }

private:
    void work() {
        // Each pass takes the next unhandled index; the loop ends once the counter passes the end.
        for (std::size_t i; (i = next_++) < manifest_.size();) {
            std::vector<BoxOutcome> outcomes = picture(manifest_[i]);
            const std::lock_guard lock(doneMutex_);
            done_(i, std::move(outcomes));
        }
    }

    std::vector<BoxOutcome> picture(const BatchPicture& picture) {
        std::vector<BoxOutcome> outcomes(picture.boxes.size());
        bool any = false;
        for (std::size_t b = 0; b < picture.boxes.size(); ++b) {
            const BatchBox& box = picture.boxes[b];
            // Rows already in error keep their own output and message; only a good row with no
            // output gets a generated one. any stays false when every row is bad, and then the
            // picture is never opened.
            outcomes[b].output = box.output.empty() && box.error.empty()
                                     ? GeneratedOutput(settings_, picture.input, box)
                                     : box.output;
            outcomes[b].message = box.error;
            any = any || box.error.empty();
        }
        if (!any) return outcomes;
        // Read once for all the picture's boxes, only as far as they reach; it
        // lives only while they are cut.
        std::optional<SourcePicture> source;
        Loaded loaded;
        std::string unread;
        try {
            const std::optional<TRect> need = Needed(picture);
            // Only EOutOfResources from the region read falls back to decoding the whole file; any
            // other failure, there or in the whole-file read, becomes unread, which every good box
            // reports.
            try {
                if (need) {
                    source = LoadSourceRegion(picture.input, *need, settings_.load, loaded.size);
                    loaded.left = need->Left;
                    loaded.top = need->Top;
                }
            } catch (const EOutOfResources&) {
                // Boxes far beyond the picture: each then fails or fits on its own.
            }
            if (!source) {
                source = LoadSourceFile(picture.input, settings_.load);
                loaded = {{source->shown.width(), source->shown.height()}, 0, 0};
            }
        } catch (const std::exception& e) {
            unread = FailureText(e);
        }
        // The source's block grid only for the boxes that could copy its blocks.
        bool toJpeg = false;
        // The JPEG's block grid is read only if some good box writes a JPEG, the input is itself
        // JPEG and reencoding is not forced.
        for (std::size_t b = 0; b < picture.boxes.size(); ++b)
            toJpeg = toJpeg || (picture.boxes[b].error.empty() &&
                                FormatFromPath(outcomes[b].output) == PictureFormat::Jpeg);
        JpegSource jpeg;
        if (source && toJpeg && !settings_.reencode &&
            FormatFromPath(picture.input) == PictureFormat::Jpeg) {
            try {
                jpeg.file = std::make_unique<MappedFile>(picture.input);
                jpeg.grid =
                    ReadJpegBlockGrid(jpeg.file->data(), jpeg.file->size(), settings_.load.upright);
            } catch (const std::exception&) {
                jpeg = {}; // the decode read it: a lossless cut is then only not offered
            }
        }
        for (std::size_t b = 0; b < picture.boxes.size(); ++b) {
            if (!picture.boxes[b].error.empty()) continue;
            if (!source) {
                outcomes[b].message = unread;
                continue;
            }
            const BatchBox& box = picture.boxes[b];
            const std::string why = cut(*source, loaded, jpeg, box, outcomes[b]);
            outcomes[b].ok = why.empty();
            // A box's own failure names its manifest line, as a bad row's does.
            if (!why.empty())
                outcomes[b].message =
                    (box.line ? "line " + std::to_string(box.line) + ": " : "") + why;
        }
        return outcomes;
    }

    // What was decoded: the picture's size, and where the block read lies in it.
    struct Loaded {
        TSize size;
        std::int32_t left = 0, top = 0;
    };

    // The union of the picture's boxes, or nothing when they need it whole
    // (fractions of its size). What lies left of or above the picture is
    // never read.
    std::optional<TRect> Needed(const BatchPicture& picture) const {
        std::optional<TRect> all;
        for (const BatchBox& box : picture.boxes) {
            if (!box.error.empty()) continue;
            // A fractional box's pixels depend on the picture's size, which is not known yet.
            // Planning against an INT32_MAX picture with Pad gives the padded, rounded rectangle
            // without clamping.
            if (box.normalisedCentre) return std::nullopt;
            const BoxPlan plan =
                PlanBox(box, INT32_MAX, INT32_MAX, settings_.padding, OutsidePolicy::Pad);
            // Boxes lying wholly left of or above the picture add nothing; the parts of other
            // boxes left of or above it are clipped at 0.
            if (!plan.rect || plan.rect->Right < 0 || plan.rect->Bottom < 0) continue;
            const TRect r{std::max(plan.rect->Left, 0), std::max(plan.rect->Top, 0),
                          plan.rect->Right, plan.rect->Bottom};
            all = all ? TRect{std::min(all->Left, r.Left), std::min(all->Top, r.Top),
                              std::max(all->Right, r.Right), std::max(all->Bottom, r.Bottom)}
                      : r;
        }
        // With no box giving a rectangle, a region is still returned, so the whole picture is not
        // decoded just for boxes that will fail.
        return all.value_or(TRect{0, 0, 0, 0}); // the size alone, for the boxes' messages
    }

    // A JPEG input's own bytes, for the cuts that copy its blocks.
    struct JpegSource {
        std::unique_ptr<MappedFile> file;
        std::optional<JpegBlockGrid> grid;
    };

    // Cuts and writes one box; why it failed, or "".
    std::string cut(const SourcePicture& source, const Loaded& loaded, const JpegSource& jpeg,
                    const BatchBox& box, BoxOutcome& outcome) {
        const std::int32_t width = loaded.size.Width, height = loaded.size.Height;
        // The plan uses the whole picture's size, not the block's, so clamping and refusal judge
        // against the picture; the block's corner only shifts the coordinates further down.
        const BoxPlan plan = PlanBox(box, width, height, settings_.padding, settings_.outside);
        outcome.used = plan.rect;
        if (!plan.failure.empty()) return plan.failure;
        const std::string& path = outcome.output;
        const auto format = FormatFromPath(path);
        if (!format || !CanSave(*format))
            return "the output must end in .gif, .jpg, .jpeg, .bmp, .png or .webp";
        try {
            // The path stays claimed even if this box then fails, so a later box with the same
            // output is still refused.
            if (!claim(path)) return "another box of this batch writes the same output";
            // Only generated outputs have their folder made; the folder of an output the CSV names
            // is not created here.
            if (box.output.empty())
                std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            struct stat st;
            // lstat counts a symbolic link at the path as existing even when its target is
            // missing.
            if (!settings_.overwrite && lstat(path.c_str(), &st) == 0)
                return "the output exists (--overwrite replaces it)";
            if (*format == PictureFormat::Jpeg && jpeg.grid) {
                // If the rectangle lies on the source's block grid, the blocks are copied; the
                // stored rectangle is inclusive, so 16..31 makes a marker size of 16. Otherwise a
                // required lossless cut fails with the reason, and without that requirement the
                // box falls through to a decode and encode.
                const LosslessCutPlan lossless = PlanLosslessCut(*jpeg.grid, *plan.rect);
                if (lossless.lossless()) {
                    const TRect& r = lossless.stored;
                    SaveLosslessJpegCut(jpeg.file->data(), jpeg.file->size(), r,
                                        jpeg.grid->orientation, path, nullptr,
                                        PhotoInformationMarkers(settings_.metadata,
                                                                r.Right - r.Left + 1,
                                                                r.Bottom - r.Top + 1),
                                        jpeg.file.get(), !settings_.metadata.strip);
                    return "";
                }
                if (settings_.losslessJpeg) {
                    std::string why = "no lossless cut: " + LosslessVerdictText(lossless);
                    if (lossless.verdict == LosslessCutPlan::Verdict::OffGrid)
                        why += "; the nearest lossless rectangle is " +
                               GeometryText(AlignToJpegBlocks(*jpeg.grid, *plan.rect));
                    return why;
                }
            }
            // The box in the block read, whose corner is (loaded.left, loaded.top).
            const std::int64_t left = std::int64_t(plan.rect->Left) - loaded.left,
                               top = std::int64_t(plan.rect->Top) - loaded.top;
            if (left < INT32_MIN || top < INT32_MIN)
                throw EOutOfResources("The box is too large to cut");
            const TRect inBlock{std::int32_t(left), std::int32_t(top),
                                std::int32_t(left + plan.rect->Right - plan.rect->Left),
                                std::int32_t(top + plan.rect->Bottom - plan.rect->Top)};
            SourcePicture block = CopySourceBlock(source.shown, source, inBlock);
            // Only formats that keep alpha have the area outside the picture cleared.
            if (plan.reachesOutside && KeepsTransparency(*format, settings_))
                ClearOutside(block, *plan.rect, width, height);
            std::vector<std::string> leftOut;
            EncodeAndWrite(block, *format, settings_.params, path, settings_.webp, nullptr,
                           settings_.metadata, &leftOut);
            // What the output could not carry is said with the box, never failing it.
            for (const auto& why : leftOut)
                outcome.message += (outcome.message.empty() ? "" : "; ") + why;
            return "";
        } catch (const std::filesystem::filesystem_error& e) {
            return "cannot make the folder: " + e.code().message();
        } catch (const std::exception& e) {
            return FailureText(e);
        }
    }

    // One box per output path in a run: a second would silently replace the first.
    bool claim(const std::string& path) {
        // The absolute, lexically normal form makes "out/a.png" and "out/x/../a.png" the same key;
        // symbolic links are not resolved.
        const std::string key = std::filesystem::absolute(path).lexically_normal().string();
        const std::lock_guard lock(claimMutex_);
        return claimed_.insert(key).second;
    }

    const BatchManifest& manifest_;
    const BatchSettings& settings_;
    const PictureDone& done_;
    std::atomic<std::size_t> next_{0};
    std::mutex doneMutex_, claimMutex_;
    std::set<std::string> claimed_;
};

} // namespace

void RunBatch(const BatchManifest& manifest, const BatchSettings& settings,
              const PictureDone& done) {
    Runner(manifest, settings, done).run();
}

// The format is the settings' own, else the input's when it can be saved, else PNG. For example,
// outDir "out", group "animals", input "in/cat.jpg" and tag "3" give out/animals/cat_3 with JPEG's
// save extension.
std::string GeneratedOutput(const BatchSettings& settings, const std::string& input,
                            const BatchBox& box) {
    std::optional<PictureFormat> format = settings.format;
    if (!format) {
        format = FormatFromPath(input);
        if (!format || !CanSave(*format)) format = PictureFormat::Png;
    }
    std::filesystem::path path(settings.outDir);
    if (!box.group.empty()) path /= SafeName(box.group);
    path /= SafeName(FileStem(input) + "_" + box.tag) + SaveExtension(*format);
    return path.string();
}

} // namespace quorvel
