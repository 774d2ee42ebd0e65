// Batch manifests (CSV, COCO, YOLO) and the box rules: whole-pixel rounding,
// outside policies, hostile numbers, names that must stay in their folder,
// and shards that split a manifest without overlap.

#include "batch/BatchManifest.h"
#include "batch/BatchRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "TempDir.h"

using namespace quorvel;

namespace {

// Runs f and gives the message of the EManifestError it throws, or "" when it returns normally;
// any other exception passes through and fails the test.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EManifestError& e) {
        return e.what();
    }
    return "";
}

// Only bounds is set, in the order left, top, width, height in pixels, the order PlanBox reads
// them in every case below.
BatchBox PixelBox(double l, double t, double w, double h) {
    BatchBox b;
    b.bounds = {l, t, w, h};
    return b;
}

} // namespace

// Header names match whatever their case and come in any order, the extra column is skipped, and
// the BOM and CRLF endings are dropped. Rows that name the same input join one picture, with tags
// "1", "2" in row order.
TEST(BatchCsv, ColumnsByNameQuotesAndGrouping) {
    const auto m = ParseCsvManifest("\xEF\xBB\xBF"
                                    "Height,extra,INPUT,left,top,width,output\r\n"
                                    "4,x,a.png,1,2,3,\r\n"
                                    "\r\n"
                                    "5,\"q,\"\"z\",\"b,1.png\",0.5,0,7,\"out\n1.png\"\n"
                                    "6,,a.png,-1,-2,8,\n");
    // Three rows give only two pictures, because both unquoted rows name a.png.
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].input, "a.png");
    EXPECT_EQ(m[1].input, "b,1.png");
    ASSERT_EQ(m[0].boxes.size(), 2u);
    const BatchBox& first = m[0].boxes[0];
    EXPECT_EQ(first.error, "");
    EXPECT_EQ(first.bounds, (std::array<double, 4>{1, 2, 3, 4}));
    EXPECT_EQ(first.line, 2u);
    EXPECT_EQ(first.tag, "1");
    EXPECT_EQ(first.output, "");
    EXPECT_EQ(m[0].boxes[1].tag, "2");
    // Its quoted output runs over a line break, so the next row is on line 6.
    EXPECT_EQ(m[0].boxes[1].line, 6u);
    EXPECT_EQ(m[0].boxes[1].bounds, (std::array<double, 4>{-1, -2, 8, 6}));
    const BatchBox& quoted = m[1].boxes[0];
    EXPECT_EQ(quoted.line, 4u);
    EXPECT_EQ(quoted.output, "out\n1.png");
    // given keeps each bound's text as written, in the same left, top, width, height order as
    // bounds.
    EXPECT_EQ(quoted.given, (std::array<std::string, 4>{"0.5", "0", "7", "5"}));
    EXPECT_EQ(quoted.tag, "1");
}

TEST(BatchCsv, MalformedManifestsNameTheirLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "line 1: the CSV has no header"},
        {"\n\n", "line 1: the CSV has no header"},
        {"input,left,top,width\na,1,2,3\n", "line 1: the header has no \"height\" column"},
        {"\n\nfile,left,top,width,height\n", "line 3: the header has no \"input\" column"},
        {"input,left,top,width,height\na,1,2,3,4\n\"b,1,2,3,4\n", "line 3: a quote is not closed"},
    };
    // Only the start of each message is compared, so a message may carry more text after the
    // listed one.
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf([&] { ParseCsvManifest(c.text); }).substr(0, std::strlen(c.error)),
                  c.error)
            << c.text;
}

