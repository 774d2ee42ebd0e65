/*
 * Checks the two-language text catalogue and the helpers built on it. Each t_RPL row holds English
 * in text[0] and Russian in text[1]. Tr picks one by the global LanguageIndex, Format and
 * FormatText fill printf-like placeholders, and UpperFirst, LowerFirst and MakeHint reshape texts.
 * The code-page tests cover how locale variables map to an ANSI/OEM page pair, how a pair maps to
 * a family number kept in CodePageLanguage, and how DialogLanguage combines that with
 * LanguageIndex. Tests that set either global use LanguageTest, whose TearDown puts both back to
 * 0.
 */
#include "texts/MainWindowTexts.h"
#include "texts/UnitTexts.h"
#include "texts/ZarnLanguage.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quorvel;

namespace {

class LanguageTest : public ::testing::Test {
protected:
    void TearDown() override {
        LanguageIndex = 0;
        CodePageLanguage = 0;
    }
};

// The UTF-8 bytes of U+00A0, the no-break space, used to build expected Russian texts and to
// search for strays.
constexpr std::string_view kNbsp = "\u00A0";

} // namespace

TEST(Catalogue, RowsKeepTheirExactTexts) {
    struct Case {
        const t_RPL& row;
        std::string_view english, russian;
    };
    const std::string nb(kNbsp);
    // Exact texts include leading and trailing blanks, typographic quotes and \r separators, so
    // any change to a row's spacing or punctuation fails here.
    const Case cases[] = {
        {sOpen, "Open", "Открыть"},
        {sClose, "Close", "Закрыть"},
        {sCloseCaption, "Close", "Закрыть"},
        {sClickHereTo, " click here to ", " нажмите здесь, чтобы "},
        {sHintClickHereToExit, " click here to close the program and “Exit” |",
         " нажмите здесь, чтобы закрыть программу и “Выйти” |"},
        {sExitDescr, "close the program and “Exit”", " закрыть программу и “Выйти”"},
        {sFileNotLoaded, "File not loaded (use File -> Open menu or button Open)",
         "Файл не загружен (используйте меню Файл -> Открыть или кнопку Открыть)"},
        {sUnableToStartLoadPage,
         "Unable to start «Rido Raru»\rMake sure you have it properly set-up on your system",
         "Не удалось запустить «Rido Raru»\rУбедитесь, что настройки в вашей системе - правильны"},
        {sAppTitle, "Extracting a rectangular image area",
         "Извлечение прямоугольной области изображения"},
        {sToDown, "a down", "вниз"},
        {sMoveBorderFmt, "Move %s border", "Переместить %s границу"},
        {sHintSelectionSize, " size of selection area |", " размер выделенной области |"},
        {sConfirmExit,
         "Are you sure do you want to close this application\r\n\t     and Exit from program?",
         "Вы действительно хотите закрыть это приложение\r\n\t        и выйти из программы?"},
        {sAgo, "   ago.", ""},
        {sViewSystemInformation, "view “System Information”", "просмотреть “Информацию о системе”"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.row.text[0], c.english);
        EXPECT_EQ(c.row.text[1], c.russian);
    }
}

TEST(Catalogue, NonBreakingSpacesWhereTheTextsHaveThem) {
    const std::string nb(kNbsp);
    // Only the Russian texts join these words with no-break spaces; the English texts checked here
    // use plain blanks.
    EXPECT_EQ(sLanguageDescr.text[1], "выбор" + nb + "языка" + nb + "интерфейса");
    EXPECT_EQ(sLanguageDescr.text[0], "choice of interface language");
    EXPECT_EQ(sMenuFileDescr.text[1], "файловые" + nb + "функции");
    EXPECT_EQ(sMenuAboutFmt.text[1], "О" + nb + "“%s”...");
    EXPECT_EQ(sMenuAboutFmt.text[0], "About “%s”...");
    // Nowhere else: a stray one would not show but would break comparisons.
    for (const t_RPL* row :
         {&sOpen, &sMenuEditDescr, &sMenuToolsDescr, &sKeyboardShortcutsDescr, &sAppTitle})
        for (auto text : row->text) EXPECT_EQ(text.find(kNbsp), std::string_view::npos) << text;
}

