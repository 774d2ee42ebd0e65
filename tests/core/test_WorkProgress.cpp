// Saving with a progress: rows counted by every writer, a stop that leaves no
// file and never touches an old one, a finished file held back while the
// user is asked whether to stop, and no stop once it is in place.

#include "formats/ByteSink.h"
#include "formats/FileIO.h"
#include "formats/PictureFormats.h"
#include "formats/SelectionBlock.h"
#include "formats/WorkProgress.h"

#include <gtest/gtest.h>

#include "TempDir.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

using quorvel::testing::Entries;
using quorvel::testing::FileText;

struct FormatCase {
    const char* name;
    PictureFormat format;
};

const FormatCase kWriters[] = {{"gif", PictureFormat::Gif},
                               {"jpg", PictureFormat::Jpeg},
                               {"bmp", PictureFormat::Bmp},
                               {"png", PictureFormat::Png},
                               {"webp", PictureFormat::Webp}};

Picture Pattern(int w, int h) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.setPixel(x, y,
                       0xff000000u | std::uint32_t((x * 7) & 255) << 16 |
                           std::uint32_t((y * 3) & 255) << 8 | std::uint32_t((x ^ y) & 255));
    return p;
}

} // namespace

TEST(WorkProgress, EveryWriterCountsItsRows) {
    const quorvel::testing::TempDir dir("quorvel-progress");
    const Picture block = Pattern(64, 150);
    for (const FormatCase& c : kWriters) {
        SCOPED_TRACE(c.name);
        WorkProgress progress;
        const fs::path path = dir.path() / (std::string("a.") + c.name);
        EncodeAndWrite(block, c.format, DefaultImageParams, path, {}, &progress);
        EXPECT_EQ(progress.total(), 150);
        EXPECT_GE(progress.done(), 150);
        EXPECT_GT(fs::file_size(path), 0u);
    }
    EXPECT_EQ(CurrentWorkProgress(), nullptr); // the scope has ended
}

// A PNG large enough to be deflated in pieces on worker threads: the rows are
// counted as the pieces are written, and a stop ends it with no file.
TEST(WorkProgress, ThreadedPngCountsAndStops) {
    const quorvel::testing::TempDir dir("quorvel-progress");
    const Picture block = Pattern(1200, 400); // 1.4 MB of rows
    WorkProgress progress;
    EncodeAndWrite(block, PictureFormat::Png, DefaultImageParams, dir.path() / "big.png", {},
                   &progress);
    EXPECT_EQ(progress.done(), 400);
    WorkProgress stopped;
    stopped.answer(true);
    EXPECT_THROW(EncodeAndWrite(block, PictureFormat::Png, DefaultImageParams,
                                dir.path() / "stopped.png", {}, &stopped),
                 EAbort);
    EXPECT_EQ(Entries(dir.path()).size(), 1u);
}

TEST(WorkProgress, StopLeavesNoFileAndTheOldOneAsItWas) {
    const quorvel::testing::TempDir dir("quorvel-progress");
    const Picture block = Pattern(64, 150);
    for (const FormatCase& c : kWriters) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir.path() / (std::string("old.") + c.name);
        std::ofstream(path, std::ios::binary) << "old contents";
        WorkProgress progress;
        progress.answer(true); // stopped before the first row
        EXPECT_THROW(EncodeAndWrite(block, c.format, DefaultImageParams, path, {}, &progress),
                     EAbort);
        EXPECT_EQ(FileText(path), "old contents");
        const fs::path fresh = dir.path() / (std::string("new.") + c.name);
        EXPECT_THROW(EncodeAndWrite(block, c.format, DefaultImageParams, fresh, {}, &progress),
                     EAbort);
        EXPECT_FALSE(fs::exists(fresh));
    }
    EXPECT_EQ(Entries(dir.path()).size(), std::size(kWriters));
}

