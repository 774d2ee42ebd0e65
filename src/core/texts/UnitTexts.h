#pragma once
// Rows that belong to single windows and helpers: the saving options, message,
// progress and about windows and the duration helper.

#include "texts/ZarnLanguage.h"

namespace quorvel {

// Saving options window.
inline constexpr t_RPL sImageSavingOptions{
    {"Image saving options", "Опции сохранения изображения"}};
inline constexpr t_RPL sSaveColorTransparency{
    {"Save color transparency", "Сохранить прозрачность цвета"}};
inline constexpr t_RPL sCompressionQuality{{"Compression quality", "Качество сжатия"}};
inline constexpr t_RPL sQualityLow{{"Low", "Низкое"}};
inline constexpr t_RPL sQualityHigh{{"High", "Высокое"}};
inline constexpr t_RPL sCompressionLevel{{"Compression level", "Степень сжатия"}};
inline constexpr t_RPL sLevelNone{{"None", "Нет"}};
inline constexpr t_RPL sLevelBest{{"Best", "Лучшее"}};
inline constexpr t_RPL sLossless{{"Lossless", "Без потерь"}};
// The key that moves the keyboard between the save dialog and this window.
inline constexpr t_RPL sSwitchSavingOptionsDescr{
    {"in the save dialog: go to the saving options and back",
     "в окне сохранения: перейти к опциям сохранения и обратно"}};
// Title of the options of a format index (1 GIF, 2 JPEG, 4 PNG, 5 WebP), the
// same in both languages; empty for any other index.
constexpr std::string_view FormatTitle(int formatIndex) {
    switch (formatIndex) {
    case 1:
        return "Graphics Interchange Format";
    case 2:
        return "Joint Photographic Experts Group";
    case 4:
        return "Portable Network Graphics";
    case 5:
        return "WebP Image";
    default:
        return {};
    }
}

// Message window: the exit confirmation.
inline constexpr t_RPL sConfirmExit{
    {"Are you sure do you want to close this application\r\n\t     and Exit from program?",
     "Вы действительно хотите закрыть это приложение\r\n\t        и выйти из программы?"}};

// Progress window: caption of the "Work" page (followed by ": ").
inline constexpr t_RPL sRemainedForProcessing{
    {"Remained for processing", "Осталось для обработки"}};

// About window: its name for a screen reader, in the language in force (the
// drawn caption is the design's, English in both).
inline constexpr t_RPL sAboutWindowName{{"About", "О программе"}};
// About window: hints of the links and the system information button (used
// through MakeHint).
inline constexpr t_RPL sOpenTheHomepage{{"open the homepage", "открыть домашнюю страницу"}};
inline constexpr t_RPL sSendEMail{{"send eMail", "отправить eMail"}};
inline constexpr t_RPL sViewSystemInformation{
    {"view “System Information”", "просмотреть “Информацию о системе”"}};
// What the system information button says when it has nothing to start (%s:
// the programs looked for) or could not start it (%s: the program).
inline constexpr t_RPL sNoSysInfoProgramFmt{
    {"No program showing system information is installed.\rAny of these would do:\r%s.",
     "Не установлена программа, показывающая сведения о системе.\rПодойдёт любая из "
     "них:\r%s."}};
inline constexpr t_RPL sSysInfoNotStartedFmt{{"Unable to start %s", "Не удалось запустить %s"}};

// Durations.
inline constexpr t_RPL sRunContinuously{
    {"Run continuously for 49.7 days ago.", "Непрерывная работа в течение 49,7 дней."}};
inline constexpr t_RPL sDaysFmt{{"%d days", "%d дн"}};
inline constexpr t_RPL sHoursFmt{{"%d hour", "%d час"}};
inline constexpr t_RPL sMinutesFmt{{"%d min", "%d мин"}};
inline constexpr t_RPL sSecondsFmt{{"%d.%d sec", "%d.%d сек"}};
inline constexpr t_RPL sAgo{{"   ago.", ""}};

} // namespace quorvel
