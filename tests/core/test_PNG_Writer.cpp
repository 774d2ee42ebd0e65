#include "formats/PNG_Image.h"
#include "formats/PNG_Internal.h"
#include "test_PNG_Helpers.h"
#include "util/Exception.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace quorvel;
using namespace pngtest;

namespace {

Bytes Write(const Picture& p, int level = 6, bool transparent = false) {
    VectorSink sink;
    WritePngPicture(p, level, transparent, sink);
    return sink.bytes;
}

Bytes WriteObject(const Picture& p, std::uint8_t filters, std::uint8_t interlace, int level = 6) {
    TPNGObject png;
    png.AssignFromBitmap(std::make_shared<const Picture>(p), false, 0);
    png.RowFilterSet = filters;
    png.InterlaceMode = interlace;
    png.DeflateLevel = std::uint8_t(level);
    VectorSink sink;
    png.SaveToStream(sink);
    return sink.bytes;
}

Bytes ConcatIdat(const Bytes& file) {
    Bytes z;
    for (const auto& c : SplitChunks(file))
        if (c.type == "IDAT") z.insert(z.end(), c.payload.begin(), c.payload.end());
    return z;
}

void ExpectSamePicture(const Picture& a, const Picture& b) {
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            ASSERT_EQ(a.pixel(x, y), b.pixel(x, y)) << "at " << x << "," << y;
}

} // namespace

TEST(PngWriter, OnePixelFileByteForByte) {
    Picture p(1, 1);
    p.setPixel(0, 0, Picture::rgb(200, 100, 50));
    const Bytes expected = Cat(Signature(), Ihdr(1, 1, 8, 2),
                               Chunk("IDAT", DeflateWhole({1, 200, 100, 50}, 6)), Iend());
    EXPECT_EQ(Write(p, 6), expected);
    // The transparency switch leaves the file as it is.
    EXPECT_EQ(Write(p, 6, true), expected);
    const Bytes iend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    EXPECT_TRUE(std::equal(iend.begin(), iend.end(), expected.end() - 12));
}

TEST(PngWriter, DefaultsAndHeader) {
    TPNGObject png;
    EXPECT_EQ(png.RowFilterSet, 2);
    EXPECT_EQ(png.DeflateLevel, 7);
    EXPECT_EQ(png.InterlaceMode, 0);
    EXPECT_EQ(png.DataChunkLimit, 65535);
    VectorSink sink;
    EXPECT_THROW(png.SaveToStream(sink), EPNGHeaderNotPresent);

    png.AssignFromBitmap(std::make_shared<const Picture>(RandomPicture(5, 4, 1)), false, 0);
    ASSERT_EQ(png.ChunkList.Count(), 3u);
    EXPECT_NE(dynamic_cast<TChunkIHDR*>(png.ChunkList.Item(0)), nullptr);
    EXPECT_NE(dynamic_cast<TChunkIDAT*>(png.ChunkList.Item(1)), nullptr);
    EXPECT_NE(dynamic_cast<TChunkIEND*>(png.ChunkList.Item(2)), nullptr);
    EXPECT_EQ(png.ChunkList.Item(3), nullptr);
    png.SaveToStream(sink);
    auto chunks = SplitChunks(sink.bytes);
    ASSERT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[0].payload, Bytes({0, 0, 0, 5, 0, 0, 0, 4, 8, 2, 0, 0, 0}));
    // Every row is written with the Sub filter by default.
    Bytes raw = Inflate(ConcatIdat(sink.bytes));
    ASSERT_EQ(raw.size(), 4u * 16);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(raw[std::size_t(y) * 16], 1);
}

TEST(PngWriter, TransparentBitmapGetsKeyColour) {
    TPNGObject png;
    png.AssignFromBitmap(std::make_shared<const Picture>(RandomPicture(2, 2, 3)), true, 0x123456);
    VectorSink sink;
    png.SaveToStream(sink);
    auto chunks = SplitChunks(sink.bytes);
    ASSERT_EQ(chunks[1].type, "tRNS");
    EXPECT_EQ(chunks[1].payload, Bytes({0, 0x12, 0, 0x34, 0, 0x56}));
}

TEST(PngWriter, IdatChunksAreExactlyTheLimit) {
    // Random pixels do not compress: several chunks.
    Bytes file = Write(RandomPicture(300, 300, 7), 6);
    auto chunks = SplitChunks(file);
    std::vector<std::size_t> sizes;
    for (const auto& c : chunks)
        if (c.type == "IDAT") sizes.push_back(c.payload.size());
    ASSERT_GT(sizes.size(), 2u);
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], 65535u);
    EXPECT_GT(sizes.back(), 0u);
    EXPECT_LE(sizes.back(), 65535u);
    for (const auto& c : chunks) EXPECT_TRUE(c.crcOk) << c.type;
}

