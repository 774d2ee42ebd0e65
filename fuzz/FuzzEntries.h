#pragma once
// How each fuzz target feeds its reader, shared with the corpus replay
// (corpus_replay.cpp), so a kept input takes the same path in both. Only our
// own orderly exceptions may come out of a feed; anything else (a crash, a
// sanitizer report, another exception, an abort) is a find.

#include "batch/BatchManifest.h"
#include "batch/BatchRun.h"
#include "formats/BmpCodec.h"
#include "formats/ByteSink.h"
#include "formats/JpegCodec.h"
#include "formats/PNG_Image.h"
#include "formats/PictureFormats.h"
#include "formats/RxGIF.h"
#include "util/Exception.h"
#include "util/SafeSize.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <unordered_set>

namespace quorvel::fuzz {

struct FuzzReader {
    const char* name; // fuzz_<name>, and its folder under fuzz/corpus
    // The allocation ceiling while it runs: well inside libFuzzer's memory
    // limit, and small pictures keep the runs fast.
    std::uint64_t ceiling;
    void (*feed)(const std::uint8_t* data, std::size_t size);
};

// The whole picture with its samples, and a window reaching past its corner.
inline void FeedBmp(const std::uint8_t* data, std::size_t size) {
    PictureSamples samples;
    try {
        ReadBmpPicture(data, size, &samples);
    } catch (const Exception&) {
    }
    try {
        ReadBmpRegion(data, size, PictureWindow{3, 2, 40, 30}, &samples);
    } catch (const Exception&) {
    }
}

inline void FeedJpeg(const std::uint8_t* data, std::size_t size) {
    try {
        ReadJpegPicture(data, size);
    } catch (const Exception&) {
    }
}

inline void FeedPng(const std::uint8_t* data, std::size_t size) {
    try {
        ReadPngPicture(data, size);
    } catch (const Exception&) {
    }
}

// Small pictures the reader gives go through the writer and back, and must
// come back unchanged when they have at most 256 colours.
inline void FeedGif(const std::uint8_t* data, std::size_t size) {
    Picture picture;
    try {
        picture = ReadGifPicture(data, size);
    } catch (const Exception&) {
        return;
    }
    const std::size_t pixels = std::size_t(picture.width()) * std::size_t(picture.height());
    if (picture.empty() || pixels > 256 * 256) return;
    VectorSink sink;
    WriteGifPicture(picture, true, sink);
    const Picture back = ReadGifPicture(sink.bytes.data(), sink.bytes.size());
    std::unordered_set<std::uint32_t> colours(picture.data(), picture.data() + pixels);
    if (back.width() != picture.width() || back.height() != picture.height()) std::abort();
    if (colours.size() <= 256 && !std::equal(picture.data(), picture.data() + pixels, back.data()))
        std::abort();
}

// The library-backed readers the way a file is opened (orientation included).
template <PictureFormat Format> void FeedDecoded(const std::uint8_t* data, std::size_t size) {
    try {
        DecodePicture(Format, data, size);
    } catch (const Exception&) {
    }
}

// The same bytes as a CSV, a COCO file and a YOLO label file; every box
// planned against a few pictures under each policy. A generated name that
// leaves its folder, or a plan whose rectangle is not inside the picture when
// it should be, is a find.
inline void FeedManifest(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    BatchManifest all;
    for (int reader = 0; reader < 3; ++reader) {
        try {
            BatchManifest m = reader == 0   ? ParseCsvManifest(text)
                              : reader == 1 ? ParseCocoManifest(text, "images")
                                            : BatchManifest{ParseYoloLabels(text, "p.png")};
            for (auto& p : m) all.push_back(std::move(p));
        } catch (const EManifestError&) {
        }
    }
    BatchSettings settings;
    settings.outDir = "out";
    for (const BatchPicture& picture : all)
        for (const BatchBox& box : picture.boxes) {
            if (!box.error.empty()) continue;
            const std::filesystem::path out = GeneratedOutput(settings, picture.input, box);
            const auto parts = std::distance(out.begin(), out.end());
            if (*out.begin() != "out" || parts != (box.group.empty() ? 2 : 3)) std::abort();
            for (const auto& part : out)
                if (part == ".." || part == ".") std::abort();
            for (const auto outside :
                 {OutsidePolicy::Reject, OutsidePolicy::Clamp, OutsidePolicy::Pad})
                for (const std::int32_t side : {1, 7, 65535}) {
                    const BoxPlan plan = PlanBox(box, side, side, {3, true}, outside);
                    if (!plan.failure.empty() || plan.reachesOutside) continue;
                    const TRect& r = *plan.rect;
                    if (r.Left < 0 || r.Top < 0 || r.Right >= side || r.Bottom >= side ||
                        r.Left > r.Right || r.Top > r.Bottom)
                        std::abort();
                }
        }
}

inline constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;

inline constexpr FuzzReader kFuzzReaders[] = {
    {"bmp", 64 * kMiB, FeedBmp},
    {"gif", 4 * kMiB, FeedGif},
    {"heif", 256 * kMiB, FeedDecoded<PictureFormat::Avif>},
    {"jpeg", 64 * kMiB, FeedJpeg},
    {"manifest", 64 * kMiB, FeedManifest},
    {"png", 256 * kMiB, FeedPng},
    {"tiff", 256 * kMiB, FeedDecoded<PictureFormat::Tiff>},
    {"webp", 256 * kMiB, FeedDecoded<PictureFormat::Webp>},
};

// The reader of that name, or nullptr.
inline const FuzzReader* FindFuzzReader(std::string_view name) {
    for (const FuzzReader& r : kFuzzReaders)
        if (name == r.name) return &r;
    return nullptr;
}

} // namespace quorvel::fuzz

// The body of every fuzz target: `QUORVEL_FUZZ_TARGET(png)` in fuzz_png.cpp.
#define QUORVEL_FUZZ_TARGET(reader)                                                                \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {                                           \
        quorvel::SetAllocationCeiling(quorvel::fuzz::FindFuzzReader(#reader)->ceiling);            \
        return 0;                                                                                  \
    }                                                                                              \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {            \
        static const quorvel::fuzz::FuzzReader* const feeder =                                     \
            quorvel::fuzz::FindFuzzReader(#reader);                                                \
        feeder->feed(data, size);                                                                  \
        return 0;                                                                                  \
    }
