// quorvel-cut --batch as a whole process: outputs against Pillow's crops and
// the single cut, failures that leave the rest written, the report,
// --overwrite, shards and exit codes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "ToolOracle.h"
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvel::testing;
namespace fs = std::filesystem;

namespace {

// Outcome of one run of the cutter. status holds the exit code, or -1 when the child did not exit
// normally (for example, killed by a signal), so it never matches a real code. err holds
// everything the child wrote to stderr.
struct BatchRunResult {
    int status = -1;
    std::string err;
};

// Every regular file under `folder`, relative to it.
std::set<std::string> FilesUnder(const std::string& folder) {
    // An unreadable or missing folder ends the walk early without throwing, so a folder the run
    // never created gives an empty set rather than an error.
    std::set<std::string> names;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) names.insert(fs::relative(it->path(), folder).string());
    return names;
}

// Each line splits at its first eleven commas into fields 0 to 10, and the rest of the line
// becomes field 11, so commas inside the message stay in one field. A line with fewer commas still
// gives twelve fields: after the last comma, start reaches the line's end and the remaining fields
// are empty.
std::vector<std::vector<std::string>> ReportRows(const std::string& path) {
    // The report's fields hold no commas or quotes in these tests but for the message.
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(FileText(path));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (int i = 0; i < 11; ++i) {
            const std::size_t comma = line.find(',', start);
            // When no comma is left, comma is npos, so the length comma - start is huge and substr
            // takes the rest of the line.
            fields.push_back(line.substr(start, comma - start));
            start = comma == std::string::npos ? line.size() : comma + 1;
        }
        fields.push_back(line.substr(start));
        rows.push_back(fields);
    }
    return rows;
}

// Each test gets its own temporary folder in tmp_. Every run of the cutter starts there, so
// manifests and outputs can use names relative to it.
class CutBatchTest : public ::testing::Test {
protected:
    // Gives the name inside the test's temporary folder, for use by the test process, which does
    // not change its own working directory.
    std::string path(const std::string& name) const { return tmp_ / name; }

    // Runs the cutter in the test's folder; fileSizeLimit > 0 makes every
    // write past it fail, as a full disk would.
    BatchRunResult cut(const std::vector<std::string>& args, rlim_t fileSizeLimit = 0) const {
        // Stderr goes to a file rather than a pipe. The parent reads nothing until waitpid
        // returns, so a chatty child can never block on a full pipe.
        const std::string err = path(".stderr");
        const pid_t pid = fork();
        if (pid == 0) {
            // Relative paths in the arguments and manifests resolve against the temporary folder.
            // A failed chdir exits with 127, which no assertion in these tests accepts.
            if (chdir(tmp_.str().c_str()) != 0) _exit(127);
            if (fileSizeLimit) {
                // The limit is set only in the forked child, so the test process itself can still
                // write files of any size.
                signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
                rlimit limit{fileSizeLimit, fileSizeLimit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int null = open("/dev/null", O_WRONLY);
            // Stdout is discarded; every assertion looks only at stderr, the exit status and the
            // files.
            dup2(null, 1);
            dup2(e, 2);
            // execv does not search PATH, so QUORVEL_CUT must be a usable path to the binary.
            std::vector<char*> argv{const_cast<char*>(QUORVEL_CUT)};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only if execv fails. _exit skips the atexit handlers and stdio flushing that
            // the child inherited from the test process.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A child killed by a signal maps to -1, distinct from every exit code the assertions
        // expect.
        BatchRunResult r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, FileText(err)};
        // The capture file is removed so that listings of the temporary folder, compared as exact
        // sets in several tests, never contain it.
        unlink(err.c_str());
        return r;
    }

    void write(const std::string& name, const std::string& text) const {
        // Creating the parent folders lets names such as labels/a.txt be written directly.
        fs::create_directories(fs::path(path(name)).parent_path());
        // Binary mode keeps the bytes as given, which matters for the truncated PNG.
        std::ofstream(path(name), std::ios::binary) << text;
    }

    // Pictures with gradients and edges: RGB and RGBA PNG, and the same as a
    // JPEG, a BMP and a GIF made by Pillow.
    void makePictures(const std::string& python) const {
        // Both PNGs come from the same generator at an odd 61 x 47 size; the last argument picks
        // whether alpha is present.
        WritePngRgba(path("rgb.png"), 61, 47,
                     [](int x, int y) { return TestPixel(x, y, 61, false); });
        WritePngRgba(path("rgba.png"), 61, 47,
                     [](int x, int y) { return TestPixel(x, y, 61, true); });
        // A fatal assertion here returns only from this helper; callers go on and then fail on the
        // missing pictures. The JPEG, BMP and GIF are all made from rgb.png, the GIF after
        // conversion to a palette.
        ASSERT_EQ(Shell(python + " -c \"from PIL import Image; im = Image.open('" +
                        path("rgb.png") + "'); im.save('" + path("pic.jpg") +
                        "', quality=90); im.save('" + path("pic.bmp") +
                        "'); im.convert('P').save('" + path("pic.gif") + "')\""),
                  0);
    }

    TempDir tmp_{"quorvel-batch"};
};

// Pillow's crop of each box, rounded out and clamped by the oracle's own
// arithmetic; outside the picture transparent.
constexpr const char* kPillowCrops = R"(
import math, sys
from PIL import Image
for line in open(sys.argv[1]):
    src, l, t, w, h, policy, dest = line.rstrip('\n').split('|')
    im = Image.open(src).convert('RGBA')
    l, t, w, h = map(float, (l, t, w, h))
    box = [math.floor(l), math.floor(t), math.ceil(l + w), math.ceil(t + h)]
    if policy == 'clamp':
        box = [max(box[0], 0), max(box[1], 0), min(box[2], im.width), min(box[3], im.height)]
    crop = im.crop(box)
    crop.save(dest)
)";

// Exact pixels; fully transparent pixels match whatever their colour.
int Differences(const RgbaImage& ours, const RgbaImage& oracle) {
    // -1 marks a size mismatch, so it can never pass as zero differing pixels.
    if (ours.width != oracle.width || ours.height != oracle.height) return -1;
    int wrong = 0;
    for (int y = 0; y < ours.height; ++y)
        for (int x = 0; x < ours.width; ++x) {
            const std::uint8_t *a = ours.at(x, y), *b = oracle.at(x, y);
            if (a[3] == 0 && b[3] == 0) continue;
            // Counts differing pixels, not channels.
            wrong += !std::equal(a, a + 4, b);
        }
    return wrong;
}

} // namespace

