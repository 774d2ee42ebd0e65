#pragma once
// Rows of the lossless JPEG cut: the saving options window's switch and the
// line that says whether the save will be lossless, and why not; Edit > Align
// to JPEG blocks; the magnifier's block grid.

#include "texts/ZarnLanguage.h"

namespace quorvel {

inline constexpr t_RPL sKeepJpegData{
    {"Keep the JPEG data (lossless)", "Сохранить данные JPEG (без потерь)"}};

inline constexpr t_RPL sCutLossless{
    {"lossless: the JPEG data is kept", "без потерь: данные JPEG сохраняются"}};
inline constexpr t_RPL sReencodedSwitchedOff{{"re-encoded: keeping the JPEG data is switched off",
                                              "перекодируется: сохранение данных JPEG выключено"}};
inline constexpr t_RPL sReencodedNotJpeg{{"re-encoded: the picture was not opened from a JPEG file",
                                          "перекодируется: изображение открыто не из файла JPEG"}};
inline constexpr t_RPL sReencodedChanged{
    {"re-encoded: the JPEG file has changed since it was opened",
     "перекодируется: файл JPEG изменился после открытия"}};
inline constexpr t_RPL sReencodedOutside{
    {"re-encoded: the selection reaches outside the picture",
     "перекодируется: выделение выходит за пределы изображения"}};
// "re-encoded: " and one or two of the border rows joined by sAnd.
inline constexpr t_RPL sReencodedPrefix{{"re-encoded: ", "перекодируется: "}};
inline constexpr t_RPL sAnd{{" and ", " и "}};
// The pixels, then the grid's step.
inline constexpr t_RPL sLeftOffGridFmt{{"the left border is %d px right of the %d-pixel grid",
                                        "левая граница на %d пикс. правее сетки %d пикс."}};
inline constexpr t_RPL sTopOffGridFmt{{"the top border is %d px below the %d-pixel grid",
                                       "верхняя граница на %d пикс. ниже сетки %d пикс."}};
inline constexpr t_RPL sRightOffGridFmt{{"the right border is %d px left of the %d-pixel grid",
                                         "правая граница на %d пикс. левее сетки %d пикс."}};
inline constexpr t_RPL sBottomOffGridFmt{{"the bottom border is %d px above the %d-pixel grid",
                                          "нижняя граница на %d пикс. выше сетки %d пикс."}};

// Edit > Align to JPEG blocks, its hint and the shortcuts window's row.
inline constexpr t_RPL sAlignJpegBlocks{{"Align to JPEG blocks", "Выровнять по блокам JPEG"}};
inline constexpr t_RPL sAlignJpegBlocksDescr{
    {"move the left and top borders outwards onto the JPEG block grid",
     "сдвинуть левую и верхнюю границы наружу на сетку блоков JPEG"}};

// The magnifier's context menu: the lines between the blocks of the JPEG file
// the picture was opened from.
inline constexpr t_RPL sMagnifierJpegBlocks{{"JPEG block grid", "Сетка блоков JPEG"}};
inline constexpr t_RPL sMagnifierJpegBlocksDescr{
    {"show the lines between the blocks of the JPEG file the picture was opened from",
     "показывать границы блоков файла JPEG, из которого открыто изображение"}};

} // namespace quorvel
