// quorvel-cut as a whole process: arguments, output files, exit codes and
// the rule that a failure leaves no partial file and destroys none.

#include "formats/BmpCodec.h"
#include "formats/JpegCodec.h"
#include "formats/PictureFormats.h"
#include "formats/SelectionBlock.h"
#include "formats/WebpCodec.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "EmptyPictureFiles.h"
#include "TempDir.h"
#include "ToolOracle.h"
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvel;

namespace {

using quorvel::testing::Entries;
using quorvel::testing::FileText;

// status is the exit code, or -1 when the child did not exit normally (for example when killed by
// a signal), so a crash never matches an expected 0, 1 or 2.
struct CutRun {
    int status = -1;
    std::string out, err;
};

// Each test gets its own temporary folder tmp_ and runs the cutter binary QUORVEL_CUT as a child
// process.
class CutTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return tmp_ / name; }

    // Runs the cutter; fileSizeLimit > 0 makes every write past it fail; a
    // launcher runs it (its command and arguments, the cutter's path after).
    CutRun cut(const std::vector<std::string>& args, rlim_t fileSizeLimit = 0,
               const std::vector<std::string>& launcher = {}) const {
        // The child's stdout and stderr go to files in tmp_. They are unlinked after reading, so
        // the Entries counts in the tests see only their own files.
        const std::string out = path(".stdout"), err = path(".stderr");
        const pid_t pid = fork();
        if (pid == 0) {
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, 1);
            dup2(e, 2);
            // The limit is set in the child only, so the test process itself can still write
            // freely.
            if (fileSizeLimit) {
                signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
                rlimit limit{fileSizeLimit, fileSizeLimit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            // The launcher's words come first and the cutter's path follows. execv does not search
            // PATH, so the first word must be a path to a program.
            std::vector<char*> argv;
            for (const auto& a : launcher) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(const_cast<char*>(QUORVEL_CUT));
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails; _exit leaves without running the test process's exit
            // handlers in the child.
            _exit(127);
        }
        CutRun r;
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = FileText(out);
        r.err = FileText(err);
        unlink(out.c_str());
        unlink(err.c_str());
        return r;
    }

    quorvel::testing::TempDir tmp_{"quorvel-cut"};
};

// Every pixel different and none white.
Picture Numbered(int w, int h) {
    // Pixel (x, y) is rgb(x, y, x + y), each truncated to 8 bits; for example (10, 20) gives
    // rgb(10, 20, 30).
    Picture pic(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pic.setPixel(x, y, Picture::rgb(std::uint8_t(x), std::uint8_t(y), std::uint8_t(x + y)));
    return pic;
}

// Writes the picture as 8-bit RGB without alpha using libpng's simplified API. A failed ASSERT
// leaves only this helper, not the calling test.
void WritePng(const Picture& pic, const std::string& path) {
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x) {
            const std::uint32_t p = pic.pixel(x, y);
            rgb.insert(rgb.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
        }
    // The simplified API needs a zeroed png_image with its version set.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = std::uint32_t(pic.width());
    image.height = std::uint32_t(pic.height());
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 means tightly packed rows whose length is derived from the width.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr))
        << image.message;
}