TEST(Catalogue, MultiLineInstructionsUseCarriageReturns) {
    EXPECT_EQ(sSelectionInstructions.text[0],
              "For allocation of rectangular area on the image, press the left mouse button\r"
              "and move the mouse to select area.\r\r"
              "If you want to see more operations - press right mouse button in image.");
    // The Russian version also separates lines with \r alone, five of them against three in the
    // English text.
    EXPECT_EQ(sSelectionInstructions.text[1].find('\n'), std::string_view::npos);
    EXPECT_EQ(std::count(sSelectionInstructions.text[1].begin(),
                         sSelectionInstructions.text[1].end(), '\r'),
              5);
}

TEST_F(LanguageTest, LookupFollowsTheLanguageIndex) {
    LanguageIndex = 0;
    EXPECT_EQ(Tr(sYes), "Yes");
    EXPECT_EQ(Tr(sYesNoQuoted[0]), "“YES”");
    EXPECT_EQ(Tr(sYesNoQuoted[1]), "“NO”");
    LanguageIndex = 1;
    EXPECT_EQ(Tr(sYes), "Да");
    EXPECT_EQ(Tr(sYesNoQuoted[0]), "“ДА”");
    EXPECT_EQ(Tr(sYesNoQuoted[1]), "“НЕТ”");
    LanguageIndex = 2; // no row has a third entry
    EXPECT_EQ(Tr(sYes), "Yes");
}

TEST_F(LanguageTest, FormatRowsAreFilledInOrder) {
    LanguageIndex = 0;
    // Format takes the row's text in the current language and replaces its placeholders left to
    // right with the given values, which may mix numbers and strings.
    EXPECT_EQ(Format(sHintClickMeToSetFmt, {Tr(sYesNoQuoted[1])}), " click me to set “NO” |");
    EXPECT_EQ(Format(sMoveBorderDescrFmt, {Tr(sBorderLeft)}),
              "move the left border of the selected rectangle");
    // Passing the fraction as the string "007" keeps its leading zeros in the output.
    EXPECT_EQ(Format(sSecondsFmt, {5, "007"}), "5.007 sec");
    LanguageIndex = 1;
    EXPECT_EQ(Format(sMenuAboutFmt, {"Quorvel"}), "О\u00A0“Quorvel”...");
    // "%%" gives a literal percent sign, a placeholder with no value left becomes empty, and a
    // lone % at the end is kept as it is.
    EXPECT_EQ(FormatText("%d%% of %s", {50, "x"}), "50% of x");
    EXPECT_EQ(FormatText("%s and %s", {"one"}), "one and ");
    EXPECT_EQ(FormatText("100%", {}), "100%");
}

TEST(TextHelpers, CaseOfSingleCharacters) {
    struct Case {
        char32_t in, upper, lower;
    };
    // Only basic Latin letters and the Russian letters а to я, with Ё and ё, change case; other
    // code points, other Cyrillic letters such as є and Latin ones such as é among them, come back
    // unchanged.
    const Case cases[] = {
        {U'a', U'A', U'a'},
        {U'z', U'Z', U'z'},
        {U'A', U'A', U'a'},
        {U'а', U'А', U'а'},
        {U'я', U'Я', U'я'},
        {U'Я', U'Я', U'я'},
        {U'ё', U'Ё', U'ё'},
        {U'Ё', U'Ё', U'ё'},
        {U'5', U'5', U'5'},
        {U' ', U' ', U' '},
        // Other Cyrillic and Latin letters are left alone.
        {U'є', U'є', U'є'},
        {U'Є', U'Є', U'Є'},
        {U'é', U'é', U'é'},
        {U'ß', U'ß', U'ß'},
        {U'“', U'“', U'“'},
    };
    for (const auto& c : cases) {
        // The cast puts the code point in a failure message as a number.
        EXPECT_EQ(UpperChar(c.in), c.upper) << static_cast<unsigned>(c.in);
        EXPECT_EQ(LowerChar(c.in), c.lower) << static_cast<unsigned>(c.in);
    }
}

