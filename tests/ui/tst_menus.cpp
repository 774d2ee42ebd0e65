// The menu painter: its colours, the sizes it gives Qt's menus and menu bars,
// what it paints, and which painter an item answers to.

#include "ui/ZarnMenus.h"
#include "ui/ZarnResources.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTest>

using namespace quorvel;

namespace {

// QColor(QRgb) takes the pixel's colour channels and treats it as opaque, so checks compare plain
// colours however the grab stored alpha.
QColor Pixel(const QImage& img, QPoint p) {
    return QColor(img.pixel(p));
}

} // namespace

// Drives the tZarnMenu painter through real QMenu and QMenuBar objects, so the sizes it reports
// are checked against Qt's own layout and what it paints against grabbed pixels.
class MenusTest : public QObject {
    Q_OBJECT

    QMenu* fileMenu(QWidget* parent, QMenuBar* bar = nullptr) {
        // With a bar, the bar creates and owns the menu and that menu's menuAction becomes the
        // bar's item; otherwise the menu is a child of parent. Tests pick items by position (0
        // Open, 1 Save, 2 separator, 3 the Move border submenu, 4 English, 5 separator, 6 Exit),
        // so this order must stay.
        QMenu* m = bar ? bar->addMenu(QStringLiteral("&File")) : new QMenu(parent);
        QAction* open = m->addAction(QIcon(MenuImage(6)), QStringLiteral("&Open..."));
        open->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
        QAction* save = m->addAction(QIcon(MenuImage(7)), QStringLiteral("&Save..."));
        save->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
        // Save is disabled so the paint test can check how a disabled picture is drawn.
        save->setEnabled(false);
        m->addSeparator();
        // The nested submenu lets the painter tests reach an item two levels down, Left, through
        // actions()[3]->menu().
        QMenu* move = m->addMenu(QIcon(MenuImage(9)), QStringLiteral("Move border"));
        move->addAction(QIcon(MenuImage(17)), QStringLiteral("Left"))
            ->setShortcut(QKeySequence(QStringLiteral("Shift+Left")));
        move->addAction(QIcon(MenuImage(19)), QStringLiteral("Right"))
            ->setShortcut(QKeySequence(QStringLiteral("Shift+Right")));
        // English is the one item with a check state and no picture.
        QAction* english = m->addAction(QStringLiteral("English"));
        english->setCheckable(true);
        english->setChecked(true);
        m->addSeparator();
        m->addAction(QIcon(MenuImage(0)), QStringLiteral("E&xit"))
            ->setShortcut(QKeySequence(QStringLiteral("Alt+F4")));
        return m;
    }

private slots:
    void colours() {
        // The expectations fit lightening as a share of the way to 255 (0 at 50 gives 127.5, shown
        // as 128) and darkening as a flat subtraction clamped at zero (30 becomes 0, 100 becomes
        // 50, 200 becomes 150).
        QCOMPARE(LightenColor(QColor(0, 0, 0), 50), QColor(128, 128, 128));
        QCOMPARE(DarkenColor(QColor(30, 100, 200), 50), QColor(0, 50, 150));
        tZarnMenu painter;
        // SetSelectedColor also sets CheckedColor: from cyan, the empty red channel rises to 191
        // while the full green and blue stay 255.
        painter.SetSelectedColor(Qt::cyan);
        QCOMPARE(painter.SelectedColor, QColor(Qt::cyan));
        QCOMPARE(painter.CheckedColor, QColor(191, 255, 255));
        // MenuColor follows the running style's button colour, so the expectation is rebuilt from
        // the palette rather than written as a fixed colour.
        const QColor face = QApplication::palette().color(QPalette::Button);
        QCOMPARE(painter.MenuColor, LightenColor(face, 85));
        QCOMPARE(painter.IconColor, QColor(Qt::white));
        // MinHeight is the floor that item heights are raised to; MinWidth 0 leaves widths as
        // measured until a test raises it.
        QCOMPARE(painter.MinHeight, 18);
        QCOMPARE(painter.MinWidth, 0);
    }