TEST(BatchCsv, BadRowsFailAloneWithTheirLine) {
    const struct {
        const char* row;
        const char* error; // "" for a good row
    } cases[] = {
        {"a.png,1,2,3,4", ""},
        {"a.png, +1 ,2e1,3.25,4", ""},
        {"a.png,1,2,3", "line 3: the row has 4 fields, not an input and four bounds"},
        {",1,2,3,4", "line 3: the row has 5 fields, not an input and four bounds"},
        {"a.png,nan,2,3,4", "line 3: left \"nan\" is not a finite number"},
        {"a.png,1,-inf,3,4", "line 3: top \"-inf\" is not a finite number"},
        {"a.png,1,2,1e400,4", "line 3: width \"1e400\" is not a finite number"},
        {"a.png,1,2,3,0x10", "line 3: height \"0x10\" is not a finite number"},
        {"a.png,1,2,3,", "line 3: height \"\" is not a finite number"},
        {"a.png,1,2,3,4 5", "line 3: height \"4 5\" is not a finite number"},
    };
    for (const auto& c : cases) {
        const auto m =
            ParseCsvManifest(std::string("input,left,top,width,height\nok.png,0,0,1,1\n") + c.row +
                             "\nok.png,0,0,2,2\n");
        std::vector<std::string> errors;
        for (const auto& p : m)
            for (const auto& b : p.boxes) errors.push_back(b.error);
        ASSERT_EQ(errors.size(), 3u) << c.row;
        // A good row leaves three empty errors and a bad one leaves two.
        EXPECT_EQ(std::count(errors.begin(), errors.end(), ""), c.error[0] ? 2 : 3) << c.row;
        EXPECT_NE(std::find(errors.begin(), errors.end(), c.error), errors.end()) << c.row;
    }
}

// The picture is 100 x 80, and rect is inclusive {left, top, right, bottom}. For example, (1.5,
// 2.25, 3, 1.5) gives a left of floor 1.5 = 1 and a top of floor 2.25 = 2. The right is ceil 4.5 =
// 5, less one, which is 4, and the bottom is ceil 3.75 = 4, less one, which is 3. A refused box
// still reports its rect. Padding {2, false} adds 2 pixels on every side. With {10, true} it adds
// 10% of the box's width and height, 2 and 1 here, which gives {8, 9, 31, 20}.
TEST(BatchBoxPlan, RoundingPaddingAndOutsidePolicies) {
    constexpr auto Reject = OutsidePolicy::Reject, Clamp = OutsidePolicy::Clamp,
                   Pad = OutsidePolicy::Pad;
    const struct {
        BatchBox box;
        BoxPadding padding;
        OutsidePolicy outside;
        std::optional<TRect> rect;
        bool outsideKept;
        const char* failure;
    } cases[] = {
        {PixelBox(0, 0, 10, 8), {}, Reject, TRect{0, 0, 9, 7}, false, ""},
        // Fractions round outward: floor on the left and top, ceil on the right and bottom.
        {PixelBox(1.5, 2.25, 3, 1.5), {}, Reject, TRect{1, 2, 4, 3}, false, ""},
        {PixelBox(1.999, 0.001, 0.002, 0.001), {}, Reject, TRect{1, 0, 2, 0}, false, ""},
        {PixelBox(99.5, 79, 0.5, 1), {}, Reject, TRect{99, 79, 99, 79}, false, ""},
        {PixelBox(99.5, 79, 0.6, 1),
         {},
         Reject,
         TRect{99, 79, 100, 79},
         false,
         "the box reaches outside the picture (100 x 80)"},
        {PixelBox(-1, 0, 5, 5), {}, Clamp, TRect{0, 0, 3, 4}, false, ""},
        {PixelBox(90, 70, 20, 20), {}, Clamp, TRect{90, 70, 99, 79}, false, ""},
        {PixelBox(100, 0, 5, 5),
         {},
         Clamp,
         TRect{100, 0, 104, 4},
         false,
         "the box lies wholly outside the picture (100 x 80)"},
        {PixelBox(-5, -5, 10, 10), {}, Pad, TRect{-5, -5, 4, 4}, true, ""},
        {PixelBox(10, 10, 5, 5), {}, Pad, TRect{10, 10, 14, 14}, false, ""},
        {PixelBox(10, 10, 5, 5), {2, false}, Reject, TRect{8, 8, 16, 16}, false, ""},
        {PixelBox(10, 10, 20, 10), {10, true}, Reject, TRect{8, 9, 31, 20}, false, ""},
        {PixelBox(1, 1, 5, 5),
         {2, false},
         Reject,
         TRect{-1, -1, 7, 7},
         false,
         "the box reaches outside the picture (100 x 80)"},
        {PixelBox(0, 0, 0, 5), {}, Reject, std::nullopt, false, "the box has no area"},
        {PixelBox(0, 0, 5, -1), {}, Pad, std::nullopt, false, "the box has no area"},
        // Hostile magnitudes never wrap into a small rectangle.
        {PixelBox(9223372036854775808.0, 0, 1, 1),
         {},
         Clamp,
         std::nullopt,
         false,
         "the box lies beyond the coordinates a picture can have"},
        {PixelBox(-9223372036854775808.0, 0, 1, 1),
         {},
         Pad,
         std::nullopt,
         false,
         "the box lies beyond the coordinates a picture can have"},
        {PixelBox(0, 0, 1e300, 1),
         {},
         Clamp,
         std::nullopt,
         false,
         "the box lies beyond the coordinates a picture can have"},
        {PixelBox(-2147483648.0, 0, 2147483648.0 * 2, 1), {}, Clamp, TRect{0, 0, 99, 0}, false, ""},
        {PixelBox(-2147483648.0, 0, 2147483648.0 * 2 + 1, 1),
         {},
         Clamp,
         std::nullopt,
         false,
         "the box lies beyond the coordinates a picture can have"},
    };
    // Each case is planned against the same 100 x 80 picture.
    for (const auto& c : cases) {
        const BoxPlan plan = PlanBox(c.box, 100, 80, c.padding, c.outside);
        // Failures are labelled by left, top and width only.
        const std::string where = std::to_string(c.box.bounds[0]) + "," +
                                  std::to_string(c.box.bounds[1]) + "," +
                                  std::to_string(c.box.bounds[2]);
        EXPECT_EQ(plan.rect, c.rect) << where;
        EXPECT_EQ(plan.reachesOutside, c.outsideKept) << where;
        EXPECT_EQ(plan.failure, c.failure) << where;
    }
}

