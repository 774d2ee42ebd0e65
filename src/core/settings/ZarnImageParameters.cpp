/*
 * Keeps the image-saving options in three globals and moves them to and from the "Image Params"
 * section of the settings file. LoadImageParams reads each key with a default and puts the default
 * in place of any number out of range. SaveImageParams writes every global back, whether it
 * changed or not. Both call InitSettingsFileName before building an IniFile from SettingsFileName
 * and SettingsStartFileName.
 */
#include "settings/ZarnImageParameters.h"

#include <cstdint>

#include "settings/IniFile.h"
#include "util/ProcessValues.h"

namespace quorvel {

// Starts as DefaultImageParams, so the options hold their defaults before LoadImageParams runs.
tImageParams ImageParams = DefaultImageParams;
WebpSaveOptions WebpParams;
// True here and also as the read default of "JPG_Lossless", so the switch stays on unless the file
// says otherwise.
bool JpgLossless = true;

void LoadImageParams() {
    InitSettingsFileName();
    const IniFile ini(SettingsFileName, SettingsStartFileName);
    ImageParams.GifColor =
        ini.ReadBool(kImageParamsSection, "GIF_Color", DefaultImageParams.GifColor);
    // Compared unsigned, so a negative value is out of range too.
    const auto quality = static_cast<std::uint32_t>(
        ini.ReadInteger(kImageParamsSection, "JPG_Quality", DefaultImageParams.JpgQuality));
    // The same unsigned reading applies here. A stored -1 becomes 4294967295, fails the level < 10
    // test below and gives DefaultImageParams.PngLevel.
    const auto level = static_cast<std::uint32_t>(
        ini.ReadInteger(kImageParamsSection, "PNG_Level", DefaultImageParams.PngLevel));
    ImageParams.PngColor =
        ini.ReadBool(kImageParamsSection, "PNG_Color", DefaultImageParams.PngColor);
    // Quality 0..100 is kept, so 85 stays 85. Anything from 101 up gives the default.
    ImageParams.JpgQuality =
        quality < 101 ? static_cast<std::uint8_t>(quality) : DefaultImageParams.JpgQuality;
    ImageParams.PngLevel =
        level < 10 ? static_cast<std::uint8_t>(level) : DefaultImageParams.PngLevel;
    // A default-constructed WebpSaveOptions supplies both the read defaults and the fallback for
    // an out-of-range quality.
    const WebpSaveOptions webpDefaults;
    const auto webpQuality = static_cast<std::uint32_t>(
        ini.ReadInteger(kImageParamsSection, "WEBP_Quality", webpDefaults.Quality));
    WebpParams.Quality = webpQuality < 101 ? int(webpQuality) : webpDefaults.Quality;
    WebpParams.Lossless = ini.ReadBool(kImageParamsSection, "WEBP_Lossless", webpDefaults.Lossless);
    WebpParams.Color = ini.ReadBool(kImageParamsSection, "WEBP_Color", webpDefaults.Color);
    JpgLossless = ini.ReadBool(kImageParamsSection, "JPG_Lossless", true);
}

void SaveImageParams() {
    InitSettingsFileName();
    IniFile ini(SettingsFileName, SettingsStartFileName);
    ini.WriteBool(kImageParamsSection, "GIF_Color", ImageParams.GifColor);
    ini.WriteInteger(kImageParamsSection, "JPG_Quality", ImageParams.JpgQuality);
    ini.WriteInteger(kImageParamsSection, "PNG_Level", ImageParams.PngLevel);
    ini.WriteBool(kImageParamsSection, "PNG_Color", ImageParams.PngColor);
    ini.WriteInteger(kImageParamsSection, "WEBP_Quality", WebpParams.Quality);
    ini.WriteBool(kImageParamsSection, "WEBP_Lossless", WebpParams.Lossless);
    ini.WriteBool(kImageParamsSection, "WEBP_Color", WebpParams.Color);
    ini.WriteBool(kImageParamsSection, "JPG_Lossless", JpgLossless);
}

} // namespace quorvel
