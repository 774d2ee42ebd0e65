// quorvel-bench: our readers and writers against libpng, giflib and
// libjpeg-turbo, timed in one process on the same inputs.

#include "Harness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace bench {

namespace {
// Runs the benchmark sections named on the command line, each timing our code against a peer, and
// prints them as one table with a closing summary. main parses the options into the shared
// g_options, sets the quick sizes and the cut tool's path, and makes a temporary working folder.
// It then calls each wanted section in a fixed order, catching its exceptions so that a failure
// only sets the exit status. Sections time with NowMs, reduce runs with Median and print through
// Section, Report and Note. Photo builds the shared picture on its first call from the options as
// they stand then, so the options are final before any section runs.
Options g_options;
// Each over-budget line in the order met, from Report and AddOverBudget; the summary reads it
// through OverBudget.
std::vector<std::string> g_over;

constexpr const char* kUsage =
    "usage: quorvel-bench [--quick] [--wall] [--runs N] [--only SECTION[,SECTION...]] [--cut-tool "
    "PATH]\n"
    "                     [--soak-cycles N]\n"
    "Sections: png (or pngdec, pngenc; pngthreads is the threaded writer alone) gif jpeg bmp webp "
    "heif tiff selection view save cut vips jpegcut batch memory soak\n"
    "(default: all).\n"
    "  --quick     3 runs, a 2000 x 1500 picture and a 10000 x 10000 selection picture\n"
    "  --wall      time by the wall clock instead of CPU time (processes: their CPU time;\n"
    "              work on worker threads is always timed by the wall clock)\n"
    "  --runs N    timed runs per operation (default 7); the median is printed\n"
    "  --cut-tool  the quorvel-cut to time (default: ../bin/quorvel-cut beside this program)\n"
    "  --soak-cycles N  cycles of the soak (default 1000, more than 75)\n";

// Formats one optional double with a printf form, or "-" when empty; snprintf cuts anything past
// 31 characters.
std::string Fmt(std::optional<double> v, const char* form) {
    if (!v) return "-";
    char b[32];
    std::snprintf(b, sizeof b, form, *v);
    return b;
}
} // namespace

// "png" counts as wanted when any of its parts is named: with only = {"pngenc"}, wants("png") is
// true. An empty list wants every section.
bool Options::wants(const std::string& section) const {
    if (section == "png" && (wants("pngdec") || wants("pngenc") || wants("pngthreads")))
        return true;
    return only.empty() || std::find(only.begin(), only.end(), section) != only.end();
}

const Options& options() {
    return g_options;
}

double NowMs(Clock clock) {
    timespec ts{};
    // The wall clock when --wall is given or the caller asks for it; otherwise the calling
    // thread's own CPU time.
    const bool wall = g_options.wall || clock == Clock::Wall;
    clock_gettime(wall ? CLOCK_MONOTONIC : CLOCK_THREAD_CPUTIME_ID, &ts);
    // In milliseconds: 2 s and 500000000 ns give 2500.
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Takes the vector by value so sorting leaves the caller's order alone; an empty one gives 0. With
// an even count it averages the middle pair: {4,1,3,2} sorts to 1 2 3 4, giving 2.5.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Section(const std::string& title) {
    std::printf("\n== %s\n", title.c_str());
    // Same widths as Report's rows, so the columns line up.
    std::printf("%-46s %10s %10s %7s %7s  %s\n", "operation", "ours ms", "peer ms", "ratio",
                "budget", "verdict");
    std::fflush(stdout);
}

