// The keyboard shortcuts window: its rows in both languages, its size and
// place, the look of its columns and what closes it.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "UiTestSupport.h"
#include "platform/Environment.h"
#include "platform/GradientCaption.h"
#include "platform/ProgramLook.h"
#include "platform/WindowFrame.h"
#include "texts/MainWindowTexts.h"
#include "texts/ZarnLanguage.h"
#include "ui/ZarnBitBtn.h"
#include "ui/ZarnCursor.h"
#include "util/ProcessValues.h"
#include "workspace/uKeyboardKeys.h"

#include <functional>

using namespace quorvel;

namespace {

using uitest::Shoot;

constexpr int ScreenWidth = 1024, ScreenHeight = 768;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The hints the main window gives its border-move items, in the language in force.
KeysHints MainWindowHints() {
    // Builds one row's action text as the formatted border phrase, a colon and the direction, so
    // sBorderRight with sToLeft gives "Move the right border of the selected rectangle: to left",
    // as rowsInEnglish expects on the Ctrl+Left row.
    auto hint = [](const t_RPL& border, const t_RPL& direction) {
        return Q(Format(sMoveBorderDescrFmt, {Tr(border)}) + ": " + Tr(direction));
    };
    KeysHints h;
    // The letter after the underscore is the arrow key the item answers. rowsInEnglish expects
    // Ctrl with an arrow to move the right and bottom borders and Shift with an arrow to move the
    // left and upper ones, in the order these eight fields are filled.
    h.mnMoveRight_L = hint(sBorderRight, sToLeft);
    h.mnMoveRight_R = hint(sBorderRight, sToRight);
    h.mnMoveBottom_D = hint(sBorderBottom, sToDown);
    h.mnMoveBottom_U = hint(sBorderBottom, sToUp);
    h.mnMoveLeft_L = hint(sBorderLeft, sToLeft);
    h.mnMoveLeft_R = hint(sBorderLeft, sToRight);
    h.mnMoveUpper_D = hint(sBorderUpper, sToDown);
    h.mnMoveUpper_U = hint(sBorderUpper, sToUp);
    return h;
}

// sizeAndPlace centres the window inside this area: for the English 483 x 242 window, x = 100 +
// (800 - 483) / 2 = 258 and y = 80 + (500 - 242) / 2 = 209, with integer division.
const OwnerPlacement Owner{100, 80, 500, 800}; // left, top, height, width

// Shows the window, runs `inspect` inside its modal loop and returns whether
// the window closed by itself; one still open after a while is closed so that
// the test goes on.
bool RunKeys(const OwnerPlacement& owner, const KeysHints& hints,
             const std::function<void(TfrmKeys*)>& inspect) {
    return uitest::RunModal<TfrmKeys>([&] { ShowKeys(owner, hints); }, inspect);
}

// Reads one column of every top-level row in list order; separator rows come back as empty
// strings, so the comparisons check where the separators fall too.
QStringList Column(const QTreeWidget* list, int column) {
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(column);
    return texts;
}

// Counts exact colour matches over the area's inclusive bounds (QRect's right() and bottom() are
// the last pixel inside). Anti-aliased edge pixels in a blend of colours are not counted.
int CountColour(const QImage& image, const QRect& area, const QColor& colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (QColor(image.pixel(x, y)) == colour) ++n;
    return n;
}

// Dark pixels of a row of keys drawn black on white.
int InkPixels(const QFont& font) {
    // The same text, canvas and baseline are used for every font, so the ink counts of two fonts
    // can be compared directly.
    const QString keys = QStringLiteral("Ctrl+Plus, Ctrl+Minus Shift+Right");
    QImage image(400, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter lives only inside this block, so its drawing is finished before the pixels
        // are read below.
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(4, 28, keys);
    }
    int ink = 0;
    // A pixel counts as ink when its grey level is below the midpoint 128, which lets the count
    // ignore the light fringe of smoothed glyphs.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ink += qGray(image.pixel(x, y)) < 128;
    return ink;
}

} // namespace

// Each slot opens the keys window through RunKeys against Owner and the main window's hints. It
// copies what it needs out of the window inside the callback and rejects it, then compares after
// RunKeys returns, because a QCOMPARE inside the lambda would only return from the lambda.
class KeysTest : public QObject {
    Q_OBJECT
private slots:
    // Every test starts in English with no extra border allowance. AboutProc is replaced by a
    // counter, so otherKeys and frame can check how often the about window would have opened.
    void init() {
        LanguageIndex = 0;
        BorderAllowance = 0;
        aboutCalls_ = 0;
        AboutProc = [this] { ++aboutCalls_; };
    }