TEST(PngWriter, CompressedDataOfExactlyTheLimitIsOneChunk) {
    // Random pixels barely compress at level 1: find the width whose image
    // data compresses to exactly 65535 bytes (21836 with this seed).
    bool found = false;
    for (int w = 21820; w < 21850 && !found; ++w) {
        Bytes file = Write(RandomPicture(w, 1, 11), 1);
        if (ConcatIdat(file).size() != 65535) continue;
        found = true;
        int idats = 0;
        for (const auto& c : SplitChunks(file)) idats += c.type == "IDAT";
        EXPECT_EQ(idats, 1);
    }
    EXPECT_TRUE(found);
}

TEST(PngWriter, FilterChoiceScoresRepeatedBytes) {
    // One-pixel rows (1,2,3) then (2,3,4): in the first no filter scores, so
    // None is written whatever the set; in the second Up and Paeth give
    // (1,1,1) and the earlier of them in the set wins.
    Picture p(1, 2);
    p.setPixel(0, 0, Picture::rgb(1, 2, 3));
    p.setPixel(0, 1, Picture::rgb(2, 3, 4));
    struct Case {
        std::uint8_t set;
        std::uint8_t first, second;
    } cases[] = {
        {0x1f, 0, 2},    // all: Up before Paeth
        {0x12, 0, 4},    // Sub, Paeth: None even though not in the set, then Paeth
        {0x0a, 0, 0},    // Sub, Average: nothing scores
        {1u << 3, 3, 3}, // a single filter is always used
        {1u << 0, 0, 0}, // None alone
        {0, 0, 0},       // empty set
    };
    for (const Case& c : cases) {
        Bytes raw = Inflate(ConcatIdat(WriteObject(p, c.set, 0)));
        ASSERT_EQ(raw.size(), 8u);
        EXPECT_EQ(raw[0], c.first) << int(c.set);
        EXPECT_EQ(raw[4], c.second) << int(c.set);
    }
}

TEST(PngWriter, RoundTripEveryFilterInterlaceAndLevel) {
    const int sizes[][2] = {{1, 1}, {7, 3}, {33, 17}, {9, 1}, {1, 9}, {64, 40}};
    const std::uint8_t sets[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x1f};
    for (const auto& s : sizes)
        for (std::uint8_t set : sets)
            for (std::uint8_t interlace : {0, 1})
                for (int level : {0, 1, 9}) {
                    // Smooth gradients with noise, so that every filter gets chosen.
                    Picture p = RandomPicture(s[0], s[1], unsigned(s[0] * 31 + set));
                    for (int y = 0; y < p.height(); ++y)
                        for (int x = 0; x < p.width(); ++x)
                            if ((x + y) % 3)
                                p.setPixel(x, y,
                                           Picture::rgb(std::uint8_t(x * 3), std::uint8_t(y * 5),
                                                        std::uint8_t(x + y)));
                    Bytes file = WriteObject(p, set, interlace, level);
                    SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1] << " set " << int(set)
                                                    << " interlace " << int(interlace));
                    ExpectSamePicture(ReadPngPicture(file.data(), file.size()), p);
                    LibpngImage ref;
                    ASSERT_TRUE(ReadWithLibpng(file, ref));
                    ASSERT_EQ(ref.colorType, 2);
                    for (int y = 0; y < p.height(); ++y)
                        for (int x = 0; x < p.width(); ++x) {
                            const std::uint8_t* q = &ref.rows[std::size_t(y)][std::size_t(x) * 3];
                            ASSERT_EQ(Picture::rgb(q[0], q[1], q[2]), p.pixel(x, y));
                        }
                }
}

// ---------------------------------------------------------------------------
// Large pictures deflated in pieces on worker threads.