// Each YOLO line holds a class and the box's centre and size, as fractions of the picture. Leading
// spaces and a tab are accepted. group is the class text, and tag is the line number, counting the
// skipped blank line. For example, the centre 0.5 and width 0.5 on a width of 100 give left 25 and
// an exclusive right of 75, so the inclusive right is 74.
TEST(BatchBoxPlan, YoloCentresScaleWithThePicture) {
    BatchPicture p = ParseYoloLabels("0 0.5 0.5 0.5 0.5\n\n  2\t0.1 0.1 0.2 0.2 0.9\n"
                                     "1 0.5 0.5\n3 0.5 0.5 0.5 nan\n",
                                     "pic.png");
    ASSERT_EQ(p.boxes.size(), 4u);
    EXPECT_EQ(p.boxes[0].group, "0");
    EXPECT_EQ(p.boxes[0].tag, "1");
    EXPECT_EQ(PlanBox(p.boxes[0], 100, 80, {}, OutsidePolicy::Reject).rect,
              (TRect{25, 20, 74, 59}));
    // The third line, with a confidence after the box, which is ignored.
    EXPECT_EQ(p.boxes[1].tag, "3");
    EXPECT_EQ(p.boxes[1].group, "2");
    EXPECT_EQ(p.boxes[1].error, "");
    EXPECT_EQ(PlanBox(p.boxes[1], 100, 80, {}, OutsidePolicy::Reject).rect, (TRect{0, 0, 19, 15}));
    // On 33 x 33 the box is 6.6 wide, starting at 0, so ceil 6.6 = 7, less one, gives a right of
    // 6.
    EXPECT_EQ(PlanBox(p.boxes[1], 33, 33, {}, OutsidePolicy::Reject).rect, (TRect{0, 0, 6, 6}));
    EXPECT_EQ(p.boxes[2].error, "line 4: not \"class centre-x centre-y width height\"");
    EXPECT_EQ(p.boxes[3].error, "line 5: height \"nan\" is not a finite number");
}

