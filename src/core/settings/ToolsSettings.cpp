#include "settings/ToolsSettings.h"

#include "selection/BoundsText.h"
#include "settings/IniFile.h"
#include "util/ZarnType.h"

namespace quorvel {

std::optional<TRect> ReadLastBounds() {
    InitSettingsFileName();
    return ParseBoundsList(
        IniFile(SettingsFileName, SettingsStartFileName).ReadString(kToolsSection, "LastBounds", ""));
}

void SaveLastBounds(const TRect& bounds) {
    InitSettingsFileName();
    IniFile(SettingsFileName, SettingsStartFileName)
        .WriteString(kToolsSection, "LastBounds", BoundsListText(bounds));
}

} // namespace quorvel
