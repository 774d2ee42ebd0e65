// The program's own paths: a selection drag step on a small and a huge
// picture, saving a selection, quorvel-cut as a whole process against
// ImageMagick, vips and (its lossless JPEG cut) jpegtran, and the peak memory
// of each reader.

#include "Harness.h"
#include "Peers.h"

#include "batch/BatchRun.h"

#include "formats/BmpCodec.h"
#include "formats/FileIO.h"
#include "formats/JpegCodec.h"
#include "formats/PNG_Image.h"
#include "formats/RxGIF.h"
#include "selection/Magnifier.h"
#include "selection/Selection.h"

#if __has_include("formats/SelectionBlock.h")
#include "formats/IccFromCodePoints.h"
#include "formats/MetadataEmbed.h"
#include "formats/PictureFormats.h"
#include "formats/SelectionBlock.h"
// Defined only when formats/SelectionBlock.h is present. It enables RunSave and the memory lines
// for the other formats, which need the headers included with it and Exiv2.
#define QUORVEL_BENCH_HAVE_SAVE 1
#include <exiv2/exiv2.hpp>
#endif

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>

// The process's environment, which posix_spawnp hands to every child.
extern char** environ;

namespace bench {

namespace {

// One selection drag, `steps` pointer moves: each erases the frame, moves the
// corner and draws the frame again.
double DragSteps(quorvel::Picture& pic, int steps) {
    quorvel::Selection sel;
    // The drag starts at 100,100 and every move ends within 700..749 by 600..636. The small and
    // huge pictures therefore see the same pointer path, and it stays inside 1000 x 1000.
    sel.ImageMouseDown(pic, quorvel::MouseButton::Left, 100, 100);
    return TimeMs([&] {
        for (int i = 0; i < steps; ++i) {
            auto out = sel.ImageMouseMove(pic, 700 + i % 50, 600 + i % 37);
            Consume(&out.repaint, 1);
        }
    });
}

// The magnifier following the pointer: `steps` views of 256 x 256 at 8x, each
// around another pixel of the picture (its edges included).
double MagnifierSteps(const quorvel::Picture& pic, int steps) {
    quorvel::Picture view(256, 256);
    const quorvel::MagnifierColours colours{0xffc0c0c0u, 0xff808080u, 0xffff0000u};
    return TimeMs([&] {
        for (int i = 0; i < steps; ++i) {
            // Taking the centres modulo the width and height keeps every one of them on a pixel of
            // the picture.
            quorvel::RenderMagnified(pic, (i * 7919) % pic.width(), (i * 104729) % pic.height(), 8,
                                     view, colours);
            Consume(view.data(), 1);
        }
    });
}

// Runs a command, its output thrown away; the exit status, or -1. `ms` gets
// the child's CPU time (user and system), or the wall-clock time with --wall.
int RunProcess(const std::vector<std::string>& args, double* ms = nullptr, bool wall = false) {
    std::vector<char*> argv;
    // The pointers point into args, which outlives the spawn; argv ends with the null that
    // posix_spawnp needs.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child's stdout (1) and stderr (2) both go to /dev/null.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const double t0 = NowMs();
    const auto wallStart = std::chrono::steady_clock::now();
    // posix_spawnp searches PATH when argv[0] has no slash.
    const int r = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // A spawn failure, a failed wait or a child killed by a signal all give -1. Callers OR
    // statuses together, so -1 shows as nonzero.
    if (r != 0) return -1;
    int status = 0;
    rusage ru{};
    // wait4 fills ru with the child's own resource use, including its CPU times.
    if (wait4(pid, &status, 0, &ru) != pid) return -1;
    if (ms) {
        auto tv = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
        // wall = true takes the steady clock; otherwise --wall takes NowMs. By default it is the
        // child's user plus system time, so 120 ms user and 30 ms system give 150.
        if (wall)
            *ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                            wallStart)
                      .count();
        else
            *ms = options().wall ? NowMs() - t0 : tv(ru.ru_utime) + tv(ru.ru_stime);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Executable(const std::string& path) {
    return access(path.c_str(), X_OK) == 0;
}

// The program's path through $PATH, or "".
std::string FindProgram(const std::string& name) {
    // An unset PATH falls back to /usr/bin:/bin. Empty entries are skipped, and the first
    // directory holding an executable of that name wins.
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && Executable(dir + "/" + name)) return dir + "/" + name;
    return "";
}

// Finds the line of /proc/self/status that starts with field, such as "VmRSS:", and returns its
// number, which that file gives in kB. It returns -1 when the field is missing. n + 1 skips the
// field and one character, and atol skips the remaining spaces.
long StatusKb(const char* field) {
    std::ifstream f("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(f, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
    return -1;
}

// The peak resident memory `fn` adds, measured in a forked child: the peak is
// reset to what the child holds on entry, then read after fn. In kB, or -1.
long PeakExtraKb(const std::function<void()>& fn) {
    int fds[2];
    // The child sends its figure back through the pipe, so fn's allocations never touch the
    // parent.
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Large blocks come fresh from the system, as in a new process, not
        // from memory the parent freed.
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        malloc_trim(0);
        long result = -1;
        {
            // Writing to clear_refs restarts VmHWM from the present resident size, which is the
            // same figure `before` reads next.
            std::ofstream clear("/proc/self/clear_refs");
            clear << "5";
        }
        const long before = StatusKb("VmRSS:");
        // An exception in fn leaves result at -1.
        try {
            fn();
            const long peak = StatusKb("VmHWM:");
            if (before >= 0 && peak >= 0) result = peak - before;
        } catch (...) {
        }
        // _exit skips the atexit handlers and static destructors the child shares with the parent.
        // After a short write the parent sees -1.
        if (write(fds[1], &result, sizeof result) != sizeof result) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    long result = -1;
    // A failed fork, or a child that wrote nothing, gives -1.
    if (pid < 0 || read(fds[0], &result, sizeof result) != sizeof result) result = -1;
    close(fds[0]);
    // Reaps the child so that no zombie is left.
    if (pid > 0) waitpid(pid, nullptr, 0);
    return result;
}

} // namespace

// Microseconds a step: 25 ms over 1000 steps gives "25.00 us a step".
std::string PerStep(double ms, int steps) {
    char s[48];
    std::snprintf(s, sizeof s, "%.2f us a step", ms * 1000 / steps);
    return s;
}

void RunSelection() {
    const Options& o = options();
    const int steps = 1000;
    const int big = o.bigSelection;
    Section("Selection drag, " + std::to_string(steps) +
            " steps (erase, move, draw the frame); peer: the same on 1000 x 1000");
    // The one 1000 x 1000 picture serves as the peer side of both sections.
    quorvel::Picture small(1000, 1000);
    std::vector<double> a, b;
    {
        // The huge picture lives only inside this block, so it is freed before the magnifier's is
        // made.
        quorvel::Picture huge(big, big);
        // Huge and small alternate within each run, so that changes in load hit both alike.
        for (int i = 0; i < o.runs; ++i) {
            a.push_back(DragSteps(huge, steps));
            b.push_back(DragSteps(small, steps));
        }
    }
    Report({"drag steps on " + std::to_string(big) + " x " + std::to_string(big), Median(a),
            Median(b), 1.25, PerStep(Median(a), steps) + " vs " + PerStep(Median(b), steps)});

    Section("Magnifier, " + std::to_string(steps) +
            " views of 256 x 256 at 8x around the pointer; peer: the same on 1000 x 1000");
    a.clear();
    b.clear();
    {
        quorvel::Picture huge(big, big);
        for (int i = 0; i < o.runs; ++i) {
            a.push_back(MagnifierSteps(huge, steps));
            b.push_back(MagnifierSteps(small, steps));
        }
    }
    Report({"magnifier views on " + std::to_string(big) + " x " + std::to_string(big), Median(a),
            Median(b), 1.25, PerStep(Median(a), steps) + " vs " + PerStep(Median(b), steps)});
}

void RunSave() {
#ifdef QUORVEL_BENCH_HAVE_SAVE
    using namespace quorvel;
    const Options& o = options();
    const Picture& pic = Photo();
    Section("Saving a " + std::to_string(pic.width()) + " x " + std::to_string(pic.height()) +
            " selection: EncodeAndWrite vs the encoder to a plain file plus one copy of the block");
    // TRect corners are inclusive, so 0,0 to width-1,height-1 is the whole picture.
    const Picture block = CopySelectionBlock(pic, TRect{0, 0, pic.width() - 1, pic.height() - 1});
    std::vector<std::uint32_t> copy(std::size_t(pic.width()) * std::size_t(pic.height()));
    const tImageParams params = DefaultImageParams;
    for (PictureFormat f :
         {PictureFormat::Gif, PictureFormat::Jpeg, PictureFormat::Bmp, PictureFormat::Png}) {
        const std::string ours = o.workDir + "/save-ours" + SaveExtension(f);
        const std::string peer = o.workDir + "/save-peer" + SaveExtension(f);
        auto [a, b] = MedianPair(
            o.runs, [&] { EncodeAndWrite(block, f, params, ours); },
            [&] {
                // The peer copies the block's pixels once and then encodes to a plain file; this
                // is the "one copy" of the section title.
                std::memcpy(copy.data(), block.data(), copy.size() * 4);
                const int fd = ::open(peer.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0) throw std::runtime_error("cannot create " + peer);
                FileSink sink(fd);
                EncodePicture(block, f, params, sink);
                // The flush before close writes whatever the sink still holds.
                sink.flush();
                ::close(fd);
            },
            // PNG deflates on worker threads, which this thread's CPU time cannot see.
            f == PictureFormat::Png ? Clock::Wall : Clock::Chosen);
        // Both files are read back and compared byte for byte.
        const bool same = ReadWholeFile(ours) == ReadWholeFile(peer);
        Report({std::string("save as ") + FormatName(f), a, b, 1.0,
                std::string("same file: ") + (same ? "yes" : "NO")});
    }

    // The source's metadata as a camera's P3 photo brings it: a profile and an
    // Exif block with a thumbnail and GPS, cleaned and embedded on every save.
    PictureMetadata source;
    source.icc = IccFromCodePoints({12, 13, 1, true});
    {
        Exiv2::ExifData exif;
        exif["Exif.Image.Make"] = "Bench";
        exif["Exif.Image.Model"] = "Camera";
        exif["Exif.Image.Orientation"] = std::uint16_t(6);
        exif["Exif.Photo.DateTimeOriginal"] = "2024:05:06 07:08:09";
        exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
        exif["Exif.Thumbnail.Compression"] = std::uint16_t(6);
        Exiv2::ExifThumb(exif).setJpegThumbnail(std::vector<Exiv2::byte>(8000, 0x55).data(), 8000);
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
        source.exif.assign(blob.begin(), blob.end());
    }
    source.resolution = PictureResolution{300, 300, PictureResolution::Unit::Inch};
    Section("Saving the same selection with the source's profile, Exif and resolution vs without");
    for (PictureFormat f : {PictureFormat::Jpeg, PictureFormat::Png, PictureFormat::Webp}) {
        const std::string with = o.workDir + "/save-meta" + SaveExtension(f);
        const std::string without = o.workDir + "/save-plain" + SaveExtension(f);
        auto [a, b] = MedianPair(
            o.runs,
            [&] {
                // Preparing the metadata is inside the timed part, as it is on each save.
                const PictureMetadata ready = PrepareMetadataForSave(
                    source, f, block.width(), block.height(), MetadataSaveOptions{});
                EncodeAndWrite(block, f, params, with, {}, nullptr, &ready);
            },
            [&] { EncodeAndWrite(block, f, params, without); },
            f == PictureFormat::Png ? Clock::Wall : Clock::Chosen);
        // A signed difference, so a smaller file with metadata would show as a negative number.
        const auto extra =
            std::int64_t(ReadWholeFile(with).size()) - std::int64_t(ReadWholeFile(without).size());
        Report({std::string("save as ") + FormatName(f) + " with metadata", a, b, 1.05,
                std::to_string(extra) + " bytes more"});
    }
#else
    Section("Saving a selection");
    Note("not measured: formats/SelectionBlock.h is not in this tree yet");
#endif
}

void RunCut() {
    const Options& o = options();
    const std::string input = o.workDir + "/big.png";
    // The libpng RGB file, written to disk as both tools' input.
    WriteWholeFile(input, PhotoPngRgb());
    const quorvel::Picture& pic = Photo();
    Section("quorvel-cut of a 1000 x 800 block out of the " + std::to_string(pic.width()) + " x " +
            std::to_string(pic.height()) + " PNG, whole process (peer: convert -crop)");
    // --help must exit 0; a spawn failure gives -1 and skips the section.
    if (!Executable(o.cutTool) || RunProcess({o.cutTool, "--help"}) != 0) {
        Note("not measured: " + o.cutTool + " is missing or does not take a rectangle yet");
        return;
    }
    if (!Executable("/usr/bin/convert")) {
        Note("not measured: /usr/bin/convert is missing");
        return;
    }
    for (const char* ext : {"gif", "jpg", "bmp", "png"}) {
        const std::string ours = o.workDir + "/cut-ours." + ext,
                          peer = o.workDir + "/cut-peer." + ext;
        int ourStatus = 0, peerStatus = 0;
        std::vector<double> va, vb;
        for (int i = 0; i < o.cutRuns; ++i) {
            double ms = 0;
            // The rectangle's corners are inclusive: 100..1099 is 1000 columns and 100..899 is 800
            // rows, the same block as convert's 1000x800+100+100. Statuses are ORed over the runs,
            // so a single failure shows.
            ourStatus |= RunProcess({o.cutTool, "--rect", "100,100,1099,899", input, ours}, &ms);
            va.push_back(ms);
            peerStatus |= RunProcess(
                {"/usr/bin/convert", input, "-crop", "1000x800+100+100", "+repage", peer}, &ms);
            vb.push_back(ms);
        }
        const double a = Median(va), b = Median(vb);
        // Opening at the end makes tellg the file size, cut to whole kB; a file that cannot be
        // opened shows "?".
        auto kb = [](const std::string& path) {
            std::ifstream f(path, std::ios::binary | std::ios::ate);
            return f ? std::to_string(std::int64_t(f.tellg()) / 1024) : std::string("?");
        };
        std::string note = "exit " + std::to_string(ourStatus) + " / " +
                           std::to_string(peerStatus) + "; " + kb(ours) + " kB / " + kb(peer) +
                           " kB";
        Report({std::string("cut to .") + ext, a, b, 0.5, note});
    }
    Note("both run with their own defaults: quorvel-cut JPEG quality 100 and PNG level 6; "
         "convert JPEG quality 92, PNG as ImageMagick chooses; "
         "times are the child's CPU time, and convert may use more than one thread");
}

void RunCutVips() {
    const Options& o = options();
    const quorvel::Picture& pic = Photo();
    const std::string size = std::to_string(pic.width()) + " x " + std::to_string(pic.height());
    Section("quorvel-cut against vips crop: a 1000 x 800 block at 100,100 out of the " + size +
            " picture, whole process, wall clock");
    if (!Executable(o.cutTool)) {
        Note("not measured: " + o.cutTool + " is missing");
        return;
    }
    // vips is looked up in PATH, while convert above is taken from /usr/bin.
    const std::string vips = FindProgram("vips");
    if (vips.empty()) {
        Note("not measured: vips is not installed (it comes with libvips-tools)");
        return;
    }
    const std::string png = o.workDir + "/big.png", jpeg = o.workDir + "/big.jpg";
    WriteWholeFile(png, PhotoPngRgb());
    WriteWholeFile(jpeg, LibjpegEncode(pic, 90));
    struct Case {
        const char* operation;
        const std::string& input;
        const char* ext;
        const char* vipsOptions; // vips' save options, after the output's name
        std::optional<double> budget;
    };
    const Case cases[] = {
        {"PNG to .png (vips default)", png, "png", "", std::nullopt},
        {"PNG to .png (vips compression=6,filter=all)", png, "png", "[compression=6,filter=all]",
         0.7},
        {"PNG to .jpg (vips Q=100)", png, "jpg", "[Q=100]", 0.7},
        {"PNG to .jpg (vips Q=100, 4:2:0 as ours)", png, "jpg", "[Q=100,subsample-mode=on]",
         std::nullopt},
        {"PNG to .bmp (vips through ImageMagick)", png, "bmp", "", 0.7},
        {"PNG to .gif (vips gifsave)", png, "gif", "", 0.7},
        {"JPEG to .jpg (vips Q=100)", jpeg, "jpg", "[Q=100]", 0.7},
        {"JPEG to .png (vips compression=6,filter=all)", jpeg, "png", "[compression=6,filter=all]",
         0.7},
    };
    auto kb = [](const std::string& path) {
        std::ifstream f(path, std::ios::binary | std::ios::ate);
        return f ? std::to_string(std::int64_t(f.tellg()) / 1024) : std::string("?");
    };
    for (const Case& c : cases) {
        const std::string ours = o.workDir + "/vcut-ours." + c.ext,
                          peer = o.workDir + "/vcut-peer." + c.ext;
        int ourStatus = 0, peerStatus = 0;
        std::vector<double> va, vb;
        for (int i = 0; i < o.cutRuns; ++i) {
            double ms = 0;
            // The same inclusive rectangle as RunCut's, with quality and level passed explicitly.
            ourStatus |= RunProcess({o.cutTool, "--quality", "100", "--level", "6", "--rect",
                                     "100,100,1099,899", c.input, ours},
                                    &ms, true);
            va.push_back(ms);
            peerStatus |= RunProcess(
                {vips, "crop", c.input, peer + c.vipsOptions, "100", "100", "1000", "800"}, &ms,
                true);
            vb.push_back(ms);
        }
        Report({c.operation, Median(va), Median(vb), c.budget,
                "exit " + std::to_string(ourStatus) + " / " + std::to_string(peerStatus) + "; " +
                    kb(ours) + " kB / " + kb(peer) + " kB"});
    }
    Note("ours: --quality 100 (JPEG, 4:2:0) and --level 6 (PNG, Sub filter), as its defaults; vips "
         "writes JPEG 4:4:4 from Q=90 unless told otherwise, and has no BMP writer of its own "
         "(its ImageMagick saver writes 24-bit BMP); the JPEG source is libjpeg-turbo's quality "
         "90, baseline 4:2:0");
}

void RunJpegCut() {
    const Options& o = options();
    constexpr int Width = 6000, Height = 4000;
    const std::string geometry = "1000x800+96+96"; // on the 16-pixel grid of 4:2:0
    Section("quorvel-cut's lossless JPEG cut of a 1000 x 800 block at 96,96 out of a " +
            std::to_string(Width) + " x " + std::to_string(Height) +
            " JPEG, whole process, wall clock");
    if (!Executable(o.cutTool)) {
        Note("not measured: " + o.cutTool + " is missing");
        return;
    }
    const std::string jpegtran = FindProgram("jpegtran");
    if (jpegtran.empty()) {
        Note("not measured: jpegtran is not installed (libjpeg-turbo-progs)");
        return;
    }
    const std::string input = o.workDir + "/big-6000.jpg";
    // A 6000 x 4000 photo made for this section and encoded at quality 90.
    WriteWholeFile(input, LibjpegEncode(MakePhoto(Width, Height), 90));
    const std::string ours = o.workDir + "/jcut-lossless.jpg",
                      peer = o.workDir + "/jcut-jpegtran.jpg",
                      reencoded = o.workDir + "/jcut-reencoded.jpg";
    int ourStatus = 0, peerStatus = 0, reStatus = 0;
    std::vector<double> va, vb, vc;
    for (int i = 0; i < o.cutRuns; ++i) {
        double ms = 0;
        ourStatus |=
            RunProcess({o.cutTool, "--lossless", "--crop", geometry, input, ours}, &ms, true);
        va.push_back(ms);
        peerStatus |= RunProcess({jpegtran, "-crop", geometry, "-outfile", peer, input}, &ms, true);
        vb.push_back(ms);
        reStatus |= RunProcess(
            {o.cutTool, "--reencode", "--quality", "90", "--crop", geometry, input, reencoded}, &ms,
            true);
        vc.push_back(ms);
    }
    auto kb = [](const std::string& path) {
        std::ifstream f(path, std::ios::binary | std::ios::ate);
        return f ? std::to_string(std::int64_t(f.tellg()) / 1024) : std::string("?");
    };
    // The lossless cut must decode to jpegtran's pixels.
    auto decoded = [](const std::string& path) {
        const std::vector<std::uint8_t> bytes = ReadWholeFile(path);
        std::vector<std::uint32_t> pixels;
        // A missing file reads as no bytes and is not decoded.
        if (!bytes.empty()) LibjpegDecode(bytes.data(), bytes.size(), pixels);
        return pixels;
    };
    const std::vector<std::uint32_t> ourPixels = decoded(ours);
    // An empty decode counts as different, so two missing outputs cannot pass as equal.
    const bool same = !ourPixels.empty() && ourPixels == decoded(peer);
    Report({"lossless cut (peer: jpegtran -crop)", Median(va), Median(vb), 1.0,
            "exit " + std::to_string(ourStatus) + " / " + std::to_string(peerStatus) + "; " +
                kb(ours) + " kB / " + kb(peer) + " kB; same pixels: " + (same ? "yes" : "NO")});
    Report({"lossless cut (peer: quorvel-cut --reencode)", Median(va), Median(vc), std::nullopt,
            "exit " + std::to_string(ourStatus) + " / " + std::to_string(reStatus) + "; " +
                kb(ours) + " kB / " + kb(reencoded) + " kB"});
    Note("the source is libjpeg-turbo's quality 90, baseline 4:2:0; the re-encode decodes only "
         "the rows and columns the block needs and encodes it at quality 90 (4:2:0); the "
         "lossless cut reads every coefficient of the source, as jpegtran does");
}

void RunMemory() {
    const quorvel::Picture& pic = Photo();
    // One 32-bit working copy in kB, w * h * 4 / 1024; 1000 x 1000 would give 3906.25.
    const double working = double(pic.width()) * double(pic.height()) * 4 / 1024.0; // kB
    // Files made before any child is forked.
    const auto& pngs = PngFiles();
    const auto& gif = PhotoGif();
    const std::vector<std::uint8_t> jpeg = LibjpegEncode(pic, 85);
    // Room for 4 bytes a pixel plus 64 bytes for the headers.
    ReservedSink bmpSink(std::size_t(pic.width()) * std::size_t(pic.height()) * 4 + 64);
    quorvel::WriteBmpPicture(pic, bmpSink);
    const std::vector<std::uint8_t>& bmp = bmpSink.bytes;

    std::printf("\n== Peak memory while reading a %d x %d picture (file already in memory)\n",
                pic.width(), pic.height());
    std::printf("   one working copy W*H*4 = %.1f MB; 'x copy' = the reader's extra peak / W*H*4\n",
                working / 1024);
    std::printf("%-34s %12s %12s %8s %8s\n", "reader", "ours MB", "peer MB", "ours x", "peer x");
    // No peer: "-" in its columns.
    auto line = [&](const std::string& name, const std::function<void()>& ours,
                    const std::function<void()>& peer) {
        // Each reader runs in its own forked child. A null peer function gives -1, printed as "-"
        // in both of its columns.
        const long a = PeakExtraKb(ours), b = peer ? PeakExtraKb(peer) : -1;
        auto mb = [](long kb) { return kb < 0 ? std::string("-") : std::to_string(kb / 1024); };
        auto x = [&](long kb) {
            char s[16];
            // An extra peak of 7813 kB against a 3906 kB working copy prints 2.00.
            std::snprintf(s, sizeof s, "%.2f", double(kb) / working);
            return kb < 0 ? std::string("-") : std::string(s);
        };
        std::printf("%-34s %12s %12s %8s %8s\n", name.c_str(), mb(a).c_str(), mb(b).c_str(),
                    x(a).c_str(), x(b).c_str());
        std::fflush(stdout);
    };
    for (const auto& f : pngs)
        line(
            "PNG " + f.name, [&] { quorvel::ReadPngPicture(f.bytes.data(), f.bytes.size()); },
            [&] {
                std::vector<std::uint8_t> rows;
                LibpngDecode(f.bytes.data(), f.bytes.size(), rows);
            });
    line(
        "GIF (peer: giflib + lookup)", [&] { quorvel::ReadGifPicture(gif.data(), gif.size()); },
        [&] {
            std::vector<std::uint32_t> px;
            GiflibDecode(gif.data(), gif.size(), px);
        });
    line(
        "JPEG q85 (peer: libjpeg BGRX)",
        [&] { quorvel::ReadJpegPicture(jpeg.data(), jpeg.size()); },
        [&] {
            std::vector<std::uint32_t> px;
            LibjpegDecode(jpeg.data(), jpeg.size(), px);
        });
    line(
        "BMP 32-bit (peer: plain copy)", [&] { quorvel::ReadBmpPicture(bmp.data(), bmp.size()); },
        [&] {
            std::unique_ptr<std::uint32_t[]> px(
                new std::uint32_t[std::size_t(pic.width()) * std::size_t(pic.height())]);
            std::memcpy(px.get(), bmp.data() + 54,
                        std::size_t(pic.width()) * std::size_t(pic.height()) * 4);
            Consume(px.get(), 4);
        });
    Note("libpng's peer figure is its RGB/RGBA rows (3 or 4 bytes a pixel), not a 32-bit picture");

#ifdef QUORVEL_BENCH_HAVE_SAVE
    // The other readers and a turned picture, as the program opens them (DecodeSource, upright),
    // from files the formats' own tools make of the same photo; a line for each tool installed.
    const std::string dir = options().workDir;
    const std::string png = dir + "/memory-photo.png";
    WriteWholeFile(png, PhotoPngRgb());
    const std::string turned = dir + "/memory-turned.jpg";
    // exiftool later rewrites this copy in place to mark it as turned.
    WriteWholeFile(turned, jpeg);
    struct Made {
        const char* name;
        quorvel::PictureFormat format;
        std::string file;
        std::vector<std::string> command; // makes `file`; its program is looked up in PATH
    };
    const Made made[] = {
        {"WebP lossy q90",
         quorvel::PictureFormat::Webp,
         dir + "/memory.webp",
         {"cwebp", "-quiet", "-q", "90", png, "-o", dir + "/memory.webp"}},
        {"WebP animated, 2 frames",
         quorvel::PictureFormat::Webp,
         dir + "/memory-anim.webp",
         {"img2webp", "-lossy", "-q", "90", png, "-d", "100", png, "-o",
          dir + "/memory-anim.webp"}},
        {"HEIC q90",
         quorvel::PictureFormat::Heif,
         dir + "/memory.heic",
         {"heif-enc", "-q", "90", png, "-o", dir + "/memory.heic"}},
        {"AVIF (avifenc -s 10)",
         quorvel::PictureFormat::Avif,
         dir + "/memory.avif",
         {"avifenc", "-s", "10", png, dir + "/memory.avif"}},
        {"TIFF LZW",
         quorvel::PictureFormat::Tiff,
         dir + "/memory.tif",
         {"convert", png, "-compress", "LZW", dir + "/memory.tif"}},
        {"JPEG q85 turned (Exif orientation 6)",
         quorvel::PictureFormat::Jpeg,
         turned,
         {"exiftool", "-q", "-n", "-Orientation=6", "-overwrite_original", turned}},
    };
    for (const Made& m : made) {
        std::vector<std::string> command = m.command;
        // The tool is looked up in PATH. A missing tool, or one that exits nonzero, skips the line
        // with a note.
        command[0] = FindProgram(command[0]);
        if (command[0].empty() || RunProcess(command) != 0) {
            Note(std::string(m.name) + ": not measured, " + m.command[0] + " is missing or failed");
            continue;
        }
        // The file is read in the parent, before line forks, so only DecodeSource's memory is
        // measured.
        const std::vector<std::uint8_t> bytes = ReadWholeFile(m.file);
        line(m.name,
             [&] {
                 const quorvel::SourcePicture source =
                     quorvel::DecodeSource(m.format, bytes.data(), bytes.size());
                 Consume(&source, sizeof source);
             },
             {});
    }
#endif
}

void RunBatch() {
    const Options& o = options();
    // 180 boxes of 300 x 200 out of 60 pictures of 1600 x 1200 (a fifth of them with --quick),
    // as a data set's crops are cut; every box to PNG, so every side encodes the same way.
    const int pictures = o.quick ? 12 : 60, boxesEach = 3, width = 1600, height = 1200;
    Section("quorvel-cut --batch: " + std::to_string(pictures * boxesEach) +
            " boxes of 300 x 200 out of " + std::to_string(pictures) +
            " pictures of 1600 x 1200, to PNG, whole processes, wall clock");
    // --batch with no manifest must exit 2. Any other result, including the -1 from a missing
    // program, skips the section.
    if (!Executable(o.cutTool) || RunProcess({o.cutTool, "--batch"}) != 2) {
        Note("not measured: " + o.cutTool + " is missing or has no --batch");
        return;
    }
    const quorvel::Picture photo = MakePhoto(width, height);
    struct Source {
        const char* name;
        quorvel::PictureFormat format;
        quorvel::tImageParams params;
    };
    quorvel::tImageParams jpeg90 = quorvel::DefaultImageParams;
    jpeg90.JpgQuality = 90;
    const Source sources[] = {{"JPEG", quorvel::PictureFormat::Jpeg, jpeg90},
                              {"PNG", quorvel::PictureFormat::Png, quorvel::DefaultImageParams}};
    // At most 3 runs a side, since each run is a whole batch.
    const int runs = std::min(o.cutRuns, 3);
    const std::string python = "/usr/bin/python3";
    // Pillow counts as present only when python3 can import PIL.
    const bool pillow = Executable(python) && RunProcess({python, "-c", "import PIL"}) == 0;
    const bool vips = Executable("/usr/bin/vips");
    // Pillow as such scripts are written: a pool of two, each picture opened once.
    const std::string pillowScript = o.workDir + "/batch-pillow.py";
    {
        // The script groups the manifest's rows by input, opens each picture once and crops its
        // boxes. Outputs get .pil.png added so they do not overwrite ours.
        const std::string text =
            "import csv, sys\n"
            "from multiprocessing import Pool\n"
            "from PIL import Image\n"
            "def work(item):\n"
            "    path, boxes = item\n"
            "    with Image.open(path) as im:\n"
            "        im.load()\n"
            "        for x, y, w, h, out in boxes:\n"
            "            im.crop((x, y, x + w, y + h)).save(out)\n"
            "if __name__ == '__main__':\n"
            "    groups = {}\n"
            "    for r in csv.DictReader(open(sys.argv[1])):\n"
            "        groups.setdefault(r['input'], []).append((int(r['left']), "
            "int(r['top']), int(r['width']), int(r['height']), "
            "r['output'] + '.pil.png'))\n"
            "    with Pool(2) as pool:\n"
            "        pool.map(work, groups.items())\n";
        WriteWholeFile(pillowScript, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    auto wallOf = [&](const std::vector<std::string>& command) {
        std::vector<double> v;
        int status = 0;
        for (int i = 0; i < runs; ++i) {
            double ms = 0;
            status |= RunProcess(command, &ms, true);
            v.push_back(ms);
        }
        // The median wall time, with the exit statuses ORed over the runs.
        return std::pair{Median(v), status};
    };
    auto exits = [](int a, int b) {
        return "exit " + std::to_string(a) + " / " + std::to_string(b);
    };

    for (const Source& source : sources) {
        quorvel::VectorSink encoded;
        quorvel::EncodePicture(photo, source.format, source.params, encoded);
        // The CSV header names are the keys the Pillow script reads through DictReader.
        std::string manifest = "input,left,top,width,height,output\n", vipsList;
        for (int p = 0; p < pictures; ++p) {
            const std::string input =
                o.workDir + "/batch" + std::to_string(p) + quorvel::SaveExtension(source.format);
            // Every input file holds the same encoded bytes; only their names differ.
            WriteWholeFile(input, encoded.bytes);
            for (int b = 0; b < boxesEach; ++b) {
                // Taking the offsets modulo width - 300 and height - 200 keeps each 300 x 200 box
                // inside the picture. For p = 1 and b = 2: x = 2125 % 1300 = 825 and y = 1297 %
                // 1000 = 297.
                const int x = (b * 997 + p * 131) % (width - 300),
                          y = (b * 613 + p * 71) % (height - 200);
                const std::string output =
                    o.workDir + "/bout-" + std::to_string(p) + "-" + std::to_string(b) + ".png";
                manifest += input + "," + std::to_string(x) + "," + std::to_string(y) +
                            ",300,200," + output + "\n";
                // One line a box: input, output with .vips.png added, then left, top, width and
                // height as vips crop takes them.
                vipsList += input + " " + output + ".vips.png " + std::to_string(x) + " " +
                            std::to_string(y) + " 300 200\n";
            }
        }
        const std::string manifestPath = o.workDir + "/batch.csv";
        const std::string vipsPath = o.workDir + "/batch-vips.txt";
        WriteWholeFile(manifestPath, std::vector<std::uint8_t>(manifest.begin(), manifest.end()));
        WriteWholeFile(vipsPath, std::vector<std::uint8_t>(vipsList.begin(), vipsList.end()));

        const auto [ours, oursStatus] =
            wallOf({o.cutTool, "--batch", manifestPath, "--overwrite", "--quiet", "--jobs", "2"});
        const std::string from = std::string(" from ") + source.name;
        if (pillow) {
            const auto [peer, peerStatus] = wallOf({python, pillowScript, manifestPath});
            Report({"--batch --jobs 2 against Pillow, a pool of 2" + from, ours, peer, 0.60,
                    exits(oursStatus, peerStatus)});
        } else {
            Note("Pillow is missing: no Pillow line" + from);
        }
        if (vips) {
            const auto [peer, peerStatus] = wallOf(
                {"/bin/sh", "-c", "xargs -P 2 -L 1 /usr/bin/vips crop < '" + vipsPath + "'"});
            Report({"--batch --jobs 2 against vips crop a box, 2 at a time" + from, ours, peer,
                    std::nullopt, exits(oursStatus, peerStatus)});
        } else {
            Note("vips is missing: no vips line" + from);
        }
        // Peak memory: the process's own at the same start (one tiny box) taken off, against
        // the working picture's bytes; two pictures in work and what their boxes need. Taken by
        // /usr/bin/time, a small parent: a child spawned from this large process inherits its
        // high-water mark, which wait4 would report.
        if (Executable("/usr/bin/time")) {
            const std::string tiny = o.workDir + "/batch-tiny.csv";
            const std::string tinyManifest = "input,left,top,width,height,output\n" + o.workDir +
                                             "/batch0" + quorvel::SaveExtension(source.format) +
                                             ",0,0,1,1," + o.workDir + "/tiny.png\n";
            WriteWholeFile(tiny,
                           std::vector<std::uint8_t>(tinyManifest.begin(), tinyManifest.end()));
            auto peakOf = [&](const std::string& list, const std::string& jobs) {
                const std::string out = o.workDir + "/batch-peak.txt";
                // GNU time's %M is the maximum resident set size in KB, written to `out` rather
                // than mixed into the tool's output.
                RunProcess({"/usr/bin/time", "-f", "%M", "-o", out, o.cutTool, "--batch", list,
                            "--overwrite", "--quiet", "--jobs", jobs});
                std::ifstream in(out);
                long kb = 0;
                in >> kb;
                // kb stays 0 when nothing could be read.
                return kb;
            };
            // The base is the same tool reaching the same start: one 1 x 1 box with one job.
            const long peakKb = peakOf(manifestPath, "2"), baseKb = peakOf(tiny, "1");
            // A 1600 x 1200 picture at 4 bytes a pixel is 7500 KB.
            const double pictureKb = double(width) * height * 4 / 1024;
            char note[96];
            std::snprintf(note, sizeof note, "%ld KB peak, %ld KB for one 1 x 1 box", peakKb,
                          baseKb);
            // Never below 0. These two KB figures fill the columns that hold milliseconds
            // elsewhere.
            Report({"--batch --jobs 2 peak memory above one box's, in pictures" + from,
                    double(std::max(0L, peakKb - baseKb)), pictureKb, 2.5, note});
        } else {
            Note("/usr/bin/time is missing: no memory line" + from);
        }
    }
    Note("the memory line's two columns are KB (the peak above the start, a picture's bytes), "
         "not ms");
}

} // namespace bench