namespace {

// Gradients with light noise: compresses like a photograph and lets every
// filter win somewhere.
Picture Gradient(int w, int h, unsigned seed) {
    Picture p = RandomPicture(w, h, seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t n = p.pixel(x, y);
            p.setPixel(x, y,
                       Picture::rgb(std::uint8_t(x / 3 + (n & 3)),
                                    std::uint8_t(y / 2 + (n >> 8 & 3)),
                                    std::uint8_t((x + y) / 5 + (n >> 16 & 7))));
        }
    return p;
}

struct Encoding {
    std::uint8_t filters = 1u << 1;
    std::uint8_t interlace = 0;
    int level = 6;
    std::int32_t chunkLimit = 65535;
};

Bytes WriteWith(const Picture& p, const DeflateWork& work, const Encoding& e = {}) {
    TPNGObject png;
    png.AssignFromBitmap(std::make_shared<const Picture>(p), false, 0);
    png.RowFilterSet = e.filters;
    png.InterlaceMode = e.interlace;
    png.DeflateLevel = std::uint8_t(e.level);
    png.SetDataChunkLimit(e.chunkLimit);
    VectorSink sink;
    SavePngWith(png, sink, work);
    return sink.bytes;
}

// zlib's one stream on the calling thread, whatever the size.
DeflateWork OneStream() {
    DeflateWork w;
    w.threads = 1;
    w.wholeBelow = 0;
    return w;
}

DeflateWork Pieces(std::size_t pieceBytes, unsigned threads = 3) {
    DeflateWork w;
    w.threads = threads;
    w.threadedFrom = 0;
    w.pieceBytes = pieceBytes;
    return w;
}

std::size_t RunningThreads() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

} // namespace

// Below the threshold the data is deflated whole on the calling thread (the
// same file however many threads may be taken, and the file a save writes),
// the filtered rows zlib's stream holds in fewer bytes; from it, in pieces.
TEST(PngWriterThreads, BelowTheThresholdTheDataIsDeflatedWhole) {
    // 1365 x 128 is exactly kThreadedDeflateFrom bytes of filtered rows.
    ASSERT_EQ((1365 * 3 + 1) * 128, kThreadedDeflateFrom);
    DeflateWork two, one;
    two.threads = 2;
    one.threads = 1;
    struct Case {
        int w, h, level;
        bool threaded;
    } cases[] = {
        {1, 1, 6, false},      {7, 3, 0, false},      {300, 300, 9, false},
        {1364, 128, 0, false}, {1364, 128, 6, false}, {1365, 128, 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " level " << c.level);
        const Picture p = Gradient(c.w, c.h, 5);
        const Encoding e{.level = c.level};
        const Bytes single = WriteWith(p, OneStream(), e), chosen = WriteWith(p, two, e);
        if (!c.threaded) {
            EXPECT_EQ(chosen, WriteWith(p, one, e));
            EXPECT_EQ(Inflate(ConcatIdat(chosen)), Inflate(ConcatIdat(single)));
            if (c.level > 0 && c.w * c.h > 100) {
                EXPECT_LT(chosen.size(), single.size());
            }
            // Saving takes the same path.
            if (c.level == 6) {
                EXPECT_EQ(chosen, Write(p, 6));
            }
        } else {
            EXPECT_NE(chosen, single);
            EXPECT_EQ(Inflate(ConcatIdat(chosen)), Inflate(ConcatIdat(single)));
        }
    }
}

TEST(PngWriterThreads, PiecesMakeOneValidStreamAtEveryLevel) {
    struct Case {
        const char* name;
        int w, h;
        Encoding encoding;
        DeflateWork work;
    } cases[] = {
        // Over the threshold with the default pieces; Sub alone takes the fast row path.
        {"default pieces",
         700,
         300,
         {},
         [] {
             DeflateWork w;
             w.threads = 3;
             return w;
         }()},
        // The 32 KB before a piece reaches back over several pieces.
        {"adaptive, small pieces", 250, 120, {.filters = 0x1f}, Pieces(2000)},
        // A piece a row: every pass start opens a piece.
        {"Adam7, a row a piece", 61, 37, {.filters = 0x1f, .interlace = 1}, Pieces(1)},
        {"one pixel wide", 1, 3000, {.filters = 0x1f}, Pieces(1000, 2)},
        {"larger chunks", 400, 200, {.filters = 0x1e, .chunkLimit = 100000}, Pieces(30000, 2)},
    };
    for (const Case& c : cases) {
        const Picture p = Gradient(c.w, c.h, unsigned(c.w));
        for (int level = 0; level <= 9; ++level) {
            SCOPED_TRACE(testing::Message() << c.name << " level " << level);
            Encoding e = c.encoding;
            e.level = level;
            const Bytes file = WriteWith(p, c.work, e), single = WriteWith(p, OneStream(), e);
            ASSERT_NE(file, single); // pieces were made

            const Bytes z = ConcatIdat(file), singleZ = ConcatIdat(single);
            // zlib's own header for the level, and the same filtered rows.
            EXPECT_EQ(z[0], singleZ[0]);
            EXPECT_EQ(z[1], singleZ[1]);
            EXPECT_EQ(Inflate(z), Inflate(singleZ));
            std::vector<std::size_t> sizes;
            for (const auto& chunk : SplitChunks(file)) {
                EXPECT_TRUE(chunk.crcOk) << chunk.type;
                if (chunk.type == "IDAT") sizes.push_back(chunk.payload.size());
            }
            for (std::size_t i = 0; i + 1 < sizes.size(); ++i)
                EXPECT_EQ(sizes[i], std::size_t(c.encoding.chunkLimit));

            ExpectSamePicture(ReadPngPicture(file.data(), file.size()), p);
            LibpngImage ref;
            ASSERT_TRUE(ReadWithLibpng(file, ref));
            for (int y = 0; y < p.height(); ++y)
                for (int x = 0; x < p.width(); ++x) {
                    const std::uint8_t* q = &ref.rows[std::size_t(y)][std::size_t(x) * 3];
                    ASSERT_EQ(Picture::rgb(q[0], q[1], q[2]), p.pixel(x, y)) << x << "," << y;
                }
        }
    }
}

