/*
 * Loads and saves the "Parameters" values through a fresh IniFile per call, after
 * InitSettingsFileName. "Show" is read into ShowFlag at load, while SaveMessageFlag writes
 * ShowFlag under "Message", a separate key.
 */
#include "settings/ParametersSection.h"

#include "settings/IniFile.h"
#include "texts/ZarnLanguage.h"
#include "util/ProcessValues.h"

namespace quorvel {

bool ShowFlag = true;

bool LoadSettings() {
    DetectCodePageLanguage();
    InitSettingsFileName();
    const IniFile ini(SettingsFileName, SettingsStartFileName);
    const bool russian = ini.ReadBool(kParametersSection, "Language", false);
    LanguageIndex = russian ? 1 : 0;
    ShowFlag = ini.ReadBool(kParametersSection, "Show", true);
    return russian;
}

void SaveLanguage() {
    InitSettingsFileName();
    IniFile(SettingsFileName, SettingsStartFileName)
        .WriteBool(kParametersSection, "Language", LanguageIndex == 1);
}

void SaveMessageFlag() {
    InitSettingsFileName();
    IniFile(SettingsFileName, SettingsStartFileName)
        .WriteBool(kParametersSection, "Message", ShowFlag);
}

} // namespace quorvel