// Unknown keys, however deeply nested or escaped, are skipped. An input is the folder joined to
// file_name. group is the category's name and tag is the annotation's id, both with path
// characters made safe. line is the JSON line the annotation sits on, here 4 to 11. Annotations
// whose image is not listed gather in a last picture with an empty input. one.jpg comes first even
// though the first annotation names image 2.
TEST(BatchCoco, AnnotationsWithTheirImagesAndCategories) {
    const std::string json = R"({
  "info": {"deep": [[[{"x": [1, 2, {"y": null}]}]]], "s": "a\"b\\c\u00e9"},
  "annotations": [
    {"id": 7, "image_id": 2, "category_id": 1, "bbox": [1.5, 2, 3, 4], "segmentation": [[1,2]]},
    {"id": 8, "image_id": 1, "category_id": 3, "bbox": [0, 0, 5, 5]},
    {"id": 9, "image_id": 5, "category_id": 1, "bbox": [0, 0, 5, 5]},
    {"id": 10, "image_id": 1, "category_id": 9, "bbox": [0, 0, 5, 5]},
    {"id": 11, "image_id": 1, "category_id": 1, "bbox": [0, 0, "5"]},
    {"id": 12, "image_id": 1, "category_id": 1, "bbox": {"x": 1}},
    {"image_id": 1, "category_id": 1, "bbox": [0, 0, 5, 5]},
    {"id": "a/../b", "image_id": 1, "category_id": 1, "bbox": [0, 0, 5, 1e999]}
  ],
  "images": [{"id": 1, "file_name": "one.jpg", "width": 10}, {"id": 2, "file_name": "sub/two.png"}],
  "categories": [{"id": 1, "name": "cat"}, {"id": 3, "name": "../../etc"}]
})";
    const auto m = ParseCocoManifest(json, "imgs");
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].input, "imgs/one.jpg");
    EXPECT_EQ(m[1].input, "imgs/sub/two.png");
    EXPECT_EQ(m[2].input, ""); // boxes naming no listed image
    ASSERT_EQ(m[1].boxes.size(), 1u);
    const BatchBox& b = m[1].boxes[0];
    EXPECT_EQ(b.error, "");
    EXPECT_EQ(b.bounds, (std::array<double, 4>{1.5, 2, 3, 4}));
    EXPECT_EQ(b.given[0], "1.5");
    EXPECT_EQ(b.group, "cat");
    EXPECT_EQ(b.tag, "7");
    EXPECT_EQ(b.line, 4u);
    // Image 1 gets the annotations with ids 8, 10, 11 and 12, the one with no id, and "a/../b", in
    // file order.
    ASSERT_EQ(m[0].boxes.size(), 6u);
    EXPECT_EQ(m[0].boxes[0].group, ".._.._etc");
    EXPECT_EQ(m[0].boxes[0].error, "");
    EXPECT_EQ(m[0].boxes[1].error,
              "line 7: the annotation names a category the file does not list");
    EXPECT_EQ(m[0].boxes[2].error, "line 8: the annotation's bbox is not [x, y, width, height]");
    EXPECT_EQ(m[0].boxes[3].error, "line 9: the annotation's bbox is not [x, y, width, height]");
    EXPECT_EQ(m[0].boxes[4].error, "line 10: the annotation has no id");
    EXPECT_EQ(m[0].boxes[5].tag, "a_.._b");
    EXPECT_EQ(m[0].boxes[5].error, "line 11: height \"1e999\" is not a finite number");
    EXPECT_EQ(m[2].boxes[0].error, "line 6: the annotation names an image the file does not list");
}

