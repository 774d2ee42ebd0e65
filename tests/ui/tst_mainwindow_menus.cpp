// The main window's menus, toolbar and context menu: texts in both languages,
// shortcuts, pictures, enabled states, painters and where hints go.

#include "tst_mainwindow_support.h"

#include "settings/IniFile.h"
#include "texts/MainWindowTexts.h"
#include "ui/ZarnMenus.h"
#include "ui/ZarnResources.h"
#include "util/ProcessValues.h"
#include "workspace/WorkspaceGlobals.h"

#include <QAccessible>
#include <QAction>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>

using namespace quorvel;
using namespace mainwindow_test;

namespace {

// The window's menu items by name, as the tables below give them.
QAction* Item(TfrmQuorvel* w, const QString& name) {
    // Maps the names used in the data tables to the window's actions; a submenu is given by its
    // menuAction, whose text is the submenu's title. An unknown name returns nullptr, which the
    // callers' QVERIFY reports, so a misspelt table entry fails instead of testing nothing.
    const std::initializer_list<std::pair<const char*, QAction*>> items = {
        {"mnFile", w->mnFile->menuAction()},
        {"mnOpen", w->mnOpen},
        {"mnSave", w->mnSave},
        {"mnProperties", w->mnProperties},
        {"mnExit", w->mnExit},
        {"mnLanguage", w->mnLanguage->menuAction()},
        {"mnEnglish", w->mnEnglish},
        {"mnRussian", w->mnRussian},
        {"mnEdit", w->mnEdit->menuAction()},
        {"mnView", w->mnView->menuAction()},
        {"mnZoomIn", w->mnZoomIn},
        {"mnZoomOut", w->mnZoomOut},
        {"mnZoomFit", w->mnZoomFit},
        {"mnZoomActual", w->mnZoomActual},
        {"mnFitLarge", w->mnFitLarge},
        {"mnSelect", w->mnSelect},
        {"mnCopy", w->mnCopy},
        {"mnAlignJpeg", w->mnAlignJpeg},
        {"mnMove", w->mnMove->menuAction()},
        {"mnMoveLeft", w->mnMoveLeft->menuAction()},
        {"mnMoveLeft_L", w->mnMoveLeft_L},
        {"mnMoveLeft_R", w->mnMoveLeft_R},
        {"mnMoveUpper", w->mnMoveUpper->menuAction()},
        {"mnMoveUpper_U", w->mnMoveUpper_U},
        {"mnMoveUpper_D", w->mnMoveUpper_D},
        {"mnMoveRight", w->mnMoveRight->menuAction()},
        {"mnMoveRight_L", w->mnMoveRight_L},
        {"mnMoveRight_R", w->mnMoveRight_R},
        {"mnMoveBottom", w->mnMoveBottom->menuAction()},
        {"mnMoveBottom_U", w->mnMoveBottom_U},
        {"mnMoveBottom_D", w->mnMoveBottom_D},
        {"mnTools", w->mnTools->menuAction()},
        {"mnBrowsing", w->mnBrowsing},
        {"mnHelp", w->mnHelp->menuAction()},
        {"mnInfo", w->mnInfo},
        {"mnKeyboard", w->mnKeyboard},
        {"mnAbout", w->mnAbout},
        {"pmSave", w->pmSave},
        {"pmCopy", w->pmCopy},
    };
    for (const auto& [n, a] : items)
        if (name == QLatin1String(n)) return a;
    return nullptr;
}

// Eight blanks, appended by hand in spokenNamesCarryNoPadding to compare with the padding the
// window applies itself.
const QString Blanks8(8, QLatin1Char(' '));

// The names a screen reader reads for the items of `menu` and its submenus.
QStringList SpokenItemNames(QMenu* menu) {
    // Names come from the menu's accessible interface, one per child; every submenu found among
    // its actions is then walked too, so nested items such as the move submenus are read. A menu
    // without an interface adds no names of its own but is still descended.
    QStringList names;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(menu);
    for (int i = 0; a && i < a->childCount(); ++i)
        if (QAccessibleInterface* item = a->child(i)) names << item->text(QAccessible::Name);
    for (QAction* action : menu->actions())
        if (action->menu()) names << SpokenItemNames(action->menu());
    return names;
}

// Every interface a screen reader reaches walking down from `root`.
QList<QAccessibleInterface*> AccessibleTree(QAccessibleInterface* root) {
    // Breadth-first: the list grows while it is read, each interface appending its children behind
    // it, so the loop ends once no new children appear. The 5000 cap stops the walk if the tree
    // keeps yielding children; interfaces are not de-duplicated.
    QList<QAccessibleInterface*> all{root};
    for (qsizetype i = 0; i < all.size() && all.size() < 5000; ++i)
        for (int c = 0; c < all[i]->childCount(); ++c)
            if (QAccessibleInterface* child = all[i]->child(c)) all << child;
    return all;
}

} // namespace