void Report(const Row& r) {
    std::optional<double> ratio;
    // A ratio only when both times exist and the peer's is positive: ours 12.0 and peer 10.0 give
    // 1.20.
    if (r.ours && r.peer && *r.peer > 0) ratio = *r.ours / *r.peer;
    std::string verdict;
    // Judged only with both a budget and a ratio. A ratio equal to the budget passes. A ratio of
    // 1.20 against 1.10 prints OVER and records "name (1.20 > 1.10)" for the summary.
    if (r.budget && ratio) {
        verdict = *ratio <= *r.budget ? "OK" : "OVER";
        if (*ratio > *r.budget)
            g_over.push_back(r.operation + " (" + Fmt(ratio, "%.2f") + " > " +
                             Fmt(r.budget, "%.2f") + ")");
    }
    std::string tail = verdict;
    if (!r.note.empty()) tail += (tail.empty() ? "" : "  ") + r.note;
    std::printf("%-46s %10s %10s %7s %7s  %s\n", r.operation.c_str(), Fmt(r.ours, "%.1f").c_str(),
                Fmt(r.peer, "%.1f").c_str(), Fmt(ratio, "%.2f").c_str(),
                r.budget ? Fmt(r.budget, "%.2f").c_str() : "-", tail.c_str());
    std::fflush(stdout);
}

void Note(const std::string& text) {
    std::printf("   %s\n", text.c_str());
    std::fflush(stdout);
}

#ifndef QUORVEL_BENCH_HAVE_WINDOWS
// Built without the windows, this prints the section heading and a note instead of a time.
void RunViewRepaint() {
    std::printf("\n== View: repaint\n");
    Note("not measured: this bench was built without the windows");
}

void RunSoak() {
    // Asked for by name, its absence must not pass unnoticed.
    if (!g_options.only.empty())
        throw std::runtime_error("the soak needs the windows: this bench was built without them");
    // Reached only when --only is empty, because main runs just the wanted sections; a named soak
    // throws above and counts as a failed section.
    std::printf("\n== Soak\n");
    Note("not measured: this bench was built without the windows");
}
#endif

const std::vector<std::string>& OverBudget() {
    return g_over;
}

void AddOverBudget(const std::string& what) {
    g_over.push_back(what);
}

// Reads one byte from the buffer's middle into a volatile sink, so the work that filled the buffer
// has an observable use. A size of zero reads nothing.
void Consume(const void* p, std::size_t n) {
    static volatile std::uint8_t sink;
    if (n) sink = sink + static_cast<const std::uint8_t*>(p)[n / 2];
}

void AdviseHugePages(void* data, std::size_t bytes) {
    // Huge pages are 2 MiB here, and buffers under 8 MiB get no advice.
    constexpr std::size_t kHuge = std::size_t(2) << 20;
    if (bytes < 4 * kHuge) return;
    // Rounds the start up and the end down, so only whole huge pages inside the buffer are
    // advised. Data at 1 MiB with 10 MiB gives 2 MiB to 10 MiB, an 8 MiB span.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    // The extra parentheses keep this from parsing as a function declaration; an empty file gives
    // an empty vector.
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(f)), {});
}

void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Checked after writing, so a failed open and a failed write both throw.
    if (!f) throw std::runtime_error("cannot write " + path);
}

// ---------------------------------------------------------------------------

