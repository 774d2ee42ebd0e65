// uUnit: the main window's own rows, in the form of the shared catalogue.
#pragma once

#include "texts/ZarnLanguage.h"

namespace quorvel {

// Entry 0 is English and entry 1 is Russian, as in every t_RPL row; TrView picks one by
// LanguageIndex.
inline constexpr t_RPL sAppTitle{
    {"Extracting a rectangular image area", "Извлечение прямоугольной области изображения"}};
// The picture area as a screen reader names it, and its description: the selection.
inline constexpr t_RPL sPictureAreaName{{"Picture area", "Область рисунка"}};
// Has four %d slots, which Format fills in order: left, top, width, height. The Russian text keeps
// the same order.
inline constexpr t_RPL sSelectionSpokenFmt{
    {"Selection: left %d, top %d, width %d, height %d",
     "Выделение: слева %d, сверху %d, ширина %d, высота %d"}};
// Pairs with sSelectionSpokenFmt for the case where there is no selection.
inline constexpr t_RPL sNoSelectionSpoken{{"No selection", "Нет выделения"}};
// Like the other Hint rows, it starts with a space and ends in " |", the same shape MakeHint
// builds around a text.
inline constexpr t_RPL sHintCursorPosition{{" cursor position |", " позиция курсора |"}};
inline constexpr t_RPL sSaveSelectedAreaDescr{
    {"save selected area as graphics file",
     "сохранить выбранную область в виде графического файла"}};
inline constexpr t_RPL sSelectWholeImageDescr{
    {"choose the full area of the image", "выбрать всю область изображения"}};
// "\r" marks the line breaks, and the Russian text breaks its lines at more places than the
// English one.
inline constexpr t_RPL sSelectionInstructions{
    {"For allocation of rectangular area on the image, press the left mouse button\rand move the "
     "mouse to select area.\r\rIf you want to see more operations - press right mouse button in "
     "image.",
     "Для выделения прямоугольной области на изображении,\rнажмите левую кнопку мыши и переместите "
     "мышь,\rчтобы выбрать область.\r\rЕсли вы хотите просмотреть дополнительные "
     "операции,\rнажмите правую кнопку мыши на изображении."}};
inline constexpr t_RPL sMoveBorder{{"Move border", "Перемещение границы"}};
inline constexpr t_RPL sMoveBorderDescr{
    {"move border of the selected rectangle", "перемещение границы выбранного прямоугольника"}};
// The Russian words are in the form that fits the %s slot before "границу" in sMoveBorderFmt and
// sMoveBorderDescrFmt.
inline constexpr t_RPL sBorderLeft{{"left", "левую"}};
inline constexpr t_RPL sBorderUpper{{"upper", "верхнюю"}};
inline constexpr t_RPL sBorderRight{{"right", "правую"}};
inline constexpr t_RPL sBorderBottom{{"bottom", "нижнюю"}};
// These are capitalised direction names; sToLeft..sToDown below are the lower-case phrase forms.
inline constexpr t_RPL sDirLeft{{"Left", "Налево"}};
inline constexpr t_RPL sDirUp{{"Up", "Вверх"}};
inline constexpr t_RPL sDirRight{{"Right", "Направо"}};
inline constexpr t_RPL sDirDown{{"Down", "Вниз"}};
inline constexpr t_RPL sToLeft{{"to left", "налево"}};
inline constexpr t_RPL sToUp{{"to up", "на вверх"}};
inline constexpr t_RPL sToRight{{"to right", "направо"}};
inline constexpr t_RPL sToDown{{"a down", "вниз"}};
// Has one %s slot, the border's name, in both languages.
inline constexpr t_RPL sMoveBorderFmt{{"Move %s border", "Переместить %s границу"}};
inline constexpr t_RPL sMoveBorderDescrFmt{{"move the %s border of the selected rectangle",
                                            "переместить %s границу выбранного прямоугольника"}};
inline constexpr t_RPL sBrowsingDescr{
    {"browsing image in compact kind", "просмотр изображения в компактном виде"}};
// Has the same Hint shape as sHintCursorPosition: a leading space and a trailing " |".
inline constexpr t_RPL sHintSelectionSize{
    {" size of selection area |", " размер выделенной области |"}};

// Bounds of a selection repeated: kept at each save or copy, and as text.
inline constexpr t_RPL sSelectPreviousBounds{{"Select previous bounds", "Выбрать прежние границы"}};
inline constexpr t_RPL sSelectPreviousBoundsDescr{
    {"select the bounds last saved or copied",
     "выделить границы, сохранённые или скопированные последними"}};
inline constexpr t_RPL sCopyBounds{{"Copy bounds", "Копировать границы"}};
// The bounds text reads width x height + left + top. The Russian row names W and H as Ш and В but
// keeps the same layout.
inline constexpr t_RPL sCopyBoundsDescr{{"copy the bounds of the selection as text WxH+X+Y",
                                         "копировать границы выделения текстом ШxВ+X+Y"}};
// This is menu text with an ellipsis; sSelectionBoundsTitle carries the same words without it.
inline constexpr t_RPL sSelectionBounds{{"Selection bounds...", "Границы выделения..."}};
inline constexpr t_RPL sSelectionBoundsDescr{
    {"type the bounds of the selection in pixels", "ввести границы выделения в пикселях"}};
inline constexpr t_RPL sSelectionBoundsTitle{{"Selection bounds", "Границы выделения"}};
inline constexpr t_RPL sBoundsLeft{{"Left", "Слева"}};
inline constexpr t_RPL sBoundsTop{{"Top", "Сверху"}};
inline constexpr t_RPL sBoundsRight{{"Right", "Справа"}};
inline constexpr t_RPL sBoundsBottom{{"Bottom", "Снизу"}};
inline constexpr t_RPL sBoundsWidth{{"Width", "Ширина"}};
inline constexpr t_RPL sBoundsHeight{{"Height", "Высота"}};
// sMagnifier and sMagnifierTitle share their text but stay separate rows, so either one can change
// alone.
inline constexpr t_RPL sMagnifier{{"Magnifier", "Лупа"}};
inline constexpr t_RPL sMagnifierDescr{{"show the pixels around the pointer enlarged",
                                        "показать пиксели вокруг указателя увеличенными"}};
inline constexpr t_RPL sMagnifierTitle{{"Magnifier", "Лупа"}};
// The magnifier's view, as a screen reader names it.
inline constexpr t_RPL sMagnifierViewName{{"Magnified view", "Увеличенный вид"}};
inline constexpr t_RPL sUprightPhotos{{"Upright photos", "Ориентация фото"}};
inline constexpr t_RPL sUprightPhotosDescr{{"turn pictures as their files say they were taken",
                                            "поворачивать рисунки так, как указано в их файлах"}};
inline constexpr t_RPL sKeepLocation{{"Keep location", "Сохранять место съёмки"}};
inline constexpr t_RPL sKeepLocationDescr{
    {"keep the GPS position of a photo in the blocks saved from it",
     "сохранять GPS-координаты фото в вырезанных из него блоках"}};
inline constexpr t_RPL sFitLargePictures{
    {"Fit large pictures when opening", "Вписывать большие рисунки при открытии"}};
inline constexpr t_RPL sFitLargePicturesDescr{
    {"show a picture larger than the window whole when it opens",
     "показывать рисунок больше окна при открытии целиком"}};

// The View menu: the zoom of the work area.
inline constexpr t_RPL sMenuView{{"View", "Вид"}};
// Holds the same words as sHintZoom, but the two are separate rows.
inline constexpr t_RPL sMenuViewDescr{{"zoom of the picture", "масштаб рисунка"}};
inline constexpr t_RPL sZoomIn{{"Zoom in", "Увеличить"}};
inline constexpr t_RPL sZoomInDescr{
    {"show the picture twice as large", "показать рисунок вдвое крупнее"}};
inline constexpr t_RPL sZoomOut{{"Zoom out", "Уменьшить"}};
inline constexpr t_RPL sZoomOutDescr{
    {"show the picture half as large", "показать рисунок вдвое мельче"}};
inline constexpr t_RPL sZoomFit{{"Fit", "Вписать в окно"}};
inline constexpr t_RPL sZoomFitDescr{
    {"show the whole picture in the window", "показать весь рисунок в окне"}};
// "1:1" means one picture pixel per screen pixel and is the same in both languages.
inline constexpr t_RPL sZoomActual{{"Actual pixels (1:1)", "Пиксель в пиксель (1:1)"}};
inline constexpr t_RPL sZoomActualDescr{{"show every pixel of the picture as a pixel of the screen",
                                         "показать каждый пиксель рисунка пикселем экрана"}};
inline constexpr t_RPL sHintZoom{{"zoom of the picture", "масштаб рисунка"}};
// Names the four zoom actions in the order of sZoomIn, sZoomOut, sZoomFit and sZoomActual.
inline constexpr t_RPL sZoomKeysDescr{{"zoom the picture in, out, to fit the window, to 1:1",
                                       "увеличить, уменьшить, вписать в окно, 1:1"}};
inline constexpr t_RPL sZoomWheelDescr{
    {"zoom the picture at the pointer", "изменить масштаб рисунка у указателя"}};
inline constexpr t_RPL sPanDescr{{"move the view", "сдвинуть вид"}};
inline constexpr t_RPL sMagnifierZoomDescr{
    {"enlarge or reduce the magnifier's view", "увеличить или уменьшить изображение лупы"}};

// A picture from the clipboard instead of a file.
inline constexpr t_RPL sPasteAsNewPicture{{"Paste as new picture", "Вставить как новый рисунок"}};
inline constexpr t_RPL sPasteAsNewPictureDescr{
    {"open the picture on the clipboard", "открыть рисунок из буфера обмена"}};
inline constexpr t_RPL sClipboardPicture{
    {"(picture from the clipboard)", "(рисунок из буфера обмена)"}};

} // namespace quorvel