TEST(TextHelpers, UpperFirstAndLowerFirst) {
    struct Case {
        std::string_view in, upper, lower;
    };
    // Only the first character changes, decoded from UTF-8 so two-byte letters such as ё work; a
    // leading digit or blank, the empty string and the lone lead byte "\xD0" come back unchanged.
    const Case cases[] = {
        {sCopySelectedAreaToClipboard.text[0], "Copy selected area to Clipboard",
         "copy selected area to Clipboard"},
        {sOpenSourceGraphicsFile.text[1], "Открыть исходный графический файл",
         "открыть исходный графический файл"},
        {"ёлка", "Ёлка", "ёлка"},
        {"Ёж", "Ёж", "ёж"},
        {"1st", "1st", "1st"},
        {" space", " space", " space"},
        {"x", "X", "x"},
        {"", "", ""},
        {"\xD0", "\xD0", "\xD0"}, // a cut sequence stays as it is
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpperFirst(c.in), c.upper) << c.in;
        EXPECT_EQ(LowerFirst(c.in), c.lower) << c.in;
    }
}

TEST(TextHelpers, MakeHintWrapsInBlankAndBar) {
    // MakeHint puts one blank before the text and " |" after it; the Russian text already begins
    // with a blank, hence two, and an empty text gives just "  |".
    EXPECT_EQ(MakeHint(sOpenSourceGraphicsFile.text[0]), " open source graphics file |");
    EXPECT_EQ(MakeHint(sExitDescr.text[1]), "  закрыть программу и “Выйти” |");
    EXPECT_EQ(MakeHint(""), "  |");
}