quorvel::Picture MakePhoto(int width, int height) {
    quorvel::Picture p(width, height);
    // Low-frequency colour fields, a few hard-edged shapes with their own
    // shading, and grain: compresses like a photograph, not like a test card.
    struct Shape {
        int kind, x0, y0, x1, y1;
        float r, g, b, slope;
    };
    // A fixed seed gives the same picture for every run and process, so ours and the peer work on
    // identical pixels.
    Rng rng(42);
    std::vector<Shape> shapes;
    for (int i = 0; i < 40; ++i) {
        Shape s;
        s.kind = int(rng.next() % 2);
        s.x0 = int(rng.next() % unsigned(width));
        s.y0 = int(rng.next() % unsigned(height));
        // At least 8 pixels across and up to a quarter of the picture more. A shape may run past
        // the edge, but only pixels inside are visited.
        s.x1 = s.x0 + int(rng.next() % unsigned(width / 4 + 1)) + 8;
        s.y1 = s.y0 + int(rng.next() % unsigned(height / 4 + 1)) + 8;
        s.r = float(rng.next() % 256), s.g = float(rng.next() % 256), s.b = float(rng.next() % 256);
        s.slope = float(int(rng.next() % 200) - 100) / float(width);
        shapes.push_back(s);
    }
    const float fx = 6.2831853f / float(width), fy = 6.2831853f / float(height);
    const std::size_t w = static_cast<std::size_t>(width);
    // The horizontal waves depend only on x, so they are computed once per column; the vertical
    // ones once per row below.
    std::vector<float> sx1(w), sx2(w), sx3(w);
    for (int x = 0; x < width; ++x) {
        sx1[std::size_t(x)] = std::sin(fx * float(x) * 0.7f);
        sx2[std::size_t(x)] = std::cos(fx * float(x) * 1.3f + 1.0f);
        sx3[std::size_t(x)] = std::sin(fx * float(x) * 2.1f + 2.0f);
    }
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = p.row(y);
        const float cy1 = std::cos(fy * float(y) * 0.9f),
                    cy2 = std::sin(fy * float(y) * 1.7f + 0.5f);
        const float cy3 = std::cos(fy * float(y) * 0.4f + 1.5f);
        for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(x);
            float r = 128 + 70 * sx1[i] * cy1 + 30 * sx3[i];
            float g = 120 + 60 * sx2[i] * cy2 + 25 * cy3;
            float b = 110 + 80 * sx1[i] * cy3 - 20 * sx2[i];
            // Each later covering shape overwrites the colour, so the last one drawn lies on top.
            // The ellipse test uses the distance from the centre scaled by the half-axes.
            for (const Shape& s : shapes) {
                if (x < s.x0 || x >= s.x1 || y < s.y0 || y >= s.y1) continue;
                if (s.kind == 1) { // ellipse
                    const float cx = float(s.x0 + s.x1) / 2, ccy = float(s.y0 + s.y1) / 2;
                    const float ax = float(s.x1 - s.x0) / 2, ay = float(s.y1 - s.y0) / 2;
                    const float dx = (float(x) - cx) / ax, dy = (float(y) - ccy) / ay;
                    if (dx * dx + dy * dy > 1) continue;
                }
                const float shade = 1 + s.slope * float(x - s.x0);
                r = s.r * shade, g = s.g * shade, b = s.b * shade;
            }
            // Grain: a triangle-shaped distribution of about +-6 levels.
            const std::uint32_t n = rng.next();
            // Two 3-bit values sum to 0..14; minus 7 gives -7..+7, peaked at 0. Each channel takes
            // its own bits of one draw.
            const int nr = int(n & 7) + int((n >> 3) & 7) - 7;
            const int ng = int((n >> 6) & 7) + int((n >> 9) & 7) - 7;
            const int nb = int((n >> 12) & 7) + int((n >> 15) & 7) - 7;
            // Truncates toward zero, then clamps to 0..255, which also absorbs shades that
            // overshoot.
            auto clamp = [](float v, int noise) {
                const int c = int(v) + noise;
                return std::uint8_t(c < 0 ? 0 : c > 255 ? 255 : c);
            };
            row[x] = quorvel::Picture::rgb(clamp(r, nr), clamp(g, ng), clamp(b, nb));
        }
    }
    return p;
}

std::vector<std::uint8_t> MakeAlpha(int width, int height) {
    std::vector<std::uint8_t> a(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Left third opaque, a ramp in the middle, a transparent band.
            int v = x < width / 3 ? 255 : 255 - (x - width / 3) * 255 / (width / 2 + 1);
            // A fully transparent band between 3/4 and 7/8 of the height, both ends exclusive.
            if (y > height * 3 / 4 && y < height * 7 / 8) v = 0;
            a[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                std::uint8_t(std::clamp(v, 0, 255));
        }
    return a;
}

const quorvel::Picture& Photo() {
    // Built once on first use at the current option size; later calls return the same picture.
    static const quorvel::Picture p = MakePhoto(g_options.width, g_options.height);
    return p;
}

} // namespace bench