// Seven boxes over five formats, cut with three jobs and compared pixel for pixel with Pillow. The
// fractional box 10.5,3.2,7.1,20.9 rounds out to floor 10,3 and ceil 17.6,24.1 = 18,25, an 8 x 22
// crop. The corner box 60.9,46.9,0.05,0.05 becomes 60,46 to 61,47, a single pixel.
TEST_F(CutBatchTest, OutputsAreTheOraclesCropsOfEachBox) {
    const std::string python = PillowPython();
    if (python.empty()) GTEST_SKIP() << "no Python with Pillow";
    makePictures(python);
    struct Box {
        const char* input;
        const char* bounds; // left,top,width,height as the manifest writes them
        const char* policy; // the oracle's: "reject" (inside), "clamp", "pad"
        const char* output;
    } const boxes[] = {
        {"rgb.png", "0,0,61,47", "reject", "whole.png"},
        {"rgb.png", "10.5,3.2,7.1,20.9", "reject", "frac.png"},
        {"rgb.png", "60.9,46.9,0.05,0.05", "reject", "corner.png"},
        {"rgba.png", "5,6,30,30", "reject", "alpha.png"},
        {"pic.bmp", "1,2,3,4", "reject", "bmp.png"},
        {"pic.gif", "20,10,25.5,9", "reject", "gif.png"},
        {"pic.jpg", "8,8,33,17", "reject", "jpg.png"},
    };
    // The manifest names inputs relative to the folder the cutter runs in. The oracle list uses
    // full paths joined by '|', the separator the script splits on.
    std::string manifest = "input,left,top,width,height,output\n", oracle;
    for (const auto& b : boxes) {
        manifest += std::string(b.input) + "," + b.bounds + ",out/" + b.output + "\n";
        std::string bounds = b.bounds;
        std::replace(bounds.begin(), bounds.end(), ',', '|');
        oracle += path(b.input) + "|" + bounds + "|" + b.policy + "|" + path(b.output) + "\n";
    }
    write("m.csv", manifest);
    write("oracle.txt", oracle);
    write("crops.py", kPillowCrops);
    fs::create_directories(path("out"));
    // --quiet must silence all progress output, since stderr is expected to be empty.
    const BatchRunResult r = cut({"--batch", "m.csv", "--jobs", "3", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The oracle writes its crops to the folder's top level, beside out/, so they never overwrite
    // the cutter's outputs.
    ASSERT_EQ(Shell(python + " " + Quote(path("crops.py")) + " " + Quote(path("oracle.txt"))), 0);
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.output);
        RgbaImage ours, theirs;
        ASSERT_TRUE(ReadPngRgba(path(std::string("out/") + b.output), ours));
        ASSERT_TRUE(ReadPngRgba(path(b.output), theirs));
        EXPECT_EQ(Differences(ours, theirs), 0);
    }
}