// A file finished while the question is open waits for the answer: "No"
// puts it in place, "Yes" throws it away.
TEST(WorkProgress, FinishedFileWaitsForTheAnswer) {
    const quorvel::testing::TempDir dir("quorvel-progress");
    const Picture block = Pattern(40, 30);
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "went on");
        const fs::path path = dir.path() / "cut.bmp";
        std::ofstream(path, std::ios::binary) << "old contents";
        WorkProgress progress;
        progress.asking();
        bool threw = false;
        std::thread save([&] {
            try {
                EncodeAndWrite(block, PictureFormat::Bmp, DefaultImageParams, path, {}, &progress);
            } catch (const EAbort&) {
                threw = true;
            }
        });
        // Every row is written, yet the old file stays until the answer.
        while (progress.done() < 30) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(FileText(path), "old contents");
        progress.answer(stop);
        save.join();
        EXPECT_EQ(threw, stop);
        if (stop)
            EXPECT_EQ(FileText(path), "old contents");
        else
            EXPECT_EQ(fs::file_size(path), 54u + 40u * 30u * 4u);
        EXPECT_EQ(Entries(dir.path()).size(), 1u);
    }
}

// Once the file is in place the save can no longer be stopped: the question
// is not asked, and a stop answered anyway changes nothing.
TEST(WorkProgress, NoStopPastTheCommit) {
    const quorvel::testing::TempDir dir("quorvel-progress");
    WorkProgress progress;
    EXPECT_TRUE(progress.asking());
    progress.answer(false);
    EncodeAndWrite(Pattern(20, 10), PictureFormat::Bmp, DefaultImageParams, dir.path() / "a.bmp",
                   {}, &progress);
    EXPECT_FALSE(progress.asking());
    progress.answer(true);
    EXPECT_FALSE(progress.stopAsked());
    EXPECT_NO_THROW(progress.addRows(1));
    EXPECT_NO_THROW(progress.waitBeforeCommit()); // passed again: returns at once
}

// A test can hold a save at its first rows until it lets it go: the
// destination untouched meanwhile, a stop answered while held leaving no
// file, every writer held exactly once a save; without a hold nothing waits.
TEST(WorkProgress, TestHoldKeepsASaveAtItsFirstRows) {
    const quorvel::testing::TempDir dir("quorvel-progress");
    const Picture block = Pattern(64, 150);
    std::mutex mutex;
    std::condition_variable changed;
    int reached = 0;
    bool released = false;
    struct Unhold {
        ~Unhold() { SetWorkHoldForTests(WorkHoldPoint::FirstRows, {}); }
    } unhold;
    SetWorkHoldForTests(WorkHoldPoint::FirstRows, [&] {
        std::unique_lock<std::mutex> lock(mutex);
        ++reached;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    });
    for (const FormatCase& c : kWriters)
        for (const bool stop : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.name << (stop ? " stopped" : " went on"));
            const fs::path path = dir.path() / (std::string("held.") + c.name);
            std::ofstream(path, std::ios::binary) << "old contents";
            WorkProgress progress;
            released = false;
            const int before = reached;
            bool threw = false;
            std::thread save([&] {
                try {
                    EncodeAndWrite(block, c.format, DefaultImageParams, path, {}, &progress);
                } catch (const EAbort&) {
                    threw = true;
                }
            });
            {
                std::unique_lock<std::mutex> lock(mutex);
                const bool held = changed.wait_for(lock, std::chrono::seconds(30),
                                                   [&] { return reached == before + 1; });
                EXPECT_TRUE(held);
            }
            EXPECT_GT(progress.done(), 0);
            EXPECT_LT(progress.done(), 150);
            EXPECT_EQ(FileText(path), "old contents");
            progress.asking();
            progress.answer(stop);
            {
                const std::lock_guard<std::mutex> lock(mutex);
                released = true;
            }
            changed.notify_all();
            save.join();
            EXPECT_EQ(threw, stop);
            EXPECT_EQ(reached, before + 1);
            if (stop)
                EXPECT_EQ(FileText(path), "old contents");
            else
                EXPECT_NE(FileText(path), "old contents");
        }
    EXPECT_EQ(Entries(dir.path()).size(), std::size(kWriters));

    // Taken away: a save runs through.
    SetWorkHoldForTests(WorkHoldPoint::FirstRows, {});
    const int before = reached;
    WorkProgress progress;
    EncodeAndWrite(block, PictureFormat::Png, DefaultImageParams, dir.path() / "free.png", {},
                   &progress);
    EXPECT_EQ(reached, before);
    EXPECT_EQ(progress.done(), 150);
}