TEST(PngWriterThreads, PiecesCostAlmostNothingInSize) {
    // A tile of 8 random rows repeated: one stream codes it once and then
    // refers back; a piece that did not start from the rows before it would
    // code it again, and the file would grow many times over.
    Picture tiled(1000, 400);
    const Picture tile = RandomPicture(1000, 8, 9);
    for (int y = 0; y < tiled.height(); ++y)
        for (int x = 0; x < tiled.width(); ++x) tiled.setPixel(x, y, tile.pixel(x, y % 8));
    struct Case {
        const char* name;
        Picture picture;
        DeflateWork work;
        double allowed; // size / the single stream's
    } cases[] = {
        {"repeated tile", tiled, Pieces(64 << 10), 1.05},
        {"gradient, default pieces", Gradient(1200, 700, 3),
         [] {
             DeflateWork w;
             w.threads = 2;
             return w;
         }(),
         1.01},
    };
    for (const Case& c : cases) {
        for (int level : {1, 6, 9}) {
            const Encoding e{.level = level};
            const double size = double(WriteWith(c.picture, c.work, e).size()),
                         single = double(WriteWith(c.picture, OneStream(), e).size());
            EXPECT_LE(size / single, c.allowed) << c.name << " level " << level;
        }
    }
}

namespace {

// zlib memory that counts the streams opened (deflateInit2 takes five blocks)
// and the most threads the process ran while they were.
struct CountedMemory {
    std::atomic<int> blocks{0};
    std::atomic<std::size_t> peakThreads{0};
};
voidpf CountedAlloc(voidpf opaque, uInt items, uInt size) {
    auto* m = static_cast<CountedMemory*>(opaque);
    ++m->blocks;
    const std::size_t running = RunningThreads();
    std::size_t peak = m->peakThreads.load();
    while (peak < running && !m->peakThreads.compare_exchange_weak(peak, running)) {
    }
    return std::calloc(items, size);
}
void CountedFree(voidpf, voidpf address) {
    std::free(address);
}

} // namespace

// However many threads are asked for (a machine of many cores), the writer
// takes no more workers than kMaxDeflateThreads and cuts no piece under
// kMinDeflatePiece: a picture just over the threshold is four pieces, not one
// a core each priming a 32 KB window for a few KB of its own.
TEST(PngWriterThreads, FewWorkersAndNoSmallPiecesOnManyCores) {
    struct Case {
        int w, h, level;
        unsigned threads;
        int streams;      // deflate streams opened: the pieces, or 1
        unsigned workers; // threads beside this one, at most
    } cases[] = {
        // 600,400 bytes of filtered rows: four pieces of kMinDeflatePiece or more.
        {500, 400, 6, 1, 1, 0},
        {500, 400, 6, 2, 4, 2},
        {500, 400, 6, 3, 4, 3},
        {500, 400, 6, 8, 4, 4},
        {500, 400, 6, 64, 4, 4},
        // 5.8 MB: four pieces a worker, and the workers capped.
        {1600, 1200, 1, 64, 4 * int(kMaxDeflateThreads), kMaxDeflateThreads},
    };
    ASSERT_LT(600400 / kMinDeflatePiece, 5u);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << ", " << c.threads << " threads");
        const Picture p = Gradient(c.w, c.h, unsigned(c.h));
        const Encoding e{.level = c.level};
        const Bytes single = WriteWith(p, OneStream(), e);
        const std::size_t before = RunningThreads();
        CountedMemory memory;
        DeflateWork work;
        work.threads = c.threads;
        work.zalloc = CountedAlloc;
        work.zfree = CountedFree;
        work.opaque = &memory;
        const Bytes file = WriteWith(p, work, e);
        EXPECT_EQ(memory.blocks / 5, c.streams);
        EXPECT_LE(memory.peakThreads - before, c.workers);
        // One stream is the single stream's file; pieces cost almost nothing.
        if (c.streams == 1) {
            EXPECT_TRUE(file == single);
        }
        EXPECT_LE(double(file.size()) / double(single.size()), 1.01);
        LibpngImage ref;
        ASSERT_TRUE(ReadWithLibpng(file, ref));
        ASSERT_EQ(ref.width, std::uint32_t(c.w));
        ASSERT_EQ(ref.height, std::uint32_t(c.h));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const std::uint8_t* q = &ref.rows[std::size_t(y)][std::size_t(x) * 3];
                ASSERT_EQ(Picture::rgb(q[0], q[1], q[2]), p.pixel(x, y)) << x << "," << y;
            }
    }
}