    void rowsInEnglish() {
        QStringList keys, actions, headers;
        RunKeys(Owner, MainWindowHints(), [&](TfrmKeys* form) {
            keys = Column(form->ListView, 0);
            actions = Column(form->ListView, 1);
            headers << form->ListView->headerItem()->text(0)
                    << form->ListView->headerItem()->text(1);
            form->reject();
        });
        QCOMPARE(headers, (QStringList{"Key", "Action"}));
        // The empty entries are separator rows at indices 3, 16 and 22; they split the window
        // keys, the Ctrl commands, the zoom keys and the border moves. The actions list has blanks
        // in the same places.
        QCOMPARE(keys, (QStringList{"Alt+Enter",
                                    "Alt+F4",
                                    "F6",
                                    "",
                                    "Ctrl+A",
                                    "Ctrl+B",
                                    "Ctrl+C",
                                    "Ctrl+J",
                                    "Ctrl+M",
                                    "Ctrl+Plus, Ctrl+Minus",
                                    "Ctrl+Shift+A",
                                    "Ctrl+Shift+C",
                                    "Ctrl+O",
                                    "Ctrl+S",
                                    "Ctrl+V",
                                    "Ctrl+W",
                                    "",
                                    "+, =",
                                    "-",
                                    "0",
                                    "1",
                                    "Ctrl+Wheel",
                                    "",
                                    "Ctrl+Left",
                                    "Ctrl+Right",
                                    "Ctrl+Down",
                                    "Ctrl+Up",
                                    "Shift+Left",
                                    "Shift+Right",
                                    "Shift+Down",
                                    "Shift+Up"}));
        // Row i of this list is the action of key i above, so any new shortcut has to be added to
        // both lists at the same index.
        QCOMPARE(actions, (QStringList{"Display file properties",
                                       "Close the program and “Exit”",
                                       "In the save dialog: go to the saving options and back",
                                       "",
                                       "Choose the full area of the image",
                                       "Type the bounds of the selection in pixels",
                                       "Copy selected area to Clipboard",
                                       "Move the left and top borders outwards onto the JPEG "
                                       "block grid",
                                       "Show the pixels around the pointer enlarged",
                                       "Enlarge or reduce the magnifier's view",
                                       "Select the bounds last saved or copied",
                                       "Copy the bounds of the selection as text WxH+X+Y",
                                       "Open source graphics file",
                                       "Save selected area as graphics file",
                                       "Open the picture on the clipboard",
                                       "Browsing image in compact kind",
                                       "",
                                       "Show the picture twice as large",
                                       "Show the picture half as large",
                                       "Show the whole picture in the window",
                                       "Show every pixel of the picture as a pixel of the screen",
                                       "Zoom the picture at the pointer",
                                       "",
                                       "Move the right border of the selected rectangle: to left",
                                       "Move the right border of the selected rectangle: to right",
                                       "Move the bottom border of the selected rectangle: a down",
                                       "Move the bottom border of the selected rectangle: to up",
                                       "Move the left border of the selected rectangle: to left",
                                       "Move the left border of the selected rectangle: to right",
                                       "Move the upper border of the selected rectangle: a down",
                                       "Move the upper border of the selected rectangle: to up"}));
    }

