#pragma once
// The about window's own texts. They are the same in both languages; the
// window's hints are catalogue rows (UnitTexts.h).

#include <string_view>

namespace quorvel {

inline constexpr std::string_view sAboutCaption = " About";
// The caption at activation: prefix, the executable's name, suffix.
inline constexpr std::string_view sAboutForPrefix = " About for «";
inline constexpr std::string_view sAboutForSuffix = "» ...";
inline constexpr std::string_view sAboutVersionMark = "v.m";
inline constexpr std::string_view sAboutBeta = " BETA";
inline constexpr std::string_view sAboutSysInfo = "SysInfo...";
inline constexpr std::string_view sAboutClose = "Close";
inline constexpr std::string_view sAboutCopyrightPrefix = "Copyright © ";
inline constexpr std::string_view sAboutLicense =
    "Freeware: use it and share it freely, at your own risk.";

} // namespace quorvel
