#pragma once
// The shared two-language catalogue, the interface language and the small text
// helpers. Every text is UTF-8; each row keeps its spaces, non-breaking spaces
// (U+00A0), typographic quotes and "\r" line breaks exactly as shown.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace quorvel {

// A row: entry 0 English, entry 1 Russian.
struct t_RPL {
    std::string_view text[2];
};

// 0 English, 1 Russian. English until the settings are loaded.
extern std::uint8_t LanguageIndex;
// Family of the system code page: 0 other, 1 Cyrillic, 2 Hebrew. Fixed by
// DetectCodePageLanguage while the settings are loaded.
extern std::uint8_t CodePageLanguage;

// The row's text in the language in force.
std::string Tr(const t_RPL& row);
std::string_view TrView(const t_RPL& row);

// One argument of a format row: a text or an integer.
class FormatArg {
public:
    FormatArg(std::string_view s) : value_(std::string(s)) {}
    FormatArg(const std::string& s) : value_(s) {}
    FormatArg(const char* s) : value_(std::string(s ? s : "")) {}
    FormatArg(long long n) : value_(n) {}
    FormatArg(int n) : value_(static_cast<long long>(n)) {}
    FormatArg(unsigned n) : value_(static_cast<long long>(n)) {}
    FormatArg(long n) : value_(static_cast<long long>(n)) {}
    FormatArg(unsigned long n) : value_(static_cast<long long>(n)) {}
    std::string text() const;

private:
    std::variant<std::string, long long> value_;
};

// printf-style filling of "%s" and "%d" (and "%%"); arguments are taken in
// order, either kind fits either placeholder. Missing arguments give nothing.
std::string FormatText(std::string_view format, std::initializer_list<FormatArg> args);
// The row in the language in force, filled.
std::string Format(const t_RPL& row, std::initializer_list<FormatArg> args);

// Case changes of the Latin and Russian letters only (a-z, а-я, ё); every
// other character is returned unchanged.
char32_t UpperChar(char32_t c);
char32_t LowerChar(char32_t c);
// The text with its first character (a UTF-8 sequence) passed through
// UpperChar / LowerChar.
std::string UpperFirst(std::string_view text);
std::string LowerFirst(std::string_view text);
// " " + text + " |": a hint with an empty long part.
std::string MakeHint(std::string_view text);

// Code page family of a system with these ANSI and OEM code pages.
std::uint8_t CodePageLanguageFor(int ansiCodePage, int oemCodePage);
// The ANSI and OEM code pages a Windows system of the locale's language would
// use; the first set of LC_ALL, LC_CTYPE, LANG names the locale.
std::pair<int, int> CodePagesFromLocale(const char* lcAll, const char* lcCtype, const char* lang);
// Sets CodePageLanguage from the process environment.
void DetectCodePageLanguage();
// Language of the file dialogs: Russian only where the code page is Cyrillic.
std::uint8_t DialogLanguage();

inline constexpr t_RPL sNo{{"No", "Нет"}};
inline constexpr t_RPL sYes{{"Yes", "Да"}};
inline constexpr t_RPL sClickHereTo{{" click here to ", " нажмите здесь, чтобы "}};
inline constexpr t_RPL sHintClickMeToSetFmt{
    {" click me to set %s |", " нажмите здесь, чтобы установить %s |"}};
inline constexpr t_RPL sCloseCaption{{"Close", "Закрыть"}};
inline constexpr t_RPL sHintClickHereToClose{
    {" click here to close |", " нажмите здесь, чтобы закрыть |"}};
inline constexpr t_RPL sClickAnyKeyToClose{
    {"Click any key to close", "Нажмите любую клавишу, чтобы закрыть"}};
inline constexpr t_RPL sHintClickHereToExit{
    {" click here to close the program and “Exit” |",
     " нажмите здесь, чтобы закрыть программу и “Выйти” |"}};
inline constexpr t_RPL sKeyboardShortcuts{{"Keyboard Shortcuts", "Сочетания клавиш"}};
inline constexpr t_RPL sKeyboardShortcutsDescr{{"list of available keyboard shortcuts in program",
                                                "список доступных сочетаний клавиш в программе"}};
inline constexpr t_RPL sAvailableKeyboardShortcuts{
    {"Available keyboard shortcuts", "Доступные сочетания клавиш"}};
inline constexpr t_RPL sKey{{"Key", "Клавиша"}};
inline constexpr t_RPL sAction{{"Action", "Действие"}};
inline constexpr t_RPL sUnknown{{"Unknown", "Неизвестно"}};
// Item 0 is the word for an unchecked box, item 1 for a checked one: the state a click sets.
inline constexpr t_RPL sYesNoQuoted[2]{{{"“YES”", "“ДА”"}}, {{"“NO”", "“НЕТ”"}}};
inline constexpr t_RPL sAllSupportedFiles{{"All Supported Files", "Все поддерживаемые файлы"}};
inline constexpr t_RPL sLanguage{{"Language", "Язык (Language)"}};
inline constexpr t_RPL sLanguageEnglish{{"English", "Английский (English)"}};
inline constexpr t_RPL sLanguageRussian{{"Russian", "Русский (Russian)"}};
inline constexpr t_RPL sLanguageDescr{{"choice of interface language", "выбор языка интерфейса"}};
inline constexpr t_RPL sExit{{"Exit", "Выйти"}};
inline constexpr t_RPL sExitDescr{{"close the program and “Exit”", " закрыть программу и “Выйти”"}};
inline constexpr t_RPL sClose{{"Close", "Закрыть"}};
inline constexpr t_RPL sCancel{{"Cancel", "Отменить"}};
inline constexpr t_RPL sOpen{{"Open", "Открыть"}};
inline constexpr t_RPL sFileNotLoaded{
    {"File not loaded (use File -> Open menu or button Open)",
     "Файл не загружен (используйте меню Файл -> Открыть или кнопку Открыть)"}};