// Each message is compared whole and names the line where the fault is found. The input nested
// 10000 deep is refused at 64 levels.
TEST(BatchCoco, MalformedJsonIsRefusedWithItsLine) {
    const std::string deep = std::string(10000, '[') + std::string(10000, ']');
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "line 1: the JSON ends early"},
        {"[]", "line 1: a COCO file is a JSON object"},
        {"{\"images\": []}", "line 1: the COCO file has no \"annotations\" array"},
        {"{\"annotations\": []} x", "line 1: more after the JSON value"},
        {"{\n\"annotations\": [\n{\"bbox\": [1, 2,]}]}", "line 3: a JSON value expected"},
        {"{\"annotations\": [], \"x\": " + deep + "}",
         "line 1: the JSON nests deeper than 64 levels"},
        {"{\"annotations\": [\"\\x\"]}", "line 1: an object expected in the array"},
        {"{\"annotations\": [{\"a\": \"\\x\"}]}", "line 1: an unknown escape in a string"},
        {"{\"annotations\": [{\"a\": 01.}]}", "line 1: a digit expected after '.'"},
        {"{\"annotations\": [{\"a\": -}]}", "line 1: a number expected"},
        {"{\"annotations\": [{\"a\": \"open}]}", "line 1: a string is not closed"},
        {"{\"annotations\": [{\"a\": nul}]}", "line 1: a JSON value expected"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf([&] { ParseCocoManifest(c.text, "."); }), c.error)
            << c.text.substr(0, 60);
}

// Label files pair with pictures that share their stem, and the extension's case does not matter.
// classes.txt and files that are not .txt are not labels, and images/b.txt is not taken as b's
// picture. Pictures come in name order, and an error carries its label file's name.
TEST(BatchYolo, FolderPairsLabelsWithPictures) {
    quorvel::testing::TempDir tmp("quorvel-yolo");
    std::filesystem::create_directories(tmp / "labels");
    std::filesystem::create_directories(tmp / "images");
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(tmp / name) << text;
    };
    write("labels/b.txt", "1 0.5 0.5 0.2 0.2\n");
    write("labels/a.txt", "0 0.5 0.5 1 1\n0 0.1 0.1 0.1\n");
    write("labels/lonely.txt", "0 0.5 0.5 1 1\n");
    write("labels/classes.txt", "dog\ncat\n");
    write("labels/notes.md", "x");
    write("images/a.png", "");
    write("images/b.JPG", "");
    write("images/b.txt", "");
    const auto m = ReadYoloFolder(tmp / "labels", tmp / "images");
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].input, tmp / "images/a.png");
    ASSERT_EQ(m[0].boxes.size(), 2u);
    EXPECT_EQ(m[0].boxes[0].error, "");
    EXPECT_EQ(m[0].boxes[1].error, "a.txt line 2: not \"class centre-x centre-y width height\"");
    EXPECT_EQ(m[1].input, tmp / "images/b.JPG");
    // A label file with no picture still yields an entry, with an empty input and the error on its
    // box.
    EXPECT_EQ(m[2].input, "");
    EXPECT_EQ(m[2].boxes[0].error, "lonely.txt: no picture named lonely.* in " + (tmp / "images"));
    // A missing labels folder throws an EManifestError instead of giving an empty manifest.
    EXPECT_NE(ErrorOf([&] { ReadYoloFolder(tmp / "none", tmp / "images"); }), "");
}

