// uData: section "Parameters" of the settings file: the interface language and
// the "Show" flag that each start copies to "Message".
#pragma once

namespace quorvel {

extern bool ShowFlag;

// Classifies the code page, fixes the settings path, reads "Language" into
// LanguageIndex and "Show" into ShowFlag. Returns the language read (true for
// Russian).
bool LoadSettings();
// Writes "Language" = LanguageIndex as "0" or "1".
void SaveLanguage();
// Writes "Message" = ShowFlag as "0" or "1".
void SaveMessageFlag();

inline constexpr const char* kParametersSection = "Parameters";

} // namespace quorvel