    void checkGlyph() {
        // MakeCheckGlyph fills the image it is given; the test pins its 12x12 size, its count of
        // 21 black pixels, one black pixel inside it and a white corner.
        QImage glyph;
        MakeCheckGlyph(glyph);
        QCOMPARE(glyph.size(), QSize(12, 12));
        int black = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) black += glyph.pixelColor(x, y) == QColor(Qt::black);
        QCOMPARE(black, 21);
        QCOMPARE(glyph.pixelColor(8, 3), QColor(Qt::black));
        QCOMPARE(glyph.pixelColor(0, 0), QColor(Qt::white));
    }

    void measuresReachQtsMenus() {
        QWidget host;
        tZarnMenu painter;
        QMenu* menu = fileMenu(&host);
        // HookMenu comes before adjustSize so that Qt's layout already asks the painter's style
        // for the item sizes compared below.
        painter.HookMenu(menu);
        menu->adjustSize();
        const QFontMetrics fm(painter.Font);
        const QList<QAction*> items = menu->actions();
        QAction* open = items[0];
        QAction* separator = items[2];
        // Worked: with a 13-pixel font the text is shorter than the 16-pixel picture, so the item
        // is 16 + 4 = 20, above the floor of 18.
        const int itemHeight = qMax(18, qMax(fm.height(), 16) + 4);
        QCOMPARE(painter.MeasureItem(separator, menu, {2, 2}).height(), 5);
        QCOMPARE(painter.MeasureItem(open, menu, {0, 0}).height(), itemHeight);
        // The picture column takes the item height when that is above 16, else 16 + 5; the width
        // is the caption and its shortcut text together, plus the column, plus 15. With a 20-pixel
        // item the column is 20.
        const int column = 16 < itemHeight ? itemHeight : 16 + 5;
        QCOMPARE(
            painter.MeasureItem(open, menu, {0, 0}).width(),
            qMax(0, fm.horizontalAdvance(
                        QStringLiteral("&Open...") +
                        QKeySequence(QStringLiteral("Ctrl+O")).toString(QKeySequence::NativeText)) +
                        column + 15));
        // With a 20-pixel item this is max(max(20, 20), 18) + 1 = 21.
        QCOMPARE(painter.IconColumnWidth(open, menu, itemHeight),
                 qMax(qMax(20, itemHeight), 18) + 1);
        // Qt lays the items out with these heights.
        QCOMPARE(menu->actionGeometry(separator).height(), 5);
        QCOMPARE(menu->actionGeometry(open).height(), itemHeight);

        // Larger pictures change the separator too, from 5 to 11 pixels, and item heights are
        // worked out from 24 instead of 16; a 28-pixel item then gives a 29-pixel column.
        SetMenuImageSize(menu, QSize(24, 24));
        QCOMPARE(painter.MeasureItem(separator, menu, {2, 2}).height(), 11);
        QCOMPARE(painter.MeasureItem(open, menu, {0, 0}).height(),
                 qMax(18, qMax(fm.height(), 24) + 4));
        QCOMPARE(painter.IconColumnWidth(open, menu, 28), 29);

        // A menu without pictures.
        QMenu plain;
        QAction* a = plain.addAction(QStringLiteral("Plain"));
        QAction* s = plain.addSeparator();
        painter.HookMenu(&plain);
        // Without pictures the column takes the item height h, the font height plus 4 raised to at
        // least 18, so "Plain" is its text plus h plus 15 wide.
        const int h = qMax(fm.height() + 4, 18);
        QCOMPARE(painter.MeasureItem(a, &plain, {0, 0}),
                 QSize(fm.horizontalAdvance(QStringLiteral("Plain")) + h + 15, h));
        // The separator height follows the item height: above 20 it is 11, else 5, the same two
        // values the picture size chose above.
        QCOMPARE(painter.MeasureItem(s, &plain, {0, 0}).height(), h > 20 ? 11 : 5);
        // MinWidth lifts the measured width of the short "Plain" item to exactly 300.
        painter.MinWidth = 300;
        QCOMPARE(painter.MeasureItem(a, &plain, {0, 0}).width(), 300);
    }

    void barItemsAreTheirCaptionsWide() {
        QMainWindow w;
        tZarnMenu painter;
        fileMenu(&w, w.menuBar());
        painter.HookMenu(w.menuBar());
        QAction* file = w.menuBar()->actions().first();
        const QFontMetrics fm(painter.Font);
        // In the bar an item is as wide as its caption string, ampersand included as written, and
        // takes its height from the size passed in, here 22.
        QCOMPARE(painter.MeasureItem(file, w.menuBar(), {40, 22}),
                 QSize(fm.horizontalAdvance(QStringLiteral("&File")), 22));
        // Hooking the bar installs the painter's style on the bar and on the menu under its File
        // item as well.
        QVERIFY(qobject_cast<MenuPainterStyle*>(w.menuBar()->style()));
        QVERIFY(qobject_cast<MenuPainterStyle*>(file->menu()->style()));
    }

    void laterPainterTakesTheItemAndEverythingUnder() {
        QMainWindow w;
        fileMenu(&w, w.menuBar());
        // MenuPainter() returns one shared painter, the same object on each call, which the
        // address comparisons below rely on.
        MenuPainter().HookMenu(w.menuBar());
        QAction* file = w.menuBar()->actions().first();
        // Left lies two levels down: the File menu's fourth action is the Move border submenu.
        QAction* left = file->menu()->actions()[3]->menu()->actions().first();
        QCOMPARE(tZarnMenu::PainterOf(file), &MenuPainter());
        QCOMPARE(tZarnMenu::PainterOf(left), &MenuPainter());
        tZarnMenu own(&w);
        own.SetSelectedColor(Qt::cyan);
        // HookMenuItem hands one item, its menu and every menu under it to the new painter, which
        // the nested Left item and the File menu's style confirm.
        own.HookMenuItem(file);
        QCOMPARE(tZarnMenu::PainterOf(file), &own);
        QCOMPARE(tZarnMenu::PainterOf(left), &own);
        QCOMPARE(file->menu()->style(), own.style());
        // The bar stays with the first painter; its File item answers to the new one.
        QCOMPARE(w.menuBar()->style(), MenuPainter().style());
    }

    void paintsColumnsSelectionAndSilhouettes() {
        QWidget host;
        tZarnMenu painter;
        painter.SetSelectedColor(QColor(0, 255, 255));
        painter.IconColor = QColor(250, 250, 250);
        painter.MenuColor = QColor(255, 255, 240);
        QMenu* menu = fileMenu(&host);
        painter.HookMenu(menu);
        QAction* open = menu->actions()[0];
        QAction* save = menu->actions()[1];
        // The menu must be shown and exposed before the grab, or actionGeometry and the grabbed
        // pixels would not come from a laid-out, painted menu.
        menu->popup(QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        // Marking Open active makes it the selected item in the grab, while Save stays unselected.
        menu->setActiveAction(open);
        const QImage img = menu->grab().toImage();
        const QRect o = menu->actionGeometry(open);
        const QRect s = menu->actionGeometry(save);
        const int column = painter.IconColumnWidth(save, menu, s.height());
        // Selected: the fill inside its frame.
        QCOMPARE(Pixel(img, {o.right() - 3, o.top() + 2}), QColor(0, 255, 255));
        // The frame colour at the item's right edge comes from the palette's highlight darkened by
        // 50, not from SetSelectedColor.
        QCOMPARE(Pixel(img, {o.right(), o.center().y()}),
                 DarkenColor(QApplication::palette().color(QPalette::Highlight), 50));
        // Not selected: icon column and text area.
        QCOMPARE(Pixel(img, {s.left() + 1, s.top() + 1}), QColor(250, 250, 250));
        QCOMPARE(Pixel(img, {s.left() + column + 2, s.top() + 1}), QColor(255, 255, 240));
        // The disabled picture is one colour: the button shadow.
        const QColor shadow = QApplication::palette().color(QPalette::Dark);
        // The disabled Save picture may show only the shadow colour or the icon column colour;
        // more than 20 shadow pixels show the picture was drawn at all.
        int shadowPixels = 0;
        for (int y = s.top(); y <= s.bottom(); ++y)
            for (int x = s.left(); x < s.left() + column; ++x) {
                const QColor c = Pixel(img, {x, y});
                QVERIFY2(c.rgb() == shadow.rgb() || c == QColor(250, 250, 250),
                         qPrintable(c.name()));
                shadowPixels += c.rgb() == shadow.rgb();
            }
        QVERIFY(shadowPixels > 20);
        menu->hide();
    }

    void screenshot() {
        // Writes a picture only when the variable names a folder; otherwise the test is skipped,
        // not failed.
        const QByteArray dir = qgetenv("QUORVEL_SCREENSHOTS");
        if (dir.isEmpty()) QSKIP("set QUORVEL_SCREENSHOTS to a folder to write the screenshot");
        QMainWindow w;
        w.resize(420, 60);
        QMenu* file = fileMenu(&w, w.menuBar());
        w.menuBar()->addMenu(QStringLiteral("&Edit"))->addAction(QStringLiteral("Select ALL"));
        SetMenuImageSize(file, QSize(16, 16));
        // The bar keeps the shared painter while the File item goes to own, so the shot shows both
        // painters at once.
        MenuPainter().HookMenu(w.menuBar());
        tZarnMenu own(&w);
        own.SetSelectedColor(Qt::cyan);
        own.IconColor = Qt::white;
        own.MenuColor = Qt::white;
        own.MinWidth = 50;
        own.HookMenuItem(file->menuAction());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        file->popup(w.mapToGlobal(QPoint(0, w.menuBar()->height())));
        QVERIFY(QTest::qWaitForWindowExposed(file));
        file->setActiveAction(file->actions()[0]);
        const QPixmap bar = w.menuBar()->grab();
        const QPixmap menu = file->grab();
        // The canvas is the wider of the bar and the menu plus 20, and as tall as both plus 20,
        // filled with one colour so the margin shows around the grabs.
        QImage shot(qMax(bar.width(), menu.width() + 20), bar.height() + menu.height() + 20,
                    QImage::Format_RGB32);
        shot.fill(QColor(0x3a, 0x6e, 0xa5));
        QPainter p(&shot);
        p.drawPixmap(0, 0, bar);
        p.drawPixmap(0, bar.height(), menu);
        p.end();
        QVERIFY(shot.save(
            QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("menu-painted.png"))));
        file->hide();
    }
};

QTEST_MAIN(MenusTest)
#include "tst_menus.moc"
