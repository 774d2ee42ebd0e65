/*
 * Checks how the image-saving options are read from and written to the settings file's "Image
 * Params" section. Each test writes raw INI text with Put and calls LoadImageParams or
 * SaveImageParams, which work on the globals ImageParams, WebpParams and JpgLossless through
 * SettingsFileName. It then compares those globals, or the file text from Get, with what it
 * expects. The fixture points SettingsFileName into a fresh temporary directory and puts the
 * globals into a known state around every test, since they outlive it.
 */
#include "settings/IniFile.h"
#include "settings/ZarnImageParameters.h"
#include "util/ProcessValues.h"

#include <gtest/gtest.h>

#include "TempDir.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

class ImageParamsTest : public ::testing::Test {
protected:
    // Non-default starting values make a load that falls back to defaults visible, including WebP
    // quality 3 with lossless on against its defaults of 90 and off.
    void SetUp() override {
        SettingsFileName = tmp / "quorvel.ini";
        ImageParams = {1, 2, false, false}; // anything but the defaults
        WebpParams = {3, true};
    }
    // Restores the globals so the next test does not inherit this one's values.
    void TearDown() override {
        SettingsFileName.clear();
        ImageParams = DefaultImageParams;
        WebpParams = {};
    }
    // Binary mode keeps the "\n" line ends as written, so Get can be compared byte for byte with
    // an expected string.
    void Put(const std::string& text) { std::ofstream(SettingsFileName, std::ios::binary) << text; }
    std::string Get() const {
        std::ifstream in(SettingsFileName, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    quorvel::testing::TempDir tmp{"quorvel-params"};
};

bool operator==(const tImageParams& a, const tImageParams& b) {
    return a.JpgQuality == b.JpgQuality && a.PngLevel == b.PngLevel && a.PngColor == b.PngColor &&
           a.GifColor == b.GifColor;
}

} // namespace

TEST_F(ImageParamsTest, MissingSectionGivesDefaultsAndEndWritesAllKeysInOrder) {
    Put("[Parameters]\nLanguage=0\n");
    LoadImageParams();
    EXPECT_TRUE(ImageParams == DefaultImageParams);
    EXPECT_EQ(WebpParams.Quality, 90);
    EXPECT_FALSE(WebpParams.Lossless);
    EXPECT_TRUE(WebpParams.Color);
    EXPECT_TRUE(JpgLossless);
    SaveImageParams();
    // Saving keeps the existing section untouched and appends the new one with its keys in exactly
    // this order.
    EXPECT_EQ(Get(), "[Parameters]\nLanguage=0\n[Image "
                     "Params]\nGIF_Color=1\nJPG_Quality=100\nPNG_Level=6\nPNG_Color=1\n"
                     "WEBP_Quality=90\nWEBP_Lossless=0\nWEBP_Color=1\nJPG_Lossless=1\n");
}

TEST_F(ImageParamsTest, StoredValuesOutsideTheirRangesGiveDefaults) {
    struct Case {
        const char* quality; // JPEG's and WebP's
        const char* level;
        int expectedQuality;
        int expectedLevel;
        int expectedWebpQuality;
    };
    // Quality is accepted in 0..100 and level in 0..9, and anything else, unparsable text
    // included, leaves the default (JPEG 100, PNG 6, WebP 90); "$32" and "0x3" are read as
    // hexadecimal, 50 and 3.
    const Case cases[] = {
        {"0", "0", 0, 0, 0},        {"100", "9", 100, 9, 100},
        {"101", "10", 100, 6, 90},  {"-5", "-1", 100, 6, 90},
        {"-1", "255", 100, 6, 90},  {"x", "y", 100, 6, 90},
        {"$32", "0x3", 50, 3, 50},  {"4294967296", "9", 100, 9, 90},
        {"356", "266", 100, 6, 90}, // would wrap to 100 and 10 in a byte
    };
    for (const auto& c : cases) {
        Put(std::string("[Image Params]\nJPG_Quality=") + c.quality + "\nPNG_Level=" + c.level +
            "\nWEBP_Quality=" + c.quality + "\n");
        LoadImageParams();
        EXPECT_EQ(ImageParams.JpgQuality, c.expectedQuality) << c.quality;
        EXPECT_EQ(ImageParams.PngLevel, c.expectedLevel) << c.level;
        EXPECT_EQ(WebpParams.Quality, c.expectedWebpQuality) << c.quality;
    }
}

TEST_F(ImageParamsTest, TransparencyFlagsAreBooleans) {
    // Lower-case section and key names still match, and any nonzero number counts as true.
    Put("[image params]\ngif_color=0\nPNG_Color=3\n");
    LoadImageParams();
    EXPECT_FALSE(ImageParams.GifColor);
    EXPECT_TRUE(ImageParams.PngColor);
    // "abc" is not a number, so GifColor keeps its default of true.
    Put("[Image Params]\nGIF_Color=abc\nPNG_Color=0\nWEBP_Color=0\n");
    LoadImageParams();
    EXPECT_TRUE(ImageParams.GifColor);
    EXPECT_FALSE(ImageParams.PngColor);
    EXPECT_FALSE(WebpParams.Color);
}

TEST_F(ImageParamsTest, SavedValuesReadBack) {
    ImageParams = {0, 9, false, true};
    WebpParams = {0, true, false};
    SaveImageParams();
    ImageParams = DefaultImageParams;
    WebpParams = {};
    LoadImageParams();
    EXPECT_TRUE((ImageParams == tImageParams{0, 9, false, true}));
    EXPECT_EQ(WebpParams.Quality, 0);
    EXPECT_TRUE(WebpParams.Lossless);
    EXPECT_FALSE(WebpParams.Color);
}