Picture ReadBmpFile(const std::string& path) {
    const std::string bytes = FileText(path);
    return ReadBmpPicture(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// The inclusive rectangle 10,20,109,69 is 100 x 50 pixels.
TEST_F(CutTest, CutsTheInclusiveRectangleOutOfPngAndBmp) {
    const Picture pic = Numbered(160, 90);
    WritePng(pic, path("pic.png"));
    VectorSink bmp;
    WriteBmpPicture(pic, bmp);
    // The same picture is also written as BMP, so both input formats are cut from identical
    // pixels.
    std::ofstream(path("pic.bmp"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.bytes.data()), std::streamsize(bmp.bytes.size()));
    for (const char* input : {"pic.png", "pic.bmp"}) {
        SCOPED_TRACE(input);
        const CutRun r = cut({"--rect", "10,20,109,69", path(input), path("cut.bmp")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const Picture block = ReadBmpFile(path("cut.bmp"));
        ASSERT_EQ(block.width(), 100);
        ASSERT_EQ(block.height(), 50);
        EXPECT_EQ(block.pixel(0, 0), pic.pixel(10, 20));
        EXPECT_EQ(block.pixel(99, 49), pic.pixel(109, 69));
        int wrong = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 100; ++x) wrong += block.pixel(x, y) != pic.pixel(10 + x, 20 + y);
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(CutTest, DefaultsToTheWholePictureAndWhitensWhatIsOutside) {
    const std::string input = std::string(QUORVEL_TESTDATA) + "/bmpsuite/g/rgb24.bmp";
    // Without --rect the whole picture is cut, and the upper-case .BMP extension still selects
    // BMP.
    CutRun r = cut({input, path("WHOLE.BMP")});
    ASSERT_EQ(r.status, 0) << r.err;
    const Picture opened = LoadPictureFile(input);
    const Picture whole = ReadBmpFile(path("WHOLE.BMP"));
    ASSERT_EQ(whole.width(), 127);
    ASSERT_EQ(whole.height(), 64);
    EXPECT_EQ(whole.pixel(126, 63), opened.pixel(126, 63));

    // The rectangle 120,-3 to 129,6 is 10 x 10, but the 127 x 64 source covers only x 120..126 and
    // y 0..6 of it. So block (0,3) is source (120,0), block (6,9) is source (126,6), and the rest
    // is white.
    r = cut({"--rect", "120,-3,129,6", input, path("edge.bmp")});
    ASSERT_EQ(r.status, 0) << r.err;
    const Picture edge = ReadBmpFile(path("edge.bmp"));
    ASSERT_EQ(edge.width(), 10);
    ASSERT_EQ(edge.height(), 10);
    EXPECT_EQ(edge.pixel(0, 0), 0xffffffffu); // above the picture
    EXPECT_EQ(edge.pixel(9, 9), 0xffffffffu); // right of it
    EXPECT_EQ(edge.pixel(0, 3), opened.pixel(120, 0));
    EXPECT_EQ(edge.pixel(6, 9), opened.pixel(126, 6));
}

// A geometry cuts the same pixels as the rectangle it names, offsets below
// zero included (white outside the picture).
TEST_F(CutTest, CropGeometryCutsWhatTheRectangleCuts) {
    const std::string input = std::string(QUORVEL_TESTDATA) + "/bmpsuite/g/rgb24.bmp";
    // Each geometry is paired with the corners it names: "20x10-3-4" gives left -3, top -4, right
    // -3 + 20 - 1 = 16 and bottom -4 + 10 - 1 = 5.
    const std::pair<const char*, const char*> cases[] = {{"100x50+10+5", "10,5,109,54"},
                                                         {"20x10-3-4", "-3,-4,16,5"},
                                                         {"20x10+-3+-4", "-3,-4,16,5"},
                                                         {"1x1+126+63", "126,63,126,63"}};
    for (const auto& [geometry, rect] : cases) {
        SCOPED_TRACE(geometry);
        ASSERT_EQ(cut({"--crop", geometry, input, path("crop.bmp")}).status, 0);
        ASSERT_EQ(cut({"--rect", rect, input, path("rect.bmp")}).status, 0);
        // The two runs must give byte-identical files.
        EXPECT_EQ(FileText(path("crop.bmp")), FileText(path("rect.bmp")));
    }
}

TEST_F(CutTest, QualityReachesTheJpegWriter) {
    const std::string input = std::string(QUORVEL_TESTDATA) + "/jpeg/libjpeg-turbo/testorig.jpg";
    for (int quality : {30, 100}) {
        SCOPED_TRACE(quality);
        std::vector<std::string> args{"--rect", "5,5,60,40", input, path("cut.JPEG")};
        // The quality-100 run passes no --quality yet must match a quality-100 encode, so 100 is
        // the cutter's JPEG default.
        if (quality != 100) args.insert(args.begin(), {"--quality", std::to_string(quality)});
        const CutRun r = cut(args);
        ASSERT_EQ(r.status, 0) << r.err;
        VectorSink expected;
        // The expected bytes come from the program's own JPEG writer applied to the same block.
        WriteJpegPicture(CopySelectionBlock(LoadPictureFile(input), TRect{5, 5, 60, 40}), quality,
                         expected);
        EXPECT_EQ(FileText(path("cut.JPEG")),
                  std::string(expected.bytes.begin(), expected.bytes.end()));
    }
}

TEST_F(CutTest, InfoPrintsSizeAndFormat) {
    const CutRun r =
        cut({"--info", std::string(QUORVEL_TESTDATA) + "/jpeg/generated/gray-q85.jpg"});
    EXPECT_EQ(r.status, 0);
    // Width, height and format name, separated by spaces, on one line of stdout.
    EXPECT_EQ(r.out, "227 149 JPEG\n");
}

TEST_F(CutTest, UsageErrorsExitWithTwo) {
    const std::string input = std::string(QUORVEL_TESTDATA) + "/bmpsuite/g/rgb24.bmp";
    // Each case is a usage error. They cover missing or extra file names, malformed rectangles,
    // quality outside 0..100, level 10, an option without its value, an incomplete or zero-size
    // crop, --crop together with --rect in either order, an unknown option, an unsupported output
    // extension, and --info without a file or with --rect.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {input},
        {input, path("a.bmp"), path("b.bmp")},
        {"--rect", "1,2,3", input, path("a.bmp")},
        {"--rect", "1,2,3,4,5", input, path("a.bmp")},
        {"--rect", "1,2,x,4", input, path("a.bmp")},
        {"--quality", "101", input, path("a.jpg")},
        {"--quality", "-1", input, path("a.jpg")},
        {"--level", "10", input, path("a.png")},
        {"--level"},
        {"--crop", "10x10", input, path("a.bmp")},
        {"--crop", "0x10+1+1", input, path("a.bmp")},
        {"--crop", "10x10+1+1", "--rect", "1,1,10,10", input, path("a.bmp")},
        {"--rect", "1,1,10,10", "--crop", "10x10+1+1", input, path("a.bmp")},
        {"--crop"},
        {"--frobnicate", input, path("a.bmp")},
        {input, path("a.tif")},
        {"--info"},
        {"--info", "--rect", "0,0,1,1", input},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        SCOPED_TRACE(joined);
        const CutRun r = cut(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("usage: quorvel-cut"), std::string::npos);
    }
    // No usage error may create any file.
    EXPECT_EQ(Entries(tmp_.str()).size(), 0u);
}

TEST_F(CutTest, ReadAndWriteFailuresExitWithOneAndOneLine) {
    const std::string data = QUORVEL_TESTDATA;
    const struct {
        std::string input, output, start;
    } cases[] = {
        {path("missing.png"), path("a.bmp"), "EFOpenError: "},
        {data + "/damaged/truncated-half-of-rgb24.bmp", path("a.bmp"), "EInvalidGraphic: "},
        {data + "/damaged/empty.jpg", path("a.bmp"), "EJPEG: JPEG error #"},
        {data + "/jpeg/generated/gray-q85.jpg", path("no/such/folder/a.bmp"),
         "EFCreateError: Cannot create file "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input + " -> " + c.output);
        const CutRun r = cut({c.input, c.output});
        EXPECT_EQ(r.status, 1);
        // stderr must start with the exception class name and message, and hold exactly one line.
        EXPECT_EQ(r.err.rfind(c.start, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(Entries(tmp_.str()).size(), 0u);
}

// The disk refuses the bytes half-way, whatever the format: the old file
// survives untouched and no temporary file is left beside it.
TEST_F(CutTest, FailedWriteKeepsTheOldFileAndLeavesNoPartOfTheNew) {
    const std::string input = std::string(QUORVEL_TESTDATA) + "/jpeg/libjpeg-turbo/testorig.jpg";
    for (const char* name : {"out.bmp", "out.jpg", "out.png", "out.gif", "out.webp"}) {
        SCOPED_TRACE(name);
        { std::ofstream(path(name)) << "precious"; }
        // A 4096-byte limit makes the write fail part way; the test relies on every format's
        // output exceeding that size.
        const CutRun r = cut({input, path(name)}, 4096);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "EWriteError: Stream write error\n");
        EXPECT_EQ(FileText(path(name)), "precious");
        // Only the old file may remain: no temporary file is left beside it.
        EXPECT_EQ(Entries(tmp_.str()), std::vector<std::string>{name});
        // Removed so the next format starts from its own "precious" file.
        unlink(path(name).c_str());
    }
}

// Refused as any unreadable input is: status 1, one line, nothing written.
TEST_F(CutTest, ZeroWidthOrHeightIsRefused) {
    // Each entry is a picture file that declares a zero width or height, with the class name
    // expected on stderr and, optionally, the full message.
    for (const auto& f : emptytest::EmptyPictureFiles()) {
        SCOPED_TRACE(f.name);
        const std::string input = path(f.name);
        std::ofstream(input, std::ios::binary)
            .write(reinterpret_cast<const char*>(f.bytes.data()), std::streamsize(f.bytes.size()));
        const std::string lead = std::string(f.className) + ": ";
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--info", input},
              std::vector<std::string>{input, path("out.png")}}) {
            SCOPED_TRACE(args[0]);
            const CutRun r = cut(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            // When an exact message is known the whole line is compared; otherwise only the
            // class-name prefix.
            if (f.text)
                EXPECT_EQ(r.err, lead + *f.text + "\n");
            else
                EXPECT_EQ(r.err.substr(0, lead.size()), lead);
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        // Only the input remains, so neither run created out.png.
        EXPECT_EQ(Entries(tmp_.str()), std::vector<std::string>{f.name});
        unlink(input.c_str());
        unlink(path("out.png").c_str());
    }
}

// Permissions do not bind root, but /proc takes no new files from anyone.
TEST_F(CutTest, UnwritableFolderLeavesNoFile) {
    std::string folder = "/proc";
    if (geteuid() != 0) {
        folder = path("ro");
        // A folder with mode 0555 gives the owner no write permission.
        mkdir(folder.c_str(), 0555);
    }
    const auto before = Entries(folder).size();
    const CutRun r =
        cut({std::string(QUORVEL_TESTDATA) + "/bmpsuite/g/rgb24.bmp", folder + "/quorvel-cut.bmp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "EFCreateError: Cannot create file " + folder + "/quorvel-cut.bmp\n");
    if (folder != "/proc") {
        EXPECT_EQ(Entries(folder).size(), before);
        chmod(folder.c_str(), 0755);
    }
}

// Each case makes the picture in another format with an external tool; it is skipped without
// failing when the tool is missing or fails.
TEST_F(CutTest, ReadsWebpHeifAvifAndTiffAndNamesThem) {
    using quorvel::testing::HaveTool, quorvel::testing::Quote, quorvel::testing::Shell;
    const Picture pic = Numbered(96, 40);
    WritePng(pic, path("pic.png"));
    const std::string png = Quote(path("pic.png"));
    const struct {
        const char* name;
        std::string tool, command;
    } cases[] = {
        {"pic.webp", "cwebp", "cwebp -quiet -lossless " + png + " -o "},
        {"pic.HEIC", "heif-enc", "heif-enc -q 60 " + png + " -o "},
        {"pic.avif", "heif-enc", "heif-enc -A -q 60 " + png + " -o "},
        {"pic.tiff", "convert", "convert " + png + " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!HaveTool(c.tool) || Shell(c.command + Quote(path(c.name))) != 0)
            continue; // no tool or encoder
        const CutRun info = cut({"--info", path(c.name)});
        EXPECT_EQ(info.status, 0) << info.err;
        // The expected name is whatever FormatFromPath and FormatName give for the extension,
        // including upper-case .HEIC.
        EXPECT_EQ(info.out, "96 40 " + std::string(FormatName(*FormatFromPath(c.name))) + "\n");
        // Columns 10..29 are 20 pixels wide.
        const CutRun r = cut({"--rect", "10,5,29,24", path(c.name), path("cut.bmp")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadBmpFile(path("cut.bmp")).width(), 20);
        unlink(path(c.name).c_str());
    }
    unlink(path("cut.bmp").c_str());
    unlink(path("pic.png").c_str());
    EXPECT_EQ(Entries(tmp_.str()).size(), 0u);
}

// A file that shrinks while it is read (truncated the moment it is mapped,
// to half its size: a copy or a write in progress) is a read error with one
// line, never a SIGBUS, in every format, whole and for a rectangle, small
// files mapped at once and large ones mapped as they are read.
TEST_F(CutTest, FileShrinkingWhileReadIsAReadErrorNotASignal) {
    using quorvel::testing::HaveTool, quorvel::testing::Quote, quorvel::testing::Shell;
    const Picture pic = Numbered(640, 480);
    WritePng(pic, path("source.png"));
    const std::string png = Quote(path("source.png"));
    // Makes the file with the program's own encoder, which never reports a missing tool.
    auto ours = [&](PictureFormat format) {
        return [&pic, format](const std::string& file) {
            EncodeAndWrite(pic, format, DefaultImageParams, file);
            return true;
        };
    };
    // Succeeds only when the tool exists and the command, with the quoted file name appended,
    // exits 0.
    auto tool = [&](const std::string& name, const std::string& command) {
        return [=](const std::string& file) {
            return HaveTool(name) && Shell(command + Quote(file)) == 0;
        };
    };
    // Large enough to be mapped as it is read (MappedFile::StreamedSize).
    auto large = [](const std::string& file) {
        EncodeAndWrite(Picture(4800, 4800), PictureFormat::Bmp, DefaultImageParams, file);
        return true;
    };
    const struct {
        const char* name;
        std::function<bool(const std::string&)> make;
    } cases[] = {
        {"pic.png", ours(PictureFormat::Png)},
        {"pic.bmp", ours(PictureFormat::Bmp)},
        {"pic.jpg", ours(PictureFormat::Jpeg)},
        {"pic.gif", ours(PictureFormat::Gif)},
        {"pic.webp", ours(PictureFormat::Webp)},
        {"pic.tif", tool("convert", "convert " + png + " -compress none ")},
        {"pic.heic", tool("heif-enc", "heif-enc -q 60 " + png + " -o ")},
        {"large.bmp", large},
    };
    for (const auto& c : cases) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--info", path(c.name)},
              std::vector<std::string>{"--rect", "10,5,29,24", path(c.name), path("cut.bmp")}}) {
            SCOPED_TRACE(std::string(c.name) + " " + args[0]);
            // The file is made again before each run, because the previous run left it truncated.
            if (!c.make(path(c.name))) continue; // no tool or encoder
            struct stat st {};
            ASSERT_EQ(stat(path(c.name).c_str(), &st), 0);
            const std::string half = std::to_string(st.st_size / 2);
            // The launcher takes the file to truncate, the size to truncate it to, and "--" before
            // the cutter's own command line.
            const CutRun r = cut(args, 0, {QUORVEL_TRUNCATE_ON_MAP, path(c.name), half, "--"});
            // Status 77 from the launcher means it cannot trace here, so the whole test is
            // skipped.
            if (r.status == 77) GTEST_SKIP() << "no tracing here: " << r.err;
            EXPECT_EQ(r.status, 1) << r.err; // 135 before: killed by SIGBUS
            EXPECT_EQ(r.err,
                      "EReadError: The file \"" + path(c.name) + "\" changed while it was read\n");
            ASSERT_EQ(stat(path(c.name).c_str(), &st), 0);
            // Confirms the truncation really happened, so a pass cannot come from reading an
            // intact file.
            EXPECT_EQ(std::to_string(st.st_size), half); // it did shrink under the cutter
        }
        unlink(path(c.name).c_str());
    }
    unlink(path("source.png").c_str());
    EXPECT_EQ(Entries(tmp_.str()).size(), 0u);
}

TEST_F(CutTest, WritesWebpWithQualityOrLossless) {
    const Picture pic = Numbered(120, 70);
    WritePng(pic, path("pic.png"));
    // The expected block is cut from the in-memory picture with the same inclusive rectangle.
    const Picture block = CopySelectionBlock(pic, TRect{3, 4, 80, 60});
    // Three runs: default quality, quality 40, and lossless at the default quality.
    for (const auto& [quality, lossless] :
         {std::pair{-1, false}, std::pair{40, false}, std::pair{-1, true}}) {
        SCOPED_TRACE(quality);
        std::vector<std::string> args{"--rect", "3,4,80,60", path("pic.png"), path("cut.WebP")};
        if (quality >= 0) args.insert(args.begin(), {"--quality", std::to_string(quality)});
        if (lossless) args.insert(args.begin(), "--lossless");
        const CutRun r = cut(args);
        ASSERT_EQ(r.status, 0) << r.err;
        VectorSink expected; // 90 when no quality is given
        WriteWebpPicture(block, quality < 0 ? 90 : quality, lossless, expected);
        EXPECT_EQ(FileText(path("cut.WebP")),
                  std::string(expected.bytes.begin(), expected.bytes.end()));
        if (lossless) {
            // A lossless file must decode to exactly the block.
            EXPECT_EQ(quorvel::testing::MaxDifference(LoadPictureFile(path("cut.WebP")), block), 0);
        }
    }
}

// The conformance file stores its 224 x 144 picture turned a quarter
// anticlockwise, with orientation 6.
TEST_F(CutTest, TurnsPicturesUprightUnlessToldNot) {
    using quorvel::testing::Quote, quorvel::testing::Shell;
    const std::string input =
        std::string(QUORVEL_TESTDATA) + "/jpeg/generated/orientation/orientation-6.jpg";
    // --info reports the upright size by default and the stored size with --no-orient.
    EXPECT_EQ(cut({"--info", input}).out, "224 144 JPEG\n");
    EXPECT_EQ(cut({"--no-orient", "--info", input}).out, "144 224 JPEG\n");

    CutRun r = cut({"--rect", "10,20,109,69", input, path("cut.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    if (!quorvel::testing::HaveTool("convert")) GTEST_SKIP() << "ImageMagick not installed";
    // ImageMagick turns the source upright and crops the same 100 x 50 at 10,20. The png32: prefix
    // forces RGBA output for ReadPngRgba.
    ASSERT_EQ(Shell("convert " + Quote(input) + " -auto-orient -crop 100x50+10+20 +repage " +
                    Quote("png32:" + path("expected.png"))),
              0);
    quorvel::testing::RgbaImage expected;
    ASSERT_TRUE(quorvel::testing::ReadPngRgba(path("expected.png"), expected));
    EXPECT_EQ(quorvel::testing::MaxDifference(LoadPictureFile(path("cut.png")), expected), 0);

    // With --no-orient the stored raster is written unturned.
    r = cut({"--no-orient", input, path("stored.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(
        Shell("convert " + Quote(input) + " " + Quote("png32:" + path("stored-expected.png"))), 0);
    ASSERT_TRUE(quorvel::testing::ReadPngRgba(path("stored-expected.png"), expected));
    // The stored raster keeps its Exif orientation, so a viewer still shows it upright.
    LoadOptions asStored;
    asStored.upright = false;
    EXPECT_EQ(
        quorvel::testing::MaxDifference(LoadPictureFile(path("stored.png"), asStored), expected),
        0);
    // A default load applies the kept orientation again, giving width 224.
    EXPECT_EQ(LoadPictureFile(path("stored.png")).width(), 224);
}

// A damaged colour profile never stops the cut: it is left out, and stderr says
// so in one line of its own; --strip reads nothing and says nothing.
TEST_F(CutTest, DamagedProfileIsLeftOutAndSaid) {
    VectorSink png;
    // An 8 x 6 picture of one colour, so any pixel shows whether the picture survived.
    EncodePicture(Picture(8, 6, 0xff3366ccu), PictureFormat::Png, DefaultImageParams, png);
    // An iCCP chunk after IHDR whose "compressed" profile is not zlib data.
    const std::string name = "bad\0";
    std::vector<std::uint8_t> chunk{'i', 'C', 'C', 'P'};
    chunk.insert(chunk.end(), name.begin(), name.end());
    chunk.push_back(0); // compression method
    for (int i = 0; i < 40; ++i) chunk.push_back(std::uint8_t(i * 7));
    const std::uint32_t length = std::uint32_t(chunk.size() - 4);
    // The PNG CRC covers the chunk type and data but not the length, which is why the CRC is taken
    // over chunk as built, type first.
    const std::uint32_t crc = std::uint32_t(crc32(0, chunk.data(), uInt(chunk.size())));
    // The first 33 bytes are the 8-byte signature plus the IHDR chunk (4 length + 4 type + 13 data
    // + 4 CRC), so the new chunk goes right after IHDR. Length and CRC are written big-endian, as
    // PNG requires.
    std::vector<std::uint8_t> file(png.bytes.begin(), png.bytes.begin() + 33);
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(std::uint8_t(length >> shift));
    file.insert(file.end(), chunk.begin(), chunk.end());
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(std::uint8_t(crc >> shift));
    file.insert(file.end(), png.bytes.begin() + 33, png.bytes.end());
    quorvel::testing::WriteBytes(path("bad-icc.png"), file);

    // Without --strip the profile is read, fails, and is reported on one stderr line; with --strip
    // it is never read.
    for (const bool strip : {false, true}) {
        std::vector<std::string> args;
        if (strip) args.push_back("--strip");
        args.insert(args.end(), {path("bad-icc.png"), path("out.png")});
        const CutRun r = cut(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(LoadPictureFile(path("out.png")).pixel(3, 3), 0xff3366ccu);
        if (strip) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_EQ(r.err.rfind("quorvel-cut: ", 0), 0u) << r.err;
        }
    }
}

// The block keeps the source's Exif and profile unless told to strip them;
// GPS only when asked for. exiftool reads the results.
TEST_F(CutTest, CarriesMetadataUnlessStripped) {
    using quorvel::testing::Quote, quorvel::testing::Shell;
    if (!quorvel::testing::HaveTool("exiftool") || !quorvel::testing::HaveTool("convert"))
        GTEST_SKIP() << "exiftool or ImageMagick not installed";
    const std::string input = path("gps.jpg");
    // ImageMagick makes a 40 x 30 JPEG at 300 dpi, then exiftool adds a Make tag and a GPS
    // latitude.
    ASSERT_EQ(Shell("convert -size 40x30 gradient:red-blue -density 300 -units PixelsPerInch " +
                    Quote(input) +
                    " && exiftool -overwrite_original -Make=QuorvelTest "
                    "-GPSLatitude=10 -GPSLatitudeRef=N " +
                    Quote(input)),
              0);
    // -s3 prints bare values, -f prints "-" for a missing tag, and -n prints numbers unconverted,
    // giving three lines: Make, GPSLatitude and the JFIF X resolution.
    auto tags = [&](const std::string& file) {
        const std::string out = path("tags.txt");
        Shell("exiftool -s3 -f -n -Make -GPSLatitude -JFIF:XResolution " + Quote(file) + " > " +
              Quote(out));
        const auto bytes = quorvel::testing::ReadBytes(out);
        return std::string(bytes.begin(), bytes.end());
    };
    struct Case {
        std::vector<std::string> flags;
        const char* expected;
    };
    // By default Make and resolution are kept and GPS is dropped; --keep-location keeps GPS as
    // well; --strip drops both tags, and the JFIF resolution reads 1.
    for (const Case& c :
         {Case{{}, "QuorvelTest\n-\n300\n"}, Case{{"--keep-location"}, "QuorvelTest\n10\n300\n"},
          Case{{"--strip"}, "-\n-\n1\n"}}) {
        std::vector<std::string> args = c.flags;
        args.insert(args.end(), {"--rect", "0,0,9,9", input, path("out.jpg")});
        const CutRun r = cut(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(tags(path("out.jpg")), c.expected) << (c.flags.empty() ? "" : c.flags[0]);
    }
    // Asking to strip everything while keeping the location is a usage error.
    EXPECT_EQ(cut({"--strip", "--keep-location", input, path("out.jpg")}).status, 2);
}

// A JPEG cut out of a JPEG keeps the source's blocks where the rectangle's
// left and top lie on the grid (the decode is jpegtran's crop), is encoded
// as before elsewhere or with --reencode, and with --lossless is that or
// nothing.
TEST_F(CutTest, JpegOutOfJpegIsLosslessOnTheGrid) {
    using quorvel::testing::Quote, quorvel::testing::Shell;
    const std::string input =
        std::string(QUORVEL_TESTDATA) + "/jpeg/generated/baseline-420-q85.jpg"; // 16-pixel grid
    auto decoded = [&](const std::string& name) { return LoadPictureFile(path(name)); };
    // The bytes an ordinary encode of the same inclusive rectangle would give.
    auto reencoded = [&](const TRect& r, int quality) {
        VectorSink expected;
        WriteJpegPicture(CopySelectionBlock(LoadPictureFile(input), r), quality, expected);
        return std::string(expected.bytes.begin(), expected.bytes.end());
    };

    for (const bool demanded : {false, true}) {
        SCOPED_TRACE(demanded);
        // Offsets 32 and 16 both lie on the 16-pixel grid.
        std::vector<std::string> args{"--crop", "100x70+32+16", input, path("cut.jpg")};
        if (demanded) args.insert(args.begin(), "--lossless");
        const CutRun r = cut(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // Differing from a quality-100 re-encode shows the block-keeping path was taken.
        EXPECT_NE(FileText(path("cut.jpg")), reencoded({32, 16, 131, 85}, 100));
        if (quorvel::testing::HaveTool("jpegtran")) {
            ASSERT_EQ(Shell("jpegtran -crop 100x70+32+16 -outfile " + Quote(path("oracle.jpg")) +
                            " " + Quote(input)),
                      0);
            // The decoded pixels must equal those of jpegtran's own crop.
            EXPECT_EQ(quorvel::testing::MaxDifference(decoded("cut.jpg"), decoded("oracle.jpg")),
                      0);
        }
    }

    // Off the grid: encoded as before; demanded, nothing and the way to it.
    CutRun r = cut({"--crop", "100x70+35+16", input, path("off.jpg")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FileText(path("off.jpg")), reencoded({35, 16, 134, 85}, 100));
    // The left edge 35 is 3 px right of 32 and the top 21 is 5 px below 16. Moving them there
    // keeps the far edges, so the covering rectangle is 103 x 75 at 32,16.
    r = cut({"--lossless", "--crop", "100x70+35+21", input, path("refused.jpg")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "quorvel-cut: no lossless cut: re-encoded: the left border is 3 px right of "
                     "the 16-pixel grid and the top border is 5 px below the 16-pixel grid; the "
                     "nearest lossless rectangle is 103x75+32+16\n");
    r = cut({"--lossless", "--crop", "100x70+200+16", input, path("refused.jpg")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("outside the picture"), std::string::npos) << r.err;
    // A refused lossless cut creates no output file.
    EXPECT_NE(access(path("refused.jpg").c_str(), F_OK), 0);

    // Forced: encoded at the quality asked, on the grid too.
    r = cut({"--reencode", "--quality", "60", "--crop", "100x70+32+16", input, path("re.jpg")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FileText(path("re.jpg")), reencoded({32, 16, 131, 85}, 60));

    // What --lossless cannot be asked with.
    EXPECT_EQ(cut({"--lossless", "--reencode", input, path("x.jpg")}).status, 2);
    const std::string png = path("in.png");
    WritePng(Numbered(40, 30), png);
    // A PNG source has no JPEG blocks to keep, so --lossless is a usage error.
    r = cut({"--lossless", png, path("x.jpg")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(Entries(tmp_.str()).size(), 5u) << "cut.jpg oracle.jpg off.jpg re.jpg in.png";
}

// The example of the documentation: a 640 x 480 4:2:0 file.
TEST_F(CutTest, LosslessNamesTheCoveringRectangle) {
    using quorvel::testing::Quote, quorvel::testing::Shell;
    if (!quorvel::testing::HaveTool("cjpeg")) GTEST_SKIP() << "cjpeg is not installed";
    WritePng(Numbered(640, 480), path("big.png"));
    // -sample 2x2 gives 4:2:0 chroma, whose blocks cover 16 x 16 pixels.
    ASSERT_EQ(Shell("convert " + Quote(path("big.png")) + " ppm:- | cjpeg -sample 2x2 -outfile " +
                    Quote(path("big.jpg"))),
              0);
    // 67 lies 3 px right of 64 and 45 lies 13 px below 32. Keeping the right edge 386 and the
    // bottom 284 gives 323 x 253 at 64,32.
    const CutRun r =
        cut({"--lossless", "--crop", "320x240+67+45", path("big.jpg"), path("never.jpg")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("the nearest lossless rectangle is 323x253+64+32"), std::string::npos)
        << r.err;
    EXPECT_NE(access(path("never.jpg").c_str(), F_OK), 0);
    // The named rectangle is itself accepted for a lossless cut.
    EXPECT_EQ(
        cut({"--lossless", "--crop", "323x253+64+32", path("big.jpg"), path("yes.jpg")}).status, 0);
}

} // namespace

// The cutter and the program's save give the same bytes for the same block
// and options: the block cut out of the opened source, with its transparency
// kept by default and over white with --opaque.
TEST_F(CutTest, KeepsTransparencyAsTheProgramSavesItUnlessOpaque) {
    const std::string input = path("rgba.png");
    // A 31 x 17 RGBA PNG from the shared test pattern, varied by row.
    quorvel::testing::WritePngRgba(input, 31, 17, [](int x, int y) {
        return quorvel::testing::TestPixel(x, y, 31, true) ^ std::uint32_t(y * 5);
    });
    const SourcePicture source = LoadSourceFile(input);
    ASSERT_FALSE(source.samples.empty());
    // The right edge 40 lies past the 31-pixel width, so the block reaches outside the picture.
    const TRect rect{3, 2, 40, 12}; // reaching out on the right
    // The block is built as the program builds one, from the opened source.
    const SourcePicture block = CopySourceBlock(source.shown, source, rect);
    for (const char* ext : {".png", ".gif", ".webp"})
        for (bool opaque : {false, true}) {
            SCOPED_TRACE(std::string(ext) + (opaque ? " opaque" : ""));
            tImageParams params = DefaultImageParams;
            WebpSaveOptions webp;
            // Colour (transparency) is kept unless --opaque is given, for all three formats alike.
            params.PngColor = params.GifColor = webp.Color = !opaque;
            const std::string ours = path(std::string("program") + ext);
            // The program's own save path, with the format chosen from the extension.
            EncodeAndWrite(block, *FormatFromPath(ours), params, ours, webp);
            const std::string theirs = path(std::string("cut") + ext);
            std::vector<std::string> args{"--rect", "3,2,40,12", input, theirs};
            if (opaque) args.insert(args.begin(), "--opaque");
            ASSERT_EQ(cut(args).status, 0);
            // The cutter's file must match the program's byte for byte.
            EXPECT_EQ(FileText(theirs), FileText(ours));
            // The whole picture too, opened whole.
            const std::string wholeOurs = path(std::string("whole") + ext);
            EncodeAndWrite(source, *FormatFromPath(wholeOurs), params, wholeOurs, webp);
            std::vector<std::string> wholeArgs{input, theirs};
            if (opaque) wholeArgs.insert(wholeArgs.begin(), "--opaque");
            ASSERT_EQ(cut(wholeArgs).status, 0);
            EXPECT_EQ(FileText(theirs), FileText(wholeOurs));
        }
    // Transparency kept: the PNG carries alpha; --opaque: no alpha at all.
    ASSERT_EQ(cut({input, path("kept.png")}).status, 0);
    ASSERT_EQ(cut({"--opaque", input, path("flat.png")}).status, 0);
    quorvel::testing::RgbaImage kept, flat;
    ASSERT_TRUE(quorvel::testing::ReadPngRgba(path("kept.png"), kept));
    ASSERT_TRUE(quorvel::testing::ReadPngRgba(path("flat.png"), flat));
    // With transparency kept, the corner pixel of this pattern has alpha 0.
    EXPECT_EQ(kept.at(0, 0)[3], 0);
    // Starting at byte 3 and stepping 4 visits every alpha byte of the RGBA pixels, and each must
    // be 255.
    for (std::size_t i = 3; i < flat.pixels.size(); i += 4) ASSERT_EQ(flat.pixels[i], 255);
}
