/*
 * Reads and saves the "Tools" section values, each function opening its own IniFile on the
 * settings path with the starting file behind it, after InitSettingsFileName. Nothing is cached,
 * so each read sees the file as it is now and each save replaces the whole file.
 */
#include "settings/ToolsSettings.h"

#include "selection/BoundsText.h"
#include "selection/Magnifier.h"
#include "settings/IniFile.h"
#include "util/ProcessValues.h"

#include <limits>

namespace quorvel {

std::optional<TRect> ReadLastBounds() {
    InitSettingsFileName();
    return ParseBoundsList(IniFile(SettingsFileName, SettingsStartFileName)
                               .ReadString(kToolsSection, "LastBounds", ""));
}

void SaveLastBounds(const TRect& bounds) {
    InitSettingsFileName();
    IniFile(SettingsFileName, SettingsStartFileName)
        .WriteString(kToolsSection, "LastBounds", BoundsListText(bounds));
}

MagnifierSettings ReadMagnifierSettings() {
    InitSettingsFileName();
    const IniFile ini(SettingsFileName, SettingsStartFileName);
    MagnifierSettings s;
    s.shown = ini.ReadBool(kToolsSection, "Magnifier", false);
    // The zoom goes through ValidMagnifierZoom both when read and when saved, so a damaged stored
    // value never reaches the magnifier.
    s.zoom =
        ValidMagnifierZoom(ini.ReadInteger(kToolsSection, "MagnifierZoom", DefaultMagnifierZoom));
    s.jpegBlocks = ini.ReadBool(kToolsSection, "MagnifierJpegBlocks", false);
    // INT_MIN marks a missing key: the place is set only when both coordinates were read, so a
    // lone MagnifierLeft is ignored, and a stored INT_MIN also counts as absent.
    const int unset = std::numeric_limits<int>::min();
    const int left = ini.ReadInteger(kToolsSection, "MagnifierLeft", unset);
    const int top = ini.ReadInteger(kToolsSection, "MagnifierTop", unset);
    if (left != unset && top != unset) s.place = TPoint{left, top};
    return s;
}

bool ReadUpright() {
    InitSettingsFileName();
    return IniFile(SettingsFileName, SettingsStartFileName)
        .ReadBool(kToolsSection, "Upright", true);
}

void SaveUpright(bool upright) {
    InitSettingsFileName();
    IniFile(SettingsFileName, SettingsStartFileName).WriteBool(kToolsSection, "Upright", upright);
}

bool ReadKeepLocation() {
    InitSettingsFileName();
    return IniFile(SettingsFileName, SettingsStartFileName)
        .ReadBool(kToolsSection, "KeepLocation", false);
}

void SaveKeepLocation(bool keep) {
    InitSettingsFileName();
    IniFile(SettingsFileName, SettingsStartFileName).WriteBool(kToolsSection, "KeepLocation", keep);
}

void SaveMagnifierShown(bool shown) {
    InitSettingsFileName();
    IniFile(SettingsFileName, SettingsStartFileName).WriteBool(kToolsSection, "Magnifier", shown);
}

void SaveMagnifierZoom(int zoom) {
    InitSettingsFileName();
    IniFile(SettingsFileName, SettingsStartFileName)
        .WriteInteger(kToolsSection, "MagnifierZoom", ValidMagnifierZoom(zoom));
}

void SaveMagnifierPlace(const TPoint& place) {
    InitSettingsFileName();
    IniFile ini(SettingsFileName, SettingsStartFileName);
    // Two separate writes, each replacing the file; if the second throws, only MagnifierLeft has
    // been updated.
    ini.WriteInteger(kToolsSection, "MagnifierLeft", place.X);
    ini.WriteInteger(kToolsSection, "MagnifierTop", place.Y);
}

void SaveMagnifierJpegBlocks(bool shown) {
    InitSettingsFileName();
    IniFile(SettingsFileName, SettingsStartFileName)
        .WriteBool(kToolsSection, "MagnifierJpegBlocks", shown);
}

bool ReadFitLarge() {
    InitSettingsFileName();
    return IniFile(SettingsFileName, SettingsStartFileName)
        .ReadBool(kToolsSection, "FitLarge", false);
}

void SaveFitLarge(bool fit) {
    InitSettingsFileName();
    IniFile(SettingsFileName, SettingsStartFileName).WriteBool(kToolsSection, "FitLarge", fit);
}

} // namespace quorvel