// Every slot builds its own window; init restores only English, so the settings file under dir_
// may keep what an earlier slot stored.
class TestMainWindowMenus : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // dir_ is a member, so the directory handed to UseSettingsIn exists for the whole run.
        UseSettingsIn(dir_);
    }

    // LanguageIndex is global and switched by several slots, so it goes back to English before
    // each one.
    void init() { LanguageIndex = 0; }

    void captionsAndHints_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        // Rows are named "en <item>" or "ru <item>", so a failure names both language and item.
        const auto en = [](const char* item, const QString& caption, const QString& hint) {
            QTest::addRow("en %s", item) << 0 << item << caption << hint;
        };
        const auto ru = [](const char* item, const QString& caption, const QString& hint) {
            QTest::addRow("ru %s", item) << 1 << item << caption << hint;
        };
        en("mnFile", "File", "file functions");
        en("mnOpen", "Open...", "open source graphics file");
        en("mnSave", "Save...", "save selected area as graphics file");
        en("mnProperties", "Properties...", "display file properties");
        en("mnExit", "Exit", QStringLiteral("close the program and “Exit”"));
        en("mnLanguage", "Language", "choice of interface language");
        en("mnEdit", "Edit", "edit function");
        en("mnView", "View", "zoom of the picture");
        en("mnZoomIn", "Zoom in", "show the picture twice as large");
        en("mnZoomFit", "Fit", "show the whole picture in the window");
        en("mnZoomActual", "Actual pixels (1:1)",
           "show every pixel of the picture as a pixel of the screen");
        en("mnFitLarge", "Fit large pictures when opening",
           "show a picture larger than the window whole when it opens");
        ru("mnView", QStringLiteral("Вид"), QStringLiteral("масштаб рисунка"));
        ru("mnZoomOut", QStringLiteral("Уменьшить"),
           QStringLiteral("показать рисунок вдвое мельче"));
        ru("mnZoomActual", QStringLiteral("Пиксель в пиксель (1:1)"),
           QStringLiteral("показать каждый пиксель рисунка пикселем экрана"));
        ru("mnFitLarge", QStringLiteral("Вписывать большие рисунки при открытии"),
           QStringLiteral("показывать рисунок больше окна при открытии целиком"));
        en("mnSelect", "Select ALL", "choose the full area of the image");
        en("mnCopy", "Copy selected", "copy selected area to Clipboard");
        en("mnAlignJpeg", "Align to JPEG blocks",
           "move the left and top borders outwards onto the JPEG block grid");
        en("mnMove", "Move border", "move border of the selected rectangle");
        en("mnMoveLeft", "Move left border", "move the left border of the selected rectangle");
        en("mnMoveLeft_L", "Left", "move the left border of the selected rectangle: to left");
        en("mnMoveLeft_R", "Right", "move the left border of the selected rectangle: to right");
        en("mnMoveUpper", "Move upper border", "move the upper border of the selected rectangle");
        en("mnMoveUpper_U", "Up", "move the upper border of the selected rectangle: to up");
        en("mnMoveUpper_D", "Down", "move the upper border of the selected rectangle: a down");
        en("mnMoveRight_L", "Left", "move the right border of the selected rectangle: to left");
        en("mnMoveRight_R", "Right", "move the right border of the selected rectangle: to right");
        en("mnMoveBottom", "Move bottom border",
           "move the bottom border of the selected rectangle");
        en("mnMoveBottom_U", "Up", "move the bottom border of the selected rectangle: to up");
        en("mnMoveBottom_D", "Down", "move the bottom border of the selected rectangle: a down");
        en("mnTools", "Tools", "tools function");
        en("mnBrowsing", "Browsing", "browsing image in compact kind");
        en("mnHelp", "Help", "help function");
        en("mnKeyboard", "Keyboard Shortcuts", Row(sKeyboardShortcutsDescr, 0));
        en("mnAbout", QStringLiteral("About “Quorvel”..."), "display program information");
        en("pmSave", "Save...", "save selected area as graphics file");
        en("pmCopy", "Copy selected", "copy selected area to Clipboard");

        // Several Russian hints use no-break spaces, and the Exit hint starts with a blank, so
        // exact comparison catches any changed space. Rows built with Row take the text straight
        // from the catalogue.
        ru("mnFile", "Файл", QStringLiteral("файловые\u00A0функции"));
        ru("mnOpen", "Открыть...", "открыть исходный графический файл");
        ru("mnSave", "Сохранить...", Row(sSaveSelectedAreaDescr, 1));
        ru("mnProperties", "Свойства...", "отобразить свойства файла");
        ru("mnExit", "Выйти", QStringLiteral(" закрыть программу и “Выйти”"));
        ru("mnLanguage", "Язык (Language)", QStringLiteral("выбор\u00A0языка\u00A0интерфейса"));
        // The language items carry no hint in Russian.
        ru("mnEnglish", "Английский (English)", "");
        ru("mnRussian", "Русский (Russian)", "");
        ru("mnEdit", "Правка", "функции редактирования");
        ru("mnSelect", "Выбрать все", "выбрать всю область изображения");
        ru("mnCopy", "Копировать выделенное", "копировать выделенную область в буфер обмена");
        ru("mnAlignJpeg", "Выровнять по блокам JPEG",
           "сдвинуть левую и верхнюю границы наружу на сетку блоков JPEG");
        ru("mnMove", "Перемещение границы", "перемещение границы выбранного прямоугольника");
        ru("mnMoveUpper", "Переместить верхнюю границу",
           "переместить верхнюю границу выбранного прямоугольника");
        ru("mnMoveUpper_D", "Вниз", "переместить верхнюю границу выбранного прямоугольника: вниз");
        ru("mnMoveRight_R", "Направо",
           "переместить правую границу выбранного прямоугольника: направо");
        ru("mnMoveBottom_U", "Вверх",
           "переместить нижнюю границу выбранного прямоугольника: на вверх");
        ru("mnTools", "Инструменты", "функции инструментарий");
        ru("mnBrowsing", "Просмотр", "просмотр изображения в компактном виде");
        ru("mnHelp", "Помощь", "функции помощи");
        ru("mnKeyboard", "Сочетания клавиш", Row(sKeyboardShortcutsDescr, 1));
        ru("mnAbout", QStringLiteral("О\u00A0“Quorvel”..."), "отобразить информацию о программе");
        ru("pmSave", "Сохранить...", Row(sSaveSelectedAreaDescr, 1));
        ru("pmCopy", "Копировать выделенное", "копировать выделенную область в буфер обмена");
    }
    // Switched at run time, as a user would, so the text pass is what is tested.
    void captionsAndHints() {
        QFETCH(int, language);
        QFETCH(QString, item);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        auto window = OpenWindow();
        QVERIFY(window);
        // Switched through the menu item, so the run-time text pass sets these captions rather
        // than the constructor.
        if (language == 1) window->mnRussian->trigger();
        QAction* action = Item(window.get(), item);
        QVERIFY(action);
        QCOMPARE(action->text(), caption);
        QCOMPARE(action->statusTip(), hint);
        // Back again: the text pass is repeatable.
        QAction* other = language == 0 ? window->mnRussian : window->mnEnglish;
        QAction* back = language == 0 ? window->mnEnglish : window->mnRussian;
        // For an English row this goes to Russian and back, for a Russian row to English and back,
        // ending in the row's language again.
        other->trigger();
        back->trigger();
        QCOMPARE(action->text(), caption);
        QCOMPARE(action->statusTip(), hint);
    }

    void shortcutsAndPictures_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::addColumn<int>("picture");
        // picture is an index into MenuImage; the row's name is the item's name.
        const auto row = [](const char* item, const QKeySequence& key, int picture) {
            QTest::newRow(item) << item << key << picture;
        };
        row("mnOpen", QKeySequence(Qt::CTRL | Qt::Key_O), 6);
        row("mnSave", QKeySequence(Qt::CTRL | Qt::Key_S), 7);
        row("mnProperties", QKeySequence(Qt::ALT | Qt::Key_Enter), 8);
        row("mnExit", QKeySequence(Qt::ALT | Qt::Key_F4), 0);
        row("mnEnglish", QKeySequence(), 4);
        row("mnRussian", QKeySequence(), 5);
        row("mnSelect", QKeySequence(Qt::CTRL | Qt::Key_A), 12);
        row("mnCopy", QKeySequence(Qt::CTRL | Qt::Key_C), 10);
        row("mnMove", QKeySequence(), 9);
        row("mnMoveLeft", QKeySequence(), 13);
        row("mnMoveLeft_L", QKeySequence(Qt::SHIFT | Qt::Key_Left), 17);
        row("mnMoveLeft_R", QKeySequence(Qt::SHIFT | Qt::Key_Right), 19);
        row("mnMoveUpper", QKeySequence(), 14);
        row("mnMoveUpper_U", QKeySequence(Qt::SHIFT | Qt::Key_Up), 18);
        row("mnMoveUpper_D", QKeySequence(Qt::SHIFT | Qt::Key_Down), 20);
        row("mnMoveRight", QKeySequence(), 15);
        row("mnMoveRight_L", QKeySequence(Qt::CTRL | Qt::Key_Left), 17);
        row("mnMoveRight_R", QKeySequence(Qt::CTRL | Qt::Key_Right), 19);
        row("mnMoveBottom", QKeySequence(), 16);
        row("mnMoveBottom_U", QKeySequence(Qt::CTRL | Qt::Key_Up), 18);
        row("mnMoveBottom_D", QKeySequence(Qt::CTRL | Qt::Key_Down), 20);
        row("mnBrowsing", QKeySequence(Qt::CTRL | Qt::Key_W), 11);
        row("mnInfo", QKeySequence(), 1);
        row("mnKeyboard", QKeySequence(), 2);
        row("mnAbout", QKeySequence(Qt::Key_F1), 3);
        row("pmSave", QKeySequence(), 7);
        row("pmCopy", QKeySequence(), 11);
    }
    void shortcutsAndPictures() {
        QFETCH(QString, item);
        QFETCH(QKeySequence, shortcut);
        QFETCH(int, picture);
        // Built but never shown, as shortcuts and icons are set at construction.
        TfrmQuorvel window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        QAction* action = Item(&window, item);
        QVERIFY(action);
        QCOMPARE(action->shortcut(), shortcut);
        // Both sides are rendered at 16 x 16 and converted to ARGB32, so images equal pixel for
        // pixel but stored in different formats still compare equal.
        QCOMPARE(action->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
                 MenuImage(picture).toImage().convertToFormat(QImage::Format_ARGB32));
    }

    // The bar in order, Help at its right end; the move items under their borders.
    void menuStructure() {
        TfrmQuorvel window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        // Exactly five menus in the bar; Help's action is not among them.
        QList<QAction*> bar = window.MainMenu->actions();
        QCOMPARE(bar, (QList<QAction*>{window.mnFile->menuAction(), window.mnLanguage->menuAction(),
                                       window.mnEdit->menuAction(), window.mnView->menuAction(),
                                       window.mnTools->menuAction()}));
        QCOMPARE(window.mnView->actions(),
                 (QList<QAction*>{window.mnZoomIn, window.mnZoomOut, window.mnZoomFit,
                                  window.mnZoomActual}));
        // The keys: "+" and "=" and the keypad's, "-", "0", "1".
        QCOMPARE(window.mnZoomIn->shortcuts(),
                 (QList<QKeySequence>{QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal),
                                      QKeySequence(Qt::KeypadModifier | Qt::Key_Plus)}));
        QCOMPARE(window.mnZoomOut->shortcuts(),
                 (QList<QKeySequence>{QKeySequence(Qt::Key_Minus),
                                      QKeySequence(Qt::KeypadModifier | Qt::Key_Minus)}));
        QCOMPARE(window.mnZoomFit->shortcut(), QKeySequence(Qt::Key_0));
        QCOMPARE(window.mnZoomActual->shortcut(), QKeySequence(Qt::Key_1));
        auto* corner = qobject_cast<QMenuBar*>(window.MainMenu->cornerWidget(Qt::TopRightCorner));
        QVERIFY(corner);
        QCOMPARE(corner->actions(), QList<QAction*>{window.mnHelp->menuAction()});
        QCOMPARE(window.mnHelp->actions(),
                 (QList<QAction*>{window.mnInfo, window.mnKeyboard, window.mnAbout}));
        QList<QAction*> file = window.mnFile->actions();
        // Six entries with separators at positions 2 and 4: two items, a separator, one item, a
        // separator, one item.
        QCOMPARE(file.size(), 6);
        QVERIFY(file[2]->isSeparator() && file[4]->isSeparator());
        QCOMPARE(
            window.mnMove->actions(),
            (QList<QAction*>{window.mnMoveLeft->menuAction(), window.mnMoveUpper->menuAction(),
                             window.mnMoveRight->menuAction(), window.mnMoveBottom->menuAction()}));
        QCOMPARE(window.mnMoveRight->actions(),
                 (QList<QAction*>{window.mnMoveRight_L, window.mnMoveRight_R}));
        // The context menu holds only its two items.
        QCOMPARE(window.pmImage->actions(), (QList<QAction*>{window.pmSave, window.pmCopy}));
    }

    // At start only Open, Exit, the other language and Help are usable.
    void enabledAtStart() {
        auto window = OpenWindow();
        QVERIFY(window);
        // The failure message names the item by its text.
        for (QAction* a : {window->mnOpen, window->mnExit, window->mnRussian, window->mnInfo,
                           window->mnKeyboard, window->mnAbout})
            QVERIFY2(a->isEnabled(), qPrintable(a->text()));
        // English is disabled as the language in force; everything that needs a picture is
        // disabled too.
        for (QAction* a : {window->mnSave, window->mnProperties, window->mnEnglish,
                           window->mnSelect, window->mnCopy, window->mnMove->menuAction(),
                           window->mnMoveLeft_L, window->mnMoveBottom_D, window->mnBrowsing})
            QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
        QVERIFY(window->btnOpen_E->isEnabled());
        QVERIFY(!window->btnSave_E->isEnabled());
        QVERIFY(!window->btnSave_R->isEnabled());
        // pnlView_E is on the shown page, so isVisible tests its own state; pnlView_R is on the
        // hidden page, where isVisible is false anyway, so isHidden checks that it was hidden
        // itself.
        QVERIFY(!window->pnlView_E->isVisible());
        QVERIFY(window->pnlView_R->isHidden());
    }

    // Each menu of the bar has its own painter in the window's colours; the
    // shared one keeps the bar.
    void painters() {
        TfrmQuorvel window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        // One painter per bar menu, in the order of menus below.
        QCOMPARE(window.MenuPainters.size(), 6);
        const QList<QMenu*> menus{window.mnFile, window.mnLanguage, window.mnEdit,
                                  window.mnView, window.mnTools,    window.mnHelp};
        for (int i = 0; i < 6; ++i) {
            tZarnMenu* painter = window.MenuPainters[i];
            // CheckedColor is the aqua selection colour passed through LightenColor with 75.
            QCOMPARE(painter->SelectedColor, QColor(0x00, 0xff, 0xff));
            QCOMPARE(painter->CheckedColor, LightenColor(QColor(0x00, 0xff, 0xff), 75));
            QCOMPARE(painter->IconColor, QColor(Qt::white));
            QCOMPARE(painter->MenuColor, QColor(Qt::white));
            QCOMPARE(painter->MinWidth, 50);
            // PainterOf on the menu's action finds the same painter, and the menu itself uses
            // MenuPainterStyle.
            QCOMPARE(tZarnMenu::PainterOf(menus[i]->menuAction()), painter);
            QVERIFY(qobject_cast<MenuPainterStyle*>(menus[i]->style()));
        }
        // Items in submenus use the painter of the bar menu they sit under: the move items under
        // Edit index 2, Zoom Fit under View index 3, About under Help index 5.
        QCOMPARE(tZarnMenu::PainterOf(window.mnMoveBottom_D), window.MenuPainters[2]);
        QCOMPARE(tZarnMenu::PainterOf(window.mnMoveLeft->menuAction()), window.MenuPainters[2]);
        QCOMPARE(tZarnMenu::PainterOf(window.mnAbout), window.MenuPainters[5]);
        QCOMPARE(tZarnMenu::PainterOf(window.mnZoomFit), window.MenuPainters[3]);
        QVERIFY(qobject_cast<MenuPainterStyle*>(window.mnMoveUpper->style()));
        // The main bar and the corner bar carry the style too, so their titles are drawn by it.
        QVERIFY(qobject_cast<MenuPainterStyle*>(window.MainMenu->style()));
        QVERIFY(qobject_cast<MenuPainterStyle*>(
            window.MainMenu->cornerWidget(Qt::TopRightCorner)->style()));
        // The context menu draws itself.
        QVERIFY(!qobject_cast<MenuPainterStyle*>(window.pmImage->style()));
    }

    // 22-pixel items, a white picture column, aqua under a blue frame for the
    // highlighted item, navy text elsewhere.
    void contextMenuLook() {
        auto window = OpenWindow();
        QVERIFY(window);
        QMenu* menu = window->pmImage;
        // Popped up beside the window's point 100,100 and awaited, since the item geometry and the
        // grab need it exposed.
        menu->popup(window->mapToGlobal(QPoint(100, 100)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        const QRect save = menu->actionGeometry(window->pmSave);
        const QRect copy = menu->actionGeometry(window->pmCopy);
        QCOMPARE(save.height(), 22);
        QCOMPARE(copy.height(), 22);

        // Copy is highlighted, then a short wait lets the highlight be painted before the grab.
        menu->setActiveAction(window->pmCopy);
        QTest::qWait(20);
        const QImage shot = menu->grab().toImage();
        // Plain item: the picture column is white beside its picture.
        QCOMPARE(QColor(shot.pixel(save.left() + 22, save.center().y())), QColor(Qt::white));
        QCOMPARE(QColor(shot.pixel(save.left() + 1, save.top() + 1)), QColor(Qt::white));
        // Highlighted: blue frame, aqua inside.
        QCOMPARE(QColor(shot.pixel(copy.left(), copy.center().y())), QColor(Qt::blue));
        QCOMPARE(QColor(shot.pixel(copy.left() + 22, copy.center().y())), QColor(0x00, 0xff, 0xff));
        // Caption colours: navy on the plain item, teal on the highlighted one.
        const auto hasColor = [&shot](const QRect& r, const QColor& c) {
            // Scanning starts 27 pixels in, past the picture column, so only caption pixels are
            // looked at; the first exact match returns.
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left() + 27; x <= r.right(); ++x)
                    if (QColor(shot.pixel(x, y)) == c) return true;
            return false;
        };
        QVERIFY(hasColor(save, QColor(0x00, 0x00, 0x80)));
        QVERIFY(hasColor(copy, QColor(0x00, 0x80, 0x80)));
        // No navy at all in the highlighted item, so its caption is drawn in teal only.
        QVERIFY(!hasColor(copy, QColor(0x00, 0x00, 0x80)));

        // Its descriptions reach the status bar too.
        QTRY_COMPARE(window->_nbStatusBar->currentIndex(), int(TfrmQuorvel::spHint));
        // Highlighting a context-menu item sends its status tip just as a bar menu's item does.
        QCOMPARE(window->lblHint->text(), QStringLiteral("copy selected area to Clipboard"));
        menu->close();
    }

    // Geometries are relative to each button's parent with 2-pixel gaps: on the English page Exit
    // is 58 wide at 0, Open starts at 58 + 2 = 60, Save at 60 + 68 + 2 = 130; on the Russian page
    // 68 + 2 = 70 and 70 + 83 + 2 = 155. The View buttons start at 0 of their parent.
    void toolbar_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("statusTip");
        // Caption colours: navy for Open, olive for View.
        const QColor navy(0, 0, 0x80), olive(0x80, 0x80, 0);
        QTest::newRow("btnExit_E")
            << "btnExit_E" << QRect(0, 2, 58, 22) << QColor(Qt::red) << "Exit"
            << QStringLiteral(" click here to close the program and “Exit” ") << "";
        QTest::newRow("btnOpen_E") << "btnOpen_E" << QRect(60, 2, 68, 22) << navy << "Open"
                                   << "  click here to open source graphics file "
                                   << "";
        // Save carries its description as both tooltip and status tip, a plain hint that reaches
        // the status bar; the other buttons have tooltips only.
        QTest::newRow("btnSave_E")
            << "btnSave_E" << QRect(130, 2, 68, 22) << QColor(Qt::blue) << "Save"
            << "save selected area as graphics file"
            << "save selected area as graphics file";
        QTest::newRow("btnView_E") << "btnView_E" << QRect(0, 2, 23, 22) << olive << ""
                                   << " browsing image in compact kind "
                                   << "";
        // The Russian exit tooltip is the part of the catalogue's hint before its first '|'.
        QTest::newRow("btnExit_R")
            << "btnExit_R" << QRect(0, 2, 68, 22) << QColor(Qt::red) << "Выйти"
            << Row(sHintClickHereToExit, 1).section(QLatin1Char('|'), 0, 0) << "";
        QTest::newRow("btnOpen_R") << "btnOpen_R" << QRect(70, 2, 83, 22) << navy << "Открыть"
                                   << "  нажмите здесь, чтобы открыть исходный графический файл "
                                   << "";
        QTest::newRow("btnSave_R")
            << "btnSave_R" << QRect(155, 2, 88, 22) << QColor(Qt::blue) << "Сохранить"
            << Row(sSaveSelectedAreaDescr, 1) << Row(sSaveSelectedAreaDescr, 1);
        QTest::newRow("btnView_R") << "btnView_R" << QRect(0, 2, 23, 22) << olive << ""
                                   << " просмотр изображения в компактном виде "
                                   << "";
    }
    void toolbar() {
        QFETCH(QString, button);
        QFETCH(QRect, geometry);
        QFETCH(QColor, color);
        QFETCH(QString, caption);
        QFETCH(QString, tooltip);
        QFETCH(QString, statusTip);
        TfrmQuorvel window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        const std::initializer_list<std::pair<const char*, QToolButton*>> buttons = {
            {"btnExit_E", window.btnExit_E}, {"btnOpen_E", window.btnOpen_E},
            {"btnSave_E", window.btnSave_E}, {"btnView_E", window.btnView_E},
            {"btnExit_R", window.btnExit_R}, {"btnOpen_R", window.btnOpen_R},
            {"btnSave_R", window.btnSave_R}, {"btnView_R", window.btnView_R}};
        // Picks the button the row names; an unknown name leaves b null and fails below.
        QToolButton* b = nullptr;
        for (const auto& [n, w] : buttons)
            if (button == QLatin1String(n)) b = w;
        QVERIFY(b);
        QCOMPARE(b->geometry(), geometry);
        // Save starts disabled (greyed): the colour is the enabled caption's.
        QCOMPARE(b->palette().color(QPalette::Active, QPalette::ButtonText), color);
        QCOMPARE(b->text(), caption);
        QCOMPARE(b->toolTip(), tooltip);
        QCOMPARE(b->statusTip(), statusTip);
        // Every button has an 11-pixel font, an icon and auto-raise.
        QCOMPARE(b->font().pixelSize(), 11);
        QVERIFY(!b->icon().isNull());
        QVERIFY(b->autoRaise());
    }

    // Tool buttons run the commands of their menu items.
    void toolButtonsRunTheirCommands() {
        TfrmQuorvel window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        // disconnect(&window) drops every connection from the action to the window, so the real
        // commands neither close the window nor open dialogs; only the counting lambdas remain on
        // triggered.
        int exits = 0, saves = 0, views = 0;
        // Triggered signals only; the commands themselves are disconnected.
        window.mnExit->disconnect(&window);
        QObject::connect(window.mnExit, &QAction::triggered, [&exits] { ++exits; });
        window.mnSave->disconnect(&window);
        QObject::connect(window.mnSave, &QAction::triggered, [&saves] { ++saves; });
        window.mnBrowsing->disconnect(&window);
        QObject::connect(window.mnBrowsing, &QAction::triggered, [&views] { ++views; });
        // Save and View, buttons and actions alike, start disabled without a picture, and a
        // disabled one would ignore the click.
        for (QToolButton* b :
             {window.btnSave_E, window.btnSave_R, window.btnView_E, window.btnView_R})
            b->setEnabled(true);
        window.mnSave->setEnabled(true);
        window.mnBrowsing->setEnabled(true);
        window.btnExit_E->click();
        window.btnExit_R->click();
        window.btnSave_E->click();
        window.btnSave_R->click();
        window.btnView_E->click();
        window.btnView_R->click();
        // Each command fires twice, once from each language page, so both pages' buttons trigger
        // the same action.
        QCOMPARE(exits, 2);
        QCOMPARE(saves, 2);
        QCOMPARE(views, 2);
    }

    // Plain hints show in the status bar while the pointer rests on their
    // control; hints in hint form only as tooltips.
    void hintRouting() {
        auto window = OpenWindow();
        QVERIFY(window);
        // Synthetic enter and leave events, as a pointer crossing the button would deliver, at a
        // point inside it.
        const auto enter = [](QWidget* w) {
            QEnterEvent e(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
            QApplication::sendEvent(w, &e);
        };
        const auto leave = [](QWidget* w) {
            QEvent e(QEvent::Leave);
            QApplication::sendEvent(w, &e);
        };
        // Open's hint is in hint form, tooltip only, so the status bar stays on spStar; Save's
        // plain hint switches it to spHint and leaving ends it.
        enter(window->btnOpen_E);
        QCOMPARE(window->_nbStatusBar->currentIndex(), int(TfrmQuorvel::spStar));
        enter(window->btnSave_E);
        QCOMPARE(window->_nbStatusBar->currentIndex(), int(TfrmQuorvel::spHint));
        QCOMPARE(window->lblHint->text(), Row(sSaveSelectedAreaDescr, 0));
        leave(window->btnSave_E);
        QCOMPARE(window->_nbStatusBar->currentIndex(), int(TfrmQuorvel::spStar));

        // A menu item's description while it is highlighted, in the language in force.
        window->mnRussian->trigger();
        // Russian is in force here, so the description shown must be the Russian one.
        window->MainMenu->setActiveAction(window->mnFile->menuAction());
        QVERIFY(QTest::qWaitForWindowExposed(window->mnFile));
        window->mnFile->setActiveAction(window->mnOpen);
        QTRY_COMPARE(window->_nbStatusBar->currentIndex(), int(TfrmQuorvel::spHint));
        QCOMPARE(window->lblHint->text(), Row(sOpenSourceGraphicsFile, 1));
        window->mnFile->close();
        // Back to English so the window ends in the start language.
        window->mnEnglish->trigger();
    }

    // After a switch the bar's items, Help included, fit their new titles.
    // The Russian items that open something are eight blanks wider, as they
    // always were, but a screen reader reads no blanks in any item's name.
    void spokenNamesCarryNoPadding() {
        auto window = OpenWindow();
        QVERIFY(window);
        // Russian first, then English; every spoken name must equal its trimmed form and hold no
        // tab or double blank.
        for (QAction* language : {window->mnRussian, window->mnEnglish}) {
            language->trigger();
            for (QMenu* menu : {window->mnFile, window->mnLanguage, window->mnEdit, window->mnTools,
                                window->mnHelp, window->pmImage})
                for (const QString& name : SpokenItemNames(menu))
                    QVERIFY2(name == name.trimmed() && !name.contains(QLatin1Char('\t')) &&
                                 !name.contains(QLatin1String("  ")),
                             qPrintable(QLatin1Char('"') + name + '"'));
        }
        window->mnRussian->trigger();
        const QList<QAction*> padded{window->mnOpen, window->mnSave, window->mnProperties,
                                     window->mnExit};
        // The File menu's width in Russian, with the padding the window gives these four items.
        const int width = window->mnFile->sizeHint().width();
        for (QAction* a : padded) {
            // With MenuTrailingBlanks cleared and eight real blanks appended, the menu keeps the
            // same width, so the property's padding takes the room eight blanks would; trimmed and
            // unpadded, the menu turns narrower.
            a->setProperty(MenuTrailingBlanks, 0);
            a->setText(a->text() + Blanks8);
        }
        QCOMPARE(window->mnFile->sizeHint().width(), width); // the look of the blanks in the text
        for (QAction* a : padded) a->setText(a->text().trimmed());
        QVERIFY(window->mnFile->sizeHint().width() < width);
        window->mnEnglish->trigger();
    }

    // Help, in the bar in the main bar's corner, is found walking down from
    // the window as every other menu is, and About tells its key, F1.
    void helpReachedFromTheWindow() {
        auto window = OpenWindow();
        QVERIFY(window);
        for (QAction* language : {window->mnRussian, window->mnEnglish}) {
            language->trigger();
            // Walked afresh after each switch, as names change with the language.
            const QList<QAccessibleInterface*> tree =
                AccessibleTree(QAccessible::queryAccessibleInterface(window.get()));
            // Finds the interface of a given object by scanning the whole walked list.
            auto find = [&](QObject* object) -> QAccessibleInterface* {
                for (QAccessibleInterface* a : tree)
                    if (a->object() == object) return a;
                return nullptr;
            };
            QAccessibleInterface* help = find(window->mnHelp->menuAction());
            QVERIFY(help != nullptr);
            QCOMPARE(help->text(QAccessible::Name), window->mnHelp->title());
            QVERIFY(find(window->mnFile->menuAction()) != nullptr);
            QAccessibleInterface* about = find(window->mnAbout);
            QVERIFY(about != nullptr);
            // The Accelerator text reads About's shortcut.
            QCOMPARE(about->text(QAccessible::Accelerator), QStringLiteral("F1"));
            // The walk back up from Help reaches the window too, each step
            // listed by its parent where it says it is.
            QAccessibleInterface* up = help;
            // An interface its parent cannot find at any index fails with the parent's name; the
            // loop ends on reaching the window.
            while (up && up->object() != window.get()) {
                QAccessibleInterface* parent = up->parent();
                QVERIFY(parent != nullptr);
                const int index = parent->indexOfChild(up);
                QVERIFY2(index >= 0, qPrintable(parent->text(QAccessible::Name)));
                QCOMPARE(parent->child(index), up);
                up = parent;
            }
            // Also fails if the walk ran out of parents before the window.
            QVERIFY(up != nullptr);
        }
    }

    void barFitsTheTitlesAfterASwitch() {
        auto window = OpenWindow();
        QVERIFY(window);
        window->mnRussian->trigger();
        // A short wait lets the bar lay out its new titles; each item's box must then be at least
        // its title's width in its painter's font plus 8 pixels.
        QTest::qWait(20);
        // A few pixels either side of every title: none touches another or the frame.
        for (QAction* a : window->MainMenu->actions())
            QVERIFY2(window->MainMenu->actionGeometry(a).width() >=
                         QFontMetrics(tZarnMenu::PainterOf(a)->Font).horizontalAdvance(a->text()) +
                             8,
                     qPrintable(a->text()));
        auto* corner = qobject_cast<QMenuBar*>(window->MainMenu->cornerWidget(Qt::TopRightCorner));
        QVERIFY(corner);
        // The corner bar gets at least its size hint, and its right edge stays inside the main
        // bar.
        QVERIFY(corner->width() >= corner->sizeHint().width());
        QVERIFY(corner->actionGeometry(window->mnHelp->menuAction()).width() >=
                QFontMetrics(tZarnMenu::PainterOf(window->mnHelp->menuAction())->Font)
                        .horizontalAdvance(window->mnHelp->title()) +
                    8);
        QVERIFY(corner->geometry().right() < window->MainMenu->width());
        window->mnEnglish->trigger();
    }

    // In every menu, in both languages, a shortcut keeps a clear gap from the
    // widest caption beside it ("Properties...   Alt+Enter").
    void shortcutsKeepClearOfTheirCaptions() {
        auto window = OpenWindow();
        QVERIFY(window);
        for (QAction* language : {window->mnRussian, window->mnEnglish}) {
            language->trigger();
            for (QMenu* menu : {window->mnFile, window->mnEdit, window->mnMoveLeft,
                                window->mnMoveRight, window->mnMoveUpper, window->mnMoveBottom}) {
                // Popped up so actionGeometry reflects the real layout of each menu.
                menu->popup(QPoint(10, 10));
                QVERIFY(QTest::qWaitForWindowExposed(menu));
                const tZarnMenu* painter = tZarnMenu::PainterOf(menu->menuAction());
                QVERIFY(painter);
                const QFontMetrics fm(painter->Font);
                // Every item in a menu has the same width, so the last item's width serves; the
                // widest caption and widest shortcut may come from different items.
                int widestCaption = 0, widestShortcut = 0, width = 0, column = 0;
                for (QAction* item : menu->actions()) {
                    if (item->isSeparator() || !item->isVisible()) continue;
                    const QRect r = menu->actionGeometry(item);
                    width = r.width();
                    // The widest picture column over the menu's items, as the painter computes it.
                    column = std::max(column, painter->IconColumnWidth(item, menu, r.height()));
                    widestCaption = std::max(widestCaption, fm.horizontalAdvance(item->text()));
                    widestShortcut = std::max(
                        widestShortcut,
                        fm.horizontalAdvance(item->shortcut().toString(QKeySequence::NativeText)));
                }
                // Hidden before the check so a failure leaves no popup open.
                menu->hide();
                // A menu without shortcuts has no gap to check. Otherwise, say width 260, column
                // 24, caption 140, shortcut 70: 260 - 24 - 10 - 140 - 70 = 16, which passes as at
                // least 10 remain.
                if (widestShortcut == 0) continue;
                // 5 pixels before the caption and after the shortcut; the rest lies between.
                QVERIFY2(width - column - 10 - widestCaption - widestShortcut >= 10,
                         qPrintable(menu->title()));
            }
        }
    }

    // ComponentChange acts only once the window is up and while the options
    // window is not committing a change of its own.
    void componentChangeGuards() {
        // A window never shown ignores ComponentChange, so Save stays disabled.
        TfrmQuorvel hidden;
        hidden.setAttribute(Qt::WA_DeleteOnClose, false);
        hidden.ComponentChange(true);
        QVERIFY(!hidden.mnSave->isEnabled());

        auto window = OpenWindow();
        QVERIFY(window);
        // While ComponentChanging is set the call is ignored too; it is cleared right after so the
        // next call counts.
        ComponentChanging = true;
        window->ComponentChange(true);
        ComponentChanging = false;
        QVERIFY(!window->mnSave->isEnabled());
        // Now the change takes effect: Save, Copy, the Move submenu with its items and both Save
        // buttons are enabled.
        window->ComponentChange(true);
        for (QAction* a :
             {window->mnSave, window->mnCopy, window->mnMove->menuAction(), window->mnMoveUpper_U})
            QVERIFY(a->isEnabled());
        QVERIFY(window->btnSave_E->isEnabled() && window->btnSave_R->isEnabled());
        // The call leaves ComponentChanging false.
        QVERIFY(!ComponentChanging);
        // false disables the selection items again.
        window->ComponentChange(false);
        QVERIFY(!window->mnCopy->isEnabled());
        QVERIFY(!window->mnMoveUpper_U->isEnabled());
    }

    // Disabled move items do nothing on their keys.
    void moveKeysNeedMove() {
        auto window = OpenWindow();
        QVERIFY(window);
        int moves = 0;
        // Counters on the two move items whose keys are sent below.
        for (QAction* a : {window->mnMoveLeft_L, window->mnMoveRight_R})
            QObject::connect(a, &QAction::triggered, [&moves] { ++moves; });
        // Shift+Left is mnMoveLeft_L's key and Ctrl+Right mnMoveRight_R's; both items are disabled
        // at start, so neither key triggers them.
        QTest::keyClick(window.get(), Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(window.get(), Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(moves, 0);
    }
};

// QTEST_MAIN builds the QApplication and runs the private slots in order, init before each test
// slot.
QTEST_MAIN(TestMainWindowMenus)
#include "tst_mainwindow_menus.moc"