TEST(CodePages, ClassificationOfAnsiThenOem) {
    struct Case {
        int ansi, oem;
        std::uint8_t family;
    };
    // The ANSI page decides first: 1251 gives family 1 and 1255 family 2 whatever the OEM page, so
    // 1251 with 862 is still 1. Only otherwise does the OEM page count, with 866 or 855 giving 1
    // and 862 giving 2. 1250 with 852 matches neither and gives 0.
    const Case cases[] = {
        {1251, 437, 1}, {1255, 437, 2}, {1252, 866, 1}, {1252, 855, 1}, {1252, 862, 2},
        {1252, 437, 0}, {1251, 862, 1}, {1255, 866, 2}, {1250, 852, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodePageLanguageFor(c.ansi, c.oem), c.family) << c.ansi << '/' << c.oem;
}

TEST(CodePages, FromTheLocaleVariablesInPrecedence) {
    struct Case {
        const char *all, *ctype, *lang;
        std::pair<int, int> pages;
    };
    // The first of LC_ALL, LC_CTYPE and LANG that is set and non-empty is used, so "" in LC_ALL
    // falls through to LC_CTYPE. Its language code, matched without regard to case and only as a
    // whole ("rux" misses), picks 1251/866 for the listed Cyrillic languages and 1255/862 for he.
    // A Cyrillic charset suffix such as CP1251, koi8-r or ISO-8859-5 picks 1251/866 whatever the
    // language. Everything else, unset included, gives 1252/437.
    const Case cases[] = {
        {nullptr, nullptr, "ru_RU.UTF-8", {1251, 866}},
        {nullptr, nullptr, "uk_UA.UTF-8", {1251, 866}},
        {nullptr, nullptr, "be_BY", {1251, 866}},
        {nullptr, nullptr, "bg_BG.UTF-8", {1251, 866}},
        {nullptr, nullptr, "sr_RS@latin", {1251, 866}},
        {nullptr, nullptr, "mk_MK.UTF-8", {1251, 866}},
        {nullptr, nullptr, "he_IL.UTF-8", {1255, 862}},
        {nullptr, nullptr, "en_US.UTF-8", {1252, 437}},
        {nullptr, nullptr, "C", {1252, 437}},
        {nullptr, nullptr, nullptr, {1252, 437}},
        {nullptr, nullptr, "rux_XX", {1252, 437}},
        {nullptr, nullptr, "en_US.CP1251", {1251, 866}},
        {nullptr, nullptr, "en_US.koi8-r", {1251, 866}},
        {nullptr, nullptr, "C.ISO-8859-5", {1251, 866}},
        {"en_US.UTF-8", "ru_RU.UTF-8", "ru_RU.UTF-8", {1252, 437}},
        {"", "ru_RU.UTF-8", "en_US.UTF-8", {1251, 866}},
        {nullptr, "", "he_IL", {1255, 862}},
        {"RU_RU.UTF-8", nullptr, nullptr, {1251, 866}},
    };
    // Null pointers are shown as "-", since streaming a null char* is undefined.
    for (const auto& c : cases)
        EXPECT_EQ(CodePagesFromLocale(c.all, c.ctype, c.lang), c.pages)
            << (c.all ? c.all : "-") << ' ' << (c.ctype ? c.ctype : "-") << ' '
            << (c.lang ? c.lang : "-");
}

TEST_F(LanguageTest, DialogsAreRussianOnlyOnACyrillicCodePage) {
    struct Case {
        std::uint8_t language, family, dialog;
    };
    // Dialogs get Russian, 1, only when both LanguageIndex and CodePageLanguage are 1; a Russian
    // interface on family 0 or 2 still gets 0.
    const Case cases[] = {{1, 1, 1}, {0, 1, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0}};
    for (const auto& c : cases) {
        LanguageIndex = c.language;
        CodePageLanguage = c.family;
        EXPECT_EQ(DialogLanguage(), c.dialog);
    }
}

namespace {

// Pairs a row with the spelling of its identifier, so the form test can choose its rules by name
// prefix and suffix.
struct NamedRow {
    std::string_view name;
    const t_RPL& row;
};
// "#r" turns the row's identifier into the string literal kept in NamedRow::name.
#define ROW(r)                                                                                     \
    NamedRow {                                                                                     \
#r, r                                                                                      \
    }
// The rows the form test walks; a row missing from this list is not checked.
const NamedRow kAllRows[] = {
    ROW(sImageSavingOptions),
    ROW(sSaveColorTransparency),
    ROW(sCompressionQuality),
    ROW(sQualityLow),
    ROW(sQualityHigh),
    ROW(sCompressionLevel),
    ROW(sLevelNone),
    ROW(sLevelBest),
    ROW(sConfirmExit),
    ROW(sRemainedForProcessing),
    ROW(sOpenTheHomepage),
    ROW(sSendEMail),
    ROW(sViewSystemInformation),
    ROW(sRunContinuously),
    ROW(sDaysFmt),
    ROW(sHoursFmt),
    ROW(sMinutesFmt),
    ROW(sSecondsFmt),
    ROW(sAgo),
    ROW(sNo),
    ROW(sYes),
    ROW(sClickHereTo),
    ROW(sHintClickMeToSetFmt),
    ROW(sCloseCaption),
    ROW(sHintClickHereToClose),
    ROW(sClickAnyKeyToClose),
    ROW(sHintClickHereToExit),
    ROW(sKeyboardShortcuts),
    ROW(sKeyboardShortcutsDescr),
    ROW(sAvailableKeyboardShortcuts),
    ROW(sKey),
    ROW(sAction),
    ROW(sUnknown),
    ROW(sAllSupportedFiles),
    ROW(sLanguage),
    ROW(sLanguageEnglish),
    ROW(sLanguageRussian),
    ROW(sLanguageDescr),
    ROW(sExit),
    ROW(sExitDescr),
    ROW(sClose),
    ROW(sCancel),
    ROW(sOpen),
    ROW(sFileNotLoaded),
    ROW(sOpenSourceGraphicsFile),
    ROW(sPleaseSelectSourceGraphicsFile),
    ROW(sSaveEllipsis),
    ROW(sErrorLoading),
    ROW(sHelp),
    ROW(sFilesOfType),
    ROW(sLookInFolder),
    ROW(sFileNameLabel),
    ROW(sSaveAsType),
    ROW(sSaveInFolder),
    ROW(sPropertiesEllipsis),
    ROW(sDisplayFilePropertiesDescr),
    ROW(sDisplayFileProperties),
    ROW(sHintNumberOfFiles),
    ROW(sHintNumberOfFolders),
    ROW(sOpenAsReadOnly),
    ROW(sCopySelected),
    ROW(sCopySelectedAreaToClipboard),
    ROW(sSelectAll),
    ROW(sFound),
    ROW(sProgressDelete),
    ROW(sProgressLoading),
    ROW(sProgressProcessing),
    ROW(sProgressPleaseWait),
    ROW(sProgressScanning),
    ROW(sScanning),
    ROW(sProgressSaving),
    ROW(sProgressSearch),
    ROW(sProgressSorting),
    ROW(sHintClickHereToStopScanning),
    ROW(sConfirmAbortProcess),
    ROW(sMenuFileDescr),
    ROW(sMenuFile),
    ROW(sMenuOpen),
    ROW(sSave),
    ROW(sMenuSave),
    ROW(sMenuEditDescr),
    ROW(sMenuEdit),
    ROW(sMenuBrowsing),
    ROW(sMenuToolsDescr),
    ROW(sMenuTools),
    ROW(sMenuHelp),
    ROW(sMenuHelpDescr),
    ROW(sMenuInformation),
    ROW(sMenuAboutFmt),
    ROW(sMenuAboutDescr),
    ROW(sMenuInformationDescr),
    ROW(sFileNotFound),
    ROW(sPathNotFound),
    ROW(sUnableToStartLoadPage),
    ROW(sAppTitle),
    ROW(sHintCursorPosition),
    ROW(sSaveSelectedAreaDescr),
    ROW(sSelectWholeImageDescr),
    ROW(sSelectionInstructions),
    ROW(sMoveBorder),
    ROW(sMoveBorderDescr),
    ROW(sBorderLeft),
    ROW(sBorderUpper),
    ROW(sBorderRight),
    ROW(sBorderBottom),
    ROW(sDirLeft),
    ROW(sDirUp),
    ROW(sDirRight),
    ROW(sDirDown),
    ROW(sToLeft),
    ROW(sToUp),
    ROW(sToRight),
    ROW(sToDown),
    ROW(sMoveBorderFmt),
    ROW(sMoveBorderDescrFmt),
    ROW(sBrowsingDescr),
    ROW(sHintSelectionSize),
};
#undef ROW

// Collects the character after each '%' and skips over it, so "%d%% of %s" gives "d%s". A '%' in
// the last position is ignored because the loop stops one short of the end. Comparing these
// strings checks that both languages take the same arguments in the same order.
std::string Placeholders(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '%') out += text[++i];
    return out;
}

bool EndsWith(std::string_view s, std::string_view tail) {
    // The size check comes first so that s.size() - tail.size() never wraps around below zero.
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

} // namespace

// Each row keeps the form its name promises, in both languages.
TEST(Catalogue, EveryRowHasTheFormOfItsName) {
    for (const auto& [name, row] : kAllRows) {
        SCOPED_TRACE(std::string(name));
        EXPECT_FALSE(row.text[0].empty());
        // Only sAgo may have an empty Russian text.
        if (name != "sAgo") {
            EXPECT_FALSE(row.text[1].empty());
        }
        for (auto text : row.text) {
            // Hint rows start with a blank and end with " |", the form MakeHint produces; no other
            // row may end with a bar.
            if (name.substr(0, 5) == "sHint") {
                EXPECT_EQ(text.substr(0, 1), " ");
                EXPECT_TRUE(EndsWith(text, " |")) << text;
            } else {
                EXPECT_FALSE(EndsWith(text, "|")) << text;
            }
            // LowerFirst leaving the text unchanged means its first character is not an upper-case
            // letter it knows.
            if (EndsWith(name, "Descr")) {
                EXPECT_EQ(LowerFirst(text), text); // starts with a lower-case letter or a blank
            }
            // sConfirmExit is the only row allowed a \n; the others separate lines with \r.
            if (name != "sConfirmExit") {
                EXPECT_EQ(text.find('\n'), std::string_view::npos);
            }
        }
        if (EndsWith(name, "Fmt")) {
            EXPECT_FALSE(Placeholders(row.text[0]).empty());
        }
        // Equal placeholder strings let Format be called with the same arguments whichever
        // language is active.
        EXPECT_EQ(Placeholders(row.text[0]), Placeholders(row.text[1]));
    }
}