// SafeName turns an empty name into "_" and turns each dot of a name made only of dots into "_".
// It turns slashes, backslashes and control characters into "_". It keeps ".." inside a longer
// name, keeps text that is not ASCII, and cuts the name to 200 bytes.
TEST(BatchNames, GeneratedOutputsStayInTheOutputFolder) {
    const struct {
        const char* name;
        const char* safe;
    } cases[] = {
        {"cat", "cat"},
        {"", "_"},
        {".", "_"},
        {"..", "__"},
        {"...", "___"},
        {"../x", ".._x"},
        {"a/b\\c", "a_b_c"},
        {"a\nb\x7f", "a_b_"},
        {"..hidden", "..hidden"},
        {"日本 語", "日本 語"},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeName(c.name), c.safe) << c.name;
    EXPECT_EQ(SafeName(std::string(1000, 'x')).size(), 200u);

    BatchSettings s;
    s.outDir = "out";
    BatchBox box;
    // Whatever the group, the output stays under "out" after normalising. Its parts are out, the
    // group if any, and the file.
    for (const char* group : {"..", "../..", "/etc", "a/../../b", ""}) {
        box.group = SafeName(group);
        box.tag = SafeName("../7");
        const std::filesystem::path p = GeneratedOutput(s, "/x/../y/pic.tiff", box);
        EXPECT_EQ(*p.lexically_normal().begin(), "out") << group;
        EXPECT_EQ(std::distance(p.begin(), p.end()), box.group.empty() ? 2 : 3) << group;
        EXPECT_EQ(p.extension(), ".png") << group; // TIFF has no writer
    }
    box.group.clear();
    box.tag = "3";
    // The name is the input's stem, then "_" and the tag. The input's folder is dropped, and the
    // extension follows the input's format, written ".jpg", unless the settings give a format.
    EXPECT_EQ(GeneratedOutput(s, "d/p.JPEG", box), "out/p_3.jpg");
    s.format = PictureFormat::Webp;
    EXPECT_EQ(GeneratedOutput(s, "d/p.JPEG", box), "out/p_3.webp");
}

// Shard {k, n} keeps the manifest's order and takes pictures k-1, k-1+n, k-1+2n and so on. The
// multiset catches a picture that lands in two shards, and comparing it with all pictures catches
// one that lands in none. Cases include no pictures and more shards than pictures.
TEST(BatchShard, ShardsSplitWithoutOverlapAndCoverAll) {
    for (std::size_t pictures = 0; pictures <= 11; ++pictures)
        for (std::size_t n = 1; n <= 5; ++n) {
            std::multiset<std::string> seen;
            for (std::size_t k = 1; k <= n; ++k) {
                BatchManifest m;
                for (std::size_t i = 0; i < pictures; ++i) m.push_back({std::to_string(i), {}});
                const auto shard = TakeShard(std::move(m), {k, n});
                for (std::size_t j = 0; j < shard.size(); ++j) {
                    // The manifest's order, every n-th from the k-th.
                    EXPECT_EQ(shard[j].input, std::to_string(k - 1 + j * n));
                    seen.insert(shard[j].input);
                }
            }
            std::multiset<std::string> all;
            for (std::size_t i = 0; i < pictures; ++i) all.insert(std::to_string(i));
            EXPECT_EQ(seen, all) << pictures << " pictures in " << n;
        }
    BatchManifest two{{"a", {}}, {"b", {}}};
    // A count of SIZE_MAX gives shard 1 only the first picture; stepping on from it does not wrap
    // back to b.
    EXPECT_EQ(TakeShard(two, {1, SIZE_MAX}).size(), 1u);

    // The text is "k/n", with 1 ≤ k ≤ n and both parts plain digits. A sign, an empty part, a
    // second slash, letters or a value too large for size_t each give no shard.
    const struct {
        const char* text;
        std::optional<std::pair<std::size_t, std::size_t>> shard;
    } cases[] = {
        {"1/1", std::pair{1, 1}},
        {"3/4", std::pair{3, 4}},
        {"0/4", {}},
        {"5/4", {}},
        {"1/0", {}},
        {"-1/4", {}},
        {"1/", {}},
        {"/2", {}},
        {"1/2/3", {}},
        {"a/b", {}},
        {"", {}},
        {"99999999999999999999/1", {}},
    };
    for (const auto& c : cases) {
        const auto s = ParseShard(c.text);
        ASSERT_EQ(s.has_value(), c.shard.has_value()) << c.text;
        if (s) {
            EXPECT_EQ(std::pair(s->index, s->count), *c.shard) << c.text;
        }
    }
}