// A save copies its block first and encodes it after, on one gauge: every
// writer's rows count on from the copy's, to the whole at the end.
TEST(WorkProgress, SaveAfterItsCopyCountsBothParts) {
    const quorvel::testing::TempDir dir("quorvel-progress");
    // Large enough for the PNG writer's threads.
    const Picture picture = Pattern(420, 400);
    const TRect rect{5, 7, 414, 398};
    for (const FormatCase& c : kWriters) {
        SCOPED_TRACE(c.name);
        WorkProgress progress;
        const std::int32_t rows = rect.Bottom - rect.Top + 1;
        progress.setTotal(BlockCopyWork(rows) + rows);
        const Picture block = CopySelectionBlock(picture, rect, &progress);
        EXPECT_EQ(progress.done(), BlockCopyWork(rows));
        progress.beginPart();
        EncodeAndWrite(block, c.format, DefaultImageParams,
                       dir.path() / (std::string("parts.") + c.name), {}, &progress);
        EXPECT_EQ(progress.done(), progress.total());
    }
}

TEST(WorkProgress, BlockCopyStopsWhenAsked) {
    const Picture picture = Pattern(64, 64);
    WorkProgress progress;
    ASSERT_TRUE(progress.asking());
    progress.answer(true);
    EXPECT_THROW(CopySelectionBlock(picture, {0, 0, 63, 63}, &progress), EAbort);
    // Without a progress nothing is counted or stopped, and the pixels are the same.
    WorkProgress counted;
    const Picture withProgress = CopySelectionBlock(picture, {-3, 2, 40, 70}, &counted);
    const Picture without = CopySelectionBlock(picture, {-3, 2, 40, 70});
    EXPECT_EQ(counted.done(), BlockCopyWork(69));
    EXPECT_TRUE(std::equal(withProgress.data(),
                           withProgress.data() + std::size_t(withProgress.width()) * 69,
                           without.data()));
}

namespace {

// White above, noise below: a file whose bytes lie almost all in its second half.
Picture HalfNoise(int w, int h) {
    Picture p(w, h);
    std::uint32_t seed = 12345;
    for (int y = h / 2; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            p.setPixel(x, y, 0xff000000u | (seed >> 8));
        }
    return p;
}

} // namespace

// The "Loading..." gauge follows the rows decoded, whatever the bytes they
// take: it passes every tenth on the way, and it stands at no value for more
// than a tenth of its reports.
TEST(WorkProgress, LoadingGaugeFollowsTheRows) {
    struct Case {
        const char* name;
        PictureFormat format;
        Picture picture;
    };
    const Case cases[] = {
        // A few kilobytes of deflate for 16 MB of rows.
        {"flat png", PictureFormat::Png, Picture(2000, 2000)},
        {"half noise png", PictureFormat::Png, HalfNoise(600, 600)},
        {"half noise jpeg", PictureFormat::Jpeg, HalfNoise(1024, 1024)},
    };
    std::vector<int> reported;
    struct Unhold {
        ~Unhold() { SetWorkHoldForTests(WorkHoldPoint::EachReport, {}); }
    } unhold;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VectorSink file;
        EncodePicture(c.picture, c.format, DefaultImageParams, file);
        WorkProgress progress;
        progress.setTotal(std::int64_t(file.bytes.size()));
        reported.clear();
        // In whole percent, as the gauge shows it.
        SetWorkHoldForTests(WorkHoldPoint::EachReport, [&] {
            const std::int64_t done = std::min(progress.done(), progress.total());
            reported.push_back(int(done * 100 / progress.total()));
        });
        {
            const WorkProgressScope scope(&progress);
            const InputWatch input(file.bytes.data(), file.bytes.size(), {});
            const SourcePicture decoded =
                DecodeSource(c.format, file.bytes.data(), file.bytes.size());
            EXPECT_EQ(decoded.shown.height(), c.picture.height());
        }
        SetWorkHoldForTests(WorkHoldPoint::EachReport, {});
        ASSERT_FALSE(reported.empty());
        EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
        std::set<int> tenths;
        for (const int p : reported) tenths.insert(std::min(p / 10, 9));
        EXPECT_EQ(tenths.size(), 10u);
        std::map<int, std::size_t> times;
        for (const int p : reported) ++times[p];
        for (const auto& [percent, n] : times)
            EXPECT_LE(n * 10, reported.size()) << percent << " % reported " << n << " times";
    }
}
