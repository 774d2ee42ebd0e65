#pragma once
// What every section of the bench shares: options, timing, the result table
// and the photo-like test picture.

#include "formats/ByteSink.h"
#include "formats/Picture.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct Options {
    int runs = 7; // timed runs per operation (ours and peer alternate)
    int width = 4000, height = 3000;
    int bigSelection = 20000; // side of the large picture of the selection step
    int cutRuns = 5;
    int soakCycles = 1000;
    bool quick = false;
    bool wall = false;             // wall-clock time instead of this thread's CPU time
    std::vector<std::string> only; // sections to run; empty: all
    std::string cutTool;           // quorvel-cut; default beside this program
    std::string workDir;           // scratch files
    bool wants(const std::string& section) const;
};

const Options& options();

// Median of a list of milliseconds.
double Median(std::vector<double> v);

// Milliseconds of this thread's CPU time (user and system), which a busy
// machine disturbs far less than the wall clock; wall-clock time with --wall.
// Work spread over threads is always timed by the wall clock (Clock::Wall):
// this thread's CPU time cannot see the workers.
enum class Clock { Chosen, Wall };
double NowMs(Clock clock = Clock::Chosen);

template <class F> double TimeMs(F&& f, Clock clock = Clock::Chosen) {
    const double t0 = NowMs(clock);
    f();
    return NowMs(clock) - t0;
}

// Runs ours and the peer alternately (so a change of machine load hits both)
// and gives the two medians in milliseconds.
template <class A, class B>
std::pair<double, double> MedianPair(int runs, A&& ours, B&& peer, Clock clock = Clock::Chosen) {
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
        a.push_back(TimeMs(ours, clock));
        b.push_back(TimeMs(peer, clock));
    }
    return {Median(a), Median(b)};
}

template <class F> double MedianOf(int runs, F&& f) {
    std::vector<double> v;
    for (int i = 0; i < runs; ++i) v.push_back(TimeMs(f));
    return Median(v);
}

// One line of the table. A missing `ours` or `peer` prints as "-"; a missing
// budget means the line is reported without a verdict.
struct Row {
    std::string operation;
    std::optional<double> ours, peer;
    std::optional<double> budget;
    std::string note;
};

void Section(const std::string& title);
void Report(const Row& row);
void Note(const std::string& text);
// Lines over budget so far, for the summary at the end.
const std::vector<std::string>& OverBudget();
// A budget outside the table missed, for that summary.
void AddOverBudget(const std::string& what);

// The photo-like picture: smooth gradients, grain and hard-edged shapes, the
// same on every run.
quorvel::Picture MakePhoto(int width, int height);
// A smooth alpha plane for the RGBA files: opaque, partly and fully
// transparent regions.
std::vector<std::uint8_t> MakeAlpha(int width, int height);

// Deterministic pseudo-random numbers.
struct Rng {
    std::uint64_t s;
    explicit Rng(std::uint64_t seed) : s(seed * 0x9e3779b97f4a7c15ull + 1) {}
    std::uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return std::uint32_t(s >> 16);
    }
};

// A ByteSink with room made in advance, so growth of the vector is not timed.
struct ReservedSink final : quorvel::ByteSink {
    explicit ReservedSink(std::size_t capacity) { bytes.reserve(capacity); }
    void write(const void* data, std::size_t size) override {
        auto p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    std::vector<std::uint8_t> bytes;
};

// Gives a fresh peer output buffer the same huge-page advice the working
// picture takes, so that both sides pay the same for first touching their
// memory and the figures compare the decoders.
void AdviseHugePages(void* data, std::size_t bytes);
template <class T> void FreshBuffer(std::vector<T>& v, std::size_t count) {
    std::vector<T>().swap(v);
    v.reserve(count);
    AdviseHugePages(v.data(), count * sizeof(T));
    v.resize(count);
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Keeps the optimiser from dropping a result.
void Consume(const void* p, std::size_t n);

// Sections.
void RunPng();
void RunGif();
void RunJpeg();
void RunBmp();
void RunSelection();
void RunView(); // the zoomed view's pyramid of reductions
// The work area's repaint at a zoom, when the bench is built with the windows.
void RunViewRepaint();
void RunSave();
void RunCut();
void RunCutVips(); // quorvel-cut against vips crop, wall clock
void RunJpegCut(); // quorvel-cut's lossless JPEG cut against jpegtran -crop, wall clock
void RunBatch();   // quorvel-cut --batch against a process a box, wall clock
void RunMemory();
void RunWebp();
void RunHeif();
void RunTiff();
void RunSoak(); // the main window, when the bench is built with the windows

// Files the sections share, made once on first use.
const std::vector<std::uint8_t>& PhotoPngRgb(); // libpng, default filters
const quorvel::Picture& Photo();

} // namespace bench