inline constexpr t_RPL sOpenSourceGraphicsFile{
    {"open source graphics file", "открыть исходный графический файл"}};
inline constexpr t_RPL sPleaseSelectSourceGraphicsFile{
    {"Please select source graphics file", "Пожалуйста, выберите графический файл"}};
inline constexpr t_RPL sSaveEllipsis{{"Save...", "Сохранить..."}};
inline constexpr t_RPL sErrorLoading{{"Error loading", "Ошибка при загрузке"}};
inline constexpr t_RPL sHelp{{"Help", "Помощь"}};
inline constexpr t_RPL sFilesOfType{{"Files of type:", "Тип файлов:"}};
inline constexpr t_RPL sLookInFolder{{"Look in folder:", "Искать в папке:"}};
inline constexpr t_RPL sFileNameLabel{{"File name:", "Имя файла:"}};
inline constexpr t_RPL sSaveAsType{{"Save as type:", "Сохранить как:"}};
inline constexpr t_RPL sSaveInFolder{{"Save in folder:", "Сохранить в:"}};
inline constexpr t_RPL sPropertiesEllipsis{{"Properties...", "Свойства..."}};
inline constexpr t_RPL sDisplayFilePropertiesDescr{
    {"display file properties", "отобразить свойства файла"}};
inline constexpr t_RPL sDisplayFileProperties{
    {"Display file properties", "Отобразить свойства файла"}};
inline constexpr t_RPL sHintNumberOfFiles{{" number of files |", " количество файлов |"}};
inline constexpr t_RPL sHintNumberOfFolders{{" number of folders |", " количество папок |"}};
inline constexpr t_RPL sOpenAsReadOnly{{"Open as read-only", "Открыть только для чтения"}};
inline constexpr t_RPL sCopySelected{{"Copy selected", "Копировать выделенное"}};
inline constexpr t_RPL sCopySelectedAreaToClipboard{
    {"Copy selected area to Clipboard", "Копировать выделенную область в буфер обмена"}};
inline constexpr t_RPL sSelectAll{{"Select ALL", "Выбрать все"}};
inline constexpr t_RPL sFound{{"found", "найдено"}};
inline constexpr t_RPL sProgressDelete{{"Delete...", "Удаление..."}};
inline constexpr t_RPL sProgressLoading{{"Loading...", "Загрузка..."}};
inline constexpr t_RPL sProgressProcessing{{"Processing...", "Обработка..."}};
inline constexpr t_RPL sProgressPleaseWait{{"Please wait...", "Пожалуйста, подождите..."}};
inline constexpr t_RPL sProgressScanning{{"Scanning...", "Сканирование..."}};
inline constexpr t_RPL sScanning{{"Scanning", "Сканирование"}};
inline constexpr t_RPL sProgressSaving{{"Saving...", "Сохранение..."}};
inline constexpr t_RPL sProgressSearch{{"Search...", "Поиск..."}};
inline constexpr t_RPL sProgressSorting{{"Sorting...", "Сортировка..."}};
inline constexpr t_RPL sHintClickHereToStopScanning{
    {" click here to stop scanning |", " нажмите здесь, чтобы остановить сканирование |"}};
inline constexpr t_RPL sConfirmAbortProcess{{"Are you sure you want to abort this process?",
                                             "Вы уверены, что хотите прервать этот процесс?"}};
inline constexpr t_RPL sMenuFileDescr{{"file functions", "файловые функции"}};
inline constexpr t_RPL sMenuFile{{"File", "Файл"}};
inline constexpr t_RPL sMenuOpen{{"Open...", "Открыть..."}};
inline constexpr t_RPL sSave{{"Save", "Сохранить"}};
inline constexpr t_RPL sMenuSave{{"Save...", "Сохранить..."}};
inline constexpr t_RPL sMenuEditDescr{{"edit function", "функции редактирования"}};
inline constexpr t_RPL sMenuEdit{{"Edit", "Правка"}};
inline constexpr t_RPL sMenuBrowsing{{"Browsing", "Просмотр"}};
inline constexpr t_RPL sMenuToolsDescr{{"tools function", "функции инструментарий"}};
inline constexpr t_RPL sMenuTools{{"Tools", "Инструменты"}};
inline constexpr t_RPL sMenuHelp{{"Help", "Помощь"}};
inline constexpr t_RPL sMenuHelpDescr{{"help function", "функции помощи"}};
inline constexpr t_RPL sMenuInformation{{"Information", "Информация"}};
inline constexpr t_RPL sMenuAboutFmt{{"About “%s”...", "О “%s”..."}};
inline constexpr t_RPL sMenuAboutDescr{
    {"display program information", "отобразить информацию о программе"}};
inline constexpr t_RPL sMenuInformationDescr{
    {"display help information", "отобразить справочную информацию"}};
inline constexpr t_RPL sFileNotFound{
    {"The system cannot find the file specified", "Не удается найти указанный файл"}};
inline constexpr t_RPL sPathNotFound{
    {"The system cannot find the path specified", "Системе не удается найти указанный путь"}};
inline constexpr t_RPL sUnableToStartLoadPage{
    {"Unable to start «Rido Raru»\rMake sure you have it properly set-up on your system",
     "Не удалось запустить «Rido Raru»\rУбедитесь, что настройки в вашей системе - правильны"}};

} // namespace quorvel
