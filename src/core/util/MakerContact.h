#pragma once
// How the program's maker is reached: the about window's links and the name
// in its copyright line. The one place to change them.

#include <string_view>

namespace quorvel {

inline constexpr std::string_view MakerName = "Zarn Software";
inline constexpr std::string_view MakerHomepage = "https://quorvel.example.org/";
inline constexpr std::string_view MakerEMail = "quorvel@example.org";
inline constexpr std::string_view MakerTelephone = "+1-555-0142";

} // namespace quorvel