int main(int argc, char** argv) {
    using namespace bench;
    Options& o = g_options;
    bool runsGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // Takes the next argument as the option's value; with none left, prints usage and exits 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fputs(kUsage, stderr);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--quick") {
            o.quick = true;
        } else if (a == "--wall") {
            o.wall = true;
        } else if (a == "--runs") {
            // A value below 1 or one that doesn't parse becomes 1.
            o.runs = std::max(1, std::atoi(value().c_str()));
            runsGiven = true;
        } else if (a == "--only") {
            std::string v = value();
            // Splits at commas and skips empty pieces: "png,,gif," gives png and gif. Running to p
            // equal to the size takes the last piece.
            for (std::size_t p = 0; p <= v.size();) {
                std::size_t c = v.find(',', p);
                if (c == std::string::npos) c = v.size();
                if (c > p) o.only.push_back(v.substr(p, c - p));
                p = c + 1;
            }
        } else if (a == "--soak-cycles") {
            // Not checked here; RunSoak rejects 75 or fewer.
            o.soakCycles = std::atoi(value().c_str());
        } else if (a == "--cut-tool") {
            o.cutTool = value();
        } else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    // Applied after parsing, so flag order doesn't matter and an explicit --runs wins over the
    // quick 3.
    if (o.quick) {
        if (!runsGiven) o.runs = 3;
        o.width = 2000, o.height = 1500, o.bigSelection = 10000, o.cutRuns = 3;
    }
    if (o.cutTool.empty()) {
        char self[4096];
        // The running program's path, or argv[0] when readlink fails. With no '/' in it, substr
        // keeps the whole string.
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string dir = n > 0 ? std::string(self, std::size_t(n)) : std::string(argv[0]);
        dir = dir.substr(0, dir.rfind('/'));
        o.cutTool = dir + "/../bin/quorvel-cut";
    }
    // mkdtemp fills in the X's in place; sections work in this folder, which is removed at the
    // end.
    char tmpl[] = "/tmp/quorvel-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    o.workDir = tmpl;

    std::printf("quorvel-bench: %d x %d picture, median of %d runs (ours and peer alternate), %s\n",
                o.width, o.height, o.runs, o.wall ? "wall-clock time" : "CPU time");
    std::printf("ratio = ours / peer; budget is the largest ratio allowed; '-' = reported only\n");
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("load average at start: %.2f %.2f %.2f on %ld cores\n", load[0], load[1],
                    load[2], sysconf(_SC_NPROCESSORS_ONLN));
    std::fflush(stdout);

    int status = 0;
    // Skips unwanted sections. A throwing section prints its message and sets status 1, and the
    // later sections still run.
    auto run = [&](const char* name, void (*fn)()) {
        if (!o.wants(name)) return;
        try {
            fn();
        } catch (const std::exception& e) {
            std::printf("   section %s failed: %s\n", name, e.what());
            status = 1;
        }
    };
    // Memory first: the children are forked while this process is still small.
    run("memory", RunMemory);
    run("png", RunPng);
    run("gif", RunGif);
    run("jpeg", RunJpeg);
    run("bmp", RunBmp);
    run("webp", RunWebp);
    run("heif", RunHeif);
    run("tiff", RunTiff);
    run("selection", RunSelection);
    run("view", RunView);
    run("save", RunSave);
    run("cut", RunCut);
    run("vips", RunCutVips);
    run("jpegcut", RunJpegCut);
    run("batch", RunBatch);
    // Last: it starts the windows, which the sections above do without.
    run("soak", RunSoak);

    std::printf("\n== Summary\n");
    if (OverBudget().empty()) std::printf("every budgeted line is within its budget\n");
    for (const auto& s : OverBudget()) std::printf("OVER: %s\n", s.c_str());
    if (getloadavg(load, 3) == 3)
        std::printf("load average at end: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    std::string cleanup = "rm -rf '" + o.workDir + "'";
    if (std::system(cleanup.c_str()) != 0) std::printf("could not remove %s\n", o.workDir.c_str());
    // Nonzero only when a section threw; over-budget lines alone leave it 0.
    return status;
}