// The --pad cases widen each box before the policy applies. A pad of 2 turns -5,-3.5,20,10 into
// -7,-5.5,24,14. A pad of 10% takes 10% of each dimension: 2 horizontally and 1 vertically for the
// 20 x 10 box, giving -7,-4.5,24,12, and 2 each way for the 20 x 20 box. With clamp, the first box
// then rounds to -7,-5 to 17,8 and is cut to 0,0 to 17,8.
TEST_F(CutBatchTest, OutsidePoliciesAndPaddingMatchTheOracle) {
    const std::string python = PillowPython();
    if (python.empty()) GTEST_SKIP() << "no Python with Pillow";
    makePictures(python);
    write("m.csv", "input,left,top,width,height\n"
                   "rgb.png,-5,-3.5,20,10\n"
                   "rgba.png,50,40,20,20\n");
    write("crops.py", kPillowCrops);
    const struct {
        std::vector<std::string> options;
        const char* policy;
        const char* boxes[2]; // the oracle's, after --pad
    } cases[] = {
        {{"--outside", "clamp"}, "clamp", {"-5|-3.5|20|10", "50|40|20|20"}},
        {{"--outside", "pad"}, "pad", {"-5|-3.5|20|10", "50|40|20|20"}},
        {{"--outside", "pad", "--pad", "2"}, "pad", {"-7|-5.5|24|14", "48|38|24|24"}},
        {{"--outside", "clamp", "--pad", "10%"}, "clamp", {"-7|-4.5|24|12", "48|38|24|24"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case writes to its own folder, so outputs of an earlier case cannot satisfy a later
        // one.
        const std::string out = "out" + std::to_string(++n);
        SCOPED_TRACE(out);
        // Without an output column, each name is the input's stem, the box's number within its
        // picture and the --format extension, as in rgb_1.png.
        std::vector<std::string> args{"--batch", "m.csv", "--out-dir", out, "--format", "png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const BatchRunResult r = cut(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const char* inputs[2] = {"rgb.png", "rgba.png"};
        std::string oracle;
        for (int i = 0; i < 2; ++i)
            oracle += path(inputs[i]) + "|" + c.boxes[i] + "|" + c.policy + "|" +
                      path(out + "_oracle" + std::to_string(i) + ".png") + "\n";
        write("oracle.txt", oracle);
        ASSERT_EQ(Shell(python + " " + Quote(path("crops.py")) + " " + Quote(path("oracle.txt"))),
                  0);
        // The leading slash joins these to the case folder's name.
        const char* outputs[2] = {"/rgb_1.png", "/rgba_1.png"};
        for (int i = 0; i < 2; ++i) {
            RgbaImage ours, theirs;
            ASSERT_TRUE(ReadPngRgba(path(out + outputs[i]), ours)) << outputs[i];
            ASSERT_TRUE(ReadPngRgba(path(out + "_oracle" + std::to_string(i) + ".png"), theirs));
            EXPECT_EQ(Differences(ours, theirs), 0) << outputs[i];
        }
    }
}

// Each batch output must be byte-identical to a single cut of the same box. The single cut's
// --rect takes inclusive corners: 3,5,40,30 becomes 3,5 to 3+40-1,5+30-1 = 42,34. The padded box
// -5,-3.5,20,50 becomes floor -5,-4 to ceil 15,46.5 minus one = 14,46.
TEST_F(CutBatchTest, WritesTheSingleCutsFiles) {
    const std::string python = PillowPython();
    if (python.empty()) GTEST_SKIP() << "no Python with Pillow";
    makePictures(python);
    const struct {
        std::vector<std::string> batch;
        const char* row;
        std::vector<std::string> single;
        const char* output;
    } cases[] = {
        // Off the JPEG's block grid: decoded and encoded at --quality.
        {{"--quality", "70"},
         "pic.jpg,3,5,40,30",
         {"--reencode", "--quality", "70", "--rect", "3,5,42,34", "pic.jpg"},
         "off.jpg"},
        // On it: the source's own blocks, unless --reencode.
        {{}, "pic.jpg,16,16,32,16", {"--rect", "16,16,47,31", "pic.jpg"}, "grid.jpg"},
        {{"--reencode", "--quality", "70"},
         "pic.jpg,16,16,32,16",
         {"--reencode", "--quality", "70", "--rect", "16,16,47,31", "pic.jpg"},
         "re.jpg"},
        {{"--quality", "70"},
         "pic.jpg,3,5,40,30",
         {"--quality", "70", "--rect", "3,5,42,34", "pic.jpg"},
         "b.webp"},
        {{"--lossless"},
         "rgba.png,3,5,40,30",
         {"--lossless", "--rect", "3,5,42,34", "rgba.png"},
         "l.webp"},
        {{"--level", "9"},
         "rgba.png,3,5,40,30",
         {"--level", "9", "--rect", "3,5,42,34", "rgba.png"},
         "b.png"},
        {{}, "rgba.png,3,5,40,30", {"--rect", "3,5,42,34", "rgba.png"}, "b.gif"},
        // Opaque, a box padded past the picture is the single cut's white margin.
        {{"--outside", "pad", "--opaque"},
         "rgba.png,-5,-3.5,20,50",
         {"--opaque", "--rect", "-5,-4,14,46", "rgba.png"},
         "pad.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        // A fresh manifest per case holds one row. Batch outputs get the prefix b_ and single cuts
        // s_, so both live in the same folder.
        write("m.csv", std::string("input,left,top,width,height,output\n") + c.row + ",b_" +
                           c.output + "\n");
        std::vector<std::string> args{"--batch", "m.csv", "--quiet"};
        args.insert(args.end(), c.batch.begin(), c.batch.end());
        const BatchRunResult r = cut(args);
        ASSERT_EQ(r.status, 0) << r.err;
        args = c.single;
        args.push_back(std::string("s_") + c.output);
        ASSERT_EQ(cut(args).status, 0);
        // Without this, two empty texts would pass the equality below.
        EXPECT_FALSE(FileText(path(std::string("b_") + c.output)).empty());
        // EXPECT_TRUE on == keeps a mismatch from printing the binary contents in the failure
        // message.
        EXPECT_TRUE(FileText(path(std::string("b_") + c.output)) ==
                    FileText(path(std::string("s_") + c.output)));
    }
    // --lossless demands the blocks' copy: off the grid that box fails alone.
    write("m.csv", "input,left,top,width,height,output\npic.jpg,3,5,40,30,no.jpg\n"
                   "pic.jpg,16,16,32,16,yes.jpg\n");
    const BatchRunResult r = cut({"--batch", "m.csv", "--lossless", "--quiet"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("line 2: no lossless cut"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the nearest lossless rectangle is"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("no.jpg")));
    // The on-grid box is the same as in the earlier grid.jpg case, so its lossless output must
    // equal that single cut.
    EXPECT_TRUE(FileText(path("yes.jpg")) == FileText(path("s_grid.jpg")));
}

TEST_F(CutBatchTest, FailuresAreReportedAndTheRestIsWritten) {
    WritePngRgba(path("good.png"), 40, 30, [](int x, int y) { return TestPixel(x, y, 40, false); });
    std::string damaged = FileText(path("good.png"));
    damaged.resize(damaged.size() / 2);
    write("damaged.png", damaged);
    write("m.csv", "input,left,top,width,height\n"
                   "good.png,0,0,10,10\n"
                   "damaged.png,0,0,10,10\n"
                   "good.png,5,5,abc,10\n"
                   "missing.png,0,0,1,1\n"
                   "good.png,35,25,10,10\n"
                   "good.png,1,1,2,2\n");
    const BatchRunResult r =
        cut({"--batch", "m.csv", "--out-dir", "out", "--report", "report.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("line 4: width"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("damaged.png"), std::string::npos) << r.err;
    // Not a terminal: a plain line a picture, the last with every file and box.
    EXPECT_NE(r.err.find("quorvel-cut: 3/3 files, 6/6 boxes: "), std::string::npos) << r.err;
    EXPECT_EQ(FilesUnder(path("out")), (std::set<std::string>{"good_1.png", "good_4.png"}));
    const auto rows = ReportRows(path("report.csv"));
    // One header row plus one row per data row.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0][0], "input");
    EXPECT_EQ(rows[0][10], "status");
    // Pictures in the manifest's order, each with its boxes in theirs.
    const struct {
        const char* input;
        const char* given;
        const char* used;
        const char* output;
        const char* status;
        const char* message; // a part of it
    } expected[] = {
        {"good.png", "0,0,10,10", "0,0,10,10", "out/good_1.png", "ok", ""},
        {"good.png", "5,5,abc,10", ",,,", "", "failed", "line 4: width \"\"abc\"\" is not"},
        {"good.png", "35,25,10,10", "35,25,10,10", "out/good_3.png", "failed",
         "line 6: the box reaches outside the picture (40 x 30)"},
        {"good.png", "1,1,2,2", "1,1,2,2", "out/good_4.png", "ok", ""},
        {"damaged.png", "0,0,10,10", ",,,", "out/damaged_1.png", "failed", "EPngUnexpectedEnd"},
        {"missing.png", "0,0,1,1", ",,,", "out/missing_1.png", "failed", "EFOpenError"},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& e = expected[i];
        const auto& row = rows[i + 1];
        SCOPED_TRACE(i);
        EXPECT_EQ(row[0], e.input);
        // Columns 1 to 4 hold the box as given, 5 to 8 the box actually used (empty when none
        // was), 9 the output, 10 the status and 11 the message. The doubled quotes around abc are
        // the CSV escaping of a quote inside the message.
        EXPECT_EQ(row[1] + "," + row[2] + "," + row[3] + "," + row[4], e.given);
        EXPECT_EQ(row[5] + "," + row[6] + "," + row[7] + "," + row[8], e.used);
        EXPECT_EQ(row[9], e.output);
        EXPECT_EQ(row[10], e.status);
        EXPECT_NE(row[11].find(e.message), std::string::npos) << row[11];
    }
}

// The 300 x 200 BMP holds at least 180000 bytes of pixel data, far past the 4096-byte limit, while
// the 4 x 4 BMP and the report fit under it. The exact listing proves that no temporary or partial
// file of the failed write remains.
TEST_F(CutBatchTest, AWriteThatFailsLeavesNoFileAndTheRestGoesOn) {
    WritePngRgba(path("p.png"), 300, 200, [](int x, int y) { return TestPixel(x, y, 300, false); });
    write("m.csv", "input,left,top,width,height,output\n"
                   "p.png,0,0,300,200,big.bmp\n"
                   "p.png,0,0,4,4,small.bmp\n");
    const BatchRunResult r = cut({"--batch", "m.csv", "--quiet", "--report", "r.csv"}, 4096);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("line 2: EWriteError"), std::string::npos) << r.err;
    // No partial file, beside the output or in its place.
    EXPECT_EQ(FilesUnder(tmp_.str()),
              (std::set<std::string>{"m.csv", "p.png", "small.bmp", "r.csv"}));
    const auto rows = ReportRows(path("r.csv"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][10], "failed");
    EXPECT_EQ(rows[2][10], "ok");
}

// Under pad, the first box would need about 2e9 x 2e9 pixels; it must fail by itself while the
// other boxes of the same picture are still written. The left box reaches 100000 pixels outside
// the picture yet still succeeds.
TEST_F(CutBatchTest, AHugeBoxFailsAloneBesideTheOthersOfItsPicture) {
    WritePngRgba(path("p.png"), 30, 20, [](int x, int y) { return TestPixel(x, y, 30, false); });
    write("m.csv", "input,left,top,width,height,output\n"
                   "p.png,20,10,2000000000,2000000000,huge.png\n"
                   "p.png,3,4,5,6,small.png\n"
                   "p.png,-100000,-100000,100010,5,left.png\n");
    const BatchRunResult r = cut({"--batch", "m.csv", "--quiet", "--outside", "pad"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("line 2: EOutOfResources"), std::string::npos) << r.err;
    EXPECT_EQ(FilesUnder(tmp_.str()),
              (std::set<std::string>{"m.csv", "p.png", "small.png", "left.png"}));
    RgbaImage image;
    ASSERT_TRUE(ReadPngRgba(path("small.png"), image));
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 6);
}

// Without --overwrite, an existing output fails only its own box and keeps its bytes, while
// new.png is still written. With --overwrite, kept.png becomes a real 5-pixel-wide PNG, and the
// exact listing shows no stray files.
TEST_F(CutBatchTest, ExistingOutputsAreReplacedOnlyWithOverwrite) {
    WritePngRgba(path("p.png"), 20, 20, [](int x, int y) { return TestPixel(x, y, 20, false); });
    write("m.csv", "input,left,top,width,height,output\np.png,0,0,5,5,kept.png\n"
                   "p.png,1,1,5,5,new.png\n");
    write("kept.png", "old bytes");
    BatchRunResult r = cut({"--batch", "m.csv", "--quiet"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("line 2: the output exists"), std::string::npos) << r.err;
    EXPECT_EQ(FileText(path("kept.png")), "old bytes");
    RgbaImage image;
    EXPECT_TRUE(ReadPngRgba(path("new.png"), image));

    r = cut({"--batch", "m.csv", "--quiet", "--overwrite"});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(ReadPngRgba(path("kept.png"), image));
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(FilesUnder(tmp_.str()),
              (std::set<std::string>{"m.csv", "p.png", "kept.png", "new.png"}));

    // Two boxes of one run never write the same file, whichever picture's job comes first.
    write("twice.csv", "input,left,top,width,height,output\np.png,0,0,5,5,out/same.png\n"
                       "q.png,1,1,6,6,./out/../out/same.png\n");
    std::filesystem::copy_file(path("p.png"), path("q.png"));
    std::filesystem::create_directories(path("out"));
    r = cut({"--batch", "twice.csv", "--quiet", "--overwrite", "--jobs", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("another box of this batch writes the same output"), std::string::npos)
        << r.err;
    EXPECT_EQ(FilesUnder(path("out")), std::set<std::string>{"same.png"});
}

// Every case also passes --out-dir out. Exit status 2 and the absence of out show that all of
// these errors are found before anything is created. The final good run then proves that the same
// options do create the folder when nothing is wrong.
TEST_F(CutBatchTest, MalformedCommandsAndManifestsWriteNothing) {
    WritePngRgba(path("p.png"), 20, 20, [](int x, int y) { return TestPixel(x, y, 20, false); });
    write("good.csv", "input,left,top,width,height\np.png,0,0,5,5\n");
    write("noheader.csv", "p.png,0,0,5,5\n");
    write("quote.csv", "input,left,top,width,height\n\"p.png,0,0,5,5\n");
    // 10000 nested arrays, far past the nesting limit of 64 named in the expected message.
    write("deep.json", "{\"x\": " + std::string(10000, '[') + std::string(10000, ']') +
                           ", \"annotations\": []}");
    write("bad.json", "{\"annotations\": [}");
    const struct {
        std::vector<std::string> args;
        const char* error; // a part of stderr
    } cases[] = {
        {{"--batch", "noheader.csv"}, "line 1: the header has no \"input\" column"},
        {{"--batch", "quote.csv"}, "line 2: a quote is not closed"},
        {{"--batch", "deep.json", "--images", "."}, "line 1: the JSON nests deeper than 64"},
        {{"--batch", "bad.json", "--images", "."}, "line 1: an object expected"},
        {{"--batch", "bad.json"}, "needs --images"},
        {{"--batch", "nothere.csv"}, "nothere.csv"},
        {{"--batch", "good.csv", "--outside", "wrap"}, "--outside needs reject, clamp or pad"},
        {{"--batch", "good.csv", "--shard", "0/2"}, "--shard needs K/N"},
        {{"--batch", "good.csv", "--jobs", "0"}, "--jobs needs"},
        {{"--batch", "good.csv", "--pad", "-1"}, "--pad needs"},
        {{"--batch", "good.csv", "--format", "tiff"}, "--format needs"},
        {{"--batch", "good.csv", "p.png", "x.png"}, "--batch takes no INPUT"},
        {{"--batch", "good.csv", "--rect", "0,0,1,1"}, "--batch takes no"},
        {{"--out-dir", "out", "p.png", "x.png"}, "--out-dir needs --batch"},
        {{"--batch"}, "--batch needs a MANIFEST"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--out-dir", "out"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const BatchRunResult r = cut(args);
        // The first and last arguments identify the failing case in the message.
        EXPECT_EQ(r.status, 2) << c.args[0] << " " << c.args.back();
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(path("out")));
    }
    const BatchRunResult r = cut({"--batch", "good.csv", "--out-dir", "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FilesUnder(path("out")), std::set<std::string>{"p_1.png"});
}

// A COCO category name becomes a subfolder with its slashes replaced by underscores, so
// ../../escaped stays inside out/coco. Each file is named by the image's stem and the annotation
// id. The bbox [0.5, 0, 2, 2] rounds out to 0 to ceil 2.5 = 3, a width of 3.
TEST_F(CutBatchTest, CocoAndYoloNamesStayInTheOutputFolder) {
    fs::create_directories(path("imgs"));
    WritePngRgba(path("imgs/a.png"), 20, 10,
                 [](int x, int y) { return TestPixel(x, y, 20, false); });
    WritePngRgba(path("imgs/b.png"), 10, 10,
                 [](int x, int y) { return TestPixel(x, y, 10, false); });
    write("coco.json",
          R"({"images": [{"id": 1, "file_name": "a.png"}, {"id": 2, "file_name": "b.png"}],
        "categories": [{"id": 1, "name": "../../escaped"}, {"id": 2, "name": "cat"}],
        "annotations": [{"id": 5, "image_id": 1, "category_id": 1, "bbox": [1, 1, 4, 4]},
                        {"id": 6, "image_id": 2, "category_id": 2, "bbox": [0.5, 0, 2, 2]}]})");
    BatchRunResult r =
        cut({"--batch", "coco.json", "--images", "imgs", "--out-dir", "out/coco", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FilesUnder(path("out/coco")),
              (std::set<std::string>{".._.._escaped/a_5.png", "cat/b_6.png"}));
    RgbaImage b;
    ASSERT_TRUE(ReadPngRgba(path("out/coco/cat/b_6.png"), b));
    EXPECT_EQ(b.width, 3);

    // A YOLO label file is matched to the picture of the same stem, and its class becomes the
    // subfolder. Boxes are numbered by line, blank lines included, so the third line gives a_3.
    write("labels/a.txt", "0 0.5 0.5 0.5 0.4\n\n7 0.25 0.5 0.5 1\n");
    write("labels/b.txt", "../x 0.5 0.5 1 1\n");
    r = cut({"--batch", "labels", "--images", "imgs", "--out-dir", "out/yolo", "--format", "bmp",
             "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FilesUnder(path("out/yolo")),
              (std::set<std::string>{"0/a_1.bmp", "7/a_3.bmp", ".._x/b_1.bmp"}));
    // The first YOLO line is the box 5,3 to 14,6 of the 20 x 10 picture.
    ASSERT_EQ(cut({"--rect", "5,3,14,6", "imgs/a.png", "single.bmp"}).status, 0);
    EXPECT_TRUE(FileText(path("out/yolo/0/a_1.bmp")) == FileText(path("single.bmp")));
    EXPECT_FALSE(fs::exists(path("escaped")));
    EXPECT_FALSE(fs::exists(path("x")));
}

// Seven pictures with two boxes each give fourteen outputs. Gathering the three shards' files into
// a multiset shows that each output is written by exactly one shard: a duplicate or a missing file
// would make the multisets differ.
TEST_F(CutBatchTest, ShardsSplitTheWorkWithoutOverlap) {
    std::string manifest = "input,left,top,width,height\n";
    for (int i = 0; i < 7; ++i) {
        const std::string name = "p" + std::to_string(i) + ".png";
        WritePngRgba(path(name), 8, 8, [](int x, int y) { return TestPixel(x, y, 8, false); });
        for (int b = 0; b < 2; ++b) manifest += name + ",0,0," + std::to_string(b + 1) + ",2\n";
    }
    write("m.csv", manifest);
    ASSERT_EQ(cut({"--batch", "m.csv", "--out-dir", "all", "--quiet"}).status, 0);
    const auto all = FilesUnder(path("all"));
    EXPECT_EQ(all.size(), 14u);
    std::multiset<std::string> shards;
    for (const char* shard : {"1/3", "2/3", "3/3"}) {
        ASSERT_EQ(cut({"--batch", "m.csv", "--out-dir", "s", "--shard", shard, "--quiet"}).status,
                  0);
        for (const auto& f : FilesUnder(path("s"))) shards.insert(f);
        // Each shard writes to the same folder, so it is emptied before the next shard runs.
        fs::remove_all(path("s"));
    }
    EXPECT_EQ(shards, std::multiset<std::string>(all.begin(), all.end()));
}
