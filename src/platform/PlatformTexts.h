#pragma once
// Texts of the platform layer's own messages, in the catalogue's two languages.

#include "texts/ZarnLanguage.h"

namespace quorvel {

inline constexpr t_RPL sPropName{{"Name:", "Имя:"}};
inline constexpr t_RPL sPropFolder{{"Folder:", "Папка:"}};
inline constexpr t_RPL sPropSize{{"Size:", "Размер:"}};
inline constexpr t_RPL sPropBytesFmt{{"%s bytes", "%s байт"}};
inline constexpr t_RPL sPropModified{{"Modified:", "Изменён:"}};
inline constexpr t_RPL sPropPicture{{"Picture:", "Изображение:"}};
inline constexpr t_RPL sPropTypeFolder{{"Type:\tfolder", "Тип:\tпапка"}};

// The caption buttons of the program's own window frames, as a screen reader names them.
inline constexpr t_RPL sCaptionMinimize{{"Minimize", "Свернуть"}};
inline constexpr t_RPL sCaptionMaximize{{"Maximize", "Развернуть"}};
inline constexpr t_RPL sCaptionRestore{{"Restore", "Восстановить"}};
inline constexpr t_RPL sCaptionClose{{"Close", "Закрыть"}};

} // namespace quorvel