    // The texts follow the language in force and the hints handed over.
    void rowsInRussian() {
        // Set before the window is created, because the window takes its texts from the language
        // in force when it opens.
        LanguageIndex = 1;
        QStringList actions, headers;
        QString caption, close;
        RunKeys(Owner, MainWindowHints(), [&](TfrmKeys* form) {
            actions = Column(form->ListView, 1);
            headers << form->ListView->headerItem()->text(0)
                    << form->ListView->headerItem()->text(1);
            caption = form->frame()->caption()->caption();
            // Saves a picture of the Russian window while it is still open.
            Shoot(form, QStringLiteral("keys-ru.png"));
            close = form->btnClose->text();
            form->reject();
        });
        QCOMPARE(headers, (QStringList{"Клавиша", "Действие"}));
        QCOMPARE(caption, QStringLiteral("Доступные сочетания клавиш"));
        QCOMPARE(close, QStringLiteral("Закрыть"));
        // The Russian list has the same 31 rows as the English one, so each index names the same
        // row: 7 is Ctrl+J, 19 is the "0" key, 23 is Ctrl+Left and 30 is Shift+Up.
        QCOMPARE(actions.size(), 31);
        QCOMPARE(actions[19], QStringLiteral("Показать весь рисунок в окне"));
        QCOMPARE(actions[2],
                 QStringLiteral("В окне сохранения: перейти к опциям сохранения и обратно"));
        QCOMPARE(actions[7],
                 QStringLiteral("Сдвинуть левую и верхнюю границы наружу на сетку блоков JPEG"));
        QCOMPARE(actions[0], QStringLiteral("Отобразить свойства файла"));
        // The catalogue's text starts with a blank; it still gets its capital.
        QCOMPARE(actions[1], QStringLiteral("Закрыть программу и “Выйти”"));
        QCOMPARE(actions[5], QStringLiteral("Ввести границы выделения в пикселях"));
        QCOMPARE(actions[8], QStringLiteral("Показать пиксели вокруг указателя увеличенными"));
        QCOMPARE(actions[9], QStringLiteral("Увеличить или уменьшить изображение лупы"));
        QCOMPARE(actions[10],
                 QStringLiteral("Выделить границы, сохранённые или скопированные последними"));
        QCOMPARE(actions[11], QStringLiteral("Копировать границы выделения текстом ШxВ+X+Y"));
        QCOMPARE(actions[14], QStringLiteral("Открыть рисунок из буфера обмена"));
        QCOMPARE(actions[15], QStringLiteral("Просмотр изображения в компактном виде"));
        QCOMPARE(actions[23],
                 QStringLiteral("Переместить правую границу выбранного прямоугольника: налево"));
        QCOMPARE(actions[30],
                 QStringLiteral("Переместить верхнюю границу выбранного прямоугольника: на вверх"));
    }