// Saving takes a thread for each CPU the process may run on, not for each of
// the machine's cores: held to one CPU, it writes the single stream.
TEST(PngWriterThreads, DefaultThreadsFollowTheCpusThisProcessMayUse) {
    const Picture p = Gradient(700, 300, 2); // over the threshold
    const Bytes single = WriteWith(p, OneStream());
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int cpu = 0;
    while (!CPU_ISSET(cpu, &allowed)) ++cpu;
    Bytes file;
    unsigned threads = 0;
    bool held = false;
    // Affinity is a thread's own: this one, and the workers it starts.
    std::thread one([&] {
        cpu_set_t single_cpu;
        CPU_ZERO(&single_cpu);
        CPU_SET(cpu, &single_cpu);
        held = sched_setaffinity(0, sizeof single_cpu, &single_cpu) == 0;
        threads = DefaultDeflateThreads();
        file = WriteWith(p, DeflateWork{});
    });
    one.join();
    ASSERT_TRUE(held);
    EXPECT_EQ(threads, 1u);
    EXPECT_TRUE(file == single) << "not the single stream";
}

namespace {

// zlib memory that runs out after `left` allocations.
struct ScarceMemory {
    std::atomic<int> left;
};
voidpf ScarceAlloc(voidpf opaque, uInt items, uInt size) {
    auto* m = static_cast<ScarceMemory*>(opaque);
    return m->left.fetch_sub(1) > 0 ? std::calloc(items, size) : Z_NULL;
}
void ScarceFree(voidpf, voidpf address) {
    std::free(address);
}

// Takes bytes until `capacity`, then refuses like a full disk.
class FullDisk final : public ByteSink {
public:
    explicit FullDisk(std::size_t capacity) : capacity_(capacity) {}
    void write(const void*, std::size_t size) override {
        if (size > capacity_) throw EWriteError("disk full");
        capacity_ -= size;
    }

private:
    std::size_t capacity_;
};

} // namespace

TEST(PngWriterThreads, FailuresReachTheCallerWithNoThreadLeft) {
    const Picture p = Gradient(500, 300, 4);
    TPNGObject png;
    png.AssignFromBitmap(std::make_shared<const Picture>(p), false, 0);
    const std::size_t before = RunningThreads();

    // deflateInit2 takes five blocks: 0 fails the first stream, 60 a later
    // piece while others wait for room to be written.
    const struct {
        DeflateWork work;
        int allocations;
    } scarce[] = {{OneStream(), 0}, {Pieces(4000), 0}, {Pieces(4000), 60}};
    for (const auto& c : scarce) {
        SCOPED_TRACE(testing::Message()
                     << c.allocations << " allocations, threads " << c.work.threads);
        ScarceMemory memory{c.allocations};
        DeflateWork work = c.work;
        work.zalloc = ScarceAlloc;
        work.zfree = ScarceFree;
        work.opaque = &memory;
        VectorSink sink;
        EXPECT_THROW(SavePngWith(png, sink, work), EPNGZLIBError);
        EXPECT_EQ(RunningThreads(), before);
    }

    // The sink refuses in the first IDAT chunk and in the middle of the data.
    for (std::size_t capacity : {std::size_t(40), std::size_t(150000)}) {
        FullDisk sink(capacity);
        EXPECT_THROW(SavePngWith(png, sink, Pieces(4000)), EWriteError) << capacity;
        EXPECT_EQ(RunningThreads(), before);
    }
}