    void sizeAndPlace_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("allowance");
        QTest::addColumn<QSize>("size"); // the design size: wider when an action needs it
        // The wide-border rows add the allowance of 6 to both sides of the design size: 483 x 242
        // becomes 489 x 248. Russian starts wider at 599 for its longer actions.
        QTest::newRow("English") << 0 << 0 << QSize(483, 242);
        QTest::newRow("Russian") << 1 << 0 << QSize(599, 242);
        QTest::newRow("English, wide borders") << 0 << 6 << QSize(489, 248);
        QTest::newRow("Russian, wide borders") << 1 << 6 << QSize(605, 248);
    }
    // Centred over the owner's area; never narrower than designed, and no
    // wider than the longest action needs (keysAndActionsNotCut).
    void sizeAndPlace() {
        QFETCH(int, language);
        QFETCH(int, allowance);
        QFETCH(QSize, size);
        // The globals have narrower types than the int test columns, hence the casts.
        LanguageIndex = static_cast<std::uint8_t>(language);
        BorderAllowance = static_cast<std::int8_t>(allowance);
        QRect window;
        int spare = 0;
        RunKeys(Owner, MainWindowHints(), [&](TfrmKeys* form) {
            window = form->frameGeometry();
            QTreeWidget* list = form->ListView;
            // Measures every action with the first row's column-1 font, which assumes all rows
            // share it. spare is how much of the Action section is left beyond the widest action
            // text.
            const QFontMetrics actions(list->topLevelItem(0)->font(1));
            int widest = 0;
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                widest =
                    std::max(widest, actions.horizontalAdvance(list->topLevelItem(i)->text(1)));
            spare = list->header()->sectionSize(1) - widest;
            form->reject();
        });
        // Only the height is exact. The width may grow past the design size, but then the widest
        // action must fill the Action column to within 20 px.
        QCOMPARE(window.height(), size.height());
        QVERIFY(window.width() >= size.width());
        if (window.width() > size.width()) QVERIFY2(spare < 20, qPrintable(QString::number(spare)));
        // x is centred with the real width and y with the design height, which equals the real
        // height by the check above.
        QCOMPARE(window.topLeft(), QPoint(Owner.Left + (Owner.Width - window.width()) / 2,
                                          Owner.Top + (Owner.Height - size.height()) / 2));
    }

    // As tall or short as the user likes down to 121; the Action column keeps
    // filling the list's width.
    void resizing() {
        QSize shortest;
        int key = 0, restBefore = 0, restAfter = 0, viewBefore = 0, viewAfter = 0;
        RunKeys(Owner, MainWindowHints(), [&](TfrmKeys* form) {
            QHeaderView* header = form->ListView->header();
            key = header->sectionSize(0);
            restBefore = header->sectionSize(1);
            viewBefore = form->ListView->viewport()->width();
            // Asks for 700 x 60; the width is kept but the height stops at the window's minimum of
            // 121.
            form->resize(700, 60);
            // Lets the resize and the header's section stretching take effect before the sizes are
            // read.
            QApplication::processEvents();
            shortest = form->size();
            restAfter = header->sectionSize(1);
            viewAfter = form->ListView->viewport()->width();
            form->reject();
        });
        QCOMPARE(shortest, QSize(700, 121));
        // The Key column keeps its width. Before and after the resize, the Key and Action sections
        // together span exactly the viewport, so the Action column takes up all of the extra
        // width.
        QVERIFY(key >= 85);
        QCOMPARE(key + restBefore, viewBefore);
        QCOMPARE(key + restAfter, viewAfter);
        QVERIFY(viewAfter > viewBefore);
    }

    // Every key and every action is shown whole, in both languages.
    void keysAndActionsNotCut() {
        // Runs the same check for English (0) and Russian (1), then restores English at the end.
        for (int language : {0, 1}) {
            LanguageIndex = static_cast<std::uint8_t>(language);
            RunKeys(Owner, MainWindowHints(), [language](TfrmKeys* form) {
                if (language == 1) Shoot(form, QStringLiteral("keys-ru-whole.png"));
                QTreeWidget* list = form->ListView;
                // The room the delegate leaves the text: its margin on both sides.
                const int margins =
                    2 *
                    (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
                for (int column : {0, 1}) {
                    const int room = list->header()->sectionSize(column) - margins;
                    for (int i = 0; i < list->topLevelItemCount(); ++i) {
                        QTreeWidgetItem* item = list->topLevelItem(i);
                        // elidedText returns the text unchanged when it fits in room, so any
                        // difference means the cell would be drawn cut off with an ellipsis.
                        const QString shown =
                            QFontMetrics(item->font(column))
                                .elidedText(item->text(column), Qt::ElideRight, room);
                        QCOMPARE(shown, item->text(column));
                    }
                }
                form->reject();
            });
        }
        LanguageIndex = 0;
    }

    // Keys maroon and visibly bold 13 px, actions blue MS Sans Serif 13 px, on
    // the tooltip background; separator rows stay empty.
    void columnLook() {
        QFont keyFont, actionFont;
        QColor keyColour, actionColour;
        int maroon = 0, blueInKeys = 0, blue = 0, maroonInActions = 0;
        QColor background;
        RunKeys(Owner, MainWindowHints(), [&](TfrmKeys* form) {
            QTreeWidget* list = form->ListView;
            QTreeWidgetItem* first = list->topLevelItem(0);
            keyFont = first->font(0);
            actionFont = first->font(1);
            keyColour = first->foreground(0).color();
            actionColour = first->foreground(1).color();
            const QImage shot = list->viewport()->grab().toImage();
            // The first row's rectangle is clipped to the Key section for keyCell and to
            // everything right of it for actionCell, so each count sees only one column.
            const QRect keyCell = list->visualItemRect(first).intersected(
                QRect(0, 0, list->header()->sectionSize(0), shot.height()));
            const QRect actionCell = list->visualItemRect(first).intersected(
                QRect(list->header()->sectionSize(0), 0, shot.width(), shot.height()));
            Shoot(form, QStringLiteral("keys-en.png"));
            // Exact-colour counts: the key cell must hold some maroon and no blue, and the action
            // cell the reverse, which shows the two colours land in their own columns.
            maroon = CountColour(shot, keyCell, QColor(0x80, 0, 0));
            blueInKeys = CountColour(shot, keyCell, QColor(0, 0, 0xFF));
            blue = CountColour(shot, actionCell, QColor(0, 0, 0xFF));
            maroonInActions = CountColour(shot, actionCell, QColor(0x80, 0, 0));
            // Below the last row.
            background = QColor(shot.pixel(shot.width() - 3, shot.height() - 3));
            form->reject();
        });
        QCOMPARE(keyFont.pixelSize(), 13);
        QVERIFY(keyFont.bold());
        // Drawn visibly bold, whichever face draws it: a quarter more ink than
        // the regular Tahoma the column would have otherwise.
        const int boldInk = InkPixels(keyFont), regularInk = InkPixels(PixelFont("Tahoma", 13));
        // Requires bold ink of at least 5/4 of the regular ink, so a regular count of 800 needs at
        // least 1000 bold pixels. The message names the face actually used.
        QVERIFY2(boldInk * 4 >= regularInk * 5, qPrintable(QStringLiteral("%1 (%2) against %3")
                                                               .arg(boldInk)
                                                               .arg(QFontInfo(keyFont).family())
                                                               .arg(regularInk)));
        QCOMPARE(keyColour, QColor(0x80, 0x00, 0x00));
        QCOMPARE(actionFont.family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(actionFont.pixelSize(), 13);
        QVERIFY(!actionFont.bold());
        QCOMPARE(actionColour, QColor(0x00, 0x00, 0xFF));
        QVERIFY2(maroon > 0 && blueInKeys == 0, "the key is drawn in maroon");
        QVERIFY2(blue > 0 && maroonInActions == 0, "the action is drawn in blue");
        // The light yellow the list is expected to show under its last row.
        QCOMPARE(background, QColor(0xFF, 0xFF, 0xE1));
    }

    void closesOnEscapeAndClose_data() {
        // false closes with Escape in the list, true with a click on the Close button.
        QTest::addColumn<bool>("button");
        QTest::newRow("Escape") << false;
        QTest::newRow("Close button") << true;
    }
    void closesOnEscapeAndClose() {
        QFETCH(bool, button);
        // A QPointer becomes null when its object is deleted, so afterwards it tells whether the
        // closed window was also destroyed.
        QPointer<TfrmKeys> seen;
        // This callback calls no reject, so closed is true only if the key or the click itself
        // ended the window.
        const bool closed = RunKeys(Owner, MainWindowHints(), [&](TfrmKeys* form) {
            seen = form;
            if (button)
                QTest::mouseClick(form->btnClose, Qt::LeftButton);
            else
                QTest::keyClick(form->ListView, Qt::Key_Escape);
        });
        QVERIFY(closed);
        QVERIFY2(seen.isNull(), "the window is destroyed once closed");
    }

    // The list has the keyboard; F1 opens the about window, other keys move in
    // the list and close nothing.
    void otherKeys() {
        bool focused = false, open = false;
        int row = -1;
        RunKeys(Owner, MainWindowHints(), [&](TfrmKeys* form) {
            focused = form->focusWidget() == form->ListView;
            // F1 should reach AboutProc once. Home puts row 0 current, Down moves to row 1, and X,
            // which no key text begins with, leaves row 1 current and the window open.
            QTest::keyClick(form->ListView, Qt::Key_F1);
            QTest::keyClick(form->ListView, Qt::Key_Home);
            QTest::keyClick(form->ListView, Qt::Key_Down);
            QTest::keyClick(form->ListView, Qt::Key_X); // no key starts with it
            open = form->isVisible();
            row = form->ListView->indexOfTopLevelItem(form->ListView->currentItem());
            form->reject();
        });
        QVERIFY(focused);
        QVERIFY(open);
        QCOMPARE(aboutCalls_, 1);
        QCOMPARE(row, 1);
    }

    void closeButton() {
        QString hint;
        QColor colour;
        bool hasIcon = false;
        RunKeys(Owner, MainWindowHints(), [&](TfrmKeys* form) {
            hint = form->btnClose->toolTip();
            colour = form->btnClose->fontColor();
            hasIcon = !form->btnClose->icon().isNull();
            form->reject();
        });
        // The tooltip is compared with its leading and trailing spaces.
        QCOMPARE(hint, QStringLiteral(" click here to close "));
        QCOMPARE(colour, QColor(Qt::red));
        QVERIFY(hasIcon);
    }

    // A sizeable window: its menu keeps Size; a double click on the caption
    // opens the about window, the caption's close button closes.
    void frame() {
        const bool closed = RunKeys(Owner, MainWindowHints(), [&](TfrmKeys* form) {
            // aboutCalls_ is handed over so that CheckFrame can count the about calls a caption
            // double click causes; the caption's close button is then clicked to end the window.
            uitest::CheckFrame(form, {.menuStarts = {"&Move", "&Size"}, .sizeable = true},
                               aboutCalls_);
            QTest::mouseClick(form->frame()->caption()->closeButton(), Qt::LeftButton);
        });
        QVERIFY(closed);
    }

private:
    // Counts AboutProc calls in the current test; init sets it back to zero.
    int aboutCalls_ = 0;
};

int main(int argc, char** argv) {
    // Every test runs on a 1024 x 768 screen at the origin, the same size the ScreenWidth and
    // ScreenHeight constants give.
    return uitest::RunTests<KeysTest>(
        argc, argv,
        {.screen = {0, 0, ScreenWidth, ScreenHeight}, .programName = true, .cursors = true});
}

#include "tst_keys.moc"
